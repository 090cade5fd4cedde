// The clock frame of the system settings tab against the simulator: the
// requests of each button, the texts a read shows, the checks before a
// write and the warnings. Runs under several time zones: every result here
// is the same in each.
#include <QDateTime>
#include <QTimeZone>

#include "gui_fixture.h"
#include "line/traffic_log.h"
#include "tab_requests.h"
#include "tabs/system_settings/device_clock.h"
#include "tabs/system_settings/system_settings.h"

namespace {

// Drives the clock frame through its real widgets and checks both ends: the requests that reach
// the simulator, and the field texts, boxes and note that the user is left with. Test functions
// build a fresh Clock per data row, set up device words, faults or typed texts, press a button by
// object name and wait until the forms are idle before they compare. The boxes shown and the
// simulator's log are shared state, so the Clock constructor empties both once it has set the
// device values. Expected times are fixed texts or second counts read as UTC, apart from the
// system time test, which works from the current local time.
const QString kEpoch = QStringLiteral("01/01/70 00:00:00");
const QString kNoLink = QStringLiteral("Нет соединения");
const QString kBadDate = QStringLiteral("Считанная дата\n недопустима");
const QString kWriteFailed = QStringLiteral("Ошибка записи");
const QString kOutOfRange = QStringLiteral(
    "Дата и время вне допустимого\n диапазона 01/01/70 00:00:00 - 19/01/38 03:14:07");

// Empties the list of boxes shown so far, so a second call reports just what appeared in between.
// A plain warning adds its text alone; a box of another kind or title first adds a tag such as "<0
// box Ошибка>", so comparing the list with bare texts checks kind and title too.
QStringList warnings() {
    QStringList out;
    for (const auto &b : dialogs::take_shown()) {
        if (b.kind != dialogs::Kind::Warning || b.title != QStringLiteral("Предупреждение"))
            out << QStringLiteral("<%1 box %2>").arg(int(b.kind)).arg(b.title);
        out << b.text;
    }
    return out;
}

// One window with its simulator, brought to a known state. The device values are set but not read:
// until a test presses "readparameters" the fields still show their start texts, kEpoch for the
// clock.
struct Clock {
    explicit Clock(bool connected = true) : f(std::make_unique<GuiFixture>()) {
        // Without a link the connected tests mean nothing, so qFatal ends the whole run instead of
        // failing one row. Passing false skips the connection for the closed-link test.
        if (connected && !f->connect_from_tab()) qFatal("no connection to the simulator");
        f->select_tab(9);
        tab = f->window->settings_tab;
        clock = tab->clock();
        // Known device values: clock 29/03/20 02:00:00, winter 25/10/20
        // 03:00:00, summer 29/03/20 02:00:00, standard mode.
        f->sim->set_u32(432769, 1585447200);
        f->sim->set_u32(432771, 1603594800);
        f->sim->set_u32(432773, 1585447200);
        f->sim->set(400065, 1);
        // Must come after connecting and selecting the tab: whatever those steps sent would
        // otherwise be counted in the exact request lists.
        f->sim->clear_log();
        // A failed QCOMPARE leaves its function early and may leave boxes behind; dropping them
        // here keeps one row's failure out of the next row.
        dialogs::take_shown();
        dialogs::last_note();
    }
    // Owns the window that the two pointers below lead into, so they are valid only while this
    // fixture lives and are not deleted here.
    std::unique_ptr<GuiFixture> f;
    Tab10 *tab = nullptr;
    DeviceClock *clock = nullptr;

