// The calibration tab against the simulator: what its buttons send and
// read, what a read shows, which sub-tabs show and when they read, and the
// zero, sensor and delay calibration procedures as seen on the line.
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

#include "engine/channel_notebook.h"
#include "gui_fixture.h"
#include "line/traffic_log.h"
#include "panel_probe.h"
#include "tabs/calibration/calibration.h"

using namespace probe;

namespace {

const QString start_text = QStringLiteral("Старт");
const QString stop_text = QStringLiteral("Стоп");

// The three procedures of a channel page carry the same button texts, so a button is found by its
// frame first. A title with no frame gives null, and the tests mostly call straight through the
// result, so titles must match the form exactly.
QPushButton *in_frame(QWidget *root, const QString &title, const QString &text) {
    QGroupBox *g = frame(root, title);
    return g ? button(g, text) : nullptr;
}

const QStringList procedure_titles = {"Калибровка нуля", "Калибровка датчиков",
                                      "Калибровка доп. задержки"};

// Register operations that failed on the line since `seq`.
int line_failures_since(uint64_t seq) {
    // Opening and closing the link are left out of the count, so a deliberate disconnect adds
    // nothing and only failed register traffic is measured.
    int n = 0;
    for (const auto &e : traffic::log().since(seq, 100000))
        n += traffic::is_failure(e.result) && e.op != traffic::Op::build_server &&
             e.op != traffic::Op::close_connection;
    return n;
}

}  // namespace

// The checks compare what the simulator received with what the page shows. Most tests build their
// own Tab, so each of those starts with a fresh fixture and an empty simulator log.
class TestCalibration : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these private slots in the order declared. A slot ending in _data is not a
    // test: it fills the rows with which its namesake is then run, one call per row.
    void enter_writes_data();
    void enter_writes();
    void channel_read_order();
    void scan_range_and_weights_data();
    void scan_range_and_weights();
    void shown_texts_data();
    void shown_texts();
    void silent_device_read();
    void bad_field_sends_nothing_data();
    void bad_field_sends_nothing();
    void sub_tabs_by_channel_count_data();
    void sub_tabs_by_channel_count();
    void reads_on_sub_tab_selection_only();
    void fewer_channels_move_the_selection();

    void procedure_on_the_line_data();
    void procedure_on_the_line();
    void stop_during_a_pass();
    void leaving_ends_polling_without_writing_data();
    void leaving_ends_polling_without_writing();
    void second_start_never_makes_a_second_worker();
    void silent_device_shows_error_every_pass();
    void refused_start_returns_to_idle();
    void refused_stop_is_reported();
    void another_start_follows_the_stopping_one();
    void closed_link_ends_the_procedure();
    void stop_is_written_whatever_is_left_data();
    void stop_is_written_whatever_is_left();
    void unanswered_start_is_followed_by_a_stop_data();
    void unanswered_start_is_followed_by_a_stop();
    void start_buttons_rest_while_the_form_works_data();
    void start_buttons_rest_while_the_form_works();

private:
    // Connected, the calibration tab selected; sub-tab changes read nothing
    // unless a test lets them.
    struct Tab {
        // Must stay declared before tab: members are initialised in declaration order, and tab is
        // taken from the window that f owns.
        ConnectedFixture f;
        Tab7 *tab;
        explicit Tab(sim::Options options = {}) : f(options, 0), tab(f.window->calibration_tab) {
            // With this flag at 0, selecting a channel sub-tab starts no read, so subtab() can
            // move between pages without adding traffic. Tests of the automatic read build
            // ConnectedFixture themselves.
            config::flag_connction = 0;
            f.select_tab(6);
            // Drops whatever connecting and entering the tab sent, so the tests can compare the
            // whole log and not just its tail.
            f.sim->clear_log();
        }
        // A failed check returns from the test early and may leave a procedure polling. This body
        // runs before f is destroyed, and the flags are global, so clearing them here also keeps a
        // running state from reaching the next test.
        ~Tab() {
            for (auto *flag : {&config::flag_read_callibration, &config::flag_read_sensor,
                               &config::flag_read_delay})
                *flag = 0;
        }
        // Looked up at every call because the channel pages repeat the same labels and buttons; a
        // pointer kept from before a sub-tab change would still address the old page.
        QWidget *root() { return tab->notebook_calibration->currentWidget(); }
        // Counts from 1, so 1 to 4 are the channels and 5 is the weights page: subtab(5) selects
        // index 4. The events are processed so that work queued by the change is done before the
        // test goes on.
        void subtab(int s) {
            tab->notebook_calibration->setCurrentIndex(s - 1);
            QCoreApplication::processEvents();
        }
        // Runs the event loop while waiting and gives false after 20 s. A procedure keeps the tab
        // busy too, so after a stop this also waits for the final write and its reads.
        bool wait() {
            return QTest::qWaitFor([&] { return !tab->busy(); }, 20000);
        }
        // A missing or disabled button gives false, which fails the caller's check without a
        // crash. Not suited to "Старт": the wait would last as long as the procedure, so those
        // tests click directly and count passes.
        bool press(QPushButton *b) {
            if (!b || !b->isEnabled()) return false;
            b->click();
            return wait();
        }
        // Waits until `address` has been read `n` more times than now.
        bool passes(int address, int n) {
            // Counting from the present total lets a test call this repeatedly without clearing
            // the log. Requests are counted as the simulator receives them, so a read that gets no
            // answer still counts as a pass.
            const int before = int(reads_of(*f.sim).count(address));
            return QTest::qWaitFor([&] { return reads_of(*f.sim).count(address) >= before + n; },
                                   20000);
        }
    };
};

