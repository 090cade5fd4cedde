// The data layer on a collection of a year:
//  - PostgreSQL: 1,000 instruments, a year of hourly and daily records and
//    of daily runs (built by the server in batches: a few minutes at most);
//  - SQLite: 50 instruments, the same year.
// On each: the instrument list with its completeness figures (target
// < 1 s), one instrument-month of hourly records (< 0.3 s), and the monthly
// consumption report of all instruments (< 10 s); the median of 3 runs.
//   bench_archive_db [--short]
// --short (CTest): 20 instruments and one month on both. A query that
// fails or answers wrong counts ends the run with a failure.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <functional>

#include "bench_common.h"
#include "engine/archive_db.h"
#include "engine/archive_query.h"
#include "engine/completeness.h"
#include "engine/consumption.h"
#include "pg_server.h"

namespace {

constexpr int64_t day = 86400;
constexpr int64_t month_start = 1793491200;  // 01/11/26 00:00:00, the month measured
constexpr int64_t month_end = 1796083200;    // 01/12/26 00:00:00
constexpr int kRuns = 3;

// The records cover hours 0 to (days - 1) * 24 counted from `from`, both ends included. With 366
// days that is 0 to 8760, and hour 8760 falls exactly on month_end.
struct Build {
    int instruments = 0;
    int64_t from = 0;  // first day stored
    int days = 0;      // days stored, the month's next midnight included
};

// Instrument i misses its hour h where (h + i) % 500 == 0; every seventh
// misses a day in a hundred of the daily archive; every fiftieth has its
// last three runs failed.
QString series(const char *name, int64_t last) {
    // The recursion starts at 0 and stops once v reaches `last`, so the series has last + 1 rows:
    // a last of 30 gives 31 values, 0 to 30. Callers therefore pass a count less one.
    return QStringLiteral("%1(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM %1 WHERE v < %2)")
        .arg(QLatin1String(name))
        .arg(last);
}

bool exec(QSqlQuery &q, const QString &sql) {
    if (q.exec(sql)) return true;
    bench::expect(false, "%s: %s", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
    return false;
}

// Fills the tables straight in SQL, with no row passing through this process. Both databases run
// the same statements; only the time expression, the text cast and the batch size differ. The
// first statement that fails ends the build and leaves what was stored before it.
bool build(QSqlDatabase db, bool postgres, const Build &b) {
    QSqlQuery q(db);
    // Takes the seconds as an SQL expression, not a value, so that it can hold a series column
    // such as h.v. Both forms give UTC, in step with the plain seconds stored in `at`.
    const auto stamp = [&](const QString &seconds) {
        return postgres ? QStringLiteral("to_timestamp(%1) AT TIME ZONE 'UTC'").arg(seconds)
                        : QStringLiteral("datetime(%1, 'unixepoch')").arg(seconds);
    };
    const QString text = postgres ? QStringLiteral("CAST(%1 AS TEXT)") : QStringLiteral("%1");
    // Ids are v + 1, so they run from 1 to b.instruments, and the later statements rely on that.
    // The addresses wrap: id 247 gets address 247 and id 248 gets 1 again. The brackets in (v + 1)
    // matter on SQLite, where || binds tighter than +.
    if (!exec(q, QStringLiteral("WITH RECURSIVE %1 INSERT INTO instruments (id, identification, "
                                "name, first_seen, last_seen, last_line, last_address) SELECT v + "
                                "1, 'ИВК-1 №' || %2, 'Узел ' || %2, %3, %3, '/dev/ttyUSB0', 1 + "
                                "v % 247 FROM s")
                     .arg(series("s", b.instruments - 1), text.arg("(v + 1)"),
                          stamp(QString::number(b.from)))))
        return false;
    QStringList channels;
    for (int k = 1; k <= 4; ++k)
        channels << QStringLiteral(
                        "ch%1_forward_m3, ch%1_reverse_m3, ch%1_failure_time_s, ch%1_flags")
                        .arg(k);
    // The order here must match the SELECT lists below: seven leading columns, then four for each
    // of the four channels in the order that `values` writes them.
    const QString columns = QStringLiteral(
                                "instrument, archive, at, seq, period_start, common_flags, "
                                "failure_flags, %1")
                                .arg(channels.join(", "));
    // Counters that grow by the hour; a failure time now and then.
    const auto values = [&](const QString &hours, const QString &failure) {
        // The hourly rate is 400 - 80 * k, so 320 for channel 1 down to 80 for channel 4.
        // Instrument 2 at hour 24 has 1000 + 2 + 320 * 24 = 8682 in channel 1. The first arg()
        // fills only %1, the lowest marker, and leaves %2 and %3 to the second.
        QStringList v;
        for (int k = 1; k <= 4; ++k)
            v << QStringLiteral("1000 + i.v + %1.0 * %2, 10 + 0.002 * %2, %3, 0")
                     .arg(400 - 80 * k)
                     .arg(hours, failure);
        return v.join(", ");
    };
    const int step = postgres ? 50 : 10;
    for (int first = 0; first < b.instruments; first += step) {
        // `last` is a zero-based index and is cut to the instruments there are; `who` adds one to
        // both ends to get ids. With 20 instruments and a step of 50 the only batch is ids 1 to
        // 20.
        const int last = std::min(b.instruments, first + step) - 1;
        const QString who =
            QStringLiteral("ins(v) AS (SELECT %1 UNION ALL SELECT v + 1 FROM ins WHERE v < %2)")
                .arg(first + 1)
                .arg(last + 1);
        // The arg() calls fill the lowest markers left, so their order is fixed: %1 to %3, then
        // %4, then %5 and %6. Instrument 1 lacks hours 499, 999 and so on.
        if (!exec(q,
                  QStringLiteral(
                      "WITH RECURSIVE %1, %2 INSERT INTO archive_totals (%3) SELECT i.v, 0, "
                      "%4 + h.v * 3600, 0, %5, 0, 0, %6 FROM ins i, h WHERE (h.v + i.v) % 500 "
                      "<> 0 ORDER BY i.v, h.v")
                      .arg(who, series("h", int64_t(b.days - 1) * 24), columns)
                      .arg(b.from)
                      .arg(stamp(QStringLiteral("%1 + h.v * 3600").arg(b.from)),
                           values(QStringLiteral("h.v"),
                                  QStringLiteral("CASE WHEN h.v % 97 = 0 THEN 120 ELSE 0 END")))))
            return false;
        // The counters are given d.v * 24 as their hour, so a daily record holds the same volumes
        // as the hourly one of that midnight. Instrument 7 lacks days 93, 193 and 293; a build of
        // 31 days is too short for its first gap.
        if (!exec(q, QStringLiteral(
                         "WITH RECURSIVE %1, %2 INSERT INTO archive_totals (%3) SELECT i.v, 1, "
                         "%4 + d.v * 86400, 0, %5, 0, 0, %6 FROM ins i, d WHERE i.v % 7 <> 0 OR "
                         "(d.v + i.v) % 100 <> 0 ORDER BY i.v, d.v")
                         .arg(who, series("d", b.days - 1), columns)
                         .arg(b.from)
                         .arg(stamp(QStringLiteral("%1 + d.v * 86400").arg(b.from)),
                              values(QStringLiteral("(d.v * 24)"), QStringLiteral("120")))))
            return false;
        // Joining `a` gives each instrument two runs a day, one for each archive, started at 00:10
        // and asking for the day before, 00:00 to 23:00. Failures start at day days - 3: with 366
        // days these are days 363 to 365. A CASE without ELSE leaves the error NULL on good runs.
        if (!exec(q, QStringLiteral(
                         "WITH RECURSIVE %1, %2, a(v) AS (SELECT 0 UNION ALL SELECT 1) INSERT "
                         "INTO runs (started, ended, instrument, identification, port, address, "
                         "archive, asked_from, asked_to, rows_stored, outcome, error) SELECT %3, "
                         "%4, i.v, 'ИВК-1 №' || %5, '/dev/ttyUSB0', 1, a.v, %6, %7, 1, CASE WHEN "
                         "i.v % 50 = 0 AND d.v >= %8 THEN 'failed' ELSE 'ok' END, CASE WHEN i.v "
                         "% 50 = 0 AND d.v >= %8 THEN 'нет ответа прибора' END FROM ins i, d, a "
                         "ORDER BY d.v, i.v, a.v")
                         .arg(who, series("d", b.days - 1),
                              stamp(QStringLiteral("%1 + d.v * 86400 + 600").arg(b.from)),
                              stamp(QStringLiteral("%1 + d.v * 86400 + 660").arg(b.from)),
                              text.arg("i.v"),
                              stamp(QStringLiteral("%1 + (d.v - 1) * 86400").arg(b.from)),
                              stamp(QStringLiteral("%1 + d.v * 86400 - 3600").arg(b.from)))
                         .arg(b.days - 3)))
            return false;
    }
    // Gives the query planner statistics on the rows just loaded. PostgreSQL refuses VACUUM inside
    // a transaction, so the build must not be wrapped in one.
    return exec(q, postgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// The median of kRuns runs of `measure`, which says whether its answer held.
double timed(const std::function<bool()> &measure) {
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        // A wrong answer stops the remaining runs. The -1 is below any target, so report() has to
        // test the figure before it compares it.
        if (!measure()) return -1;
        times.push_back(t.nsecsElapsed() / 1e9);
    }
    return bench::spread(times).median;
}

// Returns false only when there is no figure. A missed target clears `met` but still returns true,
// so the chain of reports in measure() goes on to the next line.
bool report(const char *name, const char *what, double seconds, double target, bool &met) {
    if (!bench::expect(bench::plausible(seconds), "%s: %s gave no figure", name, what))
        return false;
    met = met && seconds < target;
    std::printf("%s: %s %.3f s (target < %.1f s)%s\n", name, what, seconds, target,
                seconds < target ? "" : "  ABOVE TARGET");
    return true;
}

// Creates the tables, fills them, then times three queries through the same reader. The checks sit
// inside the timed lambdas, so their small cost is part of each figure.
bool measure(const char *name, const DbTarget &target, const Build &b, bool &met) {
    QElapsedTimer t;
    t.start();
    {
        // build() only inserts, so opening an ArchiveDb on the new, empty database has to come
        // first to provide the tables. The scope ends it before the reader opens.
        ArchiveDb schema;
        if (!bench::expect(schema.open(target), "%s: %s", name, qPrintable(schema.error())))
            return false;
    }
    ArchiveReader reader;
    if (!bench::expect(reader.open(target), "%s: %s", name, qPrintable(reader.error())))
        return false;
    if (!build(reader.database(), reader.postgres(), b)) return false;
    std::printf("%s: %d instruments, %d days of hourly and daily records built in %.1f s\n", name,
                b.instruments, b.days, t.nsecsElapsed() / 1e9);

    const int64_t hours = (month_end - month_start) / 3600;
    const double list = timed([&] {
        const auto l = instruments(reader, 0, month_start, month_end);
        if (!bench::expect(l && int(l->size()) == b.instruments, "%s: instrument list", name))
            return false;
        // Instrument 1 misses hour h where (h + 1) % 500 == 0.
        int64_t gaps = 0;
        // Counts the expected gaps by the rule build() used, with the month's end left out. In the
        // full build the month is hours 8040 to 8759 and only 8499 is missing; in the short one it
        // is 0 to 719 and only 499 is.
        for (int64_t h = (month_start - b.from) / 3600; h < (month_end - b.from) / 3600; ++h)
            gaps += (h + 1) % 500 == 0;
        // The list's order is not relied on: id 1 is searched for when it is not in front. The
        // size check above must come first, since front() needs a list that is not empty.
        const auto &one = l->front().id == 1
                              ? l->front()
                              : *std::find_if(l->begin(), l->end(),
                                              [](const InstrumentSummary &s) { return s.id == 1; });
        return bench::expect(one.missing == gaps, "%s: instrument 1 misses %d, not %lld", name,
                             one.missing, (long long)gaps);
    });
    const double month = timed([&] {
        const auto r = records(reader, 2, 0, month_start, month_end);
        // Gaps lie 500 hours apart, so a month of 720 hours can hold two at most, whichever
        // instrument is read. Instrument 2 has one here.
        return bench::expect(r && r->size() >= hours - 2, "%s: hourly records of a month", name) &&
               !r->cells(0).isEmpty();
    });
    const double consumption_all = timed([&] {
        const auto c = consumption(reader, -1, QDate(2026, 11, 1));
        return bench::expect(c && int(c->size()) == b.instruments, "%s: consumption", name) &&
               bench::expect(c->front().total[0].forward_m3.has_value(), "%s: no volume", name);
    });
    return report(name, "instrument list with completeness", list, 1.0, met) &&
           report(name, "one instrument-month of hourly records", month, 0.3, met) &&
           report(name, "monthly consumption of all instruments", consumption_all, 10.0, met);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool short_mode = bench::take_short(argc, argv);
    bench::watchdog(short_mode ? 600 : 3000);
    const int days = short_mode ? 31 : 366;  // to 01/12/26 00:00 included
    // Counts back from the closing midnight, so the measured month always ends the data. With 31
    // days this gives month_start itself, with 366 the midnight of 01/12/25.
    const int64_t from = month_end - int64_t(days - 1) * day;
    QTemporaryDir dir;
    PgServer pg;
    QString pg_error;
    const bool have_pg = pg.start(pg_error);
    if (!have_pg) std::printf("PostgreSQL: %s\n", qPrintable(pg_error));
    bool met = true;
    bool ok = true;
    if (have_pg) {
        {
            // The handle and the query must be gone before removeDatabase(), because Qt warns
            // about a connection still in use; hence the inner scope.
            QSqlDatabase admin = pg.connect(QStringLiteral("admin"));
            QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE bench"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        ok = measure("postgresql", {pg.url(QStringLiteral("bench")), {}},
                     {short_mode ? 20 : 1000, from, days}, met);
    }
    // Without a PostgreSQL server `ok` is still true and SQLite is measured alone; after a failed
    // PostgreSQL measurement it is skipped.
    ok = ok && measure("sqlite", {dir.filePath(QStringLiteral("bench.sqlite")), {}},
                       {short_mode ? 20 : 50, from, days}, met);
    if (!ok) std::printf("bench_archive_db: failed\n");
    // A machine with no server programs may skip PostgreSQL, but programs that are found and do
    // not start count as a failure.
    if (!have_pg && !PgServer::bin_dir().isEmpty()) ++bench::failures();
    return bench::exit_code(met, short_mode);
}
