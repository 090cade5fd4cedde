// The doser tab against the simulator: sub-tabs per configuration, the
// requests of each button, the poll and the operations that stop it, the
// texts a read shows, failed writes and the pauses that keep the window
// going.
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include "engine/channel_notebook.h"
#include "gui_fixture.h"
#include "tab_requests.h"
#include "tabs/doser/doser.h"

namespace {

// Reads of doser d (index 1-4): state, time, volume; then choice; set dose.
const QStringList kCycle[] = {{},
                              {"r300023", "r316397", "r349171"},
                              {"r300024", "r316398", "r349173"},
                              {"r300025", "r316399", "r349175"},
                              {"r300026", "r316400", "r349177"}};
// The dose choice sits in one register per doser, 32 apart: doser 3 is at 400112 + 32 * 2 =
// 400176.
const char *const kChoice[] = {"", "r400112", "r400144", "r400176", "r400208"};
// Set doses are floats that take two registers each, so neighbouring dosers are 2 apart.
const char *const kSetDose[] = {"", "r449213", "r449215", "r449217", "r449219"};

// "Прочитать" of doser d with the dose choice "Уст." on the instrument.
QStringList full_read(int d, bool set_dose = true) {
    // This is a copy of the poll's three reads, extended in the order a full read sends them.
    // Index 0 of each table is only a placeholder, so d must be 1 to 4.
    QStringList r = kCycle[d];
    r << kChoice[d];
    // The instrument's set dose is read only when its choice is "Уст.". Callers pass false when
    // the choice is one of the listed doses.
    if (set_dose) r << kSetDose[d];
    return r;
}

// The requests after the poll cycles of doser d that lead them.
QStringList after_cycles(QStringList log, int d) {
    // A cycle and a full read begin with the same three requests, so only the fourth tells them
    // apart: a choice read there means a full read has begun, and stripping stops. Nine cycle
    // reads followed by a five-request full read leave those five.
    while (log.size() >= 3 && log.mid(0, 3) == kCycle[d] &&
           !(log.size() >= 4 && log[3] == kChoice[d]))
        log = log.mid(3);
    // The result is empty if the log held whole cycles only. A cycle cut short after one or two
    // reads stays in it, so an exact comparison also shows that a poll stopped between cycles.
    return log;
}

// Tabs a configuration does not offer remain in the notebook but hidden, so count() alone would
// include them.
QStringList titles_shown(ChannelNotebook *n) {
    QStringList out;
    for (int i = 0; i < n->count(); ++i)
        if (n->isTabVisible(i)) out << n->tabText(i);
    return out;
}

// Drives the doser tab of a connected window as a user would. The helpers return false instead of
// asserting, so a test wraps them in QVERIFY and fails at its own line.
struct Doser {
    explicit Doser(sim::Options options = {}) : f(options, 2) {}
    // Must be declared before `tab`, whose initializer reads f.window; members are initialized in
    // declaration order.
    ConnectedFixture f;
    Tab3 *tab = f.window->dispenser_tab;

