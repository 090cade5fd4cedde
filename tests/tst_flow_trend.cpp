// The flow trend under the measurements grid, fed by the polling against
// the simulator.
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QValueAxis>

#include "gui_fixture.h"
#include "tabs/measure/flow_trend.h"
#include "tabs/measure/measure.h"

namespace {

int reads_of(const sim::Simulator &s, int address) {
    int n = 0;
    for (const auto &r : s.log()) n += r.address == address ? 1 : 0;
    return n;
}

int values_of(const TrendData &d, int channel) {
    int n = 0;
    for (const auto &p : d.points(channel)) n += p.value ? 1 : 0;
    return n;
}

// The worker's end comes after everything it handed over.
void poll_until(GuiFixture &f, int passes) {
    Tab5 *tab = f.window->measure_tab;
    QSignalSpy ended(&tab->poller(), &Poller::ended);
    tab->start_read->click();
    QVERIFY(QTest::qWaitFor([&] { return reads_of(*f.sim, 349577) >= passes; }, 10000));
    tab->stop_read->click();
    QVERIFY(ended.wait(10000));
}

}  // namespace

class TstFlowTrend : public QObject {
    Q_OBJECT
private slots:
    void one_point_per_pass_and_no_extra_reads();
    void failed_read_leaves_a_gap();
    void runs_break_at_gaps();
    void buckets_keep_the_extremes_data();
    void buckets_keep_the_extremes();
    void keeps_a_bounded_number_of_points_data();
    void keeps_a_bounded_number_of_points();
    void saves_png();
    void pause_and_zoom_hold_the_picture();
    void axes_move_in_steps();
    void hidden_trend_waits_until_shown();
    void zoomed_in_shows_every_point();
};

void TstFlowTrend::one_point_per_pass_and_no_extra_reads() {
    ConnectedFixture f(sim::Options{.channels = 2}, 4);
    f.sim->set_float(349577, 12.5f);
    f.sim->set_float(349579, -3.25f);
    poll_until(f, 3);
    const TrendData &d = f.window->measure_tab->trend->data;
    // Every flow rate the passes read, and nothing read for the trend alone.
    QCOMPARE(values_of(d, 1), reads_of(*f.sim, 349577));
    QCOMPARE(values_of(d, 2), reads_of(*f.sim, 349579));
    QCOMPARE(int(f.sim->log().size()), 24 * reads_of(*f.sim, 349577));
    QCOMPARE(*d.points(1).front().value, 12.5);
    QCOMPARE(*d.points(2).front().value, -3.25);
    QCOMPARE(values_of(d, 3), 0);
    // The stop breaks the line.
    QVERIFY(!d.points(1).back().value);

    FlowTrend *trend = f.window->measure_tab->trend;
    trend->refresh();
    Tab5 *tab = f.window->measure_tab;
    // Under the grid, whole within the tab.
    QVERIFY(trend->geometry().top() >= tab->grid->geometry().bottom());
    QVERIFY(tab->rect().contains(trend->geometry()));

    // Both lines at the values read; passes closer together than the chart
    // shows apart may share a point.
    QSet<double> levels;
    int drawn = 0;
    for (auto *s : trend->chart->series())
        for (const QPointF &p : static_cast<QLineSeries *>(s)->points()) {
            levels.insert(p.y());
            ++drawn;
        }
    QCOMPARE(levels, (QSet<double>{12.5, -3.25}));
    QVERIFY(drawn <= values_of(d, 1) + values_of(d, 2));
}

void TstFlowTrend::failed_read_leaves_a_gap() {
    ConnectedFixture f(sim::Options{.channels = 2}, 4);
    f.sim->set_float(349579, 0.0f);
    f.sim->inject_at(349579, sim::Fault::Silence, 1);
    Tab5 *tab = f.window->measure_tab;
    QSignalSpy ended(&tab->poller(), &Poller::ended);
    tab->start_read->click();
    // The failed read ends the polling.
    QVERIFY(ended.wait(10000));
    const TrendData &d = tab->trend->data;
    QCOMPARE(values_of(d, 1), 1);
    QCOMPARE(int(d.points(2).size()), 1);
    QVERIFY(!d.points(2).front().value);  // a gap, not a zero
    QVERIFY(d.runs(2).empty());
}

void TstFlowTrend::runs_break_at_gaps() {
    TrendData d(60000);
    d.add(1, 1000, 1.0);
    d.add(1, 2000, 2.0);
    d.add(1, 3000, std::nullopt);
    d.add(1, 3500, std::nullopt);
    d.add(1, 4000, 4.0);
    const auto runs = d.runs(1);
    QCOMPARE(int(runs.size()), 2);
    QCOMPARE(runs[0], (QList<QPointF>{{1000, 1.0}, {2000, 2.0}}));
    QCOMPARE(runs[1], (QList<QPointF>{{4000, 4.0}}));
    // Older than the span is dropped.
    d.trim(62500);
    QCOMPARE(int(d.runs(1).size()), 1);
}

