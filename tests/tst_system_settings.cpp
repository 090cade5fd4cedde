// The system settings tab against the simulator: the requests of each
// button, the texts a read shows, the refused fields, the confirmed
// commands and the configuration fan-out of the device kind.
#include <QLabel>

#include "gui_fixture.h"
#include "tab_requests.h"
#include "tabs/measure/measure.h"
#include "tabs/system_settings/system_settings.h"

namespace {

// Everything "Прочитать параметры" reads, in order, with the simulator's
// standard time-change mode.
const QStringList kReadParameters{"r400001", "r400002", "r400003", "r400065", "r432769", "r432771",
                                  "r432773", "r332771", "r332773", "r300032", "r300028", "r400079"};

// Connects the window to a simulator built with the given options, then lets a test work the
// settings tab by widget name. Each data row builds its own, so fields edited in one row don't
// carry over to the next; the config values the tests read are global and belong to no instance.
struct Settings {
    explicit Settings(sim::Options options = {}) : f(options, 9) { dialogs::last_note(); }
    // Must stay declared before tab: members are initialised in declaration order, and tab is
    // taken from f.window.
    ConnectedFixture f;
    Tab10 *tab = f.window->settings_tab;

    // Clicks the named button and runs the event loop until the tab's form is idle. False means
    // the button was disabled or the form was still busy after 20 s. A true result says nothing of
    // success: a refused field or a failed read ends idle as well.
    bool press(const char *name) {
        QPushButton *b = named<QPushButton>(tab, name);
        // click() on a disabled button does nothing, and the idle form would then pass for a
        // finished action.
        if (!b->isEnabled()) return false;
        b->click();
        return QTest::qWaitFor([&] { return !tab->form().busy(); }, 20000);
    }
    // Finds the text by the widget's real type, so one table of field names serves edits, choices
    // and labels. A widget of another type gives an empty string, which fails the comparison with
    // any expected text here.
    QString shown(const char *name) const {
        QWidget *w = named(tab, name);
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
        return {};
    }
};

// Columns the measurements tab shows now.
int measure_columns(MainWindow &w) {
    int n = 0;
    // The search is recursive and also returns hidden labels, so this counts the labels that exist
    // under the grid. Columns that are merely hidden would still count, as would a second label in
    // a column starting with the same word.
    for (auto *l : w.measure_tab->grid->findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("Канал"))) ++n;
    return n;
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row. A new
// test with rows needs both declared here.
class TestSystemSettings : public QObject {
    Q_OBJECT

private slots:
    void initial_texts();
    void read_requests_data();
    void read_requests();
    void shown_texts_data();
    void shown_texts();
    void silent_instrument_shows_error();
    void writes_data();
    void writes();
    void refused_fields_data();
    void refused_fields();
    void commands_data();
    void commands();
    void failed_writes_data();
    void failed_writes();
    void device_kind_fan_out();
    void link_follows_data();
    void link_follows();
};

// Checks the texts before anything is read. The rows named "keeps" in shown_texts_data, and the
// choices in silent_instrument_shows_error, rely on these same texts to tell that a value was left
// alone.
void TestSystemSettings::initial_texts() {
    Settings s;
    QCOMPARE(s.shown("adress"), QStringLiteral("1"));
    QCOMPARE(s.shown("rate"), QStringLiteral("19200"));
    QCOMPARE(s.shown("rts"), QStringLiteral("50"));
    QCOMPARE(s.shown("second_computer"), QStringLiteral("0"));
    QCOMPARE(s.shown("primary_computer"), QStringLiteral("0"));
    QCOMPARE(s.shown("work_mode"), QStringLiteral("РАБОТА"));
    QCOMPARE(s.shown("configuration"), QStringLiteral("4x лучевой"));  // Latin x
    QCOMPARE(s.shown("configuration_device"), QStringLiteral("Многоканальный"));
    // Nothing is read on entering the tab.
    QVERIFY(s.f.sim->log().empty());
}

void TestSystemSettings::read_requests_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("Прочитать параметры") << "readparameters" << kReadParameters;
    // An "r" before an address marks a read, and "address=value" marks a write. This button stops
    // after the three link settings, which are also the first three of the full read.
    QTest::newRow("Прочитать") << "readsettings" << QStringList{"r400001", "r400002", "r400003"};
}

void TestSystemSettings::read_requests() {
    QFETCH(QString, button);
    QFETCH(QStringList, requests);
    Settings s;
    QVERIFY(s.press(button.toLatin1().constData()));
    // The whole log is compared, so an extra, missing or reordered request fails the row.
    // Connecting leaves nothing in it, as initial_texts checks.
    QCOMPARE(requests_of(*s.f.sim), requests);
    QVERIFY(dialogs::take_shown().empty());
}

