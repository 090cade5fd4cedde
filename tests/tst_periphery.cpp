// The peripherals tab against the simulator: what each button sends, what a
// read shows, and how a bad field or a silent register ends a write.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QTabWidget>
#include <QTimer>

#include "gui_fixture.h"
#include "panel_probe.h"
#include "tabs/periphery/periphery.h"

using namespace probe;

namespace {

// A press on one of the tab's panels, and the widgets it acts on.
enum class Panel { exit, current1, current2, temp_data, temp_settings, temp_point };

}  // namespace

// Lets QVariant carry a Panel, which addColumn<Panel> and QFETCH need. The macro specializes a Qt
// template, so it stays at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Panel)

class TestPeriphery : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the table for a slot by name: writes_data() fills the rows and writes() runs
    // once for each. Renaming one of a pair means renaming the other.
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void shown_texts_data();
    void shown_texts();
    void bad_field_sends_nothing_data();
    void bad_field_sends_nothing();
    void silent_register_ends_the_write();
    void type_change_keeps_typed_values();
    void current_outputs_share_values();
    void window_answers_during_a_silent_write();

private:
    // Each test or data row builds its own Tab, so register values, typed texts and the request
    // log of one row do not reach the next.
    struct Tab {
        // Declared before tab, because tab's initializer reads f.window and members are built in
        // declaration order.
        ConnectedFixture f{{}, 1};
        Tab1 *tab = f.window->peripheral_tab;

        // Not a plain lookup: for the current and temperature panels it first brings that page to
        // the front, then returns it. Calling it for another panel of the same notebook therefore
        // switches the page away.
        QWidget *root(Panel p) {
            switch (p) {
                case Panel::exit:
                    return tab->exit_frame->parentWidget();
                case Panel::current1:
                case Panel::current2:
                    tab->current_notebook->setCurrentIndex(p == Panel::current1 ? 0 : 1);
                    return tab->current_notebook->currentWidget();
                case Panel::temp_data:
                case Panel::temp_settings:
                case Panel::temp_point:
                    // The page index comes from the order of the enum: temp_data gives 0,
                    // temp_settings 1, temp_point 2. A panel inserted between them, or pages put
                    // in another order, would make the tests press the wrong buttons.
                    tab->temp_notebook->setCurrentIndex(int(p) - int(Panel::temp_data));
                    return tab->temp_notebook->currentWidget();
            }
            return nullptr;
        }
        // Both current outputs share one form, and so do the three temperature pages, so busy() on
        // one page also covers a job started from its siblings.
        Form &form(Panel p) {
            if (p == Panel::exit) return tab->exit_form();
            if (p == Panel::current1 || p == Panel::current2) return tab->current_form();
            return tab->temp_form();
        }
        // Presses `text` on the panel and waits for its job to end.
        bool press(Panel p, const QString &text) {
            // A missing button gives false instead of a crash, and the caller's QVERIFY then
            // fails.
            QPushButton *b = button(root(p), text);
            if (!b) return false;
            b->click();
            // True means only that the form is idle again within 20 s, not that the job succeeded.
            // A press that starts no job returns true as well, which the bad field tests rely on.
            // The wait runs the event loop, so the window keeps working meanwhile.
            return QTest::qWaitFor([&] { return !form(p).busy(); }, 20000);
        }
    };
};