    // Looked up on each call, because selecting another sub-tab changes the current widget.
    QWidget *panel() const { return tab->notebook->currentWidget(); }
    QPushButton *button(const char *name) const {
        // Visibility is judged relative to the panel, so a button counts even if the window itself
        // is not on screen, while one hidden inside the panel is passed over. With no match the
        // result is null.
        for (auto *b : panel()->findChildren<QPushButton *>(QString::fromLatin1(name)))
            if (b->isVisibleTo(panel())) return b;
        return nullptr;
    }
    // Runs the event loop until the tab's operation is over, for at most 20 s. It returns at once
    // when nothing is busy. A running poll does not count as busy, so this cannot be used to wait
    // for a poll to end.
    bool wait_idle() {
        return QTest::qWaitFor([&] { return !tab->busy(); }, 20000);
    }
    // A missing or disabled button gives false without a click, so a successful press also shows
    // that the button was enabled.
    bool press(const char *name) {
        QPushButton *b = button(name);
        if (!b || !b->isEnabled()) return false;
        b->click();
        return wait_idle();
    }
    // Selects sub-tab `sub` (1-5) and waits for its panel and read.
    bool select(int sub) {
        // Tab indexes start at 0 and count hidden tabs too; sub 5, the dose list, is therefore
        // index 4.
        tab->notebook->setCurrentIndex(sub - 1);
        return wait_idle();
    }
    QString shown(const char *name) const {
        QWidget *w = panel()->findChild<QWidget *>(QString::fromLatin1(name));
        if (!w) return QStringLiteral("<none>");
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
        return {};
    }
    // Tests whether the field exists rather than whether it is visible, since the row is removed
    // and rebuilt with the choice.
    bool has_set_dose_row() const {
        return panel()->findChild<QLineEdit *>(QStringLiteral("set_dose")) != nullptr;
    }
    bool choose(const char *combo, const QString &text) {
        return pick(panel()->findChild<QComboBox *>(QString::fromLatin1(combo)), text);
    }
    // Starts the poll and lets it run a few cycles.
    bool poll_for_a_while(int d) {
        // The log has to be empty beforehand: the wait below counts logged requests, and nine of
        // them are three cycles of three reads. The first request must also belong to this doser's
        // cycle.
        if (!press("startread")) return false;
        return QTest::qWaitFor([&] { return f.sim->log().size() >= 9; }, 10000) && tab->polling() &&
               kCycle[d].contains(requests_of(*f.sim).at(0));
    }
    // Presses "Выполнить" with `command` and waits for what follows.
    bool execute(const QString &command) {
        // The command goes out only after a pause of at least a second; the press below covers it
        // because the tab stays busy until then.
        if (!choose("rule", command)) return false;
        return press("executedose");
    }
    bool poll_idle() const {
        // Both halves matter: the poll itself must have ended, and the buttons must be back to
        // their resting state, with start enabled and stop disabled.
        return !tab->poll_alive() && button("startread")->isEnabled() &&
               !button("stopread")->isEnabled();
    }
    // The tab can be idle while the poll is still winding down, hence a second wait for the poll
    // after the one inside press().
    bool stop_and_wait() {
        if (!press("stopread")) return false;
        return QTest::qWaitFor([&] { return poll_idle(); }, 10000);
    }
};

}  // namespace

// Each test builds its own window and simulator, so no register or field value carries over
// between rows. Qt Test pairs a function ending in _data with the test of the same name and runs
// that test once per row.
class TestDoser : public QObject {
    Q_OBJECT

private slots:
    void initial_texts();
    void sub_tabs_per_configuration_data();
    void sub_tabs_per_configuration();
    void read_requests_data();
    void read_requests();
    void shown_texts_data();
    void shown_texts();
    void failed_reads();
    void commands_data();
    void commands();
    void poll_then_operation_data();
    void poll_then_operation();
    void one_poll_after_repeated_start();
    void leaving_the_tab_ends_the_poll();
    void sub_tab_selection_reads_after_the_pause();
    void choice_shows_the_set_dose_row();
    void dose_writes_data();
    void dose_writes();
    void bad_dose_sends_nothing_data();
    void bad_dose_sends_nothing();
    void dose_list_read();
    void failed_writes_data();
    void failed_writes();
    void window_answers_during_the_pause();
    void poll_ends_on_a_failure_data();
    void poll_ends_on_a_failure();
};

void TestDoser::initial_texts() {
    Doser t;
    QCOMPARE(t.shown("rule"), QStringLiteral("СТАРТ"));
    // The mixed-case text is the one shown before any read. A state of 0 read from the instrument
    // shows "НЕТ ИЗМ." in capitals, so the two cases can be told apart.
    QCOMPARE(t.shown("state"), QStringLiteral("Нет изм."));
    QCOMPARE(t.shown("time"), QStringLiteral("0.000"));
    QCOMPARE(t.shown("volume"), QStringLiteral("0.000"));
    QCOMPARE(t.shown("choice"), QStringLiteral("Уст."));
    QCOMPARE(t.shown("set_dose"), QStringLiteral("0.000"));
    QVERIFY(t.poll_idle());
    QVERIFY(t.select(5));
    for (int k = 1; k <= 8; ++k)
        QCOMPARE(t.shown(QStringLiteral("dose%1").arg(k).toLatin1().constData()),
                 QStringLiteral("0.000"));
    // Neither the start, entering the tab nor the dose list reads.
    QVERIFY(t.f.sim->log().empty());
}