void TestSystemSettings::shown_texts_data() {
    // Each row puts one value into the simulator and names the one field that must show it. Rows
    // ending in "keeps" use a code the tab has no text for and expect the initial text to remain.
    QTest::addColumn<int>("address");
    QTest::addColumn<uint>("value");  // two registers from 332771 on
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("address 17") << 400001 << 17u << "adress"
                                << "17";
    QTest::newRow("baud code 7") << 400002 << 7u << "rate"
                                 << "115200";
    QTest::newRow("baud code 9 keeps") << 400002 << 9u << "rate"
                                       << "19200";
    QTest::newRow("RTS 0") << 400003 << 0u << "rts"
                           << "0";
    // 0xFFFFFFFB is 2^32 - 5, so the pair of registers has to be read as a signed 32-bit number to
    // show -5.
    QTest::newRow("secondary -5") << 332771 << 0xFFFFFFFBu << "second_computer"
                                  << "-5";
    // 70000 is 1 * 65536 + 4464: a read that used only the low register would show 4464.
    QTest::newRow("primary 70000") << 332773 << 70000u << "primary_computer"
                                   << "70000";
    QTest::newRow("mode 2") << 300032 << 2u << "work_mode"
                            << "НАСТРОЙКА";
    QTest::newRow("mode 7 keeps") << 300032 << 7u << "work_mode"
                                  << "РАБОТА";
    // The х here is Cyrillic, while the initial text has a Latin x. The two look alike but compare
    // unequal, so this row does tell a shown code 3 from a text that never changed.
    QTest::newRow("configuration 3") << 300028 << 3u << "configuration"
                                     << "4х лучевой";
    // 7 is the highest configuration code the tab takes; the next row tries 8, the first one
    // beyond it.
    QTest::newRow("configuration 7") << 300028 << 7u << "configuration"
                                     << "2 2х лучевых канала";
    QTest::newRow("configuration 8 keeps") << 300028 << 8u << "configuration"
                                           << "4x лучевой";
    QTest::newRow("device kind 1") << 400079 << 1u << "configuration_device"
                                   << "Многолучевой";
    QTest::newRow("device kind 2 keeps") << 400079 << 2u << "configuration_device"
                                         << "Многоканальный";
}

void TestSystemSettings::shown_texts() {
    QFETCH(int, address);
    QFETCH(uint, value);
    QFETCH(QString, field);
    QFETCH(QString, text);
    Settings s;
    // These two values span two registers and need the 32-bit setter. The other addresses hold one
    // register, so the cast to 16 bits loses nothing for the values in the table.
    if (address == 332771 || address == 332773)
        s.f.sim->set_u32(address, value);
    else
        s.f.sim->set(address, uint16_t(value));
    QVERIFY(s.press("readparameters"));
    QCOMPARE(s.shown(field.toLatin1().constData()), text);
    // What was read is the shared configuration.
    if (address == 300028 && value <= 7) QCOMPARE(config::configuration_dev.load(), int(value));
    // Kind 1 must reach the shared configuration. Kind 2 has no text, and the shared kind must
    // then be 0, in step with the text the choice keeps.
    if (address == 400079) QCOMPARE(config::configuration_device.load(), value <= 1 ? 1 : 0);
}

void TestSystemSettings::silent_instrument_shows_error() {
    Settings s;
    // The fault is an exception, so the instrument does answer, but with a refusal. It is set
    // after Settings has connected, since only the tab's reads are meant to fail.
    s.f.sim->inject(sim::Fault::Exception, -1);
    QVERIFY(s.press("readparameters"));
    // A failed read replaces the text of these number fields with "error". The four choices
    // checked below have no such entry to show and stay where they were.
    for (const char *name : {"adress", "rts", "second_computer", "primary_computer"})
        QCOMPARE(s.shown(name), QStringLiteral("error"));
    QCOMPARE(s.shown("rate"), QStringLiteral("19200"));
    QCOMPARE(s.shown("work_mode"), QStringLiteral("РАБОТА"));
    QCOMPARE(s.shown("configuration"), QStringLiteral("4x лучевой"));
    QCOMPARE(s.shown("configuration_device"), QStringLiteral("Многоканальный"));
    // Only the clock says something.
    const auto boxes = dialogs::take_shown();
    // Several reads fail but only one box may appear. QCOMPARE leaves the test on a mismatch, so
    // boxes[0] below is not reached with an empty list.
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Предупреждение"));
    QCOMPARE(boxes[0].text, QStringLiteral("Ошибка чтения"));
}