// The float registers of one quantity lie two apart from channel to channel: the zero offset is
// 449817 for channel 1 and 449819 for channel 2. The rows mix channels so that a wrong step or
// base shows up.
void TestCalibration::enter_writes_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("address");
    QTest::newRow("zero offset, Канал 1") << 1 << "Смещение нуля, мкс" << 449817;
    QTest::newRow("wall, Канал 2") << 2 << "Скорость УЗ в стенке, км/с" << 449763;
    QTest::newRow("coating, Канал 3") << 3 << "Скорость УЗ в покрытии, км/с" << 449773;
    QTest::newRow("table speed, Канал 4") << 4 << "Скорость УЗС табл., км/с" << 449751;
    QTest::newRow("delay, Канал 2") << 2 << "Доп. задержка, мкс" << 449811;
    QTest::newRow("К1, Канал 1") << 1 << "К1" << 449785;
    QTest::newRow("К2, Канал 3") << 3 << "К2" << 449797;
    QTest::newRow("К3, Канал 4") << 4 << "К3" << 449807;
    QTest::newRow("Кп, Канал 2") << 2 << "Кп" << 449779;
    QTest::newRow("Ks, Канал 4") << 4 << "Доп. коэффициент Ks" << 449903;
}

void TestCalibration::enter_writes() {
    QFETCH(int, channel);
    QFETCH(QString, label);
    QFETCH(int, address);
    Tab t;
    t.subtab(channel);
    type(t.root(), label, QStringLiteral("1.25"));
    QVERIFY(t.press(beside(t.root(), label)));
    // A float write is listed by its address alone, while a single-register write carries its
    // value, as in "400265=1". That is why the stored value is checked separately on the next
    // line.
    QCOMPARE(writes_of(*t.f.sim), QStringList{QString::number(address)});
    // 1.25 is exact in binary, so the trip through text and float registers loses nothing.
    QCOMPARE(t.f.sim->get_float(address), 1.25f);
    // The entered value is not read back, so what the field shows afterwards is still what was
    // typed.
    QVERIFY(reads_of(*t.f.sim).isEmpty());
    QVERIFY(dialogs::take_shown().empty());
}

void TestCalibration::channel_read_order() {
    Tab t;
    t.subtab(2);
    QVERIFY(t.press(button(t.root(), QStringLiteral("Прочитать"))));
    // The whole list is compared, so an added, dropped or repeated read fails as well as a changed
    // order. All sixteen addresses belong to channel 2; for example 349475 is two above channel
    // 1's 349473.
    QCOMPARE(reads_of(*t.f.sim),
             (QList<int>{449819, 349475, 449763, 449771, 300126, 300122, 400348, 400352, 349547,
                         449747, 449811, 449787, 449795, 449803, 449779, 449899}));
    QVERIFY(writes_of(*t.f.sim).isEmpty());
}

void TestCalibration::scan_range_and_weights_data() {
    QTest::addColumn<int>("subtab");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("line");
    // The registers hold the position of a frequency in a list, not the frequency: 0.200 MHz is
    // sent as 0 and 2.000 MHz as 45. The steps are uneven, 0.313 being 18 and 1.000 being 40, so
    // the number cannot be had by scaling.
    QTest::newRow("scan range write, Канал 1")
        << 1 << QStringList{"Начальная частота=0.200 МГц", "Конечная частота=2.000 МГц"} << "Запись"
        << QStringList{"w400347=0", "w400351=45"};
    QTest::newRow("scan range write, Канал 3")
        << 3 << QStringList{"Начальная частота=0.313 МГц", "Конечная частота=1.000 МГц"} << "Запись"
        << QStringList{"w400349=18", "w400353=40"};
    QTest::newRow("scan range read, Канал 3")
        << 3 << QStringList{} << "Чтение" << QStringList{"r400349", "r400353"};
    QTest::newRow("weights read") << 5 << QStringList{} << "Чтение"
                                  << QStringList{"r449889", "r449891", "r449893", "r449895"};
    // One weight is typed but all four are written, in address order, so the other three fields
    // must hold valid numbers as well.
    QTest::newRow("weights write") << 5 << QStringList{"Квес.3=0.5"} << "Запись"
                                   << QStringList{"w449889", "w449891", "w449893", "w449895"};
}

