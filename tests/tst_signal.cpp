// The signal settings tab against the simulator: what each button sends and
// reads, what a read shows, the automatic read after its pause, and which
// sub-tabs show.
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <limits>

#include "engine/channel_notebook.h"
#include "gui_fixture.h"
#include "panel_probe.h"
#include "tabs/signal/signal.h"

using namespace probe;

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. The tests build their own window and simulator, act on the tab the way a user
// would, and then compare the simulator's request log, the shown texts and the recorded dialogs
// with what is expected.
class TestSignal : public QObject {
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void shown_texts_data();
    void shown_texts();
    void bad_field_sends_nothing_data();
    void bad_field_sends_nothing();
    void nan_left_by_a_read_is_not_written_back();
    void text_set_by_the_program_is_written();
    void silent_register_ends_the_write();
    void nothing_read_before_a_connection();
    void entering_reads_after_the_pause();
    void leaving_cancels_the_pause();
    void channel_count_decides_the_sub_tabs_data();
    void channel_count_decides_the_sub_tabs();
    void typed_values_follow_the_sub_tab();

private:
    // Connected, the signal tab selected without its automatic read.
    struct Tab {
        // The fixture must stay declared before the pointer: members are initialised in
        // declaration order, and tab is taken from f.window.
        ConnectedFixture f;
        Tab12 *tab;
        // The flag is cleared before the tab is selected, because entering with it set starts the
        // delayed automatic read. It stays 0 afterwards, so changing the sub-tab starts no read
        // either, and the log holds just what the test's own buttons cause. Clearing the log last
        // drops the traffic of connecting.
        explicit Tab(sim::Options options = {}) : f(options, 0), tab(f.window->signal_tab) {
            config::flag_connction = 0;
            f.select_tab(8);
            f.sim->clear_log();
        }
        // Asked anew on each call, since channel() changes the current page; a pointer kept from
        // before would still name the old channel's fields.
        QWidget *root() { return tab->notebook_signal->currentWidget(); }
        // Channels count from 1 and pages from 0, so Канал 3 is index 2. The events are processed
        // so that work queued by the change is done before the test goes on.
        void channel(int c) {
            tab->notebook_signal->setCurrentIndex(c - 1);
            QCoreApplication::processEvents();
        }
        // Keeps the event loop running while it waits, which the tab needs to finish its work.
        // False means the tab was still busy after 20 s.
        bool wait() {
            return QTest::qWaitFor([&] { return !tab->busy(); }, 20000);
        }
        // False means that the button is missing or disabled, or that the work did not end in
        // time. True says nothing about success: a write refused for a bad field returns true as
        // well, so callers go on to check the log and the dialogs.
        bool press(const QString &name) {
            QPushButton *b = button(root(), name);
            if (!b || !b->isEnabled()) return false;
            b->click();
            return wait();
        }
    };
};