void TestSystemSettings::writes_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("note");
    // Builds the note expected once the link has moved. An address row keeps the speed of 19200,
    // and a speed row keeps address 1.
    const auto linked = [](int address, int baud) {
        return QStringLiteral("Связь с прибором: адрес %1, %2 бит/с").arg(address).arg(baud);
    };
    QTest::newRow("address 17") << "adress"
                                << "17"
                                << "writeadress" << QStringList{"400001=17", "r400001"}
                                << linked(17, 19200);
    // Address 1 is the one already in use, yet the write, the probe and the note are the same as
    // for a new address.
    QTest::newRow("address 1") << "adress"
                               << "1"
                               << "writeadress" << QStringList{"400001=1", "r400001"}
                               << linked(1, 19200);
    QTest::newRow("address 247") << "adress"
                                 << "247"
                                 << "writeadress" << QStringList{"400001=247", "r400001"}
                                 << linked(247, 19200);
    // The register takes a code, not the speed: 115200 goes out as 7 and 1200 as 0. The read of
    // 400001 after it is the probe at the new speed.
    QTest::newRow("baud 115200") << "rate"
                                 << "115200"
                                 << "writerate" << QStringList{"400002=7", "r400001"}
                                 << linked(1, 115200);
    QTest::newRow("baud 1200") << "rate"
                               << "1200"
                               << "writerate" << QStringList{"400002=0", "r400001"}
                               << linked(1, 1200);
    // RTS is not part of where the link finds the instrument, so there is no probe and the note is
    // the plain one.
    QTest::newRow("RTS 0") << "rts"
                           << "0"
                           << "writerts" << QStringList{"400003=0"} << "Записано";
    QTest::newRow("RTS 65535") << "rts"
                               << "65535"
                               << "writerts" << QStringList{"400003=65535"} << "Записано";
}

void TestSystemSettings::writes() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, button);
    QFETCH(QStringList, requests);
    QFETCH(QString, note);
    Settings s;
    QWidget *w = named(s.tab, field.toLatin1().constData());
    // The table mixes edits and choices, so the widget's type decides how the value is entered. A
    // value missing from a choice fails the row here, before anything is sent.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        type_into(e, value);
    else
        QVERIFY(pick(qobject_cast<QComboBox *>(w), value));
    QVERIFY(s.press(button.toLatin1().constData()));
    // press waits only for the tab's own form. The link's move is waited for separately, or the
    // probe and the note could still be missing from the checks below.
    QVERIFY(s.f.wait_link());
    QCOMPARE(requests_of(*s.f.sim), requests);
    QVERIFY(dialogs::take_shown().empty());
    // A new address or speed: the link follows, and the note says where.
    QCOMPARE(dialogs::last_note(), note);
}

void TestSystemSettings::refused_fields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("says");
    // Two refusals are told apart: a whole number outside the limits gets the range text, while
    // text that is no whole number, such as "12a" or "1.5", gets "Неверное значение".
    const QString address_range = QStringLiteral("\"Адрес\" должно быть целым от 1 до 247");
    const QString rts_range = QStringLiteral("\"RTS, мс\" должно быть целым от 0 до 65535");
    QTest::newRow("address 248") << "adress"
                                 << "248"
                                 << "writeadress" << address_range;
    // Its low 16 bits would be 44.
    QTest::newRow("address 300") << "adress"
                                 << "300"
                                 << "writeadress" << address_range;
    QTest::newRow("address 0, broadcast") << "adress"
                                          << "0"
                                          << "writeadress" << address_range;
    QTest::newRow("address -1") << "adress"
                                << "-1"
                                << "writeadress" << address_range;
    QTest::newRow("address 12a") << "adress"
                                 << "12a"
                                 << "writeadress"
                                 << "Неверное значение в поле \"Адрес\"";
    // 65536 is one more than a 16-bit register holds, and cut to 16 bits it would become 0, a
    // valid RTS.
    QTest::newRow("RTS 65536") << "rts"
                               << "65536"
                               << "writerts" << rts_range;
    QTest::newRow("RTS -1") << "rts"
                            << "-1"
                            << "writerts" << rts_range;
    QTest::newRow("RTS 1.5") << "rts"
                             << "1.5"
                             << "writerts"
                             << "Неверное значение в поле \"RTS, мс\"";
}