    // Runs the event loop until both the clock's form and the tab's form have finished, since one
    // press can start work in either. Gives false if that takes more than 20 seconds.
    bool idle() {
        return QTest::qWaitFor([&] { return !clock->form().busy() && !tab->form().busy(); }, 20000);
    }
    // Clicks the button and returns once the work it started is done, so callers can compare at
    // once. False means either a disabled button or forms still busy at the time limit; wrap it in
    // QVERIFY, or the comparisons after it may look at a half-finished exchange.
    bool press(const char *name) {
        QPushButton *b = named<QPushButton>(tab, name);
        if (!b->isEnabled()) return false;
        b->click();
        return idle();
    }
    QString date() const { return clock->date_time->text(); }
    QString winter() const { return clock->winter_time->text(); }
    QString summer() const { return clock->summer_time->text(); }
    QString mode() const { return clock->translation_mode->currentText(); }
    // Only the clock's own requests.
    QStringList clock_requests() const {
        // "4327" matches the three date addresses 432769, 432771 and 432773. Reads look like
        // "r432769" and writes like "432769=5E80:0120", so the search is for a part of the text,
        // not its start.
        QStringList out;
        for (const QString &r : requests_of(*f->sim))
            if (r.contains(QStringLiteral("400065")) || r.contains(QStringLiteral("4327")))
                out << r;
        return out;
    }
};

}  // namespace

// Qt Test calls the private slots in the order declared here, and runs a slot once per row of the
// slot with the same name plus "_data". Each run builds its own Clock, so no row depends on an
// earlier one.
class TestDeviceClock : public QObject {
    Q_OBJECT

private slots:
    void traffic_log_names_the_clock_registers();
    void read_by_mode_data();
    void read_by_mode();
    void device_words_to_text_data();
    void device_words_to_text();
    void read_failures_data();
    void read_failures();
    void write_data();
    void write();
    void failed_writes_data();
    void failed_writes();
    void link_closed();
    void system_time_is_the_wall_clock();
    void mode_pick_sets_the_change_fields();
};

void TestDeviceClock::read_by_mode_data() {
    // The column names are the link to QFETCH in read_by_mode(): name and type must match there,
    // and each row must stream its values in this order.
    QTest::addColumn<int>("word");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("winter");
    QTest::addColumn<QString>("summer");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QStringList>("warnings");
    // Mode 0 has no change dates, so their registers are not asked for and both fields end up
    // blank.
    QTest::newRow("no change") << 0 << QStringList{"r400065", "r432769"} << "нет перевода"
                               << "29/03/20 02:00:00"
                               << ""
                               << "" << false << QStringList{};
    QTest::newRow("standard") << 1 << QStringList{"r400065", "r432769", "r432771", "r432773"}
                              << "стандартный"
                              << "29/03/20 02:00:00"
                              << "25/10/20 03:00:00"
                              << "29/03/20 02:00:00" << false << QStringList{};
    // The same requests and texts as the standard mode; the difference is that mode 2 lets the
    // user edit the change dates.
    QTest::newRow("user") << 2 << QStringList{"r400065", "r432769", "r432771", "r432773"}
                          << "пользоват."
                          << "29/03/20 02:00:00"
                          << "25/10/20 03:00:00"
                          << "29/03/20 02:00:00" << true << QStringList{};
    // An unknown mode word stops the read after the first request. The list shows "нет перевода"
    // and the clock field keeps its start text, because 432769 was never read.
    QTest::newRow("mode 3: no date read")
        << 3 << QStringList{"r400065"} << "нет перевода" << kEpoch << ""
        << "" << false << QStringList{"Считанный режим\nнедопустим"};
}

// The traffic log shows the clock's transactions under their registers, one
// for one with what the instrument received.
void TestDeviceClock::traffic_log_names_the_clock_registers() {
    Clock c;
    // The simulator's log was emptied when the Clock was built; emptying this one too makes both
    // lists start at the same press, as the comparison at the end needs.
    traffic::log().clear();
    QVERIFY(c.press("readparameters"));
    QVERIFY(c.press("writetime"));
    QStringList logged, received;
    // Entries with other operations are passed over, so the tab's remaining traffic does not
    // disturb the comparison.
    for (const traffic::Entry &e : traffic::log().since(0, 1000)) {
        if (e.op == traffic::Op::read_date || e.op == traffic::Op::read_time_mode)
            logged << QStringLiteral("r%1").arg(e.address);
        if (e.op == traffic::Op::write_date || e.op == traffic::Op::write_time_mode)
            logged << QStringLiteral("w%1").arg(e.address);
    }
    // The range runs to 432774 because each of the three dates takes two 16-bit registers, the
    // last one at 432773 and 432774. Modbus function 3 reads holding registers; anything else at
    // these addresses counts as a write.
    for (const sim::Request &r : c.f->sim->log())
        if (r.address == 400065 || (r.address >= 432769 && r.address <= 432774))
            received << QStringLiteral("%1%2").arg(r.function == 3 ? "r" : "w").arg(r.address);
    // Two empty lists would compare equal, so one read and one write are required first. The
    // comparison after them then checks order and number as well.
    QVERIFY(logged.contains(QStringLiteral("r432769")));
    QVERIFY(logged.contains(QStringLiteral("w400065")));
    QCOMPARE(logged, received);
}

