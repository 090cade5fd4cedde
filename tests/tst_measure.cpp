// The measurements tab and its worker, offscreen against the simulator.
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSignalSpy>

#include "engine/lamp_canvas.h"
#include "gui_fixture.h"
#include "line/traffic_log.h"
#include "tabs/measure/measure.h"

namespace {

using Pass = std::vector<std::pair<int, int>>;  // address, register count

// One pass over four channels, as the instrument sees it.
const Pass four_channel_pass = {
    {349577, 2}, {349553, 2}, {332811, 2}, {332813, 2}, {332815, 2}, {332817, 2}, {349545, 2},
    {349473, 2}, {349481, 2}, {333001, 4}, {333017, 4}, {316493, 1}, {332843, 2}, {332845, 2},
    {332847, 2}, {332849, 2}, {349579, 2}, {349555, 2}, {349547, 2}, {349475, 2}, {349483, 2},
    {333005, 4}, {333021, 4}, {316494, 1}, {332875, 2}, {332877, 2}, {332879, 2}, {332881, 2},
    {349581, 2}, {349557, 2}, {349549, 2}, {349477, 2}, {349485, 2}, {333009, 4}, {333025, 4},
    {316495, 1}, {332907, 2}, {332909, 2}, {332911, 2}, {332913, 2}, {349583, 2}, {349559, 2},
    {349551, 2}, {349479, 2}, {349487, 2}, {333013, 4}, {333029, 4}, {316496, 1},
};
// The pass table is four blocks of 12 reads, so its first shown * 12 entries are the pass of a
// device that shows fewer channels: 2 channels give 24 entries, ending at 316494. The order inside
// a block is not uniform: channel 1 reads 349577 and 349553 before its volumes, the other channels
// read theirs after.
constexpr int reads_per_channel = 12;

// These tables are indexed by channel - 1. A volume is two values: a 32-bit whole part and, two
// registers further on, a float fraction. Neighbouring channels lie 32 addresses apart.
constexpr int vplus_int[] = {332811, 332843, 332875, 332907};
constexpr int vplus_frac[] = {332813, 332845, 332877, 332909};
constexpr int vminus_int[] = {332815, 332847, 332879, 332911};
constexpr int vminus_frac[] = {332817, 332849, 332881, 332913};
// A mass is fetched by one read of four registers: the whole part at this address and the float
// fraction at address + 2. Tests that set a mass therefore write both places, as with 7 at 333001
// and 0.125 at 333003 for "7.1250".
constexpr int m_plus[] = {333001, 333005, 333009, 333013};
constexpr int m_minus[] = {333017, 333021, 333025, 333029};
// One register per channel; 0 is shown as normal, while 4 and 0x8000 are both expected to raise
// the alarm.
constexpr int state_word[] = {316493, 316494, 316495, 316496};

const QColor red(0xFF, 0x00, 0x00);
const QColor green(0x00, 0xFF, 0x00);

// The cast is unchecked, so the grid must carry a QGridLayout. The layout is fetched anew at each
// call because the tab can rebuild its grid between two checks.
QGridLayout *grid_of(Tab5 *tab) {
    return static_cast<QGridLayout *>(tab->grid->layout());
}

// Finds a row by the exact label text in column 0, so tests do not depend on row numbers. An
// unknown label gives -1, which at() turns into a null widget.
int row_of(Tab5 *tab, const QString &label) {
    QGridLayout *g = grid_of(tab);
    for (int r = 0; r < g->rowCount(); ++r) {
        QLayoutItem *item = g->itemAtPosition(r, 0);
        auto *l = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
        if (l && l->text() == label) return r;
    }
    return -1;
}

QWidget *at(Tab5 *tab, int row, int column) {
    // A negative row is caught before the layout is asked, so a failed row_of() can be passed
    // straight in. An empty grid position gives null as well.
    QLayoutItem *item = row < 0 ? nullptr : grid_of(tab)->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

QString cell(Tab5 *tab, const QString &label, int channel) {
    auto *l = qobject_cast<QLabel *>(at(tab, row_of(tab, label), channel));
    // A missing cell becomes a text that no expected value equals, so the comparison fails with a
    // readable message instead of a null dereference.
    return l ? l->text() : QStringLiteral("<no cell>");
}

LampCanvas *lamp_of(Tab5 *tab, int channel) {
    // Null means that the channel has no lamp; pollsShownChannels relies on this to prove that
    // hidden channels have no column.
    return dynamic_cast<LampCanvas *>(at(tab, row_of(tab, "Состояние канала"), channel));
}

// Columns without a label are skipped, so the list is as long as the number of headed channels:
// one header gives a list of one.
QStringList headers(Tab5 *tab) {
    QStringList texts;
    for (int c = 1; c <= 4; ++c) {
        if (auto *l = qobject_cast<QLabel *>(at(tab, 0, c))) texts << l->text();
    }
    return texts;
}

// Waits until `channel`'s values have reached the grid `times` times.
bool wait_values(Tab5 *tab, int channel, int times = 1) {
    // Counting starts with this call, so signals emitted earlier do not count. The comparison adds
    // 1 for the wanted channel and 0 for another.
    int seen = 0;
    const auto c =
        QObject::connect(tab, &Tab5::values_shown, [&](int ch) { seen += ch == channel; });
    // The wait runs the event loop, which lets the tab handle what its worker sends; it returns as
    // soon as the count is reached and gives false after 10 seconds.
    const bool ok = QTest::qWaitFor([&] { return seen >= times; }, 10000);
    // The lambda holds a reference to the local counter, so it must be disconnected before the
    // return, on a timeout too.
    QObject::disconnect(c);
    return ok;
}

// Keeps the requests with function code 4 in log order, so traffic of other kinds does not upset
// the sequence checks. The result is a copy and does not grow while polling goes on.
std::vector<sim::Request> reads(const sim::Simulator &s) {
    std::vector<sim::Request> out;
    for (const auto &r : s.log())
        if (r.function == 4) out.push_back(r);
    return out;
}

// Every read since the log was cleared follows `pass`, pass after pass.
void verify_passes(const std::vector<sim::Request> &log, const Pass &pass) {
    // Without at least one whole pass the loop below would accept an empty log. A failed check
    // here returns from this helper only, with the test already marked as failed.
    QVERIFY2(log.size() >= pass.size(), qPrintable(QString::number(log.size())));
    for (size_t i = 0; i < log.size(); ++i) {
        // The index wraps at the pass length: with 48 entries, read 48 is compared with entry 0
        // again. An unfinished last pass is accepted, so callers that need whole passes check the
        // remainder themselves.
        const auto &want = pass[i % pass.size()];
        QVERIFY2(log[i].address == want.first && log[i].count == want.second,
                 qPrintable(QStringLiteral("read %1: %2 x%3, want %4 x%5")
                                .arg(i)
                                .arg(log[i].address)
                                .arg(log[i].count)
                                .arg(want.first)
                                .arg(want.second)));
    }
}

// A connected window with the measurements tab, index 4, in front. The options shape the simulated
// device and must be complete before construction.
struct Connected : ConnectedFixture {
    explicit Connected(sim::Options o = {}) : ConnectedFixture(o, 4) {}
    Tab5 *measure() const { return window->measure_tab; }
};

}  // namespace

// Each test builds its own fixture, so registers, faults and logs do not carry over from one test
// or data row to the next. A slot with a matching _data slot runs once per row.
class TestMeasure : public QObject {
    Q_OBJECT
private slots:
    void layoutAtStart();
    void pollsShownChannels_data();
    void pollsShownChannels();
    void soundVelocityDecimals();
    void textRules_data();
    void textRules();
    void endings_data();
    void endings();
    void failuresWithinAPass_data();
    void failuresWithinAPass();
    void oneWorkerAcrossRestarts();
    void failureIsNamedInTheStatusBar_data();
    void failureIsNamedInTheStatusBar();
    void closedLinkEndsPolling();
};

void TestMeasure::layoutAtStart() {
    // The plain fixture opens no link, so this is the grid before any device has told its channel
    // count: a single channel.
    GuiFixture f;
    Tab5 *t = f.window->measure_tab;
    QCOMPARE(t->start_read->text(), QStringLiteral("&Старт чтения"));
    QCOMPARE(t->stop_read->text(), QStringLiteral("С&топ чтения"));
    QVERIFY(t->start_read->isEnabled());
    QVERIFY(!t->stop_read->isEnabled());
    QCOMPARE(headers(t), QStringList{"Канал1"});

    const std::pair<const char *, const char *> rows[] = {
        {"Расход, м3/ч", "0.00000"},
        {"Скорость пот, м/с", "0.0000"},
        {"V+, м3", "0.0000"},
        {"V-, м3", "0.0000"},
        {"Vсум, м3", "0.0000"},
        {"Скорость УЗС, км/с", "0.00000"},
        {"Разн. вр. пролета, мкс", "0.00000"},
        {"Полусумма, мкс", "0.0000"},
        {"M+, т", "0.0000"},
        {"M-, т", "0.0000"},
        {"Состояние канала", nullptr},
    };
    // Grid row 0 holds the channel headers, so entry i is expected at row i + 1, which puts the
    // lamp in row 11. Its null value skips the text check, since the lamp is not a label.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        QCOMPARE(row_of(t, rows[i].first), i + 1);
        if (rows[i].second) QCOMPARE(cell(t, rows[i].first, 1), QString(rows[i].second));
    }
    LampCanvas *lamp = lamp_of(t, 1);
    QVERIFY(lamp);
    QCOMPARE(lamp->circles().size(), size_t(1));
    QCOMPARE(lamp->circles()[0].box, QRectF(QPointF(13, 24.9), QPointF(30, 41.9)));
    // Grey until the channel's state is read: green would claim it.
    QCOMPARE(lamp->circles()[0].fill, QColor(0xBE, 0xBE, 0xBE));
    QCOMPARE(lamp->toolTip(), QStringLiteral("не считано"));
    QCOMPARE(lamp->texts().size(), size_t(1));
    QCOMPARE(lamp->texts()[0].centre, QPointF(60, 30));
    // The caption already reads as normal before any read, so the grey fill and the tip are what
    // mark the state as unknown.
    QCOMPARE(lamp->texts()[0].text, QStringLiteral("Норма"));
    QCOMPARE(lamp->texts()[0].font.family(), QStringLiteral("Arial"));
    QCOMPARE(lamp->texts()[0].font.pointSize(), 10);
}