void TestSystemSettings::refused_fields() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, button);
    QFETCH(QString, says);
    Settings s;
    type_into(named<QLineEdit>(s.tab, field.toLatin1().constData()), value);
    QVERIFY(s.press(button.toLatin1().constData()));
    // The refusal has to come before any request, so the log must still be empty.
    QVERIFY(s.f.sim->log().empty());
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].kind, dialogs::Kind::Error);
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка"));
    // Only part of the text is compared, so the box may say more around it; on failure the full
    // text is printed.
    QVERIFY2(boxes[0].text.contains(says), qPrintable(boxes[0].text));
}

void TestSystemSettings::commands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("requests");
    // A yes sends a single write of 1 to the command's register. The "no" rows expect an empty
    // list, so that even a harmless read after a refusal would fail them.
    QTest::newRow("initialisation, yes") << "initdevice" << true << "Инициализация"
                                         << "Выполнить инициализацию ?" << QStringList{"400078=1"};
    QTest::newRow("initialisation, no") << "initdevice" << false << "Инициализация"
                                        << "Выполнить инициализацию ?" << QStringList{};
    QTest::newRow("volume reset, yes") << "nulldevice" << true << "Подтверждение"
                                       << "Обнулить объемы ?" << QStringList{"400083=1"};
    QTest::newRow("volume reset, no") << "nulldevice" << false << "Подтверждение"
                                      << "Обнулить объемы ?" << QStringList{};
}

void TestSystemSettings::commands() {
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QFETCH(QString, title);
    QFETCH(QString, question);
    QFETCH(QStringList, requests);
    Settings s;
    // Set before the press, because the question opens during the click and takes its answer from
    // here. The flag is captured by value, so the stored function does not refer to a local.
    dialogs::set_answerer([yes](const dialogs::Shown &) { return yes; });
    QVERIFY(s.press(button.toLatin1().constData()));
    QCOMPARE(requests_of(*s.f.sim), requests);
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].kind, dialogs::Kind::Question);
    QCOMPARE(boxes[0].title, title);
    QCOMPARE(boxes[0].text, question);
    // Enter must not initialise or reset: the box offers "Нет".
    QCOMPARE(boxes[0].default_answer, dialogs::Default::No);
}

void TestSystemSettings::failed_writes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("address");
    QTest::newRow("address") << "writeadress" << 400001;
    QTest::newRow("baud rate") << "writerate" << 400002;
    QTest::newRow("RTS") << "writerts" << 400003;
    QTest::newRow("initialisation") << "initdevice" << 400078;
    QTest::newRow("volume reset") << "nulldevice" << 400083;
    QTest::newRow("device kind") << "writedevice" << 400079;
}

// The instrument refuses the write: one "Ошибка записи", and a refused
// device kind neither changes the shared kind nor reads on.
void TestSystemSettings::failed_writes() {
    QFETCH(QString, button);
    QFETCH(int, address);
    Settings s;
    // Fills the fields from the instrument first. Its requests and boxes are then dropped, so the
    // counts below belong to the refused write alone.
    QVERIFY(s.press("readparameters"));
    s.f.sim->clear_log();
    dialogs::take_shown();
    // Has to come after the full read: with 400001 already refusing, that read would leave "error"
    // in the address field and the write would be turned down before being sent.
    s.f.sim->inject_at(address, sim::Fault::Exception, -1);
    QVERIFY(s.press(button.toLatin1().constData()));
    const QStringList sent = requests_of(*s.f.sim);
    // Exactly one request: a refused write is not repeated, and neither the probe of a new address
    // or speed nor the reads after a new device kind may follow.
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].startsWith(QString::number(address) + u'='));
    auto boxes = dialogs::take_shown();
    // Initialisation and volume reset ask before they send, so their question comes first in the
    // list. It is removed to leave only the error box, as with the other buttons.
    if (!boxes.empty() && boxes[0].kind == dialogs::Kind::Question) boxes.erase(boxes.begin());
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка записи"));
    QCOMPARE(config::configuration_device.load(), 0);
    QVERIFY(dialogs::last_note().isEmpty());
}

