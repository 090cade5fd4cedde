/*
 * Turns stored counter readings into volumes per day and per month for each instrument. The
 * instruments are listed first, then their daily records are read, then hourly ones where the
 * daily archive has gaps, and only then are the figures computed from what was gathered in memory.
 * A day's volume is the difference between the readings at its two midnights, while failure times
 * belong to a period and are added up. Figures that can't be had stay empty, and the day carries a
 * text saying why.
 */
#include "engine/consumption.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <map>
#include <set>

#include "engine/archive_query.h"

namespace {

constexpr int64_t hour = 3600, day = 86400;
constexpr int hourly_archive = 0, daily_archive = 1;

int64_t seconds_of(QDate date) {
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

// One totals record: the counters at its time and its period's failure times.
struct Totals {
    // An empty value is a NULL in the database, kept apart from a counter that reads zero.
    std::array<std::optional<double>, 4> forward, reverse;
    std::array<std::optional<int64_t>, 4> failure;
};

// The order of the columns, three to a channel, is what totals_of counts on; change both together.
QString channel_columns() {
    QStringList c;
    for (int k = 1; k <= 4; ++k)
        c << QStringLiteral("ch%1_forward_m3").arg(k) << QStringLiteral("ch%1_reverse_m3").arg(k)
          << QStringLiteral("ch%1_failure_time_s").arg(k);
    return c.join(", ");
}

// `first` is the column of channel 1's forward counter. With `first` 2, the third channel (k = 2)
// is read from columns 8, 9 and 10.
Totals totals_of(const QSqlQuery &q, int first) {
    Totals t;
    for (size_t k = 0; k < 4; ++k) {
        const int c = first + 3 * int(k);
        if (!q.value(c).isNull()) t.forward[k] = q.value(c).toDouble();
        if (!q.value(c + 1).isNull()) t.reverse[k] = q.value(c + 1).toDouble();
        if (!q.value(c + 2).isNull()) t.failure[k] = q.value(c + 2).toLongLong();
    }
    return t;
}

// The sum stays empty until a first value comes, so nothing known is not shown as zero: empty, 5,
// empty, 7 adds up to 12.
template <typename T>
void add(std::optional<T> &sum, const std::optional<T> &value) {
    if (value) sum = sum.value_or(T{}) + *value;
}

// Hour 24, the end of a span reaching midnight, is written as 00:00.
QString hour_text(int64_t h) {
    return QStringLiteral("%1:00").arg(h % 24, 2, 10, QLatin1Char('0'));
}

// "03:00-06:00, 17:00-18:00": the hours of a day without a record.
QString missing_hours(const std::set<int64_t> &present, int64_t day_start) {
    QStringList spans;
    for (int64_t h = 0; h < 24;) {
        if (present.count(day_start + h * hour)) {
            ++h;
            continue;
        }
        // Neighbouring hours are joined into one span whose end is the first hour present again:
        // with 3, 4 and 5 missing, `end` stops at 6 and the text is 03:00-06:00.
        int64_t end = h;
        while (end < 24 && !present.count(day_start + end * hour)) ++end;
        spans << hour_text(h) + QLatin1Char('-') + hour_text(end);
        h = end;
    }
    return spans.join(QStringLiteral(", "));
}

QString midnight_text(int64_t t) {
    return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc())
        .toString(QStringLiteral("00:00 dd.MM.yyyy"));
}

// The records of one instrument this month needs, by their time.
struct Stored {
    std::map<int64_t, Totals> daily, hourly;
    // The daily record wins where both archives have one for the moment; null when neither has.
    // The pointer goes into the maps, so it holds only while `Stored` lives and its records stay.
    const Totals *reading(int64_t t) const {
        if (const auto it = daily.find(t); it != daily.end()) return &it->second;
        if (const auto it = hourly.find(t); it != hourly.end()) return &it->second;
        return nullptr;
    }
};

// The counter's growth from `a` to `b`; missing when either is, or when it
// fell (a reset or a replaced instrument: no volume can be told).
std::optional<double> growth(const std::optional<double> &a, const std::optional<double> &b,
                             bool &fell) {
    // `fell` is only ever raised here, never cleared, so one flag can gather the falls of several
    // counters. Equal readings are a growth of zero, not a missing one.
    if (!a || !b) return std::nullopt;
    if (*b < *a) {
        fell = true;
        return std::nullopt;
    }
    return *b - *a;
}

// Expects c.days to hold the month's days in order without gaps, the first starting at `from`,
// since a day's time is worked out from its index.
void fill(InstrumentConsumption &c, const Stored &s, int64_t from) {
    for (size_t i = 0; i < c.days.size(); ++i) {
        ConsumptionDay &d = c.days[i];
        const int64_t start = from + int64_t(i) * day, end = start + day;
        QStringList missing;
        const auto own = s.daily.find(start);
        std::set<int64_t> hours;
        // The record at `end` is left out: it closes this day as a reading, but its failure time
        // belongs to the next.
        for (auto it = s.hourly.lower_bound(start); it != s.hourly.end() && it->first < end; ++it)
            hours.insert(it->first);
        d.hours = int(hours.size());
        d.source = own != s.daily.end() ? DaySource::daily
                   : hours.empty()      ? DaySource::none
                                        : DaySource::hourly;
        // The two readings may come from different archives, and a day can have its volume without
        // a daily record of its own, as long as both midnights are found in either one.
        const Totals *open = s.reading(start), *close = s.reading(end);
        if (!open) missing << QStringLiteral("нет показаний на %1").arg(midnight_text(start));
        if (!close) missing << QStringLiteral("нет показаний на %1").arg(midnight_text(end));
        bool fell = false;
        for (size_t k = 0; k < 4; ++k) {
            ChannelFigures &f = d.channel[k];
            if (open && close) {
                f.forward_m3 = growth(open->forward[k], close->forward[k], fell);
                f.reverse_m3 = growth(open->reverse[k], close->reverse[k], fell);
            }
            // The failure time comes from one archive only: adding the hours to the daily figure
            // would count the same time twice.
            if (own != s.daily.end()) {
                f.failure_s = own->second.failure[k];
            } else {
                for (int64_t t : hours) add(f.failure_s, s.hourly.at(t).failure[k]);
            }
        }
        // One note covers the whole day, whichever channels or directions fell.
        if (fell) missing << QStringLiteral("показания уменьшились (сброс счётчика)");
        if (d.source == DaySource::none)
            missing << QStringLiteral("нет суточной записи и часовых записей");
        else if (d.source == DaySource::hourly && hours.size() < 24)
            missing << QStringLiteral("нет суточной записи; нет часовых записей за %1")
                           .arg(missing_hours(hours, start));
        d.missing = missing.join(QStringLiteral("; "));
        if (!d.complete()) ++c.incomplete_days;
    }
    // The month's volume from its two ends where both are stored: exact
    // even when a day between them is missing.
    const int64_t to = from + int64_t(c.days.size()) * day;
    const Totals *open = s.reading(from), *close = s.reading(to);
    for (size_t k = 0; k < 4; ++k) {
        ChannelFigures &t = c.total[k];
        // The pointers to members let one body serve both directions; `figure` and `counter` must
        // name the same one.
        const auto month_growth = [&](std::optional<double> ChannelFigures::*figure,
                                      const std::array<std::optional<double>, 4> Totals::*counter)
            -> std::optional<double> {
            bool fell = false;
            // With 100 at the start of the month and 160 at its end the volume is 60, whatever the
            // days between lack. If an end is missing or the counter stands lower at the close,
            // the days' known volumes are summed instead.
            if (open && close)
                if (auto v = growth((open->*counter)[k], (close->*counter)[k], fell)) return v;
            std::optional<double> sum;
            for (const ConsumptionDay &d : c.days) add(sum, d.channel[k].*figure);
            return sum;
        };
        t.forward_m3 = month_growth(&ChannelFigures::forward_m3, &Totals::forward);
        t.reverse_m3 = month_growth(&ChannelFigures::reverse_m3, &Totals::reverse);
        // Failure times are not running counters, so the month's has no shortcut by its two ends
        // and is always the sum of the days.
        for (const ConsumptionDay &d : c.days) add(t.failure_s, d.channel[k].failure_s);
    }
}

}  // namespace