void TestMeasure::pollsShownChannels_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("configuration");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("shown");
    // For kind 1 the configuration decides how many channels are shown, not the channel count:
    // configuration 3 shows 1 of 4, and configuration 7 shows 2 whether the device has 2 or 4. For
    // kind 0 the channel count decides, also with configuration 5.
    QTest::newRow("multi-beam, configuration 3, 4 channels") << 1 << 3 << 4 << 1;
    QTest::newRow("multi-beam, configuration 7, 2 channels") << 1 << 7 << 2 << 2;
    QTest::newRow("multi-beam, configuration 7, 4 channels") << 1 << 7 << 4 << 2;
    QTest::newRow("multichannel, 3 channels") << 0 << 0 << 3 << 3;
    QTest::newRow("multichannel, 4 channels") << 0 << 5 << 4 << 4;
    QTest::newRow("multichannel, 1 channel") << 0 << 0 << 1 << 1;
}

void TestMeasure::pollsShownChannels() {
    QFETCH(int, kind);
    QFETCH(int, configuration);
    QFETCH(int, channels);
    QFETCH(int, shown);
    sim::Options o;
    o.device_kind = kind;
    o.configuration = configuration;
    o.channels = channels;
    Connected f(o);
    Tab5 *t = f.measure();

    const QStringList all = {"Канал1", "Канал2", "Канал3", "Канал4"};
    QCOMPARE(headers(t), all.mid(0, shown));
    // Compares presence with expectation in both directions, so a superfluous lamp fails as well
    // as a missing one.
    for (int c = 1; c <= 4; ++c) QCOMPARE(lamp_of(t, c) != nullptr, c <= shown);

    t->start_read->click();
    // The buttons must have changed by the time click() returns; no event loop runs in between.
    QVERIFY(!t->start_read->isEnabled());
    QVERIFY(t->stop_read->isEnabled());
    // Waiting for the last shown channel twice makes the worker go round again, so the step from
    // the end of a pass back to its start is checked too.
    QVERIFY(wait_values(t, shown, 2));
    t->stop_read->click();
    // The log is examined after the worker has ended, when no more reads can be added between the
    // two checks below.
    QTRY_VERIFY(idle(t));
    const Pass pass(four_channel_pass.begin(),
                    four_channel_pass.begin() + shown * reads_per_channel);
    const auto log = reads(*f.sim);
    verify_passes(log, pass);
    QCOMPARE(log.size() % pass.size(), size_t(0));  // a stop lets the pass finish
}