// For a multi-beam device (kind 1) the configuration decides the number of dosers, even with four
// channels; for a multichannel one (kind 0) the channel count does. In the last row, configuration
// 3 would give one doser if the kind were known, so two dosers show that the multichannel rule was
// applied.
void TestDoser::sub_tabs_per_configuration_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("configuration");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("kind_fails");
    QTest::addColumn<QStringList>("shown");
    const QString list = QStringLiteral("Список доз");
    QTest::newRow("multi-beam, 2 2х лучевых канала")
        << 1 << 7 << 4 << false << QStringList{"Дозатор 1", "Дозатор 2", list};
    QTest::newRow("multi-beam, 4х лучевой")
        << 1 << 3 << 4 << false << QStringList{"Дозатор 1", list};
    QTest::newRow("multichannel, 1 channel")
        << 0 << 0 << 1 << false << QStringList{"Дозатор 1", list};
    QTest::newRow("multichannel, 2 channels")
        << 0 << 0 << 2 << false << QStringList{"Дозатор 1", "Дозатор 2", list};
    QTest::newRow("multichannel, 3 channels")
        << 0 << 0 << 3 << false << QStringList{"Дозатор 1", "Дозатор 2", "Дозатор 3", list};
    QTest::newRow("multichannel, 4 channels")
        << 0 << 5 << 4 << false
        << QStringList{"Дозатор 1", "Дозатор 2", "Дозатор 3", "Дозатор 4", list};
    // A failed device-kind read is taken as multichannel.
    QTest::newRow("device kind not read, 2 channels")
        << 1 << 3 << 2 << true << QStringList{"Дозатор 1", "Дозатор 2", list};
}

void TestDoser::sub_tabs_per_configuration() {
    QFETCH(int, kind);
    QFETCH(int, configuration);
    QFETCH(int, channels);
    QFETCH(bool, kind_fails);
    QFETCH(QStringList, shown);
    sim::Options o;
    o.device_kind = kind;
    o.configuration = configuration;
    o.channels = channels;
    GuiFixture f(o);
    // Before any connection: four channels' worth.
    f.select_tab(2);
    // Four dosers and the dose list.
    QCOMPARE(titles_shown(f.window->dispenser_tab->notebook).size(), 5);
    f.select_tab(0);
    // Injected before connecting, so the fault is already in place when the kind is asked for. A
    // count of -1 keeps it active for repeated requests.
    if (kind_fails) f.sim->inject_at(400079, sim::Fault::Exception, -1);
    QVERIFY(f.connect_from_tab());
    f.select_tab(2);
    QCOMPARE(titles_shown(f.window->dispenser_tab->notebook), shown);
}

// The set dose is read only for choice 0. Any other value, including the unlisted 9, ends the read
// at the choice register.
void TestDoser::read_requests_data() {
    QTest::addColumn<int>("doser");
    QTest::addColumn<int>("choice");  // on the instrument
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("doser 1, Уст.")
        << 1 << 0 << QStringList{"r300023", "r316397", "r349171", "r400112", "r449213"};
    QTest::newRow("doser 2, Доза 4")
        << 2 << 4 << QStringList{"r300024", "r316398", "r349173", "r400144"};
    QTest::newRow("doser 3, Уст.")
        << 3 << 0 << QStringList{"r300025", "r316399", "r349175", "r400176", "r449217"};
    QTest::newRow("doser 4, choice 9: no set dose")
        << 4 << 9 << QStringList{"r300026", "r316400", "r349177", "r400208"};
}

void TestDoser::read_requests() {
    QFETCH(int, doser);
    QFETCH(int, choice);
    QFETCH(QStringList, requests);
    Doser t;
    // Set before the sub-tab is selected, because selecting one reads the doser at once. Doser 4
    // gives 400112 + 32 * 3 = 400208. Doser 1 needs no selection, being the current sub-tab from
    // the start.
    t.f.sim->set(400112 + 32 * (doser - 1), uint16_t(choice));
    if (doser != 1) QVERIFY(t.select(doser));
    // Drops the read made by the selection, so that only the button's requests are compared.
    t.f.sim->clear_log();
    QVERIFY(t.press("readdose"));
    QCOMPARE(requests_of(*t.f.sim), requests);
    QVERIFY(dialogs::take_shown().empty());
}

// Each row changes one register and checks one field; the others keep the simulator's values. The
// rows ending in "keeps" use values outside the known range, which must leave the earlier text
// standing.
void TestDoser::shown_texts_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("set_dose_row");
    QTest::newRow("state 0") << 300023 << 0.0 << "state"
                             << "НЕТ ИЗМ." << true;
    QTest::newRow("state 1") << 300023 << 1.0 << "state"
                             << "ИДЕТ ИЗМ." << true;
    QTest::newRow("state 2") << 300023 << 2.0 << "state"
                             << "ЗАВЕРШЕНО" << true;
    QTest::newRow("state 3 keeps") << 300023 << 3.0 << "state"
                                   << "Нет изм." << true;
    // The time appears without decimals after a read, unlike its initial "0.000".
    QTest::newRow("time 125 s") << 316397 << 125.0 << "time"
                                << "125" << true;
    QTest::newRow("volume three decimals") << 349171 << 12.3456 << "volume"
                                           << "12.346" << true;
    QTest::newRow("set dose three decimals") << 449213 << 3.25 << "set_dose"
                                             << "3.250" << true;
    QTest::newRow("choice 4 removes the row") << 400112 << 4.0 << "choice"
                                              << "Доза 4" << false;
    QTest::newRow("choice 8") << 400112 << 8.0 << "choice"
                              << "Доза 8" << false;
    // An unknown choice leaves the combo at "Уст.", and so the set dose row stays, although the
    // read does not ask for the set dose in this case.
    QTest::newRow("choice 9 keeps") << 400112 << 9.0 << "choice"
                                    << "Уст." << true;
}