// "Прочитать параметры" reads the mode, then the dates the mode has.
void TestDeviceClock::read_by_mode() {
    QFETCH(int, word);
    QFETCH(QStringList, requests);
    QFETCH(QString, mode);
    QFETCH(QString, date);
    QFETCH(QString, winter);
    QFETCH(QString, summer);
    QFETCH(bool, editable);
    QFETCH(QStringList, warnings);
    Clock c;
    // Replaces the standard mode set by the constructor; it has to happen before the press, which
    // is when the word is read.
    c.f->sim->set(400065, uint16_t(word));
    QVERIFY(c.press("readparameters"));
    // Filtered, because this button also makes the tab read registers outside the clock.
    QCOMPARE(c.clock_requests(), requests);
    QCOMPARE(c.mode(), mode);
    QCOMPARE(c.date(), date);
    QCOMPARE(c.winter(), winter);
    QCOMPARE(c.summer(), summer);
    QCOMPARE(c.clock->winter_time->isReadOnly(), !editable);
    QCOMPARE(c.clock->summer_time->isReadOnly(), !editable);
    // The leading colons are needed: the fetched variable of the same name hides the function.
    QCOMPARE(::warnings(), warnings);
}

void TestDeviceClock::device_words_to_text_data() {
    QTest::addColumn<int>("address");
    // Qt Test wants each streamed value to have exactly the column's type, hence the u suffix on
    // the seconds in the rows.
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("winter");
    QTest::addColumn<QStringList>("warnings");
    // 0x7FFFFFFF is the largest count accepted, the end of the signed 32-bit range; the row with
    // 0x80000000, one second more, is refused.
    QTest::newRow("last second") << 432769 << 0x7FFFFFFFu << "19/01/38 03:14:07"
                                 << "25/10/20 03:00:00" << QStringList{};
    QTest::newRow("epoch") << 432769 << 0u << kEpoch << "25/10/20 03:00:00" << QStringList{};
    QTest::newRow("leap day") << 432769 << 1709251199u << "29/02/24 23:59:59"
                              << "25/10/20 03:00:00" << QStringList{};
    // The field keeps what was typed.
    QTest::newRow("top bit set") << 432769 << 0x80000000u << "05/05/05 05:05:05"
                                 << "25/10/20 03:00:00" << QStringList{kBadDate};
    // Only the change date is bad here: the clock read before it is still shown, the winter field
    // is blank, and there is one warning.
    QTest::newRow("winter with the top bit") << 432771 << 0xFFFFFFFFu << "29/03/20 02:00:00"
                                             << "" << QStringList{kBadDate};
}

void TestDeviceClock::device_words_to_text() {
    QFETCH(int, address);
    QFETCH(uint, seconds);
    QFETCH(QString, date);
    QFETCH(QString, winter);
    QFETCH(QStringList, warnings);
    Clock c;
    // A text that no row reads from the device. If it is still there after the press, the read
    // left the field alone; in the good rows it must have been replaced.
    type_into(c.clock->date_time, QStringLiteral("05/05/05 05:05:05"));
    c.f->sim->set_u32(address, seconds);
    QVERIFY(c.press("readparameters"));
    QCOMPARE(c.date(), date);
    QCOMPARE(c.winter(), winter);
    QCOMPARE(::warnings(), warnings);
}

