// The status tab's lamps and its worker, offscreen against the simulator.
#include <QGroupBox>
#include <QSignalSpy>
#include <algorithm>

#include "engine/lamp_canvas.h"
#include "gui_fixture.h"
#include "tabs/status/status.h"

namespace {

// The register holding each channel's state word, indexed by channel number minus one like
// column_x below.
constexpr int state_word[] = {316493, 316494, 316495, 316496};
constexpr double column_x[] = {10, 86, 162, 238};

const QColor red(0xFF, 0x00, 0x00);
const QColor grey(0xBE, 0xBE, 0xBE);

// The lamp of `bit` for `channel`, found by where it is drawn.
const LampCanvas::Circle *lamp_at(Tab6 *tab, int channel, int bit) {
    // Row and column follow the panel's drawing: bit 4 of channel 2 is at x = 86, y = 2 + 22.9 * 4
    // = 93.6. A change of layout must be repeated here. The result is null when no such lamp is
    // drawn, so callers that use it unchecked rely on the channel being shown.
    const QRectF box(column_x[channel - 1], 2 + 22.9 * bit, 17, 17);
    for (const auto &c : tab->canvas->circles())
        if (c.box == box) return &c;
    return nullptr;
}

QStringList labels_of(QWidget *w) {
    QStringList texts;
    for (auto *l : w->findChildren<QLabel *>()) texts << l->text();
    return texts;
}

// The spy starts at the call, so passes shown earlier do not count. Returns false if the wanted
// number has not come within 10 seconds.
bool wait_passes(Tab6 *tab, int times) {
    QSignalSpy spy(tab, &Tab6::lamps_shown);
    return QTest::qWaitFor([&] { return spy.size() >= times; }, 10000);
}

// Keeps the single-register reads of function 4, the form in which state words are polled, so
// other logged requests do not disturb the checks on order and count.
std::vector<int> read_addresses(const sim::Simulator &s) {
    std::vector<int> out;
    for (const auto &r : s.log())
        if (r.function == 4 && r.count == 1) out.push_back(r.address);
    return out;
}

// The 5 is the index of the status tab, the one endings() selects again after leaving it.
struct Connected : ConnectedFixture {
    explicit Connected(sim::Options o = {}) : ConnectedFixture(o, 5) {}
    Tab6 *status() const { return window->status_tab; }
};

}  // namespace

// The polling tests start the worker, wait for complete passes, end it and then wait for idle()
// before they examine the log or the lamps.
class TestStatus : public QObject {
    Q_OBJECT
private slots:
    void panelLayout();
    void pollsShownChannels_data();
    void pollsShownChannels();
    void lampColours_data();
    void lampColours();
    void failedReadShowsOneBox();
    void endings_data();
    void endings();
};

void TestStatus::panelLayout() {
    GuiFixture f;
    Tab6 *t = f.window->status_tab;
    QCOMPARE(t->start_read->text(), QStringLiteral("&Старт чтения"));
    QCOMPARE(t->stop_read->text(), QStringLiteral("С&топ чтения"));
    QVERIFY(t->start_read->isEnabled());
    QVERIFY(!t->stop_read->isEnabled());
    QCOMPARE(t->frame->title(), QStringLiteral("Нештатные ситуации по измерениям"));
    const QStringList rows = {"F > Fмакс",
                              "Q > Qмакс",
                              "Q > Верхнего порога",
                              "Q < Нижнего порога",
                              "Нет УЗС в канале",
                              "Нет УЗС в луче 2",
                              "Нет УЗС в луче 3",
                              "Нет УЗС в луче 4",
                              "Ошибка оператора в канале",
                              "Ошибка оператора в луче 2",
                              "Ошибка оператора в луче 3",
                              "Ошибка оператора в луче 4",
                              "Q > Верхней Уставки",
                              "Q > Нижней Уставки",
                              "Набор времени инерции"};
    const QStringList shown = labels_of(t->frame);
    // The fifteen row names are created before the channel headers, so the header checks here and
    // in pollsShownChannels() start at index 15.
    QCOMPARE(shown.mid(0, rows.size()), rows);  // in row order, before the headers
    QCOMPARE(shown.mid(rows.size()), QStringList{"Канал 1"});
    QCOMPARE(t->canvas->size(), QSize(300, 340));
    // Without a connection the panel shows one channel, hence fifteen lamps, all grey.
    QCOMPARE(t->canvas->circles().size(), size_t(15));
    for (int bit = 0; bit < 15; ++bit) {
        const auto *c = lamp_at(t, 1, bit);
        QVERIFY2(c, qPrintable(QString::number(bit)));
        QCOMPARE(c->fill, grey);
    }
}