void TestDoser::shown_texts() {
    QFETCH(int, address);
    QFETCH(double, value);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, set_dose_row);
    Doser t;
    // The volume and the set dose are floats over two registers; the other addresses in the table
    // are single 16-bit registers.
    if (address == 349171 || address == 449213)
        t.f.sim->set_float(address, float(value));
    else
        t.f.sim->set(address, uint16_t(value));
    QVERIFY(t.press("readdose"));
    QCOMPARE(t.shown(field.toLatin1().constData()), text);
    QCOMPARE(t.has_set_dose_row(), set_dose_row);
}

// A silent instrument: "error" in the time and volume, the state and the
// choice as they were; a silent set dose alone shows "error" there.
void TestDoser::failed_reads() {
    Doser t;
    // State 2 gives a text unlike the initial one, so finding it again after the failed read below
    // shows that it was kept and not reset.
    t.f.sim->set(300023, 2);
    t.f.sim->inject_at(449213, sim::Fault::Exception, -1);
    QVERIFY(t.press("readdose"));
    QCOMPARE(t.shown("set_dose"), QStringLiteral("error"));
    QCOMPARE(t.shown("state"), QStringLiteral("ЗАВЕРШЕНО"));
    // Without an address the fault hits all requests, whereas the earlier one hit only the set
    // dose.
    t.f.sim->inject(sim::Fault::Exception, -1);
    QVERIFY(t.press("readdose"));
    QCOMPARE(t.shown("time"), QStringLiteral("error"));
    QCOMPARE(t.shown("volume"), QStringLiteral("error"));
    QCOMPARE(t.shown("state"), QStringLiteral("ЗАВЕРШЕНО"));
    QCOMPARE(t.shown("choice"), QStringLiteral("Уст."));
    // Failed reads show up in the fields alone; no message box is raised.
    QVERIFY(dialogs::take_shown().empty());
}

// The command register is 400273 for doser 1 and one higher for each following doser. The value
// written is 0 for ОТМЕНА, 1 for СТАРТ and 2 for СТОП, so СТОП on doser 4 is "400276=2".
void TestDoser::commands_data() {
    QTest::addColumn<int>("doser");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("polls");
    QTest::newRow("doser 1 ОТМЕНА")
        << 1 << "ОТМЕНА" << QStringList{"400273=0"} + full_read(1) << false;
    QTest::newRow("doser 1 СТОП") << 1 << "СТОП" << QStringList{"400273=2"} + full_read(1) << false;
    // Doser 1 starts its poll without a read.
    QTest::newRow("doser 1 СТАРТ") << 1 << "СТАРТ" << QStringList{"400273=1"} << true;
    QTest::newRow("doser 3 ОТМЕНА")
        << 3 << "ОТМЕНА" << QStringList{"400275=0"} + full_read(3) << false;
    QTest::newRow("doser 4 СТОП") << 4 << "СТОП" << QStringList{"400276=2"} + full_read(4) << false;
    QTest::newRow("doser 2 СТАРТ")
        << 2 << "СТАРТ" << QStringList{"400274=1"} + full_read(2) << true;
}

// Not polling: what "Выполнить" sends after its pause.
void TestDoser::commands() {
    QFETCH(int, doser);
    QFETCH(QString, command);
    QFETCH(QStringList, requests);
    QFETCH(bool, polls);
    Doser t;
    if (doser != 1) QVERIFY(t.select(doser));
    // Selecting dosers 2 to 4 has already read them; those requests are not part of the command.
    t.f.sim->clear_log();
    QVERIFY(t.execute(command));
    QCOMPARE(t.tab->polling(), polls);
    if (polls) {
        QVERIFY(t.stop_and_wait());
        // The poll's cycles, then its final read.
        const QStringList log = requests_of(*t.f.sim);
        // How many cycles the poll manages depends on timing, so the log is compared in two parts:
        // the fixed requests first, then the remainder with its cycles stripped.
        QCOMPARE(log.mid(0, requests.size()), requests);
        QCOMPARE(after_cycles(log.mid(requests.size()), doser), full_read(doser));
    } else {
        QCOMPARE(requests_of(*t.f.sim), requests);
    }
    QVERIFY(dialogs::take_shown().empty());
}