void TestCalibration::scan_range_and_weights() {
    QFETCH(int, subtab);
    QFETCH(QStringList, typed);
    QFETCH(QString, press);
    QFETCH(QStringList, line);
    Tab t;
    t.subtab(subtab);
    // The weights not typed go back as read.
    if (subtab == 5 && press == "Запись") {
        // Fills the four fields from the device first, because a field that does not hold a number
        // would stop the whole write.
        QVERIFY(t.press(button(t.root(), QStringLiteral("Чтение"))));
        // Removes the four preparatory reads, leaving just the writes to be compared with the
        // expected line.
        t.f.sim->clear_log();
    }
    type_all(t.root(), typed);
    QVERIFY(t.press(button(t.root(), press)));
    QCOMPARE(line_of(*t.f.sim), line);
    // The line shows float writes without values, so the typed one is looked up: the third weight
    // is at 449889 + 2 * 2 = 449893.
    if (subtab == 5 && press == "Запись") QCOMPARE(t.f.sim->get_float(449893), 0.5f);
}

void TestCalibration::shown_texts_data() {
    QTest::addColumn<int>("address");  // on Канал 1
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("optimal 18") << 300125 << 18.0 << "Оптимальная частота"
                                << "0.313 МГц";
    // 45 is the last position that stands for a frequency here. With 46 the field keeps the text
    // it had, 0.200 MHz, and shows neither an error nor the nearest frequency.
    QTest::newRow("optimal 46 keeps") << 300125 << 46.0 << "Оптимальная частота"
                                      << "0.200 МГц";
    QTest::newRow("scan 45") << 300121 << 45.0 << "Частота сканирования"
                             << "2.000 МГц";
    // The largest value a 16-bit register can hold is treated like any other position outside the
    // list: the old text stays.
    QTest::newRow("start 65535 keeps") << 400347 << 65535.0 << "Начальная частота"
                                       << "0.200 МГц";
    QTest::newRow("stop 30") << 400351 << 30.0 << "Конечная частота"
                             << "0.500 МГц";
    // The time difference is shown with six decimals, while the other float fields in these rows
    // use five. The expected strings include the trailing zeros, so a change of precision fails
    // the test.
    QTest::newRow("time difference six decimals")
        << 349473 << 0.0125 << "Разность времени пролета, мкс"
        << "0.012500";
    QTest::newRow("zero offset five decimals") << 449817 << -0.5 << "Смещение нуля, мкс"
                                               << "-0.50000";
    QTest::newRow("measured speed") << 349545 << 1.5 << "Скорость УЗС, км/с"
                                    << "1.50000";
    QTest::newRow("Ks") << 449897 << 2.0 << "Доп. коэффициент Ks"
                        << "2.00000";
}

void TestCalibration::shown_texts() {
    QFETCH(int, address);
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Tab t;
    // One column of doubles serves both the frequency positions and the float quantities, so the
    // address has to settle how the value is stored.
    set_register(*t.f.sim, address, value);
    QVERIFY(t.press(button(t.root(), QStringLiteral("Прочитать"))));
    QCOMPARE(shown(t.root(), label), text);
}

void TestCalibration::silent_device_read() {
    Tab t;
    // A count of -1 keeps the fault on for all requests that follow, so all the reads of the
    // button fail and not only the first.
    t.f.sim->inject(sim::Fault::Silence, -1);
    QVERIFY(t.press(button(t.root(), QStringLiteral("Прочитать"))));
    // The twelve float fields and the four frequency fields below make up the sixteen reads. A
    // failed read replaces a float field's text with "error", but leaves a frequency at its
    // previous choice.
    for (const char *label :
         {"Смещение нуля, мкс", "Разность времени пролета, мкс", "Скорость УЗ в стенке, км/с",
          "Скорость УЗ в покрытии, км/с", "Скорость УЗС, км/с", "Скорость УЗС табл., км/с",
          "Доп. задержка, мкс", "К1", "К2", "К3", "Кп", "Доп. коэффициент Ks"})
        QCOMPARE(shown(t.root(), QString::fromUtf8(label)), QStringLiteral("error"));
    for (const char *label :
         {"Оптимальная частота", "Частота сканирования", "Начальная частота", "Конечная частота"})
        QCOMPARE(shown(t.root(), QString::fromUtf8(label)), QStringLiteral("0.200 МГц"));
    // Failed reads are reported in the fields alone. Boxes belong to failed writes and bad input,
    // so a silent device does not raise sixteen of them.
    QVERIFY(dialogs::take_shown().empty());
}

void TestCalibration::bad_field_sends_nothing_data() {
    QTest::addColumn<int>("subtab");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("press");  // empty: the field's "Ввод"
    QTest::newRow("К1 with a decimal comma") << 1 << "К1"
                                             << "1,5"
                                             << "";
    // "error" is what a failed read leaves in a field, so this is the case of pressing "Ввод" on a
    // value that was not obtained.
    QTest::newRow("zero offset error") << 2 << "Смещение нуля, мкс"
                                       << "error"
                                       << "";
    // The third of four weights is bad, yet the first two must not go out either: all fields have
    // to be checked before the first write.
    QTest::newRow("third weight empty") << 5 << "Квес.3"
                                        << ""
                                        << "Запись";
}