void TestDeviceClock::read_failures_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("warnings");
    // Each step of the read has its own message, so the text alone tells which request failed.
    QTest::newRow("mode") << 400065 << QStringList{"Ошибка чтения"};
    QTest::newRow("clock") << 432769 << QStringList{"Ошибка чтения времени"};
    QTest::newRow("winter") << 432771 << QStringList{"Ошибка чтения\nвремени перевода 1"};
    QTest::newRow("summer") << 432773 << QStringList{"Ошибка чтения\nвремени перевода 2"};
}

void TestDeviceClock::read_failures() {
    QFETCH(int, address);
    QFETCH(QStringList, warnings);
    Clock c;
    // The fault is tied to one address, so the requests before it in the sequence still succeed.
    c.f->sim->inject_at(address, sim::Fault::Exception, 1);
    QVERIFY(c.press("readparameters"));
    // An exact list: the failing step gives its one warning and no later step adds another.
    QCOMPARE(::warnings(), warnings);
    // A failed read changes no field.
    if (address == 432769) QCOMPARE(c.date(), kEpoch);
    // Winter is read before summer, so its value is already on screen when the summer read fails,
    // and it stays.
    if (address == 432773) QCOMPARE(c.winter(), QStringLiteral("25/10/20 03:00:00"));
}

void TestDeviceClock::write_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("winter");  // typed in the user mode only
    QTest::addColumn<QString>("summer");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("warnings");
    // What follows a successful write: the mode is read again, then the dates that mode has. Mode
    // 0 needs just the clock; modes 1 and 2 need all three dates.
    const QStringList back0{"r400065", "r432769"};
    const QStringList back2{"r400065", "r432769", "r432771", "r432773"};
    // The high word comes first: 7FFF:FFFF is 0x7FFFFFFF seconds, the last time the range allows.
    // The mode goes out before the clock.
    QTest::newRow("last second") << "нет перевода"
                                 << "19/01/38 03:14:07"
                                 << ""
                                 << "" << QStringList{"400065=0", "432769=7FFF:FFFF"} + back0
                                 << QStringList{};
    QTest::newRow("epoch") << "нет перевода" << kEpoch << ""
                           << "" << QStringList{"400065=0", "432769=0000:0000"} + back0
                           << QStringList{};
    // The blank change dates would be malformed in the user mode. Here they are neither checked
    // nor sent, yet the read-back still fetches them.
    QTest::newRow("standard: change fields not looked at")
        << "стандартный"
        << "05/05/05 05:05:05"
        << ""
        << "" << QStringList{"400065=1", "432769=4279:A981"} + back2 << QStringList{};
    QTest::newRow("user: summer 29/03/20, winter 25/10/20")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "25/10/20 03:00:00"
        << "29/03/20 02:00:00"
        << QStringList{"400065=2", "432769=5E80:0120", "432771=5F94:EA30", "432773=5E80:0120"} +
               back2
        << QStringList{};
    // The smallest gap accepted. 5E81:52A0 is 1585533600 and 5E80:0120 is 1585447200, a difference
    // of 86400 seconds; the row with 86399 is refused.
    QTest::newRow("user: winter exactly a day after summer")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "30/03/20 02:00:00"
        << "29/03/20 02:00:00"
        << QStringList{"400065=2", "432769=5E80:0120", "432771=5E81:52A0", "432773=5E80:0120"} +
               back2
        << QStringList{};

    // Any refused value sends nothing at all, the mode included.
    QTest::newRow("one second past 2038") << "нет перевода"
                                          << "19/01/38 03:14:08"
                                          << ""
                                          << "" << QStringList{} << QStringList{kOutOfRange};
    // Well formed but one second before the epoch, so the complaint is about the range and not
    // about the input.
    QTest::newRow("1969") << "стандартный"
                          << "31/12/69 23:59:59"
                          << ""
                          << "" << QStringList{} << QStringList{kOutOfRange};
    // Day 1 without its leading zero is refused as malformed, although the date it means is in
    // range.
    QTest::newRow("one-digit day")
        << "нет перевода"
        << "1/01/70 00:00:00"
        << ""
        << "" << QStringList{} << QStringList{"Неверно введены\n дата и время"};
    QTest::newRow("user: clock past 2038, good dates")
        << "пользоват."
        << "19/01/38 03:14:08"
        << "25/10/20 03:00:00"
        << "29/03/20 02:00:00" << QStringList{} << QStringList{kOutOfRange};
    // 2021 is not a leap year, so 29 February has the right shape but is no date. It gets the
    // malformed text, not the range text.
    QTest::newRow("user: malformed clock, good dates")
        << "пользоват."
        << "29/02/21 02:00:00"
        << "25/10/20 03:00:00"
        << "29/03/20 02:00:00" << QStringList{} << QStringList{"Неверно введены\n дата и время"};
    QTest::newRow("user: winter 86399 s after summer")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "30/03/20 01:59:59"
        << "29/03/20 02:00:00" << QStringList{} << QStringList{kBadDate};
    QTest::newRow("user: winter before summer")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "29/03/20 02:00:00"
        << "25/10/20 03:00:00" << QStringList{} << QStringList{kBadDate};
    // A change date past 2038 gives the general bad-date text; the text that names the range
    // belongs to the clock field.
    QTest::newRow("user: winter past 2038")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "20/01/38 00:00:00"
        << "29/03/20 02:00:00" << QStringList{} << QStringList{kBadDate};
    QTest::newRow("user: malformed winter")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "31/04/20 03:00:00"
        << "29/03/20 02:00:00" << QStringList{} << QStringList{"Неверно введена\n дата перевода 1"};
    // Hour 24 does not exist, so this counts as malformed and is not rolled over to midnight of
    // the next day.
    QTest::newRow("user: malformed summer")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "25/10/20 03:00:00"
        << "29/03/20 24:00:00" << QStringList{} << QStringList{"Неверно введена\n дата перевода 2"};
    // Checking does not stop at the first bad field: both are reported, winter first. With nothing
    // parsed, no warning about the gap between them follows.
    QTest::newRow("user: both malformed")
        << "пользоват."
        << "29/03/20 02:00:00"
        << "x"
        << "" << QStringList{}
        << QStringList{"Неверно введена\n дата перевода 1", "Неверно введена\n дата перевода 2"};
    // The clock's range error does not cut off the checks of the change dates, so the user sees
    // both problems after one press.
    QTest::newRow("user: clock out of range and a bad summer")
        << "пользоват."
        << "31/12/69 23:59:59"
        << "25/10/20 03:00:00"
        << "2" << QStringList{} << QStringList{kOutOfRange, "Неверно введена\n дата перевода 2"};
}