// Where a tail holds two full reads, the first is the ending poll's final read and the second
// belongs to the operation. The new poll's final read is not listed for the rows that poll
// afterwards; the test adds it.
void TestDoser::poll_then_operation_data() {
    QTest::addColumn<int>("doser");
    QTest::addColumn<QString>("action");    // a button, or "Выполнить <command>"
    QTest::addColumn<QStringList>("tail");  // after the poll's cycles
    QTest::addColumn<bool>("polls_after");
    QTest::newRow("Останов: the final read") << 1 << "stopread" << full_read(1) << false;
    QTest::newRow("Прочитать") << 2 << "readdose" << full_read(2) + full_read(2) << false;
    // The final read still finds "Уст." on the instrument and includes the set dose. After the
    // write the choice is 2, so the second read leaves the set dose out.
    QTest::newRow("Установить Доза 2")
        << 1 << "choicedosestand" << full_read(1) + QStringList{"400112=2"} + full_read(1, false)
        << false;
    // 7.5 as a 32-bit float is 0x40F00000, sent as the two words 40F0 and 0000.
    QTest::newRow("set dose Записать")
        << 3 << "writedose" << full_read(3) + QStringList{"449217=40F0:0000"} + full_read(3)
        << false;
    // Doser 1 stops before it writes, the others write first.
    QTest::newRow("doser 1 ОТМЕНА")
        << 1 << "Выполнить ОТМЕНА" << full_read(1) + QStringList{"400273=0"} + full_read(1)
        << false;
    QTest::newRow("doser 3 ОТМЕНА")
        << 3 << "Выполнить ОТМЕНА" << QStringList{"400275=0"} + full_read(3) + full_read(3)
        << false;
    QTest::newRow("doser 4 СТОП") << 4 << "Выполнить СТОП"
                                  << QStringList{"400276=2"} + full_read(4) + full_read(4) << false;
    // A running poll no longer swallows doser 1's start.
    QTest::newRow("doser 1 СТАРТ")
        << 1 << "Выполнить СТАРТ" << QStringList{"400273=1"} + full_read(1) + full_read(1) << true;
    QTest::newRow("doser 3 СТАРТ")
        << 3 << "Выполнить СТАРТ" << QStringList{"400275=1"} + full_read(3) + full_read(3) << true;
}

// An operation during a poll: the poll ends with its final read first,
// never between the operation's transactions.
void TestDoser::poll_then_operation() {
    QFETCH(int, doser);
    QFETCH(QString, action);
    QFETCH(QStringList, tail);
    QFETCH(bool, polls_after);
    Doser t;
    if (doser != 1) QVERIFY(t.select(doser));
    t.f.sim->clear_log();
    QVERIFY(t.poll_for_a_while(doser));
    if (action.startsWith(QStringLiteral("Выполнить "))) {
        // "Выполнить " is ten characters long, so what remains is the command.
        QVERIFY(t.choose("rule", action.mid(10)));
        QTest::qWait(0);
        t.button("executedose")->click();
    } else {
        const QByteArray name = action.toLatin1();
        // "Установить" and the set dose's "Записать" wait for the poll to
        // end, whose final read sets the choice (and so rebuilds the set
        // dose's row) and the set dose.
        if (!t.button(name.constData())->isEnabled()) QVERIFY(t.stop_and_wait());
        // Chosen only once the poll has ended: its final read would put the instrument's choice
        // back into the combo.
        if (action == QStringLiteral("choicedosestand")) QVERIFY(t.choose("choice", "Доза 2"));
        if (action == QStringLiteral("writedose"))
            type_into(t.panel()->findChild<QLineEdit *>(QStringLiteral("set_dose")),
                      QStringLiteral("7.5"));
        t.button(name.constData())->click();
    }
    QVERIFY(t.wait_idle());
    if (polls_after) {
        QVERIFY(t.tab->polling());
        // Stopping the new poll brings the log to a definite end, with one more full read.
        QVERIFY(t.stop_and_wait());
        tail += full_read(doser);  // the new poll's final read
    }
    QVERIFY(QTest::qWaitFor([&] { return t.poll_idle(); }, 10000));
    QStringList log = after_cycles(requests_of(*t.f.sim), doser);
    if (polls_after) {
        // The new poll's cycles sit before its final read.
        const int head = tail.size() - full_read(doser).size();
        // For doser 1 СТАРТ the tail is 1 + 5 + 5 requests plus the 5 added above, so the first 11
        // must match exactly. The new poll's cycles, whose number varies, may stand only between
        // those and the last 5.
        QCOMPARE(log.mid(0, head), tail.mid(0, head));
        QCOMPARE(after_cycles(log.mid(head), doser), full_read(doser));
    } else {
        QCOMPARE(log, tail);
    }
    QVERIFY(dialogs::take_shown().empty());
}