// Typed entries are "label=text". Sent entries are "address=value" for one register and a bare
// address for a value that fills two registers; those values are checked in writes() instead. The
// lists are compared in order, so a row also fixes the sequence of the writes.
void TestSignal::writes_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("device-wide pair on Канал 3")
        << 3
        << QStringList{"Частота оцифровки(все каналы)=6,667 МГц",
                       "Напряжение зонда(все каналы)=высокое"}
        << "probetwrite" << QStringList{"400126=2", "400125=1"};
    // Nothing is typed, so this fixes what the untouched fields send: 1 for the sampling rate and
    // 0 for the probe voltage.
    QTest::newRow("device-wide pair as at start")
        << 1 << QStringList{} << "probetwrite" << QStringList{"400126=1", "400125=0"};
    // The codes fit steps of 0.039 MHz: 4.68 / 0.039 = 120 and 0.39 / 0.039 = 10. The addresses
    // lie 32 above those of Канал 1, which are 400124 for the upper limit and 400123 for the
    // lower.
    QTest::newRow("filter band on Канал 2, upper first")
        << 2 << QStringList{"Fниж фильтра=0.39 МГц", "Fверх фильтра=4.68 МГц"} << "filterwrite"
        << QStringList{"400156=120", "400155=10"};
    // The upper limit is left alone and still goes out, as 0. For the lower one, 0.70 / 0.039 is
    // about 17.9, which is code 18. The addresses are 3 * 32 = 96 above those of Канал 1.
    QTest::newRow("filter band on Канал 4")
        << 4 << QStringList{"Fниж фильтра=0.70 МГц"} << "filterwrite"
        << QStringList{"400220=0", "400219=18"};
    // The same input serves the four channels, so the rows differ just in addresses and order.
    // Three strides are at work: 32 for the 4001xx and 4002xx registers, 1 for those from 400305
    // to 400320, and 16 for the 432961 block.
    const QStringList typed{"Измерения=вкл",
                            "Включение АРУ=вкл",
                            "Коэф. усиления уст.=30",
                            "Длина зонда, пер.=4",
                            "Частота зонда=0.313 МГц",
                            "Длина эталона=9",
                            "Порог обнаруж. сигнала=-2",
                            "Максимум мощности=70000",
                            "Начало зоны поиска, мкс=20.5",
                            "Конец зоны поиска, мкс=180"};
    QTest::newRow("additional, Канал 1")
        << 1 << typed << "additionalsettingswrite"
        << QStringList{"400122=1", "400313=1", "400309=30", "400317=18", "400305=4",
                       "400127=9", "432965",   "432969",    "432961",    "432963"};
    QTest::newRow("additional, Канал 2")
        << 2 << typed << "additionalsettingswrite"
        << QStringList{"400154=1", "400314=1", "400310=30", "400318=18", "400306=4",
                       "400159=9", "432981",   "432985",    "432977",    "432979"};
    // The threshold is 432965 + 32 = 432997 and the maximum 432969 + 32 = 433001. The maximum goes
    // first here, unlike on the first two channels, so the order cannot be derived from Канал 1 by
    // adding offsets.
    QTest::newRow("additional, Канал 3: power maximum before threshold")
        << 3 << typed << "additionalsettingswrite"
        << QStringList{"400186=1", "400315=1", "400311=30", "400319=18", "400307=4",
                       "400191=9", "433001",   "432997",    "432993",    "432995"};
    // The reference length 400223 follows the gain 400312 directly, ahead of frequency and probe
    // length, and the power maximum 433017 again precedes the threshold 433013.
    QTest::newRow("additional, Канал 4: reference length third")
        << 4 << typed << "additionalsettingswrite"
        << QStringList{"400218=1", "400316=1", "400312=30", "400223=9", "400320=18",
                       "400308=4", "433017",   "433013",    "433009",   "433011"};
}

void TestSignal::writes() {
    QFETCH(int, channel);
    QFETCH(QStringList, typed);
    QFETCH(QString, press);
    QFETCH(QStringList, sent);
    Tab t;
    t.channel(channel);
    type_all(t.root(), typed);
    enter_shown(t.root());
    QVERIFY(t.press(press));
    QCOMPARE(writes_of(*t.f.sim), sent);
    // A write does not read the registers back; the note "Записано" rests on the answers to the
    // writes alone.
    QVERIFY(reads_of(*t.f.sim).isEmpty());
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
    // The log comparison gives bare addresses for the two-register values, so their contents are
    // taken from the simulator. Each channel's block lies 16 further on: for Канал 4 the offset is
    // 48 and the threshold sits at 433013. The cast turns the unsigned 0xFFFFFFFE back into -2,
    // and 20.5 is exact in single precision, so plain equality holds.
    if (press == "additionalsettingswrite") {
        const int block = 16 * (channel - 1);
        QCOMPARE(int32_t(t.f.sim->get_u32(432965 + block)), -2);
        QCOMPARE(int32_t(t.f.sim->get_u32(432969 + block)), 70000);
        QCOMPARE(t.f.sim->get_float(432961 + block), 20.5f);
    }
}