// In "sent", an entry with "=" pins both address and value, while a bare address pins only the
// place and order of the write. The bare ones are the two-register reals.
void TestPeriphery::writes_data() {
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<QStringList>("typed");  // "label=text" pairs, in order
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("sent");
    // Тип comes first in "typed" because it decides which fields exist for the later entries.
    // Combo texts go out as numbers: Частотный is 3, Высокий is 1 and |Q2| is 6.
    QTest::newRow("frequency, high, |Q2|")
        << Panel::exit << QStringList{"Тип=Частотный",
                                      "Активное сост.=Высокий",
                                      "Параметр.=|Q2|",
                                      "Qвп, м3/ч=350.5",
                                      "Qнп, м3/ч=1.25",
                                      "Fmax, Гц=500",
                                      "Конст.\nпреобр.имп/м3=2000"}
        << "Записать"
        << QStringList{"400010=3", "400019=1", "400028=6", "450177", "449153", "449171", "449239"};
    // 65535 is the largest value one register holds. The pulse parameter goes to 400037, not to
    // 400028 as for the frequency type. Активное сост. is left alone here and goes out as 0.
    QTest::newRow("pulse") << Panel::exit
                           << QStringList{"Тип=Импульсный", "Параметр.=|V3|",
                                          "Длит. имп., мс=65535"}
                           << "Записать" << QStringList{"400010=2",     "400019=0", "400037=11",
                                                        "416389=65535", "449171",   "449221"};
    // The label here is "Параметр" without the final dot that the frequency and pulse layouts
    // have; the two are different fields.
    QTest::newRow("logic") << Panel::exit << QStringList{"Тип=Логический", "Параметр=Дозатор 4"}
                           << "Записать" << QStringList{"400010=1", "400019=0", "400046=32"};
    // For this type and for "off" the type register is the whole write: no active state or
    // parameter follows.
    QTest::newRow("absent") << Panel::exit << QStringList{"Тип=Отсутствует"} << "Записать"
                            << QStringList{"400010=4"};
    QTest::newRow("off") << Panel::exit << QStringList{} << "Записать" << QStringList{"400010=0"};
    // The button beside a field writes that field alone. Even the newly chosen type stays unsent,
    // so 400010 is absent from the list.
    QTest::newRow("pulse, Ввод of Ки")
        << Panel::exit << QStringList{"Тип=Импульсный", "Ки, м3/имп=0.01"} << "Ввод Ки, м3/имп"
        << QStringList{"449221"};
    QTest::newRow("frequency, Ввод of the constant")
        << Panel::exit << QStringList{"Тип=Частотный"} << "Ввод Конст.\nпреобр.имп/м3"
        << QStringList{"449153"};
    // 32768 does not fit a signed 16-bit number, so this row shows that the coefficient is taken
    // as unsigned. The range register goes last, after both bounds and the coefficient.
    QTest::newRow("current output 1, t, 4-20")
        << Panel::current1 << QStringList{"Параметр=t", "Диапазон=4-20", "Kфильтра=32768"}
        << "Записать" << QStringList{"400363=13", "450263", "450267", "400367=32768", "400365=2"};
    // Output 2 uses the neighbours of output 1's registers: one further for single registers
    // (400363 to 400364), two further for reals (450263 to 450265).
    QTest::newRow("current output 2")
        << Panel::current2 << QStringList{} << "Записать"
        << QStringList{"400364=0", "450265", "450269", "400368=1", "400366=0"};
    // "Откл." is in neither list: the control is not written.
    QTest::newRow("settings before any read")
        << Panel::temp_settings << QStringList{} << "Записать" << QStringList{"450243", "450245"};
    QTest::newRow("settings, Вкл") << Panel::temp_settings << QStringList{"Управление=Вкл"}
                                   << "Записать" << QStringList{"400355=0", "450243", "450245"};
    // The control is coded the opposite way from the settings page: Вкл is 1 here but 0 in 400355.
    // The reals are not in address order either: 450251 goes before 450249.
    QTest::newRow("point, Вкл") << Panel::temp_point << QStringList{"Управление=Вкл"} << "Записать"
                                << QStringList{"400356=1", "450247", "450251", "450249",
                                               "450253",   "450255", "450257"};
    QTest::newRow("point, Откл") << Panel::temp_point << QStringList{"Управление=Откл"}
                                 << "Записать"
                                 << QStringList{"400356=0", "450247", "450251", "450249",
                                                "450253",   "450255", "450257"};
}