// A fast line brings far more points than five minutes can show: the
// newest stay as read, the older are thinned, and a break never closes.
// Drawn a bucket to two pixels, a line keeps its peaks and its breaks.
void TstFlowTrend::buckets_keep_the_extremes_data() {
    QTest::addColumn<QString>("values");  // one a second from t = 0; "-" a gap
    QTest::addColumn<int>("bucket_ms");
    QTest::addColumn<QString>("runs");  // what is drawn, "t:v" by run

    QTest::newRow("no bucket") << "1 2 3" << 0 << "0:1 1000:2 2000:3";
    QTest::newRow("a point a bucket") << "1 2 3" << 1000 << "0:1 1000:2 2000:3";
    QTest::newRow("a peak inside a bucket") << "1 1 9 1 1 1" << 6000 << "0:1 2000:9";
    QTest::newRow("a dip after the peak") << "5 9 0 5" << 4000 << "1000:9 2000:0";
    QTest::newRow("buckets in turn") << "1 3 2 2 7 4" << 3000 << "0:1 1000:3 3000:2 4000:7";
    QTest::newRow("a gap splits a bucket") << "1 4 - 2 8" << 10000 << "0:1 1000:4 | 3000:2 4000:8";
    QTest::newRow("level line") << "2 2 2 2" << 4000 << "0:2";
}

void TstFlowTrend::buckets_keep_the_extremes() {
    QFETCH(QString, values);
    QFETCH(int, bucket_ms);
    QFETCH(QString, runs);

    TrendData d(60000);
    qint64 t = 0;
    for (const QString &v : values.split(u' ')) {
        d.add(1, t, v == u"-" ? std::nullopt : std::optional(v.toDouble()));
        t += 1000;
    }
    QStringList drawn;
    for (const auto &run : d.runs(1, bucket_ms)) {
        QStringList points;
        for (const QPointF &p : run) points << QStringLiteral("%1:%2").arg(p.x()).arg(p.y());
        drawn << points.join(u' ');
    }
    QCOMPARE(drawn.join(QStringLiteral(" | ")), runs);
}

void TstFlowTrend::keeps_a_bounded_number_of_points_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("every_ms");
    QTest::addColumn<int>("max");     // 0: the trend's own bound
    QTest::addColumn<int>("gap_at");  // -1: none
    QTest::newRow("values only") << 20000 << 10 << 64 << -1;
    QTest::newRow("a break among the old") << 20000 << 10 << 64 << 5000;
    QTest::newRow("a break among the newest") << 20000 << 10 << 64 << 19995;
    QTest::newRow("five minutes at 1 ms") << 300000 << 1 << 0 << 150000;
}

void TstFlowTrend::keeps_a_bounded_number_of_points() {
    QFETCH(int, count);
    QFETCH(int, every_ms);
    QFETCH(int, max);
    QFETCH(int, gap_at);
    TrendData d = max ? TrendData(5 * 60 * 1000, size_t(max)) : TrendData(5 * 60 * 1000);
    const int bound = max ? max : 2400;
    std::vector<TrendData::Point> added;
    size_t largest = 0;
    for (int i = 0; i < count; ++i) {
        const std::optional<double> v = i == gap_at ? std::nullopt : std::optional(i * 0.5);
        d.add(1, qint64(i) * every_ms, v);
        added.push_back({qint64(i) * every_ms, v});
        largest = std::max(largest, d.points(1).size());
    }
    const auto &kept = d.points(1);
    QVERIFY2(largest <= size_t(bound), qPrintable(QString::number(largest)));
    // Still the whole time: the oldest point stays, in order to the newest.
    QCOMPARE(kept.front().time_ms, 0);
    for (size_t i = 1; i < kept.size(); ++i) QVERIFY(kept[i - 1].time_ms < kept[i].time_ms);
    // The newest quarter as read.
    const size_t newest = size_t(bound) / 4;
    for (size_t k = 1; k <= newest; ++k) {
        QCOMPARE(kept[kept.size() - k].time_ms, added[added.size() - k].time_ms);
        QCOMPARE(kept[kept.size() - k].value, added[added.size() - k].value);
    }
    QCOMPARE(int(d.runs(1).size()), gap_at < 0 ? 1 : 2);
}

void TstFlowTrend::saves_png() {
    ConnectedFixture f(sim::Options{.channels = 1}, 4);
    poll_until(f, 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("тренд"));
    dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
    f.window->measure_tab->trend->save->click();
    dialogs::set_save_answerer({});
    QCOMPARE(dialogs::last_note(), QStringLiteral("Сохранено: ") + path + QStringLiteral(".png"));
    QImage image(path + QStringLiteral(".png"));
    // Channel 1's blue is in the picture (its line and legend).
    bool blue = false;
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    QVERIFY(blue);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), f.window->measure_tab->trend->view->size());
}