// Addresses stand in the order they are requested. A two-register value appears once, under its
// first address, which is why 432961 is followed by 432963.
void TestSignal::reads_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QList<int>>("read");
    QTest::newRow("device-wide pair on Канал 3") << 3 << "proberead" << QList<int>{400126, 400125};
    // This read covers more than the matching write sends: it also fetches the filter limits
    // 400123 and 400124, which have a write button of their own, and the measured values 300049,
    // 333139 and 316501.
    QTest::newRow("additional, Канал 1")
        << 1 << "additionalsettingsread"
        << QList<int>{400122, 400313, 400309, 300049, 400317, 400305, 400127, 432961,
                      432963, 432965, 432969, 400123, 400124, 333139, 316501};
    // The measured values have strides of their own: 300049 + 3 * 16 = 300097, 333139 + 3 * 2 =
    // 333145 and 316501 + 3 = 316504. The reference length 400223 comes after the probe length
    // here, although the write on this channel sends it earlier.
    QTest::newRow("additional, Канал 4")
        << 4 << "additionalsettingsread"
        << QList<int>{400218, 400316, 400312, 300097, 400320, 400308, 400223, 433009,
                      433011, 433013, 433017, 400219, 400220, 333145, 316504};
}

void TestSignal::reads() {
    QFETCH(int, channel);
    QFETCH(QString, press);
    QFETCH(QList<int>, read);
    Tab t;
    t.channel(channel);
    QVERIFY(t.press(press));
    QCOMPARE(reads_of(*t.f.sim), read);
    QVERIFY(writes_of(*t.f.sim).isEmpty());
}

// Each row puts one value into one register, reads, and compares one field. Rows named "keeps" use
// a code with no matching choice; the field must then go on showing its start text rather than
// turn empty or take a neighbouring entry.
void TestSignal::shown_texts_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("address");   // on Канал 1
    QTest::addColumn<QString>("kind");  // u16, i32 or f32
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("sampling rate 2")
        << "proberead" << 400126 << "u16" << 2.0 << "Частота оцифровки(все каналы)"
        << "6,667 МГц";
    QTest::newRow("sampling rate 4 keeps")
        << "proberead" << 400126 << "u16" << 4.0 << "Частота оцифровки(все каналы)"
        << "10 МГц";
    QTest::newRow("probe voltage 1")
        << "proberead" << 400125 << "u16" << 1.0 << "Напряжение зонда(все каналы)"
        << "высокое";
    QTest::newRow("probe voltage 2 keeps")
        << "proberead" << 400125 << "u16" << 2.0 << "Напряжение зонда(все каналы)"
        << "низкое";
    const QString add = QStringLiteral("additionalsettingsread");
    QTest::newRow("frequency 18") << add << 400317 << "u16" << 18.0 << "Частота зонда"
                                  << "0.313 МГц";
    // Code 45 is the highest accepted one, and 46 in the next row is the first beyond it, so the
    // pair pins the upper end of the list.
    QTest::newRow("frequency 45") << add << 400317 << "u16" << 45.0 << "Частота зонда"
                                  << "2.000 МГц";
    QTest::newRow("frequency 46 keeps") << add << 400317 << "u16" << 46.0 << "Частота зонда"
                                        << "0.200 МГц";
    QTest::newRow("upper filter 120") << add << 400124 << "u16" << 120.0 << "Fверх фильтра"
                                      << "4.68 МГц";
    QTest::newRow("upper filter 121 keeps") << add << 400124 << "u16" << 121.0 << "Fверх фильтра"
                                            << "0.00 МГц";
    QTest::newRow("lower filter 23") << add << 400123 << "u16" << 23.0 << "Fниж фильтра"
                                     << "0.90 МГц";
    QTest::newRow("measurements off") << add << 400122 << "u16" << 0.0 << "Измерения"
                                      << "откл";
    QTest::newRow("automatic gain on") << add << 400313 << "u16" << 1.0 << "Включение АРУ"
                                       << "вкл";
    // The largest 16-bit value must be shown as unsigned; taken as signed it would read -1.
    QTest::newRow("gain setting 65535")
        << add << 400309 << "u16" << 65535.0 << "Коэф. усиления уст."
        << "65535";
    QTest::newRow("present gain") << add << 300049 << "u16" << 31.0 << "Коэф. усиления"
                                  << "31";
    // 20.125 is exact in binary and so lies truly halfway between two texts. The tie goes to the
    // even digit, giving 20.12 and not 20.13.
    QTest::newRow("search start two decimals")
        << add << 432961 << "f32" << 20.125 << "Начало зоны поиска, мкс"
        << "20.12";
    QTest::newRow("threshold negative")
        << add << 432965 << "i32" << -2.0 << "Порог обнаруж. сигнала"
        << "-2";
    QTest::newRow("signal power") << add << 333139 << "i32" << 70000.0 << "Мощность сигнала"
                                  << "70000";
    QTest::newRow("amplitude") << add << 316501 << "u16" << 1234.0 << "Амплитуда сигнала"
                               << "1234";
}