void TestPeriphery::writes() {
    QFETCH(Panel, panel);
    QFETCH(QStringList, typed);
    QFETCH(QString, press);
    QFETCH(QStringList, sent);
    Tab t;
    // Entries are applied in list order, so a change of Тип takes effect before the fields that
    // depend on it are typed into.
    type_all(t.root(panel), typed);
    enter_shown(t.root(panel));
    // These buttons are found through the label of their field, not by their own text, so press()
    // does not fit and its wait is repeated here. mid(5) drops "Ввод " and leaves, for example,
    // "Ки, м3/имп".
    if (press.startsWith(QStringLiteral("Ввод "))) {
        QPushButton *b = beside(t.root(panel), press.mid(5));
        QVERIFY(b);
        b->click();
        QVERIFY(QTest::qWaitFor([&] { return !t.form(panel).busy(); }, 20000));
    } else {
        QVERIFY(t.press(panel, press));
    }
    // The whole list is compared, so a missing, extra, repeated or reordered write fails the row.
    QCOMPARE(writes_of(*t.f.sim), sent);
    // Success is reported by the note alone; a message box here would be a failure.
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
    // The list above holds no value for reals, so one is checked in the register itself. 350.5 is
    // exact in single precision, which allows a plain comparison.
    if (panel == Panel::exit && typed.contains(QStringLiteral("Qвп, м3/ч=350.5")))
        QCOMPARE(t.f.sim->get_float(449171), 350.5f);
    // Confirms the stored bits as well as the request: the register holds 32768 when taken as
    // unsigned.
    if (panel == Panel::current1) QCOMPARE(int(t.f.sim->get(400367)), 32768);
}

void TestPeriphery::reads_data() {
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<int>("type");  // the type register's value, for the universal output
    QTest::addColumn<QList<int>>("read");
    // The type read from 400010 picks the rest of the list. Types 3, 2 and 1 share the next three
    // addresses and then read their own fields.
    QTest::newRow("frequency") << Panel::exit << 3
                               << QList<int>{400010, 400019, 300012, 300003, 400028,
                                             449171, 449239, 449153, 349153, 450177};
    QTest::newRow("pulse") << Panel::exit << 2 << QList<int>{400010, 400019, 300012, 300003,
                                                             400037, 416389, 449171, 449221};
    QTest::newRow("logic") << Panel::exit << 1
                           << QList<int>{400010, 400019, 300012, 300003, 400046};
    QTest::newRow("off") << Panel::exit << 0 << QList<int>{400010};
    QTest::newRow("absent") << Panel::exit << 4 << QList<int>{400010};
    // A type outside the list is handled like off and absent: the read ends after the type
    // register.
    QTest::newRow("type 7") << Panel::exit << 7 << QList<int>{400010};
    // The type column matters only to the universal output. On the other panels it is just a value
    // in a register that they do not read.
    QTest::newRow("current output 2")
        << Panel::current2 << 0 << QList<int>{400364, 400366, 450265, 450269, 400368, 300037};
    QTest::newRow("current data") << Panel::temp_data << 0 << QList<int>{300033, 349179, 300034};
    QTest::newRow("settings") << Panel::temp_settings << 0
                              << QList<int>{400355, 400357, 450243, 450245};
    QTest::newRow("point") << Panel::temp_point << 0
                           << QList<int>{300035, 349181, 400356, 450247, 450251,
                                         450249, 450253, 450255, 450257};
}

void TestPeriphery::reads() {
    QFETCH(Panel, panel);
    QFETCH(int, type);
    QFETCH(QList<int>, read);
    Tab t;
    t.f.sim->set(400010, uint16_t(type));
    // Drops whatever was logged before the press, so the comparison sees the requests of this read
    // alone.
    t.f.sim->clear_log();
    QVERIFY(t.press(panel, QStringLiteral("Прочитать")));
    QCOMPARE(reads_of(*t.f.sim), read);
    // Reading must not change the instrument, whatever the panel.
    QVERIFY(writes_of(*t.f.sim).isEmpty());
}