void TestMeasure::soundVelocityDecimals() {
    Connected f;
    Tab5 *t = f.measure();
    // All four channels get the same number, so a difference between their texts can come from
    // formatting alone.
    for (const int address : {349545, 349547, 349549, 349551}) f.sim->set_float(address, 1.25f);
    t->startread();
    // Channel 4 comes last in the pass, so the other three have been shown by then.
    QVERIFY(wait_values(t, 4));
    t->stopread();
    QTRY_VERIFY(idle(t));
    const QString row = QStringLiteral("Скорость УЗС, км/с");
    QCOMPARE(cell(t, row, 1), QStringLiteral("1.25000"));
    QCOMPARE(cell(t, row, 2), QStringLiteral("1.25000"));
    // Channel 3 shows four decimals here where the others show five; the test pins this
    // difference.
    QCOMPARE(cell(t, row, 3), QStringLiteral("1.2500"));
    QCOMPARE(cell(t, row, 4), QStringLiteral("1.25000"));
}

// Each row gives the register values of one channel, then the texts and the lamp they must
// produce. The whole part and the fraction are joined as text with four decimals, and a minus is
// put before V- and M- unless one is there already or the value is zero.
void TestMeasure::textRules_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("vplusWhole");
    QTest::addColumn<float>("vplusFraction");
    QTest::addColumn<int>("vminusWhole");
    QTest::addColumn<float>("vminusFraction");
    QTest::addColumn<int>("mminusWhole");
    QTest::addColumn<float>("mminusFraction");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("vplus");
    QTest::addColumn<QString>("vminus");
    QTest::addColumn<QString>("vsum");
    QTest::addColumn<QString>("mminus");
    QTest::addColumn<bool>("alarm");

    // The sum uses the signed text: 10.5000 + (-5.2500) = 5.2500.
    QTest::newRow("V- whole 5 gets a minus; M- 12.5 too; state 4 is an alarm")
        << 1 << 10 << 0.5f << 5 << 0.25f << 12 << 0.5f << 4  //
        << "10.5000"
        << "-5.2500"
        << "5.2500"
        << "-12.5000" << true;
    // The fraction extends the digits and is not added arithmetically: -5 and 0.25 give -5.2500,
    // not -4.7500.
    QTest::newRow("V- whole -5 keeps its own minus; M- zero stays 0.0000")
        << 2 << 10 << 0.5f << -5 << 0.25f << 0 << 0.0f << 0  //
        << "10.5000"
        << "-5.2500"
        << "5.2500"
        << "0.0000" << false;
    // State 0x8000 sets just the top bit of the 16-bit word, and that alone must raise the alarm.
    QTest::newRow("V- zero is shown without a minus")
        << 3 << 0 << 0.0f << 0 << 0.0f << 3 << 0.75f << 0x8000  //
        << "0.0000"
        << "0.0000"
        << "0.0000"
        << "-3.7500" << true;
    // The sum may go below zero: 1.0000 + (-2.0000) = -1.0000.
    QTest::newRow("M- whole -5 keeps its own minus")
        << 1 << 1 << 0.0f << 2 << 0.0f << -5 << 0.25f << 0  //
        << "1.0000"
        << "-2.0000"
        << "-1.0000"
        << "-5.2500" << false;
    // A whole part of 0 cannot carry a sign, so the decision has to take in the fraction: 0 and
    // 0.0625 give -0.0625.
    QTest::newRow("M- whole 0 with a fraction gets a minus")
        << 2 << 0 << 0.0f << 0 << 0.0f << 0 << 0.0625f << 0  //
        << "0.0000"
        << "0.0000"
        << "0.0000"
        << "-0.0625" << false;
    // 123.4567 + (-23.4560) = 100.0007; the last digit shows that all four decimals enter the sum.
    QTest::newRow("Vсум adds the two texts")
        << 4 << 123 << 0.4567f << -23 << 0.456f << 0 << 0.0f << 0  //
        << "123.4567"
        << "-23.4560"
        << "100.0007"
        << "0.0000" << false;
}