void TestSignal::shown_texts() {
    QFETCH(QString, press);
    QFETCH(int, address);
    QFETCH(QString, kind);
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Tab t;
    // Ticking is turned off before the register is set, so that the value set here is the one the
    // read finds.
    t.f.sim->set_ticking(false);
    // The value travels as a double so that one column serves the three kinds. A negative one
    // passes through int32_t first, because converting a negative double straight to an unsigned
    // type is undefined in C++; -2.0 thus becomes 0xFFFFFFFE.
    if (kind == "f32")
        t.f.sim->set_float(address, float(value));
    else if (kind == "i32")
        t.f.sim->set_u32(address, uint32_t(int32_t(value)));
    else
        t.f.sim->set(address, uint16_t(value));
    QVERIFY(t.press(press));
    QCOMPARE(shown(t.root(), label), text);
}

void TestSignal::bad_field_sends_nothing_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("named");
    QTest::newRow("threshold abc on Канал 1")
        << 1 << QStringList{"Порог обнаруж. сигнала=abc"} << "Порог обнаруж. сигнала";
    QTest::newRow("threshold abc on Канал 3")
        << 3 << QStringList{"Порог обнаруж. сигнала=abc"} << "Порог обнаруж. сигнала";
    // 65536 is one more than a register holds; cut to 16 bits it would go out as 0.
    QTest::newRow("gain setting beyond 16 bits")
        << 2 << QStringList{"Коэф. усиления уст.=65536"} << "Коэф. усиления уст.";
    // A whole-number field takes digits without a point, even when the value itself is whole.
    QTest::newRow("reference length with a point")
        << 1 << QStringList{"Длина эталона=7.0"} << "Длина эталона";
    // The decimal sign in typed numbers is the point, although the sampling rate choice "6,667
    // МГц" is written with a comma.
    QTest::newRow("search end with a decimal comma")
        << 4 << QStringList{"Конец зоны поиска, мкс=1,5"} << "Конец зоны поиска, мкс";
    QTest::newRow("probe length empty")
        << 1 << QStringList{"Длина зонда, пер.="} << "Длина зонда, пер.";
    // Signed 32-bit fields: 3000000000 would read back as -1294967296.
    QTest::newRow("threshold 3000000000")
        << 1 << QStringList{"Порог обнаруж. сигнала=3000000000"} << "Порог обнаруж. сигнала";
    // One above the largest signed 32-bit value, 2147483647; it would wrap to -2147483648.
    QTest::newRow("power maximum 2147483648 on Канал 2")
        << 2 << QStringList{"Максимум мощности=2147483648"} << "Максимум мощности";
    // Unsigned 16-bit: -1 would read back as 65535.
    QTest::newRow("gain setting -1")
        << 1 << QStringList{"Коэф. усиления уст.=-1"} << "Коэф. усиления уст.";
    // No instrument value is infinite, not a number, or lost to single precision.
    QTest::newRow("search start inf")
        << 1 << QStringList{"Начало зоны поиска, мкс=inf"} << "Начало зоны поиска, мкс";
    QTest::newRow("search end -Infinity")
        << 3 << QStringList{"Конец зоны поиска, мкс=-Infinity"} << "Конец зоны поиска, мкс";
    QTest::newRow("search end nan")
        << 1 << QStringList{"Конец зоны поиска, мкс=nan"} << "Конец зоны поиска, мкс";
    // The smallest single-precision number above zero is about 1.4e-45, so 1e-50 would be sent as
    // 0 without a word.
    QTest::newRow("search start 1e-50 underflows")
        << 2 << QStringList{"Начало зоны поиска, мкс=1e-50"} << "Начало зоны поиска, мкс";
}