// A multi-beam instrument with configuration 7 ("2 2х лучевых канала"):
// picking the kind runs the fan-out at once with the kind of that moment;
// the write renews the shared state, and the fan-out it ends with sees it.
void TestSystemSettings::device_kind_fan_out() {
    sim::Options o;
    o.configuration = 7;
    Settings s(o);
    QCOMPARE(config::configuration_dev.load(), 7);
    QCOMPARE(measure_columns(*s.f.window), 4);
    QList<int> kinds_seen;
    // Notes the shared kind at each notification: the length of the list tells how often the
    // fan-out ran, and the values tell which kind each run saw.
    s.tab->textvariable_configuration_device.observe(
        [&] { kinds_seen << config::configuration_device.load(); });

    QVERIFY(pick(named<QComboBox>(s.tab, "configuration_device"), QStringLiteral("Многолучевой")));
    // One entry, still 0: the choice already shows the new kind, but the shared one changes only
    // after the write.
    QCOMPARE(kinds_seen, QList<int>{0});
    QVERIFY(s.f.sim->log().empty());  // the pick sends nothing

    QVERIFY(s.press("writedevice"));
    // Fifteen requests in all: the write, two reads that renew the shared state, then the twelve
    // of the full read.
    const QStringList expected = QStringList{"400079=1", "r300027", "r300028"} + kReadParameters;
    QCOMPARE(requests_of(*s.f.sim), expected);
    // The full read also reads 400079, yet adds no third entry. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    QCOMPARE(kinds_seen, (QList<int>{0, 1}));
    QCOMPARE(config::configuration_device.load(), 1);
    QCOMPARE(config::number_channel.load(), 4);
    QCOMPARE(s.shown("configuration"), QStringLiteral("2 2х лучевых канала"));
    // The configuration is 7 throughout, so the drop from 4 columns to 2 comes from the kind, even
    // with number_channel at 4.
    QCOMPARE(measure_columns(*s.f.window), 2);
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
}

// Supplies main. The two functions defined below it still run, because they are declared as slots
// in the class.
QTEST_MAIN(TestSystemSettings)
#include "tst_system_settings.moc"

// A written address or speed takes the link along: the connection's
// fields show it and the next reads reach the instrument there; when it
// answers at neither, one box says where it was last seen.
void TestSystemSettings::link_follows_data() {
    QTest::addColumn<int>("speed");  // the simulator's own, 0: any
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("address_after");
    QTest::addColumn<QString>("rate_after");
    QTest::newRow("address 17") << 0 << "adress"
                                << "17" << false << 17 << "19200";
    QTest::newRow("speed 57600") << 19200 << "rate"
                                 << "57600" << false << 1 << "57600";
    // The connection keeps the new speed of 1200 even though nothing answers there; only the box
    // mentions 19200, where the instrument last replied.
    QTest::newRow("speed 1200, then silent") << 19200 << "rate"
                                             << "1200" << true << 1 << "1200";
}

void TestSystemSettings::link_follows() {
    QFETCH(int, speed);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, lost);
    QFETCH(int, address_after);
    QFETCH(QString, rate_after);
    sim::Options o;
    o.line_speed = speed;
    Settings s(o);
    // The probe of 400001 goes unanswered; the write of 400002 does not.
    if (lost) s.f.sim->inject_at(400001, sim::Fault::Silence, -1);
    QWidget *w = named(s.tab, field.toLatin1().constData());
    if (auto *e = qobject_cast<QLineEdit *>(w))
        type_into(e, value);
    else
        QVERIFY(pick(qobject_cast<QComboBox *>(w), value));
    QVERIFY(s.press(field == "adress" ? "writeadress" : "writerate"));
    QVERIFY(s.f.wait_link());
    // The link's address is held in both the connection tab's field and config::device_num, and
    // the two must agree after the move.
    QCOMPARE(s.f.tab()->adress_device->text(), QString::number(address_after));
    QCOMPARE(s.f.tab()->rate_choice->currentText(), rate_after);
    QCOMPARE(config::device_num.load(), address_after);
    const auto boxes = dialogs::take_shown();
    if (lost) {
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].kind, dialogs::Kind::Error);
        QCOMPARE(
            boxes[0].text,
            QStringLiteral("Прибор не отвечает ни при адресе 1, 1200 бит/с, ни при прежних "
                           "настройках.\nПоследний раз он отвечал при адресе 1, 19200 бит/с."));
        // The fault on 400001 is still in force, so the reads below could not succeed in this row.
        return;
    }
    QVERIFY(boxes.empty());
    QCOMPARE(
        dialogs::last_note(),
        QStringLiteral("Связь с прибором: адрес %1, %2 бит/с").arg(address_after).arg(rate_after));
    // Drops the write and the probe, leaving only what the next button sends over the moved link.
    s.f.sim->clear_log();
    QVERIFY(s.press("readsettings"));
    QCOMPARE(requests_of(*s.f.sim), (QStringList{"r400001", "r400002", "r400003"}));
    QCOMPARE(s.shown("adress"), QString::number(address_after));
    QCOMPARE(s.shown("rate"), rate_after);
}