void TestPeriphery::shown_texts_data() {
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<int>("address");
    QTest::addColumn<double>("value");  // a real for two-register values
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    // 2 and 4 each have a text of their own, while 6 gets the general one.
    QTest::newRow("errors 6") << Panel::exit << 300003 << 6.0 << "Ошибки ун.вых"
                              << "Есть ошибки";
    QTest::newRow("errors 4") << Panel::exit << 300003 << 4.0 << "Ошибки ун.вых"
                              << "Нар. границ";
    QTest::newRow("errors 2") << Panel::exit << 300003 << 2.0 << "Ошибки ун.вых"
                              << "Имп.>Норма";
    QTest::newRow("state 1") << Panel::exit << 300012 << 1.0 << "Сост. ун.вых."
                             << "Не исправен";
    // In the "keeps" rows the register holds a value without a text, so the label must stay as it
    // was. With a fresh window for each row, that is the text shown before the first read.
    QTest::newRow("state 2 keeps") << Panel::exit << 300012 << 2.0 << "Сост. ун.вых."
                                   << "Исправен";
    // 12 still has an entry in the parameter list and 13 does not, so these two rows mark its
    // upper end.
    QTest::newRow("parameter 12") << Panel::exit << 400028 << 12.0 << "Параметр."
                                  << "|Q4|";
    QTest::newRow("parameter 13 keeps") << Panel::exit << 400028 << 13.0 << "Параметр."
                                        << "Нет";
    QTest::newRow("Fmax two decimals") << Panel::exit << 450177 << 1234.567 << "Fmax, Гц"
                                       << "1234.57";
    QTest::newRow("constant five decimals")
        << Panel::exit << 449153 << 0.5 << "Конст.\nпреобр.имп/м3"
        << "0.50000";
    QTest::newRow("status 3 keeps") << Panel::current1 << 300036 << 3.0 << "Статус работы"
                                    << "Без ошибок";
    QTest::newRow("status 2") << Panel::current1 << 300036 << 2.0 << "Статус работы"
                              << "Знач. < НП";
    QTest::newRow("upper bound") << Panel::current1 << 450263 << 12.25 << "Верхний порог"
                                 << "12.250";
    QTest::newRow("temperature") << Panel::temp_data << 349179 << 21.5 << "Температура, С°"
                                 << "21.500";
    QTest::newRow("thermometer errors 4") << Panel::temp_data << 300034 << 4.0 << "Ошибки"
                                          << "Ош. ПИ";
    // The expected "ОК" is in Cyrillic letters. The Latin pair looks the same but compares
    // unequal.
    QTest::newRow("module state 0 in Cyrillic") << Panel::temp_data << 300033 << 0.0 << "Состояние"
                                                << "ОК";
    QTest::newRow("sensor type 8 keeps") << Panel::temp_settings << 400357 << 8.0 << "Тип датчикка"
                                         << "Pt500/1.385";
    QTest::newRow("sensor type 6") << Panel::temp_settings << 400357 << 6.0 << "Тип датчикка"
                                   << "Cu100/1.428";
    QTest::newRow("control 0 is on") << Panel::temp_settings << 400355 << 0.0 << "Управление"
                                     << "Вкл";
    QTest::newRow("point control 0 is off") << Panel::temp_point << 400356 << 0.0 << "Управление"
                                            << "Откл";
    // The single nearest to 1.0000005 is about 1.00000048, so six decimals round down to 1.000000,
    // not up to 1.000001.
    QTest::newRow("KR1 six decimals")
        << Panel::temp_point << 450251 << 1.0000005 << "Калиб. коэф. KR1"
        << "1.000000";
}

void TestPeriphery::shown_texts() {
    QFETCH(Panel, panel);
    QFETCH(int, address);
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Tab t;
    // Type 3 makes the read go through the frequency layout, which holds the Fmax, constant and
    // "Параметр." fields that some rows look up.
    t.f.sim->set(400010, 3);
    set_register(*t.f.sim, address, value);
    QVERIFY(t.press(panel, QStringLiteral("Прочитать")));
    QCOMPARE(shown(t.root(panel), label), text);
}

