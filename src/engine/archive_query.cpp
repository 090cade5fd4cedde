/*
 * Serves reads of the archive database over one named Qt connection per reader. open() has to
 * succeed first: it connects, reads the schema version and decides whether the queries below can
 * run. After that instruments() and records() take the connection from database(), run their
 * SELECTs and copy the rows into plain structures. A failed query ends either function with an
 * empty result and the driver's text in `why`. TIMESTAMP columns pass through timestamp_seconds(),
 * so both database kinds give the same seconds.
 */
#include "engine/archive_query.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <unordered_map>

#include "engine/archive_schema.h"
#include "engine/completeness.h"
#include "engine/record_columns.h"

namespace {

// Qt keeps connections by name for the whole process, and adding a name again replaces the earlier
// connection. The counter is atomic because readers may be made in several threads at once.
std::atomic<int> readers{0};

bool failed(QString *why, const QString &text) {
    if (why) *why = text;
    return false;
}

}  // namespace

// A date-time value is rebuilt from its fields, and other values are parsed as ISO text; NULL is
// tested first so that it never reaches the parser.
std::optional<int64_t> timestamp_seconds(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return std::nullopt;
    if (value.metaType().id() == QMetaType::QDateTime) {
        QDateTime t = value.toDateTime();
        // The driver reads a TIMESTAMP without zone as local time; its
        // fields are the instrument's clock.
        t = QDateTime(t.date(), t.time(), QTimeZone::utc());
        // On a computer at UTC+3 a stored 10:00:00 arrives as 10:00 local, which would count as
        // 07:00 UTC; with the zone replaced it stays 10:00.
        return t.toSecsSinceEpoch();
    }
    return iso_seconds(value.toString());
}

// Formats with UTC rules, so the computer's zone never shifts the text: 0 gives 1970-01-01
// 00:00:00 and 86399 gives 1970-01-01 23:59:59.
QString timestamp_text(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

ArchiveReader::ArchiveReader() : connection_(QStringLiteral("archive_reader_%1").arg(++readers)) {}

ArchiveReader::~ArchiveReader() {
    {
        // The handle lives in a scope of its own because removeDatabase() must not run while a
        // QSqlDatabase of that connection still exists. Passing false keeps the lookup from
        // opening the connection again.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid()) db.close();
    }
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
}

// The handle is invalid until open() has registered the connection; false means the lookup itself
// opens nothing.
QSqlDatabase ArchiveReader::database() const {
    return QSqlDatabase::database(connection_, false);
}

bool ArchiveReader::open(const DbTarget &target) {
    const QString &where = target.location;
    // Whatever lacks both prefixes counts as a file path. An empty location skips the existence
    // check and is left to open_archive_connection().
    const bool file = !where.startsWith(QStringLiteral("postgresql://")) &&
                      !where.startsWith(QStringLiteral("postgres://"));
    // A mistyped path would otherwise read as an empty collection.
    if (file && !where.isEmpty() && !QFileInfo::exists(where)) {
        error_ = QStringLiteral("нет файла базы данных %1").arg(where);
        return false;
    }
    if (!open_archive_connection(target, connection_, false,
                                 QStringLiteral("~/.pgpass или в файле PGPASSFILE"), postgres_,
                                 error_))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // Reading writes nothing: a read-only role reads a current schema as
    // it is. An older one is brought forward as the collector would.
    QSqlQuery q(db);
    // A missing version table, no row and the NULL that max() gives for an empty table all come
    // out as 0, which is refused below as a database without archives.
    const int found = q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) &&
                              q.next() && !q.value(0).isNull()
                          ? q.value(0).toInt()
                          : 0;
    if (found < 1) {
        error_ = QStringLiteral("в базе нет архивов: её не заполнял flowmon-collect");
        return false;
    }
    if (found > archive_schema::version) {
        error_ = QStringLiteral("схема базы данных: версия %1 новее этой программы (%2)")
                     .arg(found)
                     .arg(archive_schema::version);
        return false;
    }
    if (found < archive_schema::version) {
        ArchiveDb schema;
        if (!schema.open(target)) {
            error_ = schema.error();
            return false;
        }
    }
    return true;
}

