/*
 * Builds the texts of the database's views and runs them on the caller's query, inside the
 * caller's transaction. The SELECT bodies are the same for SQLite and PostgreSQL; the way a view
 * is replaced and the way seconds become dates differ. The statements are gathered in one list
 * first, then run in order under a savepoint, so a refusal part way undoes the whole set and
 * leaves the transaction usable.
 */
#include "engine/archive_views.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Seconds of the instrument's clock as a TIMESTAMP, on either server.
QString stamp(const QString &seconds, bool postgres) {
    // to_timestamp gives a time with zone; AT TIME ZONE 'UTC' takes the zone off again, so the
    // result does not shift with the session's time zone. NULL seconds stay NULL in both forms.
    return postgres
               ? QStringLiteral("to_timestamp(%1)::timestamptz AT TIME ZONE 'UTC'").arg(seconds)
               : QStringLiteral("datetime(%1, 'unixepoch')").arg(seconds);
}

}  // namespace

bool create_archive_views(QSqlQuery &q, bool postgres) {
    QStringList sql;
    // PostgreSQL replaces a view in place, so views of others built on ours
    // stay; SQLite has no such statement, and lets a view go under another.
    const QString create =
        postgres ? QStringLiteral("CREATE OR REPLACE VIEW") : QStringLiteral("CREATE VIEW");
    // The drops are queued ahead of the creates, since CREATE VIEW fails on a name already taken;
    // IF EXISTS lets the same list run on a new database.
    if (!postgres)
        for (const char *view :
             {"archive_completeness", "daily_consumption", "daily_records", "hourly_records"})
            sql << QStringLiteral("DROP VIEW IF EXISTS %1").arg(QLatin1String(view));
    // t.* stands last: PostgreSQL replaces a view only if its old columns keep their names, order
    // and types, with new ones at the end.
    for (const auto &[view, archive] : {std::pair{"hourly_records", 0}, {"daily_records", 1}})
        sql << QStringLiteral(
                   "%3 %1 AS SELECT i.identification, i.name AS instrument_name, t.* "
                   "FROM archive_totals t JOIN instruments i ON i.id = t.instrument WHERE "
                   "t.archive = %2")
                   .arg(QLatin1String(view))
                   .arg(archive)
                   .arg(create);
    // A day's volume is the next midnight's counter less this one's; none
    // where the next day is not stored or the counter went down.
    QStringList channels;
    // One SELECT per channel, as rows rather than columns. The LEFT JOIN keeps a day without a
    // next one, and a CASE without ELSE then gives NULL. Counters of 100 and then 112.5 give 12.5;
    // 100 and then 90 give NULL.
    for (int k = 1; k <= 4; ++k)
        channels << QStringLiteral(
                        "SELECT d.instrument, d.at, %1 AS channel, d.ch%1_forward_m3 AS "
                        "forward_counter_m3, d.ch%1_reverse_m3 AS reverse_counter_m3, CASE WHEN "
                        "n.ch%1_forward_m3 >= d.ch%1_forward_m3 THEN n.ch%1_forward_m3 - "
                        "d.ch%1_forward_m3 END AS forward_m3, CASE WHEN n.ch%1_reverse_m3 >= "
                        "d.ch%1_reverse_m3 THEN n.ch%1_reverse_m3 - d.ch%1_reverse_m3 END AS "
                        "reverse_m3, d.ch%1_failure_time_s AS failure_time_s FROM archive_totals "
                        "d LEFT JOIN archive_totals n ON n.instrument = d.instrument AND "
                        "n.archive = 1 AND n.at = d.at + 86400 AND n.seq = 0 WHERE d.archive = 1")
                        .arg(k);
    // Both forms take the calendar day in UTC, so 86400 is 1970-01-02.
    sql << QStringLiteral(
               "%3 daily_consumption AS SELECT c.instrument, i.identification, i.name AS "
               "instrument_name, %1 AS day, c.channel, c.forward_m3, c.reverse_m3, "
               "c.failure_time_s, c.forward_counter_m3, c.reverse_counter_m3 FROM (%2) c JOIN "
               "instruments i ON i.id = c.instrument")
               .arg(postgres ? QStringLiteral("CAST(%1 AS DATE)").arg(stamp("c.at", true))
                             : QStringLiteral("date(c.at, 'unixepoch')"),
                    channels.join(QStringLiteral(" UNION ALL ")), create);
    QStringList stored;
    for (const char *table : {"archive_totals", "archive_temperature"})
        stored << QStringLiteral(
                      "SELECT instrument, archive, count(*) AS periods_stored, min(at) AS "
                      "oldest, max(at) AS newest FROM %1 GROUP BY instrument, archive")
                      .arg(QLatin1String(table));
    // The CROSS JOIN gives an instrument a row for each listed archive even if nothing was
    // collected: 0 periods and NULL dates. last_error is that of the failed run with the highest
    // id and stays after a later good run.
    sql << QStringLiteral(
               "%4 archive_completeness AS SELECT i.id AS instrument, i.identification, "
               "i.name AS instrument_name, a.archive, (SELECT max(r.ended) FROM runs r WHERE "
               "r.instrument = i.id AND r.archive = a.archive AND r.outcome = 'ok') AS last_ok, "
               "(SELECT r.error FROM runs r WHERE r.instrument = i.id AND r.archive = a.archive "
               "AND r.outcome = 'failed' ORDER BY r.id DESC LIMIT 1) AS last_error, "
               "COALESCE(s.periods_stored, 0) AS periods_stored, %1 AS oldest_period, %2 AS "
               "newest_period FROM instruments i CROSS JOIN (SELECT 0 AS archive UNION ALL SELECT "
               "1 UNION ALL SELECT 2 UNION ALL SELECT 4 UNION ALL SELECT 5) a LEFT JOIN (%3) s ON "
               "s.instrument = i.id AND s.archive = a.archive")
               .arg(stamp("s.oldest", postgres), stamp("s.newest", postgres),
                    stored.join(QStringLiteral(" UNION ALL ")), create);
    // A role that may not replace them (not their owner, no right to
    // create) collects all the same; the views stay as they were.
    if (!q.exec(QStringLiteral("SAVEPOINT archive_views"))) return false;
    // PostgreSQL refuses further statements in a transaction after one fails, until it is rolled
    // back to a savepoint; hence the stop at the first failure.
    bool made = true;
    for (const QString &s : sql)
        if (!(made = q.exec(s))) break;
    if (made) return q.exec(QStringLiteral("RELEASE SAVEPOINT archive_views"));
    qWarning("%s",
             qPrintable(
                 QStringLiteral("представления базы не обновлены: %1").arg(q.lastError().text())));
    // True here, with the views not made, lets the caller go on and commit its own work.
    return q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT archive_views"));
}
