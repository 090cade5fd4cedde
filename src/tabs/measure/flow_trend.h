// The flow trend under the measurements grid: "Расход, м3/ч" of each shown
// channel over the last minutes, from the values the polling reads anyway.
// A failed read breaks the line instead of drawing a zero.
#pragma once

#include <QPointF>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QValueAxis;

// The points of the four channels; a gap is a point without a value. A
// fast line brings many points in the span: a channel keeps at most
// `max_points`, the older half thinned to every other point whenever it is
// full, so the newest stay as read and the older grow sparser.
class TrendData {
public:
    struct Point {
        qint64 time_ms = 0;
        std::optional<double> value;  // none: the read failed, the line breaks
    };
    // More than the trend has pixels across.
    static constexpr size_t default_max_points = 2400;
    explicit TrendData(qint64 span_ms, size_t max_points = default_max_points)
        : span_ms_(span_ms), max_points_(std::max<size_t>(max_points, 4)) {}

    void add(int channel, qint64 time_ms, std::optional<double> value);
    // A break in every channel: the polling stopped.
    void gap_all(qint64 time_ms);
    void clear();
    // Drops what is older than the span before `now_ms`.
    void trim(qint64 now_ms);
    const std::deque<Point> &points(int channel) const { return points_[size_t(channel - 1)]; }
    // The unbroken runs of a channel up to until_ms, x in ms since 1970.
    // With a bucket, the points of each bucket_ms of time come down to its
    // lowest and its highest: drawn a bucket to a pixel or two, the line
    // looks the same.
    std::vector<QList<QPointF>> runs(int channel, qint64 bucket_ms = 0,
                                     qint64 until_ms = INT64_MAX) const;
    qint64 span_ms() const { return span_ms_; }

private:
    void thin(std::deque<Point> &p) const;

    const qint64 span_ms_;
    const size_t max_points_;
    std::array<std::deque<Point>, 4> points_;
};

class FlowTrend : public QWidget {
    Q_OBJECT
public:
    explicit FlowTrend(QWidget *parent = nullptr);

    // GUI thread. A flow rate text as the grid shows it; "error" or any
    // text that is no number makes a gap.
    void add(int channel, qint64 time_ms, const QString &text);
    void polling_ended();
    // Redraws from the data: the timer calls it while the trend runs.
    void refresh();
    // The same as of `now_ms`.
    void refresh_at(qint64 now_ms);
    void save_png();

    TrendData data{5 * 60 * 1000};
    QChart *chart = nullptr;
    QChartView *view = nullptr;
    QPushButton *pause = nullptr;
    QPushButton *zoom_reset = nullptr;
    QPushButton *save = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::pair<double, double> draw_lines(qint64 bucket_ms);

    QDateTimeAxis *x_ = nullptr;
    QValueAxis *y_ = nullptr;
    std::array<std::vector<QLineSeries *>, 4> series_;
    bool dirty_ = false;
    bool drawn_in_full_ = true;          // the lines hold every point, none bucketed
    qint64 drawn_until_ms_ = INT64_MAX;  // the picture's "now"
    qint64 axis_end_ms_ = 0;             // the time axis's end, a whole step
};