void TestStatus::pollsShownChannels_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("configuration");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("shown");
    // For the multi-beam kind the configuration determines the columns: four channels are set
    // here, but one is shown. The multichannel rows below show as many as are set.
    QTest::newRow("multi-beam, configuration 2, 4 channels") << 1 << 2 << 4 << 1;
    QTest::newRow("multi-beam, configuration 7, 3 channels") << 1 << 7 << 3 << 2;
    QTest::newRow("multichannel, 2 channels") << 0 << 3 << 2 << 2;
    QTest::newRow("multichannel, 4 channels") << 0 << 0 << 4 << 4;
}

void TestStatus::pollsShownChannels() {
    QFETCH(int, kind);
    QFETCH(int, configuration);
    QFETCH(int, channels);
    QFETCH(int, shown);
    sim::Options o;
    o.device_kind = kind;
    o.configuration = configuration;
    o.channels = channels;
    Connected f(o);
    Tab6 *t = f.status();

    QStringList headers;
    for (int c = 1; c <= shown; ++c) headers << QStringLiteral("Канал %1").arg(c);
    QCOMPARE(labels_of(t->frame).mid(15), headers);
    QCOMPARE(t->canvas->circles().size(), size_t(15 * shown));
    // The bottom lamp of each column: its top is at 2 + 22.9 * 14 = 322.6 and its lower edge at
    // 339.6, just inside the 340-high canvas.
    for (int c = 1; c <= shown; ++c) QVERIFY(lamp_at(t, c, 14));

    t->start_read->click();
    QVERIFY(!t->start_read->isEnabled());
    QVERIFY(t->stop_read->isEnabled());
    QVERIFY(wait_passes(t, 2));
    t->stop_read->click();
    // The worker may still be finishing a pass after the click, so the log is read only once it is
    // idle.
    QTRY_VERIFY(idle(t));
    const auto log = read_addresses(*f.sim);
    // An empty log would satisfy the remainder check and the loop that follow.
    QVERIFY(log.size() >= size_t(shown));
    QCOMPARE(log.size() % size_t(shown), size_t(0));  // a stop lets the pass finish
    // The reads must cycle through the shown channels in order. With two shown they are 316493,
    // 316494, 316493 and so on.
    for (size_t i = 0; i < log.size(); ++i) QCOMPARE(log[i], state_word[i % size_t(shown)]);
}

void TestStatus::lampColours_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<QList<int>>("lit");
    // 0x4001 is bit 14 plus bit 0, the last and the first row.
    QTest::newRow("0x4001: F > Fмакс and Набор времени инерции") << 0x4001 << QList<int>{0, 14};
    // The rows cover bits 0 to 14, so a word with just bit 15 set leaves the whole column grey.
    QTest::newRow("bit 15 alone has no lamp") << 0x8000 << QList<int>{};
    QTest::newRow("0xFFFF lights all fifteen")
        << 0xFFFF << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    QTest::newRow("0x0010: Нет УЗС в канале") << 0x0010 << QList<int>{4};
}