// Joins three queries: the instruments with their stored counts, the good runs per archive, and
// the failures after them. A failure in one of them drops the whole result.
std::optional<std::vector<InstrumentSummary>> instruments(ArchiveReader &db, int archive,
                                                          int64_t from, int64_t to, QString *why) {
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    const bool periodic = periodic_archive(archive);
    // One index range per instrument: the count of its stored periods.
    const QString stored =
        periodic ? QStringLiteral(
                       "(SELECT count(*) FROM %1 t WHERE t.instrument = i.id AND t.archive = %2 "
                       "AND t.at >= %3 AND t.at < %4)")
                       .arg(ArchiveDb::table_name(table_of(archive)))
                       .arg(archive)
                       .arg(from)
                       .arg(to)
                 : QStringLiteral("0");
    // The test for an empty name sorts false before true, so named instruments come first and the
    // unnamed follow by identification. The id settles equal texts.
    if (!q.exec(QStringLiteral("SELECT i.id, i.identification, i.name, i.last_line, "
                               "i.last_address, i.last_seen, %1 FROM instruments i ORDER BY "
                               "i.name = '', i.name, i.identification, i.id")
                    .arg(stored))) {
        failed(why, q.lastError().text());
        return std::nullopt;
    }
    const int64_t periods = periodic ? period_count(archive, from, to) : 0;
    std::vector<InstrumentSummary> list;
    // Maps an instrument's id to its place in the list, so that the rows of the runs find their
    // summary without a search.
    std::unordered_map<int64_t, size_t> index;
    while (q.next()) {
        InstrumentSummary s;
        s.id = q.value(0).toLongLong();
        s.identification = q.value(1).toString();
        s.name = q.value(2).toString();
        s.last_line = q.value(3).toString();
        s.last_address = q.value(4).toInt();
        if (const auto t = timestamp_seconds(q.value(5)))
            s.last_seen = QDateTime::fromSecsSinceEpoch(*t, QTimeZone::utc());
        // With 24 periods in the range and 20 of them stored, 4 are missing.
        s.missing = periodic ? int(periods - q.value(6).toLongLong()) : -1;
        index.emplace(s.id, list.size());
        list.push_back(std::move(s));
    }
    // One pass over the runs: each archive's last good run; the failures
    // after an instrument's last good run are then only the newest rows.
    if (!q.exec(QStringLiteral(
            "SELECT instrument, archive, max(CASE WHEN outcome = 'ok' THEN ended END), max(CASE "
            "WHEN outcome = 'ok' THEN id END) FROM runs WHERE instrument IS NOT NULL AND archive "
            "IS NOT NULL GROUP BY instrument, archive"))) {
        failed(why, q.lastError().text());
        return std::nullopt;
    }
    // The highest id of a good run over all archives of each instrument. It stays 0 where there is
    // none, since a NULL maximum also reads as 0, and then every failed run counts.
    std::vector<int64_t> last_ok_run(list.size(), 0);
    while (q.next()) {
        const auto it = index.find(q.value(0).toLongLong());
        const int a = q.value(1).toInt();
        // Skips an instrument that the first query did not list, and an archive number that would
        // index outside last_ok.
        if (it == index.end() || a < 0 || a >= archive_count) continue;
        if (const auto t = timestamp_seconds(q.value(2)))
            list[it->second].last_ok[size_t(a)] =
                QDateTime::fromSecsSinceEpoch(*t, QTimeZone::utc());
        last_ok_run[it->second] =
            std::max<int64_t>(last_ok_run[it->second], q.value(3).toLongLong());
    }
    // The lowest of these ids bounds the query for all instruments. With last good runs 52 and 40
    // it reads from 41 on, and the loop below drops failure 45 of the first instrument but keeps
    // 45 of the second.
    int64_t since = INT64_MAX;
    for (int64_t id : last_ok_run) since = std::min(since, id);
    q.prepare(
        QStringLiteral("SELECT instrument, id, error FROM runs WHERE id > ? AND outcome = "
                       "'failed' AND instrument IS NOT NULL ORDER BY id"));
    q.addBindValue(qlonglong(list.empty() ? 0 : since));
    if (!q.exec()) {
        failed(why, q.lastError().text());
        return std::nullopt;
    }
    while (q.next()) {
        const auto it = index.find(q.value(0).toLongLong());
        if (it == index.end() || q.value(1).toLongLong() <= last_ok_run[it->second]) continue;
        // Rows come in order of id, so the last text written is that of the newest failure.
        ++list[it->second].failed_runs;
        list[it->second].last_error = q.value(2).toString();
    }
    return list;
}

// `row` counts from 0 and must be below size(); typed_texts() gets the number counted from 1.
QStringList DbRecordChunk::cells(int row) const {
    return typed_texts(table, values[size_t(row)], row + 1);
}

// A null pointer means the query failed; a period without records gives a chunk of size 0. Because
// `to` is excluded, adjoining periods never return the same record twice.
std::shared_ptr<const DbRecordChunk> records(ArchiveReader &db, int64_t instrument, int archive,
                                             int64_t from, int64_t to, QString *why) {
    const Table table = table_of(archive);
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT at, %2 FROM %1 WHERE instrument = ? AND archive = ? AND at "
                             ">= ? AND at < ? ORDER BY at, seq")
                  .arg(ArchiveDb::table_name(table), record_column_names(table).join(", ")));
    q.addBindValue(qlonglong(instrument));
    q.addBindValue(archive);
    q.addBindValue(qlonglong(from));
    q.addBindValue(qlonglong(to));
    if (!q.exec()) {
        failed(why, q.lastError().text());
        return nullptr;
    }
    auto chunk = std::make_shared<DbRecordChunk>();
    chunk->table = table;
    const int columns = column_count(table);
    while (q.next()) {
        chunk->at.push_back(q.value(0).toLongLong());
        QVariantList row;
        row.reserve(columns);
        // Column 0 of the result is `at`, so record column c is found at c + 1. Both vectors grow
        // once per row and keep equal length.
        for (int c = 0; c < columns; ++c) row << q.value(c + 1);
        chunk->values.push_back(std::move(row));
    }
    return chunk;
}