void TestMeasure::textRules() {
    QFETCH(int, channel);
    QFETCH(int, vplusWhole);
    QFETCH(float, vplusFraction);
    QFETCH(int, vminusWhole);
    QFETCH(float, vminusFraction);
    QFETCH(int, mminusWhole);
    QFETCH(float, mminusFraction);
    QFETCH(int, state);
    QFETCH(QString, vplus);
    QFETCH(QString, vminus);
    QFETCH(QString, vsum);
    QFETCH(QString, mminus);
    QFETCH(bool, alarm);

    Connected f;
    Tab5 *t = f.measure();
    // Channels count from 1 on screen and from 0 in the address tables and in
    // textvariable_m_minus.
    const size_t i = size_t(channel - 1);
    sim::Simulator &s = *f.sim;
    // The cast stores a negative whole part as two's complement, so -5 goes out as 0xFFFFFFFB and
    // the tab has to read it as signed.
    s.set_u32(vplus_int[i], uint32_t(vplusWhole));
    s.set_float(vplus_frac[i], vplusFraction);
    s.set_u32(vminus_int[i], uint32_t(vminusWhole));
    s.set_float(vminus_frac[i], vminusFraction);
    // M+ is the same in all rows, 7 and 0.125, and must come out as 7.1250 whatever the other
    // values are.
    s.set_u32(m_plus[i], 7);
    s.set_float(m_plus[i] + 2, 0.125f);
    s.set_u32(m_minus[i], uint32_t(mminusWhole));
    s.set_float(m_minus[i] + 2, mminusFraction);
    s.set(state_word[i], uint16_t(state));

    t->startread();
    // Waits for the last channel of the pass, whichever one the row checks.
    QVERIFY(wait_values(t, 4));
    t->stopread();
    QTRY_VERIFY(idle(t));
    QCOMPARE(cell(t, "V+, м3", channel), vplus);
    QCOMPARE(cell(t, "V-, м3", channel), vminus);
    QCOMPARE(cell(t, "Vсум, м3", channel), vsum);
    QCOMPARE(cell(t, "M+, т", channel), QStringLiteral("7.1250"));
    QCOMPARE(cell(t, "M-, т", channel), mminus);
    // The variable behind the cell must hold the same text as the cell, minus included.
    QCOMPARE(t->textvariable_m_minus[i].get(), mminus);
    LampCanvas *lamp = lamp_of(t, channel);
    QCOMPARE(lamp->circles()[0].fill, alarm ? red : green);
    QCOMPARE(lamp->texts()[0].text, alarm ? QStringLiteral("есть НС") : QStringLiteral("Норма"));
}