void TestStatus::lampColours() {
    QFETCH(int, word);
    QFETCH(QList<int>, lit);
    Connected f;
    Tab6 *t = f.status();
    // Both words are set before polling starts, so the first pass already shows them and one pass
    // is enough.
    f.sim->set(state_word[0], 0xFFFF);  // channel 1 shows the other channels stay apart
    f.sim->set(state_word[2], uint16_t(word));
    t->startstateread();
    QVERIFY(wait_passes(t, 1));
    t->stopstateread();
    QTRY_VERIFY(idle(t));
    for (int c = 1; c <= 4; ++c) {
        for (int bit = 0; bit < 15; ++bit) {
            // Channel 1 is fully lit, channel 3 follows the row's word, and channels 2 and 4 must
            // stay grey. A mix-up of columns or bits therefore shows up.
            const bool on = c == 1 || (c == 3 && lit.contains(bit));
            QCOMPARE(lamp_at(t, c, bit)->fill, on ? red : grey);
        }
    }
}

void TestStatus::failedReadShowsOneBox() {
    Connected f;
    Tab6 *t = f.status();
    // Bits 0 and 14 light on the first complete pass. This is the picture that has to survive the
    // failure.
    f.sim->set(state_word[0], 0x4001);
    t->startstateread();
    QVERIFY(wait_passes(t, 1));
    // Channel 1 reads a new word, then channel 2 fails: the pass is not shown.
    f.sim->inject_at(state_word[1], sim::Fault::Exception, -1);
    // Set after the fault is in place. The other way round, a complete pass could show 0xFFFF
    // before channel 2 began to fail, and the last check would find bit 1 red.
    f.sim->set(state_word[0], 0xFFFF);
    // Nobody presses stop here: the failed read has to end the polling by itself.
    QTRY_VERIFY(idle(t));
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].kind, dialogs::Kind::Error);
    QCOMPARE(boxes[0].title, QStringLiteral("Ошибка"));
    QCOMPARE(boxes[0].text, QStringLiteral("Ошибка чтения данных"));
    // The status bar says which read failed and how.
    const QString note = f.window->status_note->text();
    // 316494 is channel 2's state word, the read that was made to fail.
    QVERIFY2(note.contains(QStringLiteral("Состояние")) &&
                 note.contains(QStringLiteral("316494")) &&
                 note.contains(QStringLiteral("исключение")),
             qPrintable(note));
    // The lamps keep the last complete pass.
    QCOMPARE(lamp_at(t, 1, 0)->fill, red);
    QCOMPARE(lamp_at(t, 1, 14)->fill, red);
    // Bit 1 tells the two words apart: 0xFFFF would light it, 0x4001 does not.
    QCOMPARE(lamp_at(t, 1, 1)->fill, grey);
}

void TestStatus::endings_data() {
    QTest::addColumn<bool>("leaveTab");
    QTest::newRow("Стоп чтения") << false;
    QTest::newRow("another tab selected") << true;
}

void TestStatus::endings() {
    QFETCH(bool, leaveTab);
    Connected f;
    Tab6 *t = f.status();
    // 0x0002 is bit 1, checked at the end as lamp (2, 1).
    f.sim->set(state_word[1], 0x0002);
    t->start_read->click();
    QVERIFY(wait_passes(t, 1));
    if (leaveTab) {
        // Selecting another tab has to end the polling without a click on stop.
        f.select_tab(4);
    } else {
        t->stop_read->click();
    }
    QTRY_VERIFY(idle(t));
    // Four channels are shown, so a multiple of four means that the last pass ran to its end,
    // whichever way polling was ended.
    QCOMPARE(read_addresses(*f.sim).size() % 4, size_t(0));
    // An ordinary ending, unlike a failed read, must not bring up a message box.
    QVERIFY(dialogs::take_shown().empty());
    f.select_tab(5);
    // Back on the tab the panel is rebuilt grey; after a stop it keeps the
    // last pass. Neither restarts polling.
    QCOMPARE(lamp_at(t, 2, 1)->fill, leaveTab ? grey : red);
    QVERIFY(idle(t));
}

QTEST_MAIN(TestStatus)
#include "tst_status.moc"