void TestSignal::bad_field_sends_nothing() {
    QFETCH(int, channel);
    QFETCH(QStringList, typed);
    QFETCH(QString, named);
    Tab t;
    t.channel(channel);
    type_all(t.root(), typed);
    QVERIFY(t.press(QStringLiteral("additionalsettingswrite")));
    // Even a bad search end, which is the last value sent, must leave the log empty. The fields
    // therefore have to be checked together before the first frame goes out; checking each one
    // just before its write would leave the instrument half changed.
    QVERIFY(t.f.sim->log().empty());
    one_box(QStringLiteral("Ошибка"), named);
}

// A read that shows "nan" leaves a text no write may send back.
void TestSignal::nan_left_by_a_read_is_not_written_back() {
    Tab t;
    t.f.sim->set_ticking(false);
    // 432963 is the search end of Канал 1, the page shown when the tab is first built.
    t.f.sim->set_float(432963, std::numeric_limits<float>::quiet_NaN());
    QVERIFY(t.press(QStringLiteral("additionalsettingsread")));
    QCOMPARE(shown(t.root(), QStringLiteral("Конец зоны поиска, мкс")), QStringLiteral("nan"));
    // Drops what the read may have left among the recorded dialogs, so that the box checked below
    // belongs to the write.
    dialogs::take_shown();
    t.f.sim->clear_log();
    QVERIFY(t.press(QStringLiteral("additionalsettingswrite")));
    QVERIFY(writes_of(*t.f.sim).isEmpty());
    one_box(QStringLiteral("Ошибка"), QStringLiteral("Конец зоны поиска, мкс"));
}

// Text put into a field by other means than typing (assistive tools, undo,
// another part of the program) is what goes out; typing into the middle of
// it afterwards keeps the cursor where it was.
void TestSignal::text_set_by_the_program_is_written() {
    Tab t;
    auto *gain = qobject_cast<QLineEdit *>(field(t.root(), QStringLiteral("Коэф. усиления уст.")));
    QVERIFY(gain);
    enter_shown(t.root());
    // QLineEdit::setText emits textChanged but not textEdited, so a panel that followed typing
    // alone would send the old value here.
    gain->setText(QStringLiteral("42"));
    QVERIFY(t.press(QStringLiteral("additionalsettingswrite")));
    // The other fields of the page are written too and are not the subject here, so the list is
    // searched rather than compared. On failure the whole list is printed.
    QVERIFY2(writes_of(*t.f.sim).contains(QStringLiteral("400309=42")),
             qPrintable(writes_of(*t.f.sim).join(u' ')));
    t.f.sim->clear_log();
    // The cursor is put between 4 and 2. Typing 7 must give 472 with the cursor at 2; code that
    // sets the text again on each key would throw the cursor to the end.
    gain->setCursorPosition(1);
    QTest::keyClicks(gain, QStringLiteral("7"));
    QCOMPARE(gain->text(), QStringLiteral("472"));
    QCOMPARE(gain->cursorPosition(), 2);
    QVERIFY(t.press(QStringLiteral("additionalsettingswrite")));
    QVERIFY2(writes_of(*t.f.sim).contains(QStringLiteral("400309=472")),
             qPrintable(writes_of(*t.f.sim).join(u' ')));
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
}