void TestCalibration::bad_field_sends_nothing() {
    QFETCH(int, subtab);
    QFETCH(QString, label);
    QFETCH(QString, typed);
    QFETCH(QString, press);
    Tab t;
    t.subtab(subtab);
    type(t.root(), label, typed);
    // press() succeeds here although nothing is sent: the button was enabled, and the tab is not
    // busy afterwards.
    QVERIFY(t.press(press.isEmpty() ? beside(t.root(), label) : button(t.root(), press)));
    // The raw log is checked, which rules out reads as well as writes.
    QVERIFY(t.f.sim->log().empty());
    one_box(QStringLiteral("Ошибка"), label);
}

void TestCalibration::sub_tabs_by_channel_count_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<bool>>("visible");
    // The fifth entry is the weights page, which stays visible for these channel counts; the first
    // four follow the number of channels.
    QTest::newRow("1 channel") << 1 << QList<bool>{true, false, false, false, true};
    QTest::newRow("2 channels") << 2 << QList<bool>{true, true, false, false, true};
    QTest::newRow("4 channels") << 4 << QList<bool>{true, true, true, true, true};
}

void TestCalibration::sub_tabs_by_channel_count() {
    QFETCH(int, channels);
    QFETCH(QList<bool>, visible);
    sim::Options o;
    // The option has to be set before Tab is built, because its constructor already connects and
    // lays out the window.
    o.channels = channels;
    Tab t(o);
    QList<bool> seen;
    for (int i = 0; i < 5; ++i) seen << t.tab->notebook_calibration->isTabVisible(i);
    QCOMPARE(seen, visible);
}

// Entering the tab reads nothing; choosing a channel sub-tab on it reads
// that channel at once; the live values start again from "0.000000".
void TestCalibration::reads_on_sub_tab_selection_only() {
    // Built without Tab, which would clear the connection flag and so suppress the very reads
    // tested here.
    ConnectedFixture f({}, 0);
    Tab7 *tab = f.window->calibration_tab;
    f.select_tab(6);
    QVERIFY(!tab->busy());
    QVERIFY(f.sim->log().empty());
    // A value other than zero makes a real read distinguishable from the "0.000000" that the field
    // is reset to.
    f.sim->set_float(349475, 0.25f);
    tab->notebook_calibration->setCurrentIndex(1);
    QVERIFY(QTest::qWaitFor([&] { return !tab->busy(); }, 20000));
    QCOMPARE(reads_of(*f.sim).size(), 16);
    QCOMPARE(reads_of(*f.sim).at(1), 349475);
    QWidget *root = tab->notebook_calibration->currentWidget();
    QCOMPARE(shown(root, QStringLiteral("Разность времени пролета, мкс")),
             QStringLiteral("0.250000"));
    f.sim->clear_log();
    // Leaving for another page is needed as well: QTabWidget signals a change only when the index
    // differs, so selecting index 1 again directly would do nothing.
    tab->notebook_calibration->setCurrentIndex(4);  // the weights read nothing
    QCoreApplication::processEvents();
    QVERIFY(!tab->busy());
    // From here on selecting a channel resets the live fields but reads nothing, so the reset text
    // stays visible and is not overwritten by a fresh 0.250000.
    config::flag_connction = 0;
    tab->notebook_calibration->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QVERIFY(f.sim->log().empty());
    root = tab->notebook_calibration->currentWidget();
    QCOMPARE(shown(root, QStringLiteral("Разность времени пролета, мкс")),
             QStringLiteral("0.000000"));
    // The reset text has six decimals although a value read into this field is shown with five.
    QCOMPARE(shown(root, QStringLiteral("Скорость УЗС, км/с")), QStringLiteral("0.000000"));
}

void TestCalibration::fewer_channels_move_the_selection() {
    ConnectedFixture f({}, 6);
    Tab7 *tab = f.window->calibration_tab;
    tab->notebook_calibration->setCurrentIndex(2);
    QVERIFY(QTest::qWaitFor([&] { return !tab->busy(); }, 20000));
    f.sim->clear_log();
    // Lowering the count alone does not touch the tabs; on_tab_change() applies it. Channel 3 at
    // index 2 is then hidden, and the selection falls back to index 1, the last channel left.
    config::number_channel = 2;
    f.window->on_tab_change();
    QCOMPARE(tab->notebook_calibration->currentIndex(), 1);
    QVERIFY(!tab->notebook_calibration->isTabVisible(2));
    QVERIFY(QTest::qWaitFor([&] { return !tab->busy(); }, 20000));
    const QList<int> read = reads_of(*f.sim);
    // Exactly one set of sixteen reads: hiding the page and moving the selection must not each
    // start a read of their own.
    QCOMPARE(read.size(), 16);
    QCOMPARE(read.first(), 449819);
}

// ---- Procedures ---------------------------------------------------------