void TestMeasure::endings_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Стоп чтения") << "stop";
    QTest::newRow("another tab selected") << "tab";
    QTest::newRow("a read fails") << "fail";
}

void TestMeasure::endings() {
    QFETCH(QString, how);
    Connected f;
    Tab5 *t = f.measure();
    // A value unlike the start text 0.00000, so the checks below can tell a kept reading from a
    // rebuilt cell.
    f.sim->set_float(349545, 1.25f);
    t->start_read->click();
    QVERIFY(wait_values(t, 4));
    // Remembered before polling ends, to be compared after the grid has been rebuilt.
    const QString mplus = cell(t, "M+, т", 1);

    if (how == "stop") t->stop_read->click();
    if (how == "tab") f.select_tab(5);
    if (how == "fail") f.sim->inject(sim::Fault::Exception, -1);
    QTRY_VERIFY(idle(t));
    const auto log = reads(*f.sim);
    // Stopping and changing tabs both let the running pass finish, so the log holds whole passes
    // of 48 reads. A failure may cut a pass anywhere and is exempt.
    if (how != "fail") QCOMPARE(log.size() % four_channel_pass.size(), size_t(0));
    QVERIFY(dialogs::take_shown().empty());  // silently, also on a failure

    if (how == "fail") {
        // What the last passes showed stays on screen.
        QCOMPARE(cell(t, "Скорость УЗС, км/с", 1), QStringLiteral("1.25000"));
        f.sim->clear_faults();
    }
    if (how == "tab") {
        // Coming back rebuilds the cells: the sound velocity returns to its start text, while the
        // M+ text is kept.
        f.select_tab(4);
        QCOMPARE(cell(t, "Скорость УЗС, км/с", 1), QStringLiteral("0.00000"));
        QCOMPARE(cell(t, "M+, т", 1), mplus);  // the masses outlive the rebuild
    }
    QVERIFY(idle(t));  // returning to the tab does not restart polling
}