// A write that goes out says "Записано" once the instrument took it all and
// shows what it then holds; a refused one keeps every typed text.
void TestDeviceClock::write() {
    QFETCH(QString, mode);
    QFETCH(QString, date);
    QFETCH(QString, winter);
    QFETCH(QString, summer);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, warnings);
    Clock c;
    QVERIFY(pick(c.clock->translation_mode, mode));
    type_into(c.clock->date_time, date);
    // In the other modes these fields are read-only, so the winter and summer columns of those
    // rows are unused.
    if (mode == QStringLiteral("пользоват.")) {
        type_into(c.clock->winter_time, winter);
        type_into(c.clock->summer_time, summer);
    }
    // Taken after the pick and the typing but before the press. Outside the user mode the fields
    // hold whatever the pick put there, which the row does not state, so a refused write is
    // compared with this instead.
    const QString shown_winter = c.winter(), shown_summer = c.summer();
    QVERIFY(c.press("writetime"));
    // Unfiltered, unlike the read test: a write may not touch any register outside the clock's.
    QCOMPARE(requests_of(*c.f->sim), requests);
    QCOMPARE(::warnings(), warnings);
    // An empty request list marks a refused row, and such a row must not claim that anything was
    // written.
    QCOMPARE(dialogs::last_note(), requests.isEmpty() ? QString() : QStringLiteral("Записано"));
    // This holds for both outcomes by different routes: a refused text is left alone, while an
    // accepted one is shown again from the device, so it also proves that text to seconds and back
    // loses nothing.
    QCOMPARE(c.date(), date);
    QCOMPARE(c.mode(), mode);
    if (requests.isEmpty()) {
        QCOMPARE(c.winter(), shown_winter);
        QCOMPARE(c.summer(), shown_summer);
    }
}