void TestCalibration::procedure_on_the_line_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("after_start");
    QTest::addColumn<QStringList>("each_pass");
    QTest::addColumn<QStringList>("after_stop");
    // The zero and delay procedures read their live value and stored results after the start, and
    // only the stored results after the stop. The sensor procedure adds no reads to either, so its
    // first pass follows the 1 directly.
    QTest::newRow("zero, Канал 2")
        << 2 << "Калибровка нуля" << QStringList{"w400266=1", "r349475", "r449819"}
        << QStringList{"r349475"} << QStringList{"w400266=0", "r449819"};
    QTest::newRow("sensor, Канал 3")
        << 3 << "Калибровка датчиков" << QStringList{"w400178=1"}
        << QStringList{"r300123", "r300127"} << QStringList{"w400178=0"};
    QTest::newRow("delay, Канал 1")
        << 1 << "Калибровка доп. задержки"
        << QStringList{"w400269=1", "r349545", "r449745", "r449809"} << QStringList{"r349545"}
        << QStringList{"w400269=0", "r449745", "r449809"};
}

void TestCalibration::procedure_on_the_line() {
    QFETCH(int, channel);
    QFETCH(QString, title);
    QFETCH(QStringList, after_start);
    QFETCH(QStringList, each_pass);
    QFETCH(QStringList, after_stop);
    Tab t;
    t.subtab(channel);
    QWidget *root = t.root();
    QVERIFY(in_frame(root, title, start_text)->isEnabled());
    in_frame(root, title, start_text)->click();
    // Running: only this procedure's "Стоп" answers.
    for (QPushButton *b : root->findChildren<QPushButton *>())
        QCOMPARE(b->isEnabled(), b == in_frame(root, title, stop_text));
    // The worker takes its channel from this shared value, which must match the sub-tab from which
    // the procedure was started.
    QCOMPARE(config::callibration_channel.load(), channel);
    // The start may read the pass's register too: passes are counted once it
    // is on the line.
    QVERIFY(QTest::qWaitFor([&] { return line_of(*t.f.sim).size() >= after_start.size(); }, 20000));
    // Drops the leading letter, so "r349475" becomes 349475. Only the first register of a pass is
    // counted, so with the sensor's two registers the last counted pass may still be under way.
    QVERIFY(t.passes(each_pass.first().mid(1).toInt(), 3));
    in_frame(root, title, stop_text)->click();
    // Stopping looks like Idle: every button but the three "Стоп".
    for (QPushButton *b : root->findChildren<QPushButton *>())
        QCOMPARE(b->isEnabled(), QString(b->text()).remove(u'&') != stop_text);
    QVERIFY(t.wait());

    const QStringList line = line_of(*t.f.sim);
    QCOMPARE(line.mid(0, after_start.size()), after_start);
    QCOMPARE(line.mid(line.size() - after_stop.size()), after_stop);
    // Takes out the middle of the log. For the sensor procedure with three passes, 1 + 6 + 1
    // entries leave the six from position 1 on.
    const QStringList passes =
        line.mid(after_start.size(), line.size() - after_start.size() - after_stop.size());
    // More than three passes are fine, since polling goes on until the stop is noticed.
    QVERIFY(passes.size() >= 3 * each_pass.size());
    // A remainder would mean that the stop was written in the middle of a pass.
    QCOMPARE(passes.size() % each_pass.size(), 0);
    for (int i = 0; i < passes.size(); i += int(each_pass.size()))
        QCOMPARE(passes.mid(i, each_pass.size()), each_pass);
    // Cuts the address out of the start command: "w400266=1" gives 400266. The same register
    // starts and stops the procedure, so it must end at 0.
    QCOMPARE(t.f.sim->get(after_start.first().mid(1, 6).toInt()), uint16_t(0));
    // The read_ values are 1 while a pass is reading and the flag_read_ values tell that a
    // procedure is running; both kinds must be back at 0 or the next start would meet stale state.
    QCOMPARE(
        config::read_callibration.load() + config::read_sensor.load() + config::read_delay.load(),
        0);
    QCOMPARE(config::flag_read_callibration.load() + config::flag_read_sensor.load() +
                 config::flag_read_delay.load(),
             0);
    QVERIFY(dialogs::take_shown().empty());
}

// A slow instrument: "Стоп" lands while a pass is reading; that pass ends
// as usual and the 0 goes out at the next one.
void TestCalibration::stop_during_a_pass() {
    Tab t;
    // Each answer now takes 150 ms, which makes a pass long enough for the stop to be pressed
    // inside it.
    t.f.sim->set_delay_ms(150);
    in_frame(t.root(), QStringLiteral("Калибровка доп. задержки"), start_text)->click();
    // The start sequence reads 349545 as well, so the second read is the first one that must come
    // from a pass.
    QVERIFY(t.passes(349545, 2));
    QVERIFY(QTest::qWaitFor([] { return config::read_delay.load() == 1; }, 5000));
    in_frame(t.root(), QStringLiteral("Калибровка доп. задержки"), stop_text)->click();
    QVERIFY(t.wait());
    const QStringList line = line_of(*t.f.sim);
    // The first entry is the read that was in progress when the stop was pressed. It must be
    // completed before the 0, because the line carries one request at a time.
    QCOMPARE(line.mid(line.size() - 4),
             (QStringList{"r349545", "w400269=0", "r449745", "r449809"}));
    QCOMPARE(line.count(QStringLiteral("w400269=0")), 1);
}