void TestMeasure::failuresWithinAPass_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("cellsOf");  // the channel whose masses are checked
    QTest::addColumn<int>("before");   // the read after this one fails
    // The first address listed is the read that is made to fail; the others are the reads expected
    // after it, in order.
    QTest::addColumn<QList<int>>("then");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("mplus");
    QTest::addColumn<QString>("mminus");
    // The read of 349481 fails, both masses still follow, and the pass ends before the state word
    // 316493.
    QTest::newRow("channel 1 half-sum: the masses are still read and shown")
        << 1 << 1 << 349473 << QList<int>{349481, 333001, 333017} << false << "7.1250"
        << "-3.5000";
    // Unlike channels 1 and 3, nothing is read after the failed half-sum of channel 2, not even
    // its masses.
    QTest::newRow("channel 2 half-sum: ends at once, channel 1 stays shown")
        << 2 << 1 << 349475 << QList<int>{349483} << false << "7.1250"
        << "-3.5000";
    QTest::newRow("channel 3 half-sum: its masses are still read and shown")
        << 3 << 3 << 349477 << QList<int>{349485, 333009, 333025} << false << "7.1250"
        << "-3.5000";
    // A failed mass read does not end the pass: M- and the state word follow, and the worker
    // carries on.
    QTest::newRow("M+ shows error, polling goes on")
        << 1 << 1 << 349481 << QList<int>{333001, 333017, 316493} << true << "error"
        << "-3.5000";
    QTest::newRow("M- shows error without a minus")
        << 1 << 1 << 333001 << QList<int>{333017, 316493} << true << "7.1250"
        << "error";
}

void TestMeasure::failuresWithinAPass() {
    QFETCH(int, channels);
    QFETCH(int, cellsOf);
    QFETCH(int, before);
    QFETCH(QList<int>, then);
    QFETCH(bool, goesOn);
    QFETCH(QString, mplus);
    QFETCH(QString, mminus);
    sim::Options o;
    o.channels = channels;
    Connected f(o);
    Tab5 *t = f.measure();
    // Every polled channel gets the same masses, 7.125 and 3.5, so the expected texts do not
    // depend on which channel is checked.
    for (int c = 0; c < channels; ++c) {
        f.sim->set_u32(m_plus[c], 7);
        f.sim->set_float(m_plus[c] + 2, 0.125f);
        f.sim->set_u32(m_minus[c], 3);
        f.sim->set_float(m_minus[c] + 2, 0.5f);
    }
    f.sim->inject_at(then.first(), sim::Fault::Exception, -1);  // the read after `before`
    t->startread();
    // The reads that followed `before`.
    const auto after = [&] {
        std::vector<int> out;
        bool seen = false;
        for (const auto &r : reads(*f.sim)) {
            if (seen) out.push_back(r.address);
            // Updated after the push, so the first read of `before` is left out. Later passes are
            // included whole, that address too.
            seen = seen || r.address == before;
        }
        return out;
    };
    if (goesOn) {
        // The cells are compared while the worker is still running; the else branch waits for it
        // to end by itself.
        QVERIFY(wait_values(t, 1));  // the next pass reaches the masses much later
        QVERIFY(!idle(t));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(idle(t), 10000);
    }
    QCOMPARE(cell(t, "M+, т", cellsOf), mplus);
    QCOMPARE(cell(t, "M-, т", cellsOf), mminus);
    t->stopread();
    QTRY_VERIFY_WITH_TIMEOUT(idle(t), 10000);
    const auto log = after();
    QVERIFY(log.size() >= size_t(then.size()));
    // Where polling goes on, the log is longer than the list, so its beginning alone is compared;
    // the next check demands an exact length where polling ended.
    QCOMPARE(QList<int>(log.begin(), log.begin() + then.size()), then);
    if (!goesOn) QCOMPARE(log.size(), size_t(then.size()));
    QVERIFY(dialogs::take_shown().empty());
}