void TestDeviceClock::failed_writes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("address");
    // Carried as a plain int and cast back in the test, so the enum needs no metatype declaration
    // to serve as a column type.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("text");
    // The full sequence of a user-mode write. Rows cut it with mid(0, n), where n includes the
    // failing request: it reached the simulator and is in the log even though it was not accepted.
    const QStringList all{"400065=2", "432769=5E80:0120", "432771=5F94:EA30", "432773=5E80:0120"};
    const int refused = int(sim::Fault::Exception), silent = int(sim::Fault::Silence);
    QTest::newRow("mode refused") << "writetime" << 400065 << refused << all.mid(0, 1)
                                  << "Прибор не принял значение поля \"Режим перевода\".\n"
                                     "Ничего не записано.";
    QTest::newRow("clock refused") << "writetime" << 432769 << refused << all.mid(0, 2)
                                   << "Прибор не принял значение поля \"Дата/Время\".\n"
                                      "Записано: \"Режим перевода\"; следующие не отправлены.";
    // No answer at all is reported in the same words as a refusal, and the unanswered write
    // appears once in the expected requests.
    QTest::newRow("winter silent")
        << "writetime" << 432771 << silent << all.mid(0, 3)
        << "Прибор не принял значение поля \"На зимнее время\".\n"
           "Записано: \"Режим перевода\", \"Дата/Время\"; следующие не отправлены.";
    QTest::newRow("summer refused")
        << "writetime" << 432773 << refused << all
        << "Прибор не принял значение поля \"На летнее время\".\n"
           "Записано: \"Режим перевода\", \"Дата/Время\", \"На зимнее время\"; следующие не "
           "отправлены.";
    // The value sent depends on the current time, so the requests column stays empty and the test
    // checks the address alone. This button sends no mode, which is why nothing at all was written
    // before the failure.
    QTest::newRow("system time refused") << "writesystemtime" << 432769 << refused << QStringList{}
                                         << "Прибор не принял значение поля \"Дата/Время\".\n"
                                            "Ничего не записано.";
}

// A write failing at a step stops there, reads nothing back, and one box
// names the step and what went out before it; the typed texts stay.
void TestDeviceClock::failed_writes() {
    QFETCH(QString, button);
    QFETCH(int, address);
    QFETCH(int, fault);
    QFETCH(QStringList, requests);
    QFETCH(QString, text);
    Clock c;
    // The mode is picked before typing, because the change fields can be edited only in the user
    // mode.
    QVERIFY(pick(c.clock->translation_mode, QStringLiteral("пользоват.")));
    type_into(c.clock->date_time, QStringLiteral("29/03/20 02:00:00"));
    type_into(c.clock->winter_time, QStringLiteral("25/10/20 03:00:00"));
    type_into(c.clock->summer_time, QStringLiteral("29/03/20 02:00:00"));
    c.f->sim->inject_at(address, sim::Fault(fault), 1);
    QVERIFY(c.press(button.toLatin1().constData()));
    // This box is not a plain warning, so warnings() puts its kind and title before the text.
    // Exactly one box may appear.
    QCOMPARE(::warnings(), (QStringList{"<0 box Ошибка записи>", text}));
    QCOMPARE(dialogs::last_note(), QString());
    if (button == QStringLiteral("writesystemtime")) {
        const QStringList sent = requests_of(*c.f->sim);
        // One request means no read-back after the failure and no mode write before it.
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.at(0).startsWith(QStringLiteral("432769=")));
        return;
    }
    QCOMPARE(requests_of(*c.f->sim), requests);
    QCOMPARE(c.date(), QStringLiteral("29/03/20 02:00:00"));
    QCOMPARE(c.winter(), QStringLiteral("25/10/20 03:00:00"));
    QCOMPARE(c.summer(), QStringLiteral("29/03/20 02:00:00"));
}