void TestPeriphery::bad_field_sends_nothing_data() {
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("named");
    QTest::newRow("pulse duration with a point")
        << Panel::exit << QStringList{"Тип=Импульсный", "Длит. имп., мс=1.5"} << "Длит. имп., мс";
    // 70000 is above 65535. Cut to 16 bits it would become 4464, so it has to be refused, not
    // truncated.
    QTest::newRow("pulse duration beyond 16 bits")
        << Panel::exit << QStringList{"Тип=Импульсный", "Длит. имп., мс=70000"} << "Длит. имп., мс";
    QTest::newRow("Qнп with a decimal comma")
        << Panel::exit << QStringList{"Тип=Частотный", "Qнп, м3/ч=1,5"} << "Qнп, м3/ч";
    QTest::newRow("filter coefficient with a point")
        << Panel::current1 << QStringList{"Kфильтра=1.0"} << "Kфильтра";
    // -32768 and 32768 have the same 16 bits, so this entry would come back as 32768. The write
    // refuses it, while writes() accepts 32768.
    QTest::newRow("filter coefficient -32768, read back unsigned")
        << Panel::current1 << QStringList{"Kфильтра=-32768"} << "Kфильтра";
    QTest::newRow("lower bound empty")
        << Panel::current1 << QStringList{"Нижний порог="} << "Нижний порог";
    // Number parsers commonly accept "-inf", so parsing alone is not enough: the value must also
    // be finite.
    QTest::newRow("lower bound -inf")
        << Panel::current1 << QStringList{"Нижний порог=-inf"} << "Нижний порог";
    QTest::newRow("KR2 not a number")
        << Panel::temp_point << QStringList{"Калиб. коэф. KR2=abc"} << "Калиб. коэф. KR2";
    // The largest single is about 3.4e38, so 1e39 is a valid double that would overflow in the two
    // registers.
    QTest::newRow("Rвн beyond a single")
        << Panel::temp_settings << QStringList{"Rвн, Ом=1e39"} << "Rвн, Ом";
}

void TestPeriphery::bad_field_sends_nothing() {
    QFETCH(Panel, panel);
    QFETCH(QStringList, typed);
    QFETCH(QString, named);
    Tab t;
    type_all(t.root(panel), typed);
    QVERIFY(t.press(panel, QStringLiteral("Записать")));
    // The whole log is checked, reads included. In the Qнп row the type and parameter would go out
    // before the bad field, so an empty log shows that fields are checked before the first
    // request.
    QVERIFY(t.f.sim->log().empty());
    // A refused field gives the title "Ошибка"; a write that fails on the line gives "Ошибка
    // записи". The box also has to name the field.
    one_box(QStringLiteral("Ошибка"), named);
}

// 449171 never answers: the writes before it stay, nothing after it goes.
void TestPeriphery::silent_register_ends_the_write() {
    Tab t;
    type(t.root(Panel::exit), QStringLiteral("Тип"), QStringLiteral("Частотный"));
    enter_shown(t.root(Panel::exit));
    // The count -1 keeps the silence on for good, so repeated attempts do not get through either.
    t.f.sim->inject_at(449171, sim::Fault::Silence, -1);
    QVERIFY(t.press(Panel::exit, QStringLiteral("Записать")));
    // The unanswered request is itself in the log, hence 449171 at the end. Compared with the full
    // frequency write, only 449239 is missing.
    QCOMPARE(writes_of(*t.f.sim),
             (QStringList{"400010=3", "400019=0", "400028=0", "450177", "449153", "449171"}));
    one_box(QStringLiteral("Ошибка записи"), QStringLiteral("Qвп, м3/ч"));
    // The failed job must release the button, or the user could not try again.
    QVERIFY(button(t.root(Panel::exit), QStringLiteral("Записать"))->isEnabled());
}