void TestMeasure::oneWorkerAcrossRestarts() {
    Connected f;
    Tab5 *t = f.measure();
    t->startread();
    QVERIFY(wait_values(t, 1));
    // Start while the stopped worker is still in its pass: it goes on, and
    // a second worker would interleave its reads with the first one's.
    for (int i = 0; i < 5; ++i) {
        t->stopread();
        t->startread();
        // The first signal may belong to the pass that was under way at the stop; the second shows
        // that polling went on after the restart.
        QVERIFY(wait_values(t, 2));
    }
    QCOMPARE(t->poller().flag_read.load(), 1);
    QVERIFY(!t->start_read->isEnabled());
    t->stopread();
    QTRY_VERIFY(idle(t));
    // The order of addresses is the proof of a single worker: reads from a second one would break
    // the sequence.
    verify_passes(reads(*f.sim), four_channel_pass);
}

void TestMeasure::failureIsNamedInTheStatusBar_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("why");
    QTest::newRow("no answer, channel 1 flow speed")
        << int(sim::Fault::Silence) << 349553 << QStringLiteral("нет ответа");
    QTest::newRow("exception, channel 3 V+")
        << int(sim::Fault::Exception) << 332875 << QStringLiteral("исключение 04");
}

// The pass ends on the failed read as before, and the window says which
// read failed and how.
void TestMeasure::failureIsNamedInTheStatusBar() {
    QFETCH(int, fault);
    QFETCH(int, address);
    QFETCH(QString, why);
    Connected f;
    Tab5 *t = f.measure();
    f.sim->inject_at(address, sim::Fault(fault), -1);
    t->startread();
    QTRY_VERIFY_WITH_TIMEOUT(idle(t), 10000);
    // The last request logged must be the failed one, so nothing else was read after it. Repeats
    // of the same address would still pass.
    QCOMPARE(reads(*f.sim).back().address, address);
    const QString note = f.window->status_note->text();
    // The note has to name the tab, the address in decimal and the reason; the wording around them
    // is free.
    QVERIFY2(note.contains(QStringLiteral("Измерения")) &&
                 note.contains(QString::number(address)) && note.contains(why),
             qPrintable(note));
    QVERIFY(dialogs::take_shown().empty());
}

// Closing the link ends polling before the next transaction: idle buttons,
// the reason in the status bar, hardly a failure on the line.
void TestMeasure::closedLinkEndsPolling() {
    Connected f;
    Tab5 *t = f.measure();
    // Slow answers make it likely that the link is closed while a read is still on the line.
    f.sim->set_delay_ms(100);
    t->startread();
    QVERIFY(wait_values(t, 1));
    // Marks the place in the traffic log, so that failures from before the close are not counted.
    const uint64_t seq = traffic::log().last_seq();
    QElapsedTimer clock;
    clock.start();
    f.window->open_close_channel->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(t), 5000);
    // The read on the line when the link closed, and the close itself.
    QVERIFY2(clock.elapsed() < 3 * (100 + 300), qPrintable(QString::number(clock.elapsed())));
    QVERIFY(f.wait_link());
    const QString note = f.window->status_note->text();
    QVERIFY2(note.contains(QStringLiteral("Измерения")) &&
                 note.contains(QStringLiteral("соединение закрыто")),
             qPrintable(note));
    int failures = 0;
    // Each failed entry adds 1, except for the closing operation itself. One failure is allowed,
    // for the read caught by the close.
    for (const auto &e : traffic::log().since(seq, 100000))
        failures += traffic::is_failure(e.result) && e.op != traffic::Op::close_connection;
    QVERIFY2(failures <= 1, qPrintable(QString::number(failures)));
    QVERIFY(dialogs::take_shown().empty());
}

QTEST_MAIN(TestMeasure)
#include "tst_measure.moc"