void TestCalibration::leaving_ends_polling_without_writing_data() {
    QTest::addColumn<bool>("main_tab");
    QTest::newRow("weights sub-tab") << false;
    QTest::newRow("measurements tab") << true;
}

void TestCalibration::leaving_ends_polling_without_writing() {
    QFETCH(bool, main_tab);
    Tab t;
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->click();
    QVERIFY(t.passes(349473, 2));
    if (main_tab)
        t.f.select_tab(4);
    else
        t.subtab(5);
    QVERIFY(t.wait());
    // Leaving the page is not a stop: polling ends here, but the instrument's register keeps its
    // 1. Only "Стоп" may write the 0.
    QVERIFY(!writes_of(*t.f.sim).contains(QStringLiteral("400265=0")));
    QCOMPARE(t.f.sim->get(400265), uint16_t(1));
    QCOMPARE(config::flag_read_callibration.load(), 0);
    QCOMPARE(config::read_callibration.load(), 0);
    const int reads = int(reads_of(*t.f.sim).size());
    QTest::qWait(200);
    // With no simulated delay, 200 ms is ample time for a surviving loop to add reads, so an
    // unchanged count shows that it has ended.
    QCOMPARE(reads_of(*t.f.sim).size(), reads);  // no more polling
    if (main_tab) t.f.select_tab(6);
    t.subtab(1);
    // The buttons follow the program's own worker and not the register, so they are idle even
    // though the instrument still holds the 1.
    QVERIFY(in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->isEnabled());
    QVERIFY(!in_frame(t.root(), QStringLiteral("Калибровка нуля"), stop_text)->isEnabled());
}

// Two starts in one go make one worker; a start while the stopped worker
// still has its 0 to write waits for it.
void TestCalibration::second_start_never_makes_a_second_worker() {
    Tab t;
    // The slots are called directly because the "Старт" button is disabled as soon as the first
    // start is taken, and a click could not produce the second one.
    t.tab->startcallibrationnull();
    t.tab->startcallibrationnull();
    QVERIFY(t.passes(349473, 3));
    QCOMPARE(writes_of(*t.f.sim), QStringList{"400265=1"});
    // No events run between these two calls, so the new start certainly meets a worker that has
    // yet to write its 0.
    t.tab->stopcallibrationnull();
    t.tab->startcallibrationnull();
    QVERIFY(t.tab->procedure_alive(calibration_map::zero_calibration));
    // The third write is the 1 of the second start; waiting for it makes the passes counted next
    // belong to the new run.
    QVERIFY(QTest::qWaitFor([&] { return writes_of(*t.f.sim).size() == 3; }, 20000));
    QVERIFY(t.passes(349473, 3));
    t.tab->stopcallibrationnull();
    QVERIFY(t.wait());
    QCOMPARE(writes_of(*t.f.sim), (QStringList{"400265=1", "400265=0", "400265=1", "400265=0"}));
    // Between the stop and the next start only the stop's own read.
    const QStringList line = line_of(*t.f.sim);
    const int first_stop = int(line.indexOf(QStringLiteral("w400265=0")));
    // The stop's closing read of 449817 must also come before the new 1, so the two runs do not
    // mix on the line.
    QCOMPARE(line.mid(first_stop, 3), (QStringList{"w400265=0", "r449817", "w400265=1"}));
}

void TestCalibration::silent_device_shows_error_every_pass() {
    Tab t;
    // Only the live speed is silenced. The start, the stop and the other reads are still answered,
    // which isolates how a pass copes with a failed read: it goes on to the next pass.
    t.f.sim->inject_at(349545, sim::Fault::Silence, -1);
    in_frame(t.root(), QStringLiteral("Калибровка доп. задержки"), start_text)->click();
    QVERIFY(t.passes(349545, 3));
    QCOMPARE(shown(t.root(), QStringLiteral("Скорость УЗС, км/с")), QStringLiteral("error"));
    in_frame(t.root(), QStringLiteral("Калибровка доп. задержки"), stop_text)->click();
    QVERIFY(t.wait());
    QVERIFY(writes_of(*t.f.sim).contains(QStringLiteral("400269=0")));
    // "error" remains because the reads after a delay stop cover 449745 and 449809 but not the
    // live speed.
    QCOMPARE(shown(t.root(), QStringLiteral("Скорость УЗС, км/с")), QStringLiteral("error"));
    QVERIFY(dialogs::take_shown().empty());
}