void TestDoser::one_poll_after_repeated_start() {
    Doser t;
    QVERIFY(t.poll_for_a_while(1));
    QVERIFY(!t.button("startread")->isEnabled());
    QVERIFY(t.button("stopread")->isEnabled());
    QVERIFY(!t.button("choicedosestand")->isEnabled());
    QVERIFY(!t.button("writedose")->isEnabled());
    // Called directly because the button is disabled during a poll, and a click on a disabled
    // button does nothing.
    t.tab->startread();  // as if pressed again
    t.tab->startread();
    QVERIFY(t.stop_and_wait());
    QTest::qWait(200);  // a second poll would go on reading
    // Reads from a second poll would either interleave with the cycles or follow the final read;
    // in both cases more than one full read would be left over.
    QCOMPARE(after_cycles(requests_of(*t.f.sim), 1), full_read(1));
    QVERIFY(t.button("choicedosestand")->isEnabled());
    QVERIFY(t.button("writedose")->isEnabled());
}

// Leaving the tab ends the poll with idle buttons and no final read; back
// on the tab, "СТАРТ" of doser 1 writes and polls again.
void TestDoser::leaving_the_tab_ends_the_poll() {
    Doser t;
    QVERIFY(t.poll_for_a_while(1));
    t.f.select_tab(4);
    QVERIFY(QTest::qWaitFor([&] { return t.poll_idle(); }, 10000));
    // Gives a late read time to reach the log before it is checked.
    QTest::qWait(100);
    // An empty remainder means the log holds whole cycles only: no final read, and no cycle broken
    // off.
    QCOMPARE(after_cycles(requests_of(*t.f.sim), 1), QStringList{});
    t.f.select_tab(2);
    t.f.sim->clear_log();
    QVERIFY(t.execute(QStringLiteral("СТАРТ")));
    QVERIFY(t.tab->polling());
    QVERIFY(t.stop_and_wait());
    const QStringList log = requests_of(*t.f.sim);
    QCOMPARE(log.at(0), QStringLiteral("400273=1"));
    // Only the write is skipped, since doser 1 goes straight from the start command to polling.
    QCOMPARE(after_cycles(log.mid(1), 1), full_read(1));
}

// A selection stops the poll, whose final read is of the new doser; after
// the pause the new doser is read.
void TestDoser::sub_tab_selection_reads_after_the_pause() {
    Doser t;
    QVERIFY(t.poll_for_a_while(1));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(t.select(2));
    // The pause between the selection and its read lasts at least a second.
    QVERIFY(clock.elapsed() >= 1000);
    // The cycles are still doser 1's. The first full read of doser 2 is the poll's final one, the
    // second comes from the selection.
    QCOMPARE(after_cycles(requests_of(*t.f.sim), 1), full_read(2) + full_read(2));
    QVERIFY(t.poll_idle());
    // Away from the tab, a selection reads nothing.
    t.f.select_tab(0);
    t.f.sim->clear_log();
    // select() still succeeds here, because the tab is simply not busy.
    QVERIFY(t.select(3));
    QVERIFY(t.f.sim->log().empty());
}

void TestDoser::choice_shows_the_set_dose_row() {
    Doser t;
    QVERIFY(t.has_set_dose_row());
    QVERIFY(t.choose("choice", "Доза 4"));
    QVERIFY(!t.has_set_dose_row());
    QVERIFY(t.choose("choice", "Уст."));
    QVERIFY(t.has_set_dose_row());
    // The values are the tab's: another doser's panel shows the same.
    type_into(t.panel()->findChild<QLineEdit *>(QStringLiteral("set_dose")), "7.5");
    // Selecting a doser while its tab is open would read it and overwrite the typed 7.5.
    t.f.select_tab(0);
    QVERIFY(t.select(4));
    QCOMPARE(t.shown("set_dose"), QStringLiteral("7.5"));
    QVERIFY(t.f.sim->log().empty());
}