// 400305 never answers: what went before it stays, nothing after it goes.
void TestSignal::silent_register_ends_the_write() {
    Tab t;
    enter_shown(t.root());
    // A count of -1 keeps the fault in force, so a repeated request to this register would meet
    // silence as well.
    t.f.sim->inject_at(400305, sim::Fault::Silence, -1);
    QVERIFY(t.press(QStringLiteral("additionalsettingswrite")));
    // The list ends with 400305=0: the simulator received and logged that write, it just did not
    // answer. The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(writes_of(*t.f.sim),
             (QStringList{"400122=0", "400313=0", "400309=0", "400317=0", "400305=0"}));
    one_box(QStringLiteral("Ошибка записи"), QStringLiteral("Длина зонда, пер."));
    QVERIFY(button(t.root(), QStringLiteral("additionalsettingswrite"))->isEnabled());
}

void TestSignal::nothing_read_before_a_connection() {
    GuiFixture f;
    config::flag_connction = 0;
    f.select_tab(8);
    Tab12 *tab = f.window->signal_tab;
    // The first page is current at the start, so the order 2, 4, 1 makes each step a real change;
    // setting the current index again would signal nothing. An automatic read begins with a pause,
    // so busy() is what would reveal one here, long before a request reached the log.
    for (int c : {2, 4, 1}) {
        tab->notebook_signal->setCurrentIndex(c - 1);
        QCoreApplication::processEvents();
        QCOMPARE(tab->tab_id, c);
        QVERIFY(!tab->busy());
    }
    QVERIFY(f.sim->log().empty());
}

// Entering with a connection: a 3 s pause with the panel's buttons off and
// the window answering, then the device-wide pair and the channel.
void TestSignal::entering_reads_after_the_pause() {
    ConnectedFixture f({}, 0);
    QCOMPARE(config::flag_connction.load(), 1);
    // 18 stands for 0.313 МГц while the field starts at 0.200 МГц, so the text checked at the end
    // can have come just from this read.
    f.sim->set(400318, 18);
    f.sim->clear_log();
    Tab12 *tab = f.window->signal_tab;
    tab->notebook_signal->setCurrentIndex(1);  // chosen while another tab shows: no read
    QCoreApplication::processEvents();
    QVERIFY(!tab->busy());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    f.window->notebook->setCurrentIndex(8);
    // The switch must return at once: the pause has to run on the event loop, not block the
    // window.
    QVERIFY(clock.elapsed() < 500);
    QVERIFY(tab->busy());
    QVERIFY(
        !button(tab->notebook_signal->currentWidget(), QStringLiteral("Прочитать"))->isEnabled());
    // In two seconds the 50 ms timer could fire about 40 times. Half of that is enough to show
    // that the window keeps answering, with room for a slow machine.
    QTest::qWait(2000);
    QVERIFY(f.sim->log().empty());
    QVERIFY(ticks >= 20);
    QVERIFY(QTest::qWaitFor([&] { return !tab->busy(); }, 20000));
    QVERIFY(clock.elapsed() >= 3000);
    // The device-wide pair comes first, then the registers of Канал 2, the page chosen before
    // entering; for instance 400154 is 400122 + 32.
    QCOMPARE(reads_of(*f.sim),
             (QList<int>{400126, 400125, 400154, 400314, 400310, 300065, 400318, 400306, 400159,
                         432977, 432979, 432981, 432985, 400155, 400156, 333141, 316502}));
    QWidget *root = tab->notebook_signal->currentWidget();
    QCOMPARE(shown(root, QStringLiteral("Частота зонда")), QStringLiteral("0.313 МГц"));
    QVERIFY(button(root, QStringLiteral("Прочитать"))->isEnabled());
}