// A negative `instrument` means all of them. An id not in the database gives an empty list, not an
// error; nullopt is kept for failed queries.
std::optional<std::vector<InstrumentConsumption>> consumption(ArchiveReader &db, int64_t instrument,
                                                              QDate month, QString *why) {
    const QDate first(month.year(), month.month(), 1);
    const int days = first.daysInMonth();
    const int64_t from = seconds_of(first), to = seconds_of(first.addMonths(1));
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    // Reads the error from the shared query, so it must be called before `q` runs anything else.
    const auto failed = [&] {
        if (why) *why = q.lastError().text();
        return std::nullopt;
    };

    std::vector<InstrumentConsumption> list;
    std::map<int64_t, size_t> index;
    if (!q.exec(QStringLiteral("SELECT id, identification, name FROM instruments%1 ORDER BY "
                               "name = '', name, identification, id")
                    .arg(instrument >= 0 ? QStringLiteral(" WHERE id = %1").arg(instrument)
                                         : QString())))
        return failed();
    while (q.next()) {
        InstrumentConsumption c;
        c.instrument = q.value(0).toLongLong();
        c.identification = q.value(1).toString();
        c.name = q.value(2).toString();
        for (int d = 0; d < days; ++d) {
            ConsumptionDay one_day;
            one_day.day = first.addDays(d);
            c.days.push_back(std::move(one_day));
        }
        index.emplace(c.instrument, list.size());
        list.push_back(std::move(c));
    }
    // Runs parallel to `list`: the position `index` gives for an id serves both, so neither may be
    // reordered from here on.
    std::vector<Stored> stored(list.size());

    // The month's days and the next month's first midnight, whose counters
    // close the last day.
    const QString select = QStringLiteral(
                               "SELECT instrument, at, %1 FROM archive_totals WHERE archive = %2 "
                               "AND at >= %3 AND at <= %4%5")
                               .arg(channel_columns());
    const QString one =
        instrument >= 0 ? QStringLiteral(" AND instrument = %1").arg(instrument) : QString();
    // Each arg() fills the lowest marker left, so the archive, the two times and the instrument's
    // condition must come in this order. The upper bound is inclusive to bring in the closing
    // midnight.
    if (!q.exec(select.arg(daily_archive).arg(from).arg(to).arg(one))) return failed();
    while (q.next()) {
        const auto it = index.find(q.value(0).toLongLong());
        // The counters start at column 2, after the instrument and the time.
        if (it != index.end()) stored[it->second].daily[q.value(1).toLongLong()] = totals_of(q, 2);
    }
    // Hourly records only of instruments whose daily archive lacks a day.
    QStringList lacking;
    // A full month has one record more than it has days: 31 for a month of 30, counting the
    // closing midnight.
    for (size_t i = 0; i < list.size(); ++i)
        if (int(stored[i].daily.size()) < days + 1) lacking << QString::number(list[i].instrument);
    // The ids go in portions to keep the statement's length bounded: 1200 instruments take three
    // queries, of 500, 500 and 200.
    for (qsizetype n = 0; n < lacking.size(); n += 500) {
        const QString ids = lacking.mid(n, 500).join(QLatin1Char(','));
        if (!q.exec(select.arg(hourly_archive)
                        .arg(from)
                        .arg(to)
                        .arg(QStringLiteral(" AND instrument IN (%1)").arg(ids))))
            return failed();
        while (q.next()) {
            const auto it = index.find(q.value(0).toLongLong());
            if (it != index.end())
                stored[it->second].hourly[q.value(1).toLongLong()] = totals_of(q, 2);
        }
    }
    // Filling waits until both archives are read, since a day may need its opening reading from
    // one and its closing from the other.
    for (size_t i = 0; i < list.size(); ++i) fill(list[i], stored[i], from);
    return list;
}