// Floats go out as two words, high word first: 2.5 is 4020:0000. The dose list starts at 449913
// with 2 registers per dose, so dose 3 is at 449917 and 12.5 becomes 4148:0000. The simulator
// holds 0.5, 1.0, 1.5 and so on up to 4.0; one write of the list sends all eight values, not just
// the edited one.
void TestDoser::dose_writes_data() {
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("set dose of doser 2")
        << 2 << "set_dose"
        << "2.5"
        << "writedose" << QStringList{"449215=4020:0000"} + full_read(2);
    QTest::newRow("choice Доза 8 of doser 4")
        << 4 << "choice"
        << "Доза 8"
        << "choicedosestand" << QStringList{"400208=8"} + full_read(4, false);
    QTest::newRow("choice Уст. of doser 1")
        << 1 << "choice"
        << "Уст."
        << "choicedosestand" << QStringList{"400112=0"} + full_read(1);
    // The others as read.
    QTest::newRow("dose list") << 5 << "dose3"
                               << "12.5"
                               << "click_write_dose"
                               << QStringList{"449913=3F00:0000", "449915=3F80:0000",
                                              "449917=4148:0000", "449919=4000:0000",
                                              "449921=4020:0000", "449923=4040:0000",
                                              "449925=4060:0000", "449927=4080:0000"};
}

void TestDoser::dose_writes() {
    QFETCH(int, sub);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, button);
    QFETCH(QStringList, requests);
    Doser t;
    t.f.select_tab(0);  // no read on the selection
    if (sub != 1) QVERIFY(t.select(sub));
    t.f.select_tab(2);
    if (sub == 5) {
        // The whole list is written, so its fields must first hold the instrument's values; unread
        // ones would go out as 0.000.
        QVERIFY(t.press("click_read_dose"));
        t.f.sim->clear_log();
    }
    if (field == QStringLiteral("choice"))
        QVERIFY(t.choose("choice", value));
    else
        type_into(t.panel()->findChild<QLineEdit *>(field), value);
    QVERIFY(t.press(button.toLatin1().constData()));
    // For the dosers the log has not been cleared since the start, so this also shows that
    // selecting the sub-tab and returning to the tab sent nothing.
    QCOMPARE(requests_of(*t.f.sim), requests);
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
}

void TestDoser::bad_dose_sends_nothing_data() {
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("button");
    // The label of the offending field, which the message has to quote.
    QTest::addColumn<QString>("named");
    QTest::newRow("set dose abc") << 1 << "set_dose"
                                  << "abc"
                                  << "writedose"
                                  << "Значение дозы, м3";
    // The decimal separator is a point; a comma makes the text invalid rather than being read as
    // 1.5.
    QTest::newRow("set dose with a comma") << 1 << "set_dose"
                                           << "1,5"
                                           << "writedose"
                                           << "Значение дозы, м3";
    // The whole list is converted before anything is sent.
    QTest::newRow("Доза 3 not a number") << 5 << "dose3"
                                         << "x"
                                         << "click_write_dose"
                                         << "Доза 3, м3";
    QTest::newRow("Доза 8 empty") << 5 << "dose8"
                                  << ""
                                  << "click_write_dose"
                                  << "Доза 8, м3";
}

void TestDoser::bad_dose_sends_nothing() {
    QFETCH(int, sub);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, button);
    QFETCH(QString, named);
    Doser t;
    if (sub != 1) QVERIFY(t.select(sub));
    t.f.sim->clear_log();
    type_into(t.panel()->findChild<QLineEdit *>(field), value);
    // The press itself succeeds, because the button is enabled; the refusal shows as a message box
    // and an empty log.
    QVERIFY(t.press(button.toLatin1().constData()));
    QVERIFY(t.f.sim->log().empty());
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка"));
    QVERIFY2(boxes[0].text.contains(u'"' + named + u'"'), qPrintable(boxes[0].text));
}

void TestDoser::dose_list_read() {
    Doser t;
    QVERIFY(t.select(5));
    // 449919 is dose 4: 449913 + 2 * 3.
    t.f.sim->set_float(449919, 4.25f);
    t.f.sim->inject_at(449927, sim::Fault::Exception, -1);
    QVERIFY(t.press("click_read_dose"));
    // One failing dose does not cut the list short: all eight are requested, and only the failed
    // one shows "error".
    QCOMPARE(requests_of(*t.f.sim), (QStringList{"r449913", "r449915", "r449917", "r449919",
                                                 "r449921", "r449923", "r449925", "r449927"}));
    QCOMPARE(t.shown("dose1"), QStringLiteral("0.500"));
    QCOMPARE(t.shown("dose4"), QStringLiteral("4.250"));
    QCOMPARE(t.shown("dose8"), QStringLiteral("error"));
}

