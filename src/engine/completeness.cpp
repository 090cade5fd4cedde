/*
 * Works out which periods of an archive are on hand by laying a range out period by period and
 * holding it against two queries: the record times stored, and the ranges that finished runs asked
 * for. Period arithmetic comes first, and both the walk and the counting step from period_start
 * through next_period, so they agree on the boundaries. month_grid then folds the finished list
 * into days without touching the database again.
 */
#include "engine/completeness.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>
#include <set>

#include "core/archive_records.h"
#include "engine/archive_query.h"

namespace {

constexpr int64_t hour = 3600, day = 86400;

enum class Span { hour, day, month };

// Any number not listed counts as daily, so the answer means something only for archives that
// periodic_archive accepts; 1 and 5 come here by the default.
Span span_of(int archive) {
    switch (archive) {
        case 0:
        case 4:
            return Span::hour;
        case 2:
            return Span::month;
        default:
            return Span::day;
    }
}

// Rounds down where plain division rounds toward zero: -1 / 86400 is 0, but here it gives -1.
// Times before 1970 and moments before a month's start thus land in the period they belong to.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The instrument's clock is counted as if it were UTC, so that no daylight saving or local zone of
// the computer shifts a day; seconds_of goes back the same way.
QDate date_of(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).date();
}

int64_t seconds_of(QDate date) {
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

}  // namespace

bool periodic_archive(int archive) {
    return archive == 0 || archive == 1 || archive == 2 || archive == 4 || archive == 5;
}

// The start of the period holding `t`, which is `t` itself when it already lies on a boundary. For
// archive 0, 7300 gives 7200.
int64_t period_start(int archive, int64_t t) {
    switch (span_of(archive)) {
        case Span::hour:
            return floor_div(t, hour) * hour;
        case Span::day:
            return floor_div(t, day) * day;
        case Span::month: {
            const QDate d = date_of(t);
            return seconds_of(QDate(d.year(), d.month(), 1));
        }
    }
    return t;
}

// `start` must be a period's start. The month step keeps the day of the month where it can, so
// from 31 January it would go to the end of February and not to the 1st.
int64_t next_period(int archive, int64_t start) {
    switch (span_of(archive)) {
        case Span::hour:
            return start + hour;
        case Span::day:
            return start + day;
        case Span::month:
            return seconds_of(date_of(start).addMonths(1));
    }
    return start + day;
}

// A period begun before `from` is not counted. For archive 0 from 1800 to 7201, the first start is
// moved up from 0 to 3600, and (7201 - 3600 + 3599) / 3600 = 2: the periods at 3600 and 7200.
int64_t period_count(int archive, int64_t from, int64_t to) {
    if (to <= from) return 0;
    int64_t first = period_start(archive, from);
    if (first < from) first = next_period(archive, first);
    if (first >= to) return 0;
    switch (span_of(archive)) {
        case Span::hour:
            return (to - first + hour - 1) / hour;
        case Span::day:
            return (to - first + day - 1) / day;
        case Span::month: {
            int64_t n = 0;
            // Months differ in length, so they are stepped through and not divided out.
            for (int64_t p = first; p < to; p = next_period(archive, p)) ++n;
            return n;
        }
    }
    return 0;
}

std::optional<Completeness> completeness(ArchiveReader &db, int64_t instrument, int archive,
                                         int64_t from, int64_t to, QString *why) {
    if (!periodic_archive(archive)) {
        if (why) *why = QStringLiteral("архив %1 не периодический").arg(archive);
        return std::nullopt;
    }
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT at FROM %1 WHERE instrument = ? AND archive = ? AND at >= ? "
                             "AND at < ?")
                  .arg(ArchiveDb::table_name(table_of(archive))));
    q.addBindValue(qlonglong(instrument));
    q.addBindValue(archive);
    q.addBindValue(qlonglong(from));
    q.addBindValue(qlonglong(to));
    if (!q.exec()) {
        if (why) *why = q.lastError().text();
        return std::nullopt;
    }
    // Matched below by exact time: a record whose time is not a period's start makes no period
    // stored.
    std::set<int64_t> stored;
    while (q.next()) stored.insert(q.value(0).toLongLong());

    // The periods each good run asked for, and the runs that failed, in order.
    struct Run {
        int64_t id;
        bool ok;
        std::optional<int64_t> from, to;
        QString error;
    };
    std::vector<Run> runs;
    // A run still going has no outcome to judge by and is left out. The order by id lets the
    // search below find the latest failure from the end.
    q.prepare(
        QStringLiteral("SELECT id, outcome, asked_from, asked_to, error FROM runs WHERE "
                       "instrument = ? AND archive = ? AND outcome <> 'running' ORDER BY "
                       "id"));
    q.addBindValue(qlonglong(instrument));
    q.addBindValue(archive);
    if (!q.exec()) {
        if (why) *why = q.lastError().text();
        return std::nullopt;
    }
    while (q.next())
        runs.push_back({q.value(0).toLongLong(), q.value(1).toString() == QLatin1String("ok"),
                        timestamp_seconds(q.value(2)), timestamp_seconds(q.value(3)),
                        q.value(4).toString()});
    QString last_error;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (!it->ok) {
            last_error = it->error;
            break;
        }

    Completeness c;
    int64_t p = period_start(archive, from);
    if (p < from) p = next_period(archive, p);
    for (; p < to; p = next_period(archive, p)) {
        PeriodStatus s{p, PeriodState::stored, {}};
        if (!stored.count(p)) {
            // Both ends of a run's range are inclusive, so a run asked from 3600 to 7200 covers
            // the periods at 3600 and 7200. A run lacking either end covers nothing.
            const bool asked = std::any_of(runs.begin(), runs.end(), [&](const Run &r) {
                return r.ok && r.from && r.to && *r.from <= p && p <= *r.to;
            });
            s.state = asked ? PeriodState::absent : PeriodState::never_collected;
            if (!asked) s.error = last_error;
        }
        switch (s.state) {
            case PeriodState::stored:
                ++c.stored;
                break;
            case PeriodState::absent:
                ++c.absent;
                break;
            case PeriodState::never_collected:
                ++c.never_collected;
                break;
        }
        c.periods.push_back(std::move(s));
    }
    return c;
}

std::vector<DayCompleteness> month_grid(const Completeness &c, [[maybe_unused]] int archive,
                                        QDate month) {
    const QDate first(month.year(), month.month(), 1);
    std::vector<DayCompleteness> days;
    for (int d = 0; d < first.daysInMonth(); ++d) days.push_back({first.addDays(d), 0, 0, 0});
    const int64_t begin = seconds_of(first);
    for (const PeriodStatus &s : c.periods) {
        // A monthly period belongs to its first day.
        const int64_t k = floor_div(s.start - begin, day);
        // Periods outside the month are passed over, so `c` may span a longer range. An hour
        // before the month begins gives -1 through floor_div; plain division would put it on the
        // first day.
        if (k < 0 || k >= int64_t(days.size())) continue;
        DayCompleteness &g = days[size_t(k)];
        switch (s.state) {
            case PeriodState::stored:
                ++g.stored;
                break;
            case PeriodState::absent:
                ++g.absent;
                break;
            case PeriodState::never_collected:
                ++g.never_collected;
                break;
        }
    }
    return days;
}