// The instrument refuses the 1: no polling, no 0, a box, back to Idle.
void TestCalibration::refused_start_returns_to_idle() {
    Tab t;
    // An exception is a definite answer: the 1 was not taken, so there is nothing to undo. An
    // unanswered 1 is handled differently and is followed by a 0.
    t.f.sim->inject_at(400114, sim::Fault::Exception, -1);
    in_frame(t.root(), QStringLiteral("Калибровка датчиков"), start_text)->click();
    QVERIFY(t.wait());
    QVERIFY(reads_of(*t.f.sim).isEmpty());
    QCOMPARE(writes_of(*t.f.sim), QStringList{"400114=1"});
    one_box(QStringLiteral("Ошибка записи"), QStringLiteral("Калибровка датчиков"));
    QCOMPARE(config::flag_read_sensor.load(), 0);
    QVERIFY(in_frame(t.root(), QStringLiteral("Калибровка датчиков"), start_text)->isEnabled());
    QVERIFY(!in_frame(t.root(), QStringLiteral("Калибровка датчиков"), stop_text)->isEnabled());
}

// The 0 is not taken: the box says so; the procedure's reads still follow.
void TestCalibration::refused_stop_is_reported() {
    Tab t;
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->click();
    QVERIFY(t.passes(349473, 2));
    // Injected once the procedure runs, so the 1 has been accepted and the fault meets only the 0.
    t.f.sim->inject_at(400265, sim::Fault::Silence, -1);
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), stop_text)->click();
    QVERIFY(t.wait());
    QCOMPARE(line_of(*t.f.sim).mid(line_of(*t.f.sim).size() - 2),
             (QStringList{"w400265=0", "r449817"}));
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка записи"));
    // This word tells the box for a failed stop from the one for a failed start, as both have the
    // same title.
    QVERIFY(boxes[0].text.contains(QStringLiteral("остановки")));
    QVERIFY(in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->isEnabled());
}

// "Стоп" of the zero calibration, then at once "Старт" of the sensor
// calibration: the zero's 0 and its read go out before the sensor's 1.
void TestCalibration::another_start_follows_the_stopping_one() {
    Tab t;
    t.subtab(2);
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->click();
    QVERIFY(t.passes(349475, 2));
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), stop_text)->click();
    in_frame(t.root(), QStringLiteral("Калибровка датчиков"), start_text)->click();
    // The new procedure shows as running at once, although its 1 is still held back behind the
    // other's 0.
    QVERIFY(in_frame(t.root(), QStringLiteral("Калибровка датчиков"), stop_text)->isEnabled());
    QVERIFY(t.passes(300122, 2));
    in_frame(t.root(), QStringLiteral("Калибровка датчиков"), stop_text)->click();
    QVERIFY(t.wait());
    QCOMPARE(writes_of(*t.f.sim), (QStringList{"400266=1", "400266=0", "400146=1", "400146=0"}));
    const QStringList line = line_of(*t.f.sim);
    const int stop = int(line.indexOf(QStringLiteral("w400266=0")));
    // The sensor's first pass follows its 1 directly, with the zero calibration's closing read
    // already finished.
    QCOMPARE(line.mid(stop, 4), (QStringList{"w400266=0", "r449819", "w400146=1", "r300122"}));
}

// Closing the link mid-run ends the procedure at once, the way a failure
// ends a poll: idle buttons, a note in the status bar, hardly a failure on
// the line, and the window goes on meanwhile.
void TestCalibration::closed_link_ends_the_procedure() {
    Tab t;
    QPushButton *start = in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text);
    start->click();
    QVERIFY(t.passes(349473, 2));
    // Taken just before closing, so that failures logged earlier are not counted.
    const uint64_t seq = traffic::log().last_seq();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The timer can tick only while the event loop runs, so the tick count reveals a window
    // blocked by the closing link.
    timer.start(20);
    t.f.window->open_close_channel->click();
    QVERIFY(t.f.wait_link());
    QCOMPARE(config::return_code.load(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(!t.tab->busy(), 5000);
    QVERIFY(start->isEnabled());
    QVERIFY(!in_frame(t.root(), QStringLiteral("Калибровка нуля"), stop_text)->isEnabled());
    const QString note = t.f.window->status_note->text();
    QVERIFY2(note.contains(QStringLiteral("Калибровка нуля")) &&
                 note.contains(QStringLiteral("соединение закрыто")),
             qPrintable(note));
    QTest::qWait(300);  // a loop on the closed link would fail pass after pass
    // A request in progress when the link goes down may still fail; a loop that kept polling would
    // exceed this allowance.
    QVERIFY2(line_failures_since(seq) <= 2, qPrintable(QString::number(line_failures_since(seq))));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(dialogs::take_shown().empty());
}

void TestCalibration::stop_is_written_whatever_is_left_data() {
    QTest::addColumn<QString>("leave");
    QTest::newRow("another sub-tab") << "subtab";
    QTest::newRow("another tab") << "tab";
    QTest::newRow("the window closed") << "window";
}

// "Стоп" pressed while a pass is on a slow line, then left before the next
// pass: the 0 still goes out, and it is the last thing sent.
void TestCalibration::stop_is_written_whatever_is_left() {
    QFETCH(QString, leave);
    Tab t;
    t.f.sim->set_delay_ms(150);
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->click();
    QVERIFY(t.passes(349473, 2));
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), stop_text)->click();
    if (leave == "subtab") t.subtab(2);
    if (leave == "tab") t.f.select_tab(4);
    if (leave == "window") {
        // Closing the last window would otherwise ask the application to quit, and the waits and
        // rows that follow still need it.
        qApp->setQuitOnLastWindowClosed(false);
        t.f.window->close();
        // After this t.tab points to a destroyed widget, so this branch must not call wait() or
        // root().
        t.f.window.reset();
        // Line operations share this mutex, so the connection is not closed under a request in
        // progress. The lock ends with the branch, before the wait for the register.
        std::lock_guard lock(link_mutex);
        config::c_program.close_connection();
    } else {
        QVERIFY(t.wait());
    }
    QTRY_COMPARE(t.f.sim->get(400265), uint16_t(0));
    const QStringList writes = writes_of(*t.f.sim);
    QCOMPARE(writes, (QStringList{"400265=1", "400265=0"}));
    const QStringList line = line_of(*t.f.sim);
    // The 0 may be followed by the procedure's own closing read, so it has to be the last or the
    // last but one entry.
    QVERIFY2(line.lastIndexOf(QStringLiteral("w400265=0")) >= line.size() - 2,
             qPrintable(line.join(u' ')));
    QVERIFY(dialogs::take_shown().empty());
}