// With the link closed each press says so at once and nothing is queued.
void TestDeviceClock::link_closed() {
    Clock c(false);
    for (const char *button : {"writetime", "writesystemtime", "readparameters"}) {
        // Success here also shows that the buttons stay enabled without a link, since press()
        // gives false for a disabled one.
        QVERIFY(c.press(button));
        // The list is emptied on each pass, so each button has to bring up its own box.
        QCOMPARE(::warnings(), (QStringList{"<0 box Ошибка>", kNoLink}));
    }
    QCOMPARE(dialogs::last_note(), QString());
    QCOMPARE(requests_of(*c.f->sim), QStringList{});
}

// The device counts the wall-clock time the user sees: the local time
// taken as UTC.
void TestDeviceClock::system_time_is_the_wall_clock() {
    Clock c;
    const QDateTime local = QDateTime::currentDateTime();
    // At 12:00 UTC in a zone three hours ahead the wall clock shows 15:00, so the device must get
    // the count for 15:00 UTC, 10800 more than the real one.
    const qint64 expected = local.toSecsSinceEpoch() + local.offsetFromUtc();
    QVERIFY(c.press("writesystemtime"));
    const auto log = c.f->sim->log();
    // Also guards the indexing below: a failed QCOMPARE returns before log[0] is touched.
    QCOMPARE(log.size(), size_t(1));  // no mode, no read-back
    QCOMPARE(log[0].function, uint8_t(16));
    QCOMPARE(log[0].address, 432769);
    // The high word comes first. It is widened before the shift so that bits above 15 survive, and
    // the shift binds tighter than the bitwise or.
    const qint64 written = qint64(log[0].values.at(0)) << 16 | log[0].values.at(1);
    // The clock moves on between taking the local time and the press, so a gap of up to two
    // seconds is allowed.
    QVERIFY2(qAbs(written - expected) <= 2, qPrintable(QString::number(written - expected)));
    // Compared with the value really sent, so no tolerance is needed. Formatting must use UTC,
    // because the local offset is already in the number and would otherwise count twice.
    QCOMPARE(c.date(), QDateTime::fromSecsSinceEpoch(written, Qt::UTC)
                           .toString(QStringLiteral("dd/MM/yy HH:mm:ss")));
    QVERIFY(::warnings().isEmpty());
}

void TestDeviceClock::mode_pick_sets_the_change_fields() {
    Clock c;
    // Nothing has been read yet, so there are no remembered dates and the pick fills both fields
    // with the epoch.
    QVERIFY(pick(c.clock->translation_mode, QStringLiteral("пользоват.")));
    QCOMPARE(c.winter(), kEpoch);
    QCOMPARE(c.summer(), kEpoch);
    QVERIFY(!c.clock->winter_time->isReadOnly());
    // A read remembers the dates; the picks show them again.
    QVERIFY(c.press("readparameters"));
    // The device's mode replaces the one picked above.
    QCOMPARE(c.mode(), QStringLiteral("стандартный"));
    // Blanks the fields but not the remembered dates, which the next pick brings back without a
    // request.
    QVERIFY(pick(c.clock->translation_mode, QStringLiteral("нет перевода")));
    QCOMPARE(c.winter(), QString());
    QCOMPARE(c.summer(), QString());
    QVERIFY(c.clock->summer_time->isReadOnly());
    QVERIFY(pick(c.clock->translation_mode, QStringLiteral("стандартный")));
    QCOMPARE(c.winter(), QStringLiteral("25/10/20 03:00:00"));
    QCOMPARE(c.summer(), QStringLiteral("29/03/20 02:00:00"));
    QVERIFY(c.clock->winter_time->isReadOnly());
    QVERIFY(pick(c.clock->translation_mode, QStringLiteral("пользоват.")));
    QVERIFY(!c.clock->summer_time->isReadOnly());
    QCOMPARE(c.winter(), QStringLiteral("25/10/20 03:00:00"));
    // The whole log, not just the clock's part: the single read press accounts for all 12
    // requests, so any request from a pick would raise the number.
    QCOMPARE(c.f->sim->log().size(), size_t(12));  // the picks read nothing
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the moc output, which a Q_OBJECT class defined in a .cpp file requires in order to link.
QTEST_MAIN(TestDeviceClock)
#include "tst_device_clock.moc"
