#include "tabs/measure/flow_trend.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "core/messages.h"
#include "engine/dialogs.h"
#include "line/config.h"

namespace {
// Once a second is as often as a trend of minutes needs: each redraw
// builds every line again.
constexpr int redraw_ms = 1000;
// The time axis moves in steps of this: between them only the lines are
// drawn anew, while each move lays out every label of both axes again, the
// largest share of the window's work while it polls.
constexpr qint64 axis_step_ms = 10000;
const QColor channel_colors[] = {Qt::blue, Qt::red, Qt::darkGreen, Qt::magenta};
}  // namespace

void TrendData::add(int channel, qint64 time_ms, std::optional<double> value) {
    if (channel < 1 || channel > 4) return;
    auto &p = points_[size_t(channel - 1)];
    // One gap is as good as several.
    if (!value && !p.empty() && !p.back().value) return;
    p.push_back({time_ms, value});
    if (p.size() >= max_points_) thin(p);
}

void TrendData::thin(std::deque<Point> &p) const {
    // Gaps are kept wherever they are, so a break never closes up; every
    // other value of the older half goes.
    const size_t older = p.size() / 2;
    std::deque<Point> kept;
    size_t values = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const bool gap = !p[i].value;
        if (i < older && !gap && values++ % 2 == 1) continue;
        if (gap && !kept.empty() && !kept.back().value) continue;
        kept.push_back(p[i]);
    }
    p.swap(kept);
}

void TrendData::gap_all(qint64 time_ms) {
    for (int c = 1; c <= 4; ++c) add(c, time_ms, std::nullopt);
}

void TrendData::clear() {
    for (auto &p : points_) p.clear();
}

void TrendData::trim(qint64 now_ms) {
    for (auto &p : points_)
        while (!p.empty() && p.front().time_ms < now_ms - span_ms_) p.pop_front();
}

std::vector<QList<QPointF>> TrendData::runs(int channel, qint64 bucket_ms, qint64 until_ms) const {
    std::vector<QList<QPointF>> out;
    // The bucket under way: its lowest and highest point so far.
    qint64 bucket = 0;
    std::optional<QPointF> low, high;
    const auto close_bucket = [&] {
        if (!low) return;
        const bool low_first = low->x() <= high->x();
        out.back().append(low_first ? *low : *high);
        if (low->x() != high->x()) out.back().append(low_first ? *high : *low);
        low.reset();
        high.reset();
    };
    bool broken = true;
    for (const Point &p : points(channel)) {
        if (p.time_ms > until_ms) break;
        if (!p.value) {
            close_bucket();
            broken = true;
            continue;
        }
        if (broken) out.emplace_back();
        broken = false;
        const QPointF point(double(p.time_ms), *p.value);
        if (bucket_ms <= 0) {
            out.back().append(point);
            continue;
        }
        const qint64 b = p.time_ms / bucket_ms;
        if (low && b != bucket) close_bucket();
        bucket = b;
        if (!low || point.y() < low->y()) low = point;
        if (!high || point.y() > high->y()) high = point;
    }
    close_bucket();
    return out;
}

FlowTrend::FlowTrend(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart = new QChart;
    chart->setTitle(QStringLiteral("Расход, м3/ч"));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    x_ = new QDateTimeAxis;
    x_->setFormat(QStringLiteral("hh:mm:ss"));
    y_ = new QValueAxis;
    chart->addAxis(x_, Qt::AlignBottom);
    chart->addAxis(y_, Qt::AlignLeft);
    view = new QChartView(chart, this);
    view->setRubberBand(QChartView::RectangleRubberBand);
    view->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(view);

    auto *buttons = new QHBoxLayout;
    pause = new QPushButton(QStringLiteral("Пауза"), this);
    pause->setCheckable(true);
    zoom_reset = new QPushButton(QStringLiteral("Весь график"), this);
    save = new QPushButton(QStringLiteral("Сохранить PNG"), this);
    buttons->addWidget(pause);
    buttons->addWidget(zoom_reset);
    buttons->addWidget(save);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(pause, &QPushButton::toggled, this, [this](bool paused) {
        pause->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
        if (!paused) refresh();
    });
    connect(zoom_reset, &QPushButton::clicked, this, [this] {
        chart->zoomReset();
        dirty_ = true;
        axis_end_ms_ = 0;  // the axes as the data needs them, not as before the zoom
        refresh();
    });
    connect(save, &QPushButton::clicked, this, &FlowTrend::save_png);
    // Two pixels of the whole span are many of a part of it: zoomed in, the
    // lines show every point of the picture.
    connect(x_, &QDateTimeAxis::rangeChanged, this, [this] {
        if (chart->isZoomed() && !drawn_in_full_) draw_lines(0);
    });
    auto *timer = new QTimer(this);
    // Nobody sees a trend on another tab or in a minimised window.
    connect(timer, &QTimer::timeout, this, [this] {
        if (dirty_ && isVisible() && !window()->isMinimized()) refresh();
    });
    timer->start(redraw_ms);
    refresh();
}