void TstFlowTrend::pause_and_zoom_hold_the_picture() {
    FlowTrend trend;
    trend.resize(800, 300);
    trend.show();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto drawn = [&] {
        int n = 0;
        for (auto *s : trend.chart->series()) n += int(static_cast<QLineSeries *>(s)->count());
        return n;
    };
    trend.add(1, now - 2000, QStringLiteral("1.50000"));
    trend.refresh();
    QCOMPARE(drawn(), 1);

    trend.pause->click();
    trend.add(1, now - 1000, QStringLiteral("2.50000"));
    trend.refresh();
    QCOMPARE(drawn(), 1);
    trend.pause->click();  // resumed: drawn at once
    QCOMPARE(drawn(), 2);

    trend.chart->zoomIn();
    trend.add(1, now, QStringLiteral("3.50000"));
    trend.refresh();
    QCOMPARE(drawn(), 2);
    trend.zoom_reset->click();
    QVERIFY(!trend.chart->isZoomed());
    QCOMPARE(drawn(), 3);
}

// The time axis ends at a whole 10 s and moves a step at a time, so a redraw
// within a step lays out no label of either axis; a value beyond the flow
// axis widens it at once.
void TstFlowTrend::axes_move_in_steps() {
    FlowTrend trend;
    trend.resize(800, 300);
    trend.show();
    auto *x = qobject_cast<QDateTimeAxis *>(trend.chart->axes(Qt::Horizontal).constFirst());
    auto *y = qobject_cast<QValueAxis *>(trend.chart->axes(Qt::Vertical).constFirst());
    QVERIFY(x && y);
    QSignalSpy x_moves(x, &QDateTimeAxis::rangeChanged);
    QSignalSpy y_moves(y, &QValueAxis::rangeChanged);
    const qint64 t0 = 1700000000000;  // a whole step
    const auto drawn = [&] {
        int n = 0;
        for (auto *s : trend.chart->series()) n += int(static_cast<QLineSeries *>(s)->count());
        return n;
    };

    trend.add(1, t0 + 1000, QStringLiteral("1.00000"));
    trend.refresh_at(t0 + 1000);
    QCOMPARE(x->max().toMSecsSinceEpoch(), t0 + 10000);
    QCOMPARE(x->min().toMSecsSinceEpoch(), t0 + 10000 - 5 * 60 * 1000);
    x_moves.clear();
    y_moves.clear();

    trend.add(1, t0 + 5000, QStringLiteral("1.00050"));
    trend.refresh_at(t0 + 5000);
    QCOMPARE(drawn(), 2);
    QCOMPARE(x_moves.count(), 0);
    QCOMPARE(y_moves.count(), 0);

    trend.add(1, t0 + 6000, QStringLiteral("5.00000"));
    trend.refresh_at(t0 + 6000);
    QCOMPARE(x_moves.count(), 0);
    QVERIFY(y->max() >= 5.0);
    QVERIFY(y->min() <= 1.0);

    trend.add(1, t0 + 10000, QStringLiteral("2.00000"));
    trend.refresh_at(t0 + 10000);
    QCOMPARE(drawn(), 4);
    QCOMPARE(x->max().toMSecsSinceEpoch(), t0 + 20000);
    QCOMPARE(x->min().toMSecsSinceEpoch(), t0 + 20000 - 5 * 60 * 1000);
}

// Nobody sees a trend on another tab: it is drawn when it is shown again.
void TstFlowTrend::hidden_trend_waits_until_shown() {
    FlowTrend trend;
    trend.resize(800, 300);
    trend.show();
    const auto drawn = [&] {
        int n = 0;
        for (auto *s : trend.chart->series()) n += int(static_cast<QLineSeries *>(s)->count());
        return n;
    };
    trend.hide();
    trend.add(1, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("1.50000"));
    QTest::qWait(1500);  // past a redraw's tick
    QCOMPARE(drawn(), 0);
    trend.show();
    QCOMPARE(drawn(), 1);
}

// Bucketed to the whole span's pixels, a fast line is drawn in full once the
// engineer zooms into it.
void TstFlowTrend::zoomed_in_shows_every_point() {
    FlowTrend trend;
    trend.resize(800, 300);
    trend.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto drawn = [&] {
        int n = 0;
        for (auto *s : trend.chart->series()) n += int(static_cast<QLineSeries *>(s)->count());
        return n;
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int points = 2000;  // one every 100 ms over 200 s, in a zigzag
    for (int i = 0; i < points; ++i)
        trend.add(1, now - 200000 + 100 * i, i % 2 ? QStringLiteral("2.0") : QStringLiteral("1.0"));
    trend.refresh_at(now);
    QVERIFY2(drawn() < points / 2, QByteArray::number(drawn()).constData());
    trend.add(1, now + 500, QStringLiteral("3.0"));  // after the picture was taken
    trend.chart->zoomIn();
    QCOMPARE(drawn(), points);
    trend.zoom_reset->click();
    QVERIFY(drawn() < points / 2);
}

QTEST_MAIN(TstFlowTrend)
#include "tst_flow_trend.moc"