void TestDoser::failed_writes_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("address");
    QTest::newRow("command") << "Выполнить СТОП" << 400273;
    QTest::newRow("start: no poll") << "Выполнить СТАРТ" << 400273;
    QTest::newRow("choice") << "choicedosestand" << 400112;
    QTest::newRow("set dose") << "writedose" << 449213;
}

// The instrument refuses the write: "Ошибка записи", and no read follows.
void TestDoser::failed_writes() {
    QFETCH(QString, action);
    QFETCH(int, address);
    Doser t;
    // Fills the fields with valid values from the instrument, so that the write is refused by the
    // instrument and not by the check of the text.
    QVERIFY(t.press("readdose"));
    t.f.sim->clear_log();
    dialogs::take_shown();
    // Set after the read above, which covers some of the same addresses and would otherwise fail
    // too.
    t.f.sim->inject_at(address, sim::Fault::Exception, -1);
    if (action.startsWith(QStringLiteral("Выполнить ")))
        QVERIFY(t.execute(action.mid(10)));
    else
        QVERIFY(t.press(action.toLatin1().constData()));
    const QStringList log = requests_of(*t.f.sim);
    QCOMPARE(log.size(), 1);
    // A logged write has the form "address=value" while a read starts with "r", so this single
    // request is the write itself. The confirming read that follows a successful write must be
    // absent.
    QVERIFY(log[0].startsWith(QString::number(address) + u'='));
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка записи"));
    QVERIFY(!t.tab->polling());
}

// The pause before a command is a timer: the window goes on, the panel's
// buttons rest until the command has gone out.
void TestDoser::window_answers_during_the_pause() {
    Doser t;
    QVERIFY(t.choose("rule", "СТОП"));
    // Counts timer events delivered while the command waits. They arrive only if the event loop
    // keeps running.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    t.button("executedose")->click();
    // The click has to return well before the pause is over, which a blocking wait inside the
    // handler would prevent.
    QVERIFY(clock.elapsed() < 200);
    QVERIFY(!t.button("executedose")->isEnabled());
    QVERIFY(!t.button("readdose")->isEnabled());
    QVERIFY(t.f.sim->log().empty());
    QVERIFY(t.wait_idle());
    QVERIFY(clock.elapsed() >= 1000);
    // At one tick per 20 ms a pause of a second allows about 50, so 20 leaves room for a slow
    // machine.
    QVERIFY(ticks >= 20);
    QCOMPARE(requests_of(*t.f.sim).at(0), QStringLiteral("400273=2"));
    QVERIFY(t.button("executedose")->isEnabled());
}

// The note column lists fragments the status text must contain, not the full text.
void TestDoser::poll_ends_on_a_failure_data() {
    QTest::addColumn<bool>("close_link");
    QTest::addColumn<QStringList>("note");
    QTest::newRow("a read answered with an exception")
        << false << QStringList{"Дозатор", "316397", "исключение"};
    QTest::newRow("the link closed") << true << QStringList{"Дозатор", "соединение закрыто"};
}

// A failed read or a closed link ends the poll at once, without the final
// read, and the status bar says why.
void TestDoser::poll_ends_on_a_failure() {
    QFETCH(bool, close_link);
    QFETCH(QStringList, note);
    Doser t;
    QVERIFY(t.poll_for_a_while(1));
    if (close_link) {
        // The same button opens and closes the link; as the window is connected, this click closes
        // it.
        t.f.window->open_close_channel->click();
        QVERIFY(t.f.wait_link());
    } else {
        // The time is the second read of the cycle, so the state is still read before the poll
        // fails.
        t.f.sim->inject_at(316397, sim::Fault::Exception, -1);
    }
    QVERIFY(QTest::qWaitFor([&] { return t.poll_idle(); }, 10000));
    const QStringList log = requests_of(*t.f.sim);
    // Nothing may follow the failed request, not even the volume of the same cycle.
    if (!close_link) QCOMPARE(log.last(), QStringLiteral("r316397"));
    // The broken cycle leaves at most two requests, such as r300023 and r316397. A final read
    // would leave five.
    QVERIFY2(after_cycles(log, 1).size() < 3, qPrintable(log.join(u' ')));  // no final read
    const QString shown_note = t.f.window->status_note->text();
    for (const QString &part : note) QVERIFY2(shown_note.contains(part), qPrintable(shown_note));
    // The poll reports its end in the status bar only; a message box would be wrong here.
    QVERIFY(dialogs::take_shown().empty());
}

// Supplies main() with an application object for the widgets. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDoser)
#include "tst_doser.moc"