void FlowTrend::add(int channel, qint64 time_ms, const QString &text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    data.add(channel, time_ms, ok && std::isfinite(v) ? std::optional(v) : std::nullopt);
    dirty_ = true;
}

void FlowTrend::polling_ended() {
    data.gap_all(QDateTime::currentMSecsSinceEpoch());
}

void FlowTrend::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (dirty_) refresh();
}

void FlowTrend::refresh() {
    refresh_at(QDateTime::currentMSecsSinceEpoch());
}

void FlowTrend::refresh_at(qint64 now) {
    // Paused or zoomed in, the picture stays as the user left it.
    if (pause->isChecked() || chart->isZoomed()) return;
    dirty_ = false;
    data.trim(now);
    drawn_until_ms_ = now;
    // Two pixels a bucket: a fast poll brings several points to a pixel, and
    // the chart's work grows with every point it is given.
    const double plot_px = chart->plotArea().width();
    auto [low, high] = draw_lines(plot_px >= 1 ? qint64(2 * double(data.span_ms()) / plot_px) : 0);
    const qint64 end = (now / axis_step_ms + 1) * axis_step_ms;
    const bool moved = end != axis_end_ms_;
    if (moved) {
        x_->setRange(QDateTime::fromMSecsSinceEpoch(end - data.span_ms()),
                     QDateTime::fromMSecsSinceEpoch(end));
        axis_end_ms_ = end;
    }
    if (low > high) {
        low = 0;
        high = 1;
    }
    // A value beyond the flow axis widens it at once; it narrows only as the
    // time axis moves.
    const double margin = std::max(1e-3, (high - low) * 0.05);
    if (moved || low < y_->min() || high > y_->max()) y_->setRange(low - margin, high + margin);
}

// Returns the lowest and highest value drawn (inf and -inf for none).
std::pair<double, double> FlowTrend::draw_lines(qint64 bucket_ms) {
    double low = INFINITY, high = -INFINITY;
    for (int c = 1; c <= 4; ++c) {
        auto runs = data.runs(c, bucket_ms, drawn_until_ms_);
        auto &series = series_[size_t(c - 1)];
        const bool shown = config::channel_shown(c);
        if (!shown) runs.clear();
        while (series.size() < runs.size()) {
            auto *s = new QLineSeries;
            s->setName(QStringLiteral("Канал%1").arg(c));
            s->setPen(QPen(channel_colors[c - 1], 1.5));
            chart->addSeries(s);
            s->attachAxis(x_);
            s->attachAxis(y_);
            series.push_back(s);
        }
        for (size_t i = 0; i < series.size(); ++i) {
            const bool used = i < runs.size();
            series[i]->replace(used ? runs[i] : QList<QPointF>{});
            // One legend entry per channel, whatever the number of runs.
            const auto markers = chart->legend()->markers(series[i]);
            for (auto *m : markers) m->setVisible(i == 0 && shown && !runs.empty());
            if (!used) continue;
            for (const QPointF &p : runs[i]) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        }
    }
    drawn_in_full_ = bucket_ms <= 0;
    return {low, high};
}

void FlowTrend::save_png() {
    const QString path = dialogs::save_as(
        QStringLiteral(".png"), {dialogs::filter::png},
        dialogs::suggested_name(QStringLiteral("тренд расхода"), {}, QStringLiteral(".png")), this);
    if (path.isEmpty()) return;
    // The picture as of now, laid out, not as of the last tick.
    refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && view->grab().save(&file, "PNG") && file.commit())
        return dialogs::saved(path);
    dialogs::save_failed(path, file.errorString(), this);
}