void TestSignal::leaving_cancels_the_pause() {
    ConnectedFixture f({}, 8);
    Tab12 *tab = f.window->signal_tab;
    QVERIFY(QTest::qWaitFor([&] { return !tab->busy(); }, 20000));  // the entry read
    f.sim->clear_log();
    // The tab is showing and connected now, so this change of page starts a new pause, unlike a
    // change made while another tab shows.
    tab->notebook_signal->setCurrentIndex(2);
    QCoreApplication::processEvents();
    QVERIFY(tab->busy());
    f.select_tab(4);
    QVERIFY(!tab->busy());
    // Longer than the 3 s pause, so a timer that was not stopped would have fired by now.
    QTest::qWait(3500);
    const QList<int> read = reads_of(*f.sim);
    // The newly selected tab may read registers of its own, so the log need not be empty. What
    // must be missing are 400126, which opens the device-wide pair, and 400186, which opens the
    // settings of Канал 3.
    for (int a : read) QVERIFY2(a != 400126 && a != 400186, qPrintable(QString::number(a)));
    QVERIFY(
        button(tab->notebook_signal->currentWidget(), QStringLiteral("Прочитать"))->isEnabled());
}

void TestSignal::channel_count_decides_the_sub_tabs_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<bool>>("visible");
    QTest::newRow("1 channel") << 1 << 0 << QList<bool>{true, false, false, false};
    QTest::newRow("3 channels") << 3 << 0 << QList<bool>{true, true, true, false};
    // The device kind plays no part here.
    QTest::newRow("2 channels, multi-beam") << 2 << 1 << QList<bool>{true, true, false, false};
    QTest::newRow("4 channels") << 4 << 0 << QList<bool>{true, true, true, true};
}

void TestSignal::channel_count_decides_the_sub_tabs() {
    QFETCH(int, channels);
    QFETCH(int, kind);
    QFETCH(QList<bool>, visible);
    sim::Options o;
    o.channels = channels;
    o.device_kind = kind;
    Tab t(o);
    // The count reaches the program through the connection made by the fixture, so this also
    // checks that the option arrived before the pages are looked at.
    QCOMPARE(config::number_channel.load(), channels);
    QList<bool> seen;
    for (int i = 0; i < 4; ++i) seen << t.tab->notebook_signal->isTabVisible(i);
    QCOMPARE(seen, visible);
}

void TestSignal::typed_values_follow_the_sub_tab() {
    Tab t;
    // Both values are entered on Канал 1 and must appear on Канал 3, since the sub-tabs share
    // them; nothing is read or written in between.
    type(t.root(), QStringLiteral("Длина эталона"), QStringLiteral("12"));
    type(t.root(), QStringLiteral("Fверх фильтра"), QStringLiteral("1.01 МГц"));
    t.channel(3);
    enter_shown(t.root());
    QCOMPARE(t.tab->tab_id, 3);
    QCOMPARE(shown(t.root(), QStringLiteral("Длина эталона")), QStringLiteral("12"));
    QCOMPARE(shown(t.root(), QStringLiteral("Fверх фильтра")), QStringLiteral("1.01 МГц"));
    QVERIFY(t.press(QStringLiteral("filterwrite")));
    // The write goes to the registers of the page now shown, 64 above those of Канал 1. 1.01 /
    // 0.039 is about 25.9, hence code 26, and the untouched lower limit goes out as 0.
    QCOMPARE(writes_of(*t.f.sim), (QStringList{"400188=26", "400187=0"}));
}

// Widgets need a QApplication, which this macro creates. The moc include below is required because
// a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestSignal)
#include "tst_signal.moc"