// One Qвп serves pulse and frequency layouts; typed values survive rebuilds.
void TestPeriphery::type_change_keeps_typed_values() {
    Tab t;
    t.f.sim->set(400010, 3);
    t.f.sim->set_float(449171, 123.5f);
    QVERIFY(t.press(Panel::exit, QStringLiteral("Прочитать")));
    // This is the parent of exit_frame, so the test can hold it across changes of layout. Fields
    // inside it are looked up anew each time.
    QWidget *root = t.root(Panel::exit);
    QCOMPARE(shown(root, QStringLiteral("Тип")), QStringLiteral("Частотный"));
    // Fтек belongs to the frequency layout and not to the pulse one, so its presence tells which
    // layout is up.
    QVERIFY(field(root, QStringLiteral("Fтек, Гц")));
    type(root, QStringLiteral("Fmax, Гц"), QStringLiteral("77"));
    type(root, QStringLiteral("Тип"), QStringLiteral("Импульсный"));
    // Runs queued events, so the fields are looked up after the layout change has settled.
    QCoreApplication::processEvents();
    QCOMPARE(shown(root, QStringLiteral("Qвп, м3/ч")), QStringLiteral("123.500"));
    QVERIFY(!field(root, QStringLiteral("Fтек, Гц")));
    type(root, QStringLiteral("Тип"), QStringLiteral("Частотный"));
    QCoreApplication::processEvents();
    // The text returns as typed, "77" and not "77.00" as a read would format it, so the entry
    // itself is kept.
    QCOMPARE(shown(root, QStringLiteral("Fmax, Гц")), QStringLiteral("77"));
    // A read of a type outside the list changes nothing.
    t.f.sim->set(400010, 7);
    QVERIFY(t.press(Panel::exit, QStringLiteral("Прочитать")));
    QCOMPARE(shown(root, QStringLiteral("Тип")), QStringLiteral("Частотный"));
    QCOMPARE(shown(root, QStringLiteral("Fmax, Гц")), QStringLiteral("77"));
}

void TestPeriphery::current_outputs_share_values() {
    Tab t;
    // Only output 1's register is set. Output 2 has its own at 450265, so 55.500 on the second
    // page can only be the shared value.
    t.f.sim->set_float(450263, 55.5f);
    QVERIFY(t.press(Panel::current1, QStringLiteral("Прочитать")));
    // root() turns to the second page here, and this is the switch whose silence on the line is
    // checked below.
    QWidget *second = t.root(Panel::current2);
    QCOMPARE(shown(second, QStringLiteral("Верхний порог")), QStringLiteral("55.500"));
    QCOMPARE(reads_of(*t.f.sim).size(), 6);  // switching reads nothing
}

// The instrument goes silent: the write takes 3 attempts x 0.3 s per
// field, and the window goes on meanwhile.
void TestPeriphery::window_answers_during_a_silent_write() {
    Tab t;
    config::number_of_retries = 3;
    t.f.sim->inject(sim::Fault::Silence, -1);
    QWidget *root = t.root(Panel::temp_point);
    enter_shown(root);
    QPushButton *write = button(root, QStringLiteral("Записать"));
    QPushButton *read = button(root, QStringLiteral("Прочитать"));
    // Declared before the timer, so it outlives the timer whose handler counts into it.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    // Clicked directly, not through press(), because the state right after the click has to be
    // seen before the event loop runs.
    write->click();
    QVERIFY(!write->isEnabled());
    QVERIFY(!read->isEnabled());
    QVERIFY(clock.elapsed() < 200);  // the press returned at once
    QVERIFY(QTest::qWaitFor([&] { return write->isEnabled(); }, 20000));
    // 0.9 s at 20 ms allows about 45 ticks; 10 leaves room for a slow machine, yet a blocked
    // window would not reach it.
    QVERIFY(ticks >= 10);  // the timer kept firing through the 0.9 s
    QVERIFY(read->isEnabled());
    // One box for the whole write: the first silent field ends it, so the fields after it neither
    // wait out their own attempts nor add boxes.
    QCOMPARE(dialogs::take_shown().size(), size_t(1));
}

// The test class is defined in this .cpp, so its moc output is included below, after the class is
// complete.
QTEST_MAIN(TestPeriphery)
#include "tst_periphery.moc"
