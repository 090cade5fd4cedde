/*
 * Draws one numeric column of a set of records as line segments broken at gaps. set() takes the
 * rows, works out which columns can be drawn and restores the user's choice; draw() then turns the
 * chosen column into runs, gives each run its own series and fits the axes. Choosing another
 * column repeats only draw(). numeric_ must match the combo box entry for entry, since it maps the
 * chosen index back to the table's column.
 */
#include "tabs/archive_db/record_chart.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/completeness.h"
#include "tabs/measure/flow_trend.h"

namespace {

// The axis shows local time: the instrument's clock is placed there as it
// reads. The zone's offset is looked up once a day of records, not for each
// point: a lookup costs microseconds, and a month has 744 hours.
class AxisTime {
public:
    // Shifts the clock reading by the local offset, so that the axis, adding it again, shows the
    // same reading. At an offset of +3 h, a record stamped 12:00 becomes the instant 09:00 UTC,
    // drawn as 12:00. Seconds go in, milliseconds come out.
    qint64 ms(int64_t at) {
        const int64_t day = at / 86400;
        if (day != day_) {
            day_ = day;
            const QDateTime clock = QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc());
            offset_s_ = QDateTime(clock.date(), clock.time()).offsetFromUtc();
        }
        return (at - offset_s_) * 1000;
    }

private:
    // No record falls on this day, so the first call looks the offset up.
    int64_t day_ = INT64_MIN;
    int64_t offset_s_ = 0;
};

}  // namespace

RecordChart::RecordChart(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("График:"), this));
    column = new QComboBox(this);
    column->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    choice->addWidget(column);
    choice->addStretch();
    layout->addLayout(choice);
    chart = new QChart;
    // One column may be drawn as several series, which a legend would list as if they were
    // different things.
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    x_ = new QDateTimeAxis;
    x_->setFormat(QStringLiteral("dd.MM HH:mm"));
    y_ = new QValueAxis;
    chart->addAxis(x_, Qt::AlignBottom);
    chart->addAxis(y_, Qt::AlignLeft);
    auto *view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    layout->addWidget(view, 1);
    // Runs only for a choice made by the user, as set() blocks the signal while it refills the
    // box. That keeps wanted_ across rows that lack the column, and it returns when a later set
    // has it.
    connect(column, &QComboBox::currentIndexChanged, this, [this] {
        wanted_ = column->currentText();
        draw();
    });
}

void RecordChart::set(std::shared_ptr<const DbRecordChunk> rows, int archive) {
    rows_ = std::move(rows);
    archive_ = archive;
    numeric_.clear();
    QStringList names;
    if (rows_) {
        const auto types = column_types(rows_->table);
        const QStringList headings = table_headings(rows_->table);
        // The first column is the row's number, not a measurement.
        for (size_t c = 1; c < types.size(); ++c) {
            if (types[c] != ColumnType::real && types[c] != ColumnType::integer) continue;
            numeric_.push_back(int(c));
            names << headings.value(qsizetype(c));
        }
    }
    // Clearing and filling the box changes its index. Unblocked, each change would overwrite
    // wanted_ before it is looked up below, and draw too early.
    const QSignalBlocker quiet(column);
    column->clear();
    column->addItems(names);
    // The same column again if the new rows have it, else the first volume
    // or temperature: what an engineer looks at first.
    int choice = int(names.indexOf(wanted_));
    if (choice < 0 && rows_) {
        const auto types = column_types(rows_->table);
        const auto real = std::find_if(numeric_.begin(), numeric_.end(),
                                       [&](int c) { return types[size_t(c)] == ColumnType::real; });
        choice = real == numeric_.end() ? 0 : int(real - numeric_.begin());
    }
    // With no numeric column the box stays without a current index, and draw() shows an empty
    // chart.
    column->setCurrentIndex(choice);
    draw();
}

void RecordChart::draw() {
    runs_.clear();
    const int choice = column->currentIndex();
    if (rows_ && choice >= 0 && size_t(choice) < numeric_.size()) {
        const int c = numeric_[size_t(choice)];
        // A record adds at most two entries, a break and its value, so the capacity is twice the
        // row count and a little over: 744 rows ask for 1492.
        TrendData data(std::numeric_limits<qint64>::max() / 4,
                       std::max<size_t>(16, size_t(rows_->size()) * 2 + 4));
        const bool periodic = periodic_archive(archive_);
        AxisTime axis;
        for (int r = 0; r < rows_->size(); ++r) {
            const int64_t at = rows_->at[size_t(r)];
            // A period with nothing stored between two records breaks the line.
            if (periodic && r > 0 && next_period(archive_, rows_->at[size_t(r) - 1]) < at)
                data.add(1, axis.ms(next_period(archive_, rows_->at[size_t(r) - 1])), std::nullopt);
            // A missing, non-numeric or non-finite value is added as an empty point, so it is not
            // drawn as zero.
            const QVariant v = rows_->values[size_t(r)].value(c);
            bool ok = false;
            const double value = v.isNull() ? NAN : v.toDouble(&ok);
            data.add(1, axis.ms(at),
                     ok && std::isfinite(value) ? std::optional(value) : std::nullopt);
        }
        runs_ = data.runs(1);
    }
    // Series are added when there are more runs than before and kept for later draws. A series
    // must be in the chart before axes can be attached to it.
    while (series_.size() < runs_.size()) {
        auto *s = new QLineSeries;
        s->setPen(QPen(Qt::blue, 1.5));
        chart->addSeries(s);
        s->attachAxis(x_);
        s->attachAxis(y_);
        series_.push_back(s);
    }
    double low = INFINITY, high = -INFINITY, first = INFINITY, last = -INFINITY;
    for (size_t i = 0; i < series_.size(); ++i) {
        // A series left over from an earlier draw is emptied, otherwise its old line would stay on
        // the chart.
        series_[i]->replace(i < runs_.size() ? runs_[i] : QList<QPointF>{});
        if (i >= runs_.size()) continue;
        for (const QPointF &p : runs_[i]) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
            first = std::min(first, p.x());
            last = std::max(last, p.x());
        }
    }
    // Still reversed infinities mean that no point was drawn; the axes need a finite range all the
    // same.
    if (low > high) {
        low = 0;
        high = 1;
    }
    if (first > last) first = last = double(QDateTime::currentMSecsSinceEpoch());
    // Five percent of the span on each side: 100 to 200 is shown as 95 to 205. The lower limit
    // keeps a constant value from giving a range of zero height, and the time axis likewise spans
    // at least a minute.
    const double margin = std::max(1e-3, (high - low) * 0.05);
    y_->setRange(low - margin, high + margin);
    x_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(first)),
                 QDateTime::fromMSecsSinceEpoch(qint64(std::max(last, first + 60000.0))));
    chart->setTitle(column->currentText());
}