void TestCalibration::unanswered_start_is_followed_by_a_stop_data() {
    QTest::addColumn<bool>("late");
    QTest::newRow("the 1 gets no answer") << false;
    QTest::newRow("every answer comes after the timeout") << true;
}

// The 1 may have been taken though no answer came: one 0 follows, no
// polling, and the box says the start is uncertain and a stop was sent.
void TestCalibration::unanswered_start_is_followed_by_a_stop() {
    QFETCH(bool, late);
    Tab t;
    // An answer after 450 ms misses the 300 ms wait by 150 ms, so the simulator takes the 1 while
    // the window sees a timeout. A silence count of 1 instead loses a single answer and lets the
    // following 0 be confirmed.
    if (late)
        t.f.sim->set_delay_ms(450);  // the window waits 0.3 s
    else
        t.f.sim->inject_at(400265, sim::Fault::Silence, 1);
    in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->click();
    QVERIFY(t.wait());
    // With every answer late, the line never re-synchronises: the 0 cannot
    // go out, and the box says it was not confirmed.
    const QStringList writes = late ? QStringList{"400265=1"} : QStringList{"400265=1", "400265=0"};
    QTRY_COMPARE(writes_of(*t.f.sim), writes);
    // Checked only when the 0 could be sent; in the late case the instrument may still hold the 1,
    // which is what the box has to tell the user.
    if (!late) QTRY_COMPARE(t.f.sim->get(400265), uint16_t(0));
    // A running procedure reads 349473 right after its 1, so its absence shows that neither the
    // start sequence nor a pass went ahead.
    QVERIFY(!reads_of(*t.f.sim).contains(349473));  // no pass
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка записи"));
    // The two endings matter to the user: one says the instrument accepted the stop, the other
    // that it may still be calibrating.
    const QString stop = late ? QStringLiteral("команда остановки прибором не подтверждена")
                              : QStringLiteral("команда остановки отправлена, прибор её принял");
    QVERIFY2(boxes[0].text.contains(QStringLiteral("\"Калибровка нуля\"")) &&
                 boxes[0].text.contains(QStringLiteral("Запуск не подтверждён")) &&
                 boxes[0].text.contains(stop),
             qPrintable(boxes[0].text));
    QVERIFY(in_frame(t.root(), QStringLiteral("Калибровка нуля"), start_text)->isEnabled());
    QVERIFY(!in_frame(t.root(), QStringLiteral("Калибровка нуля"), stop_text)->isEnabled());
}

void TestCalibration::start_buttons_rest_while_the_form_works_data() {
    QTest::addColumn<QString>("press");  // a button's text, or a field whose "Ввод"
    QTest::newRow("Прочитать") << "Прочитать";
    QTest::newRow("Ввод of К1") << "К1";
    QTest::newRow("Чтение of the scan range") << "Чтение";
}

void TestCalibration::start_buttons_rest_while_the_form_works() {
    QFETCH(QString, press);
    Tab t;
    // Keeps the job on the line long enough for the disabled buttons to be observed before it
    // finishes.
    t.f.sim->set_delay_ms(100);
    QPushButton *b = button(t.root(), press);
    // No button with this text means the row names a field. Its "Ввод" is used, and a valid number
    // is typed first, since bad input would send nothing and leave the tab idle.
    if (!b) {
        b = beside(t.root(), press);
        type_all(t.root(), {press + QStringLiteral("=1.25")});
    }
    QVERIFY(b);
    b->click();
    QVERIFY(t.tab->busy());
    // All three procedures share the line with the form's own reads and writes, so none may start
    // until that job is done.
    for (const QString &title : procedure_titles)
        QVERIFY2(!in_frame(t.root(), title, start_text)->isEnabled(), qPrintable(title));
    QVERIFY(t.wait());
    for (const QString &title : procedure_titles)
        QVERIFY2(in_frame(t.root(), title, start_text)->isEnabled(), qPrintable(title));
}

// Supplies main() with a QApplication, which the widgets need. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
