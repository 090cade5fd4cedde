/*
 * Keeps archive records, the instruments they came from and a log of reading runs in an SQLite
 * file or a PostgreSQL database. An ArchiveDb holds only the name of its Qt connection, and each
 * query looks the connection up by that name, so open must succeed before the other calls.
 * instrument gives the row id under which records and runs are filed. A run is written by
 * begin_run and completed by finish_run, and later lookups count it only with outcome 'ok'.
 * Writing calls report failure as false or -1 with the text in error_, while the lookups returning
 * an optional give nullopt both for an error and for no data.
 */
#include "engine/archive_db.h"

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <array>
#include <atomic>

#include "engine/archive_schema.h"
#include "engine/record_columns.h"

namespace {

QString iso_utc_now() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The instrument's clock reading is written out as if it were UTC, so no zone shift enters: 0
// becomes 1970-01-01 00:00:00. A missing time gives a null QVariant, stored as NULL.
QVariant instrument_time(const std::optional<int64_t> &seconds) {
    if (!seconds) return {};
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Qt keeps connections by name for the whole process, so each object needs a name of its own;
// atomic, so that objects made in different threads do not draw the same number.
std::atomic<int> connections{0};

}  // namespace

// PostgreSQL text cannot hold U+0000, so it is stored as the visible symbol U+2400. Lookups by
// identification must apply the same replacement as the inserts, or they would miss the stored
// row.
QString visible_nul(const QString &text) {
    return QString(text).replace(QChar(0), QChar(0x2400));
}

QString default_db_path() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir + QStringLiteral("/archives.sqlite");
}

QString ArchiveDb::table_name(Table table) {
    // Indexed by the enumerator's value, so the order here must follow that of Table.
    constexpr const char *names[] = {
        "archive_totals",  "archive_free_period", "archive_doser",      "archive_abnormal",
        "archive_failure", "archive_mode_change", "archive_temperature"};
    return QString::fromLatin1(names[size_t(table)]);
}

ArchiveDb::ArchiveDb() : connection_(QStringLiteral("archive_db_%1").arg(++connections)) {}

ArchiveDb::~ArchiveDb() {
    {
        // The inner block ends the life of this handle before removeDatabase, which Qt warns about
        // while a handle to the connection still exists. The argument false keeps the lookup from
        // opening the database.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid()) db.close();
    }
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
}

// Registers a connection called `name` and opens it. `postgres` is set before any check, `error`
// only on failure. A failure after addDatabase leaves the name registered; for an ArchiveDb the
// destructor removes it. `where_else` only completes the message that refuses a password in the
// address.
bool open_archive_connection(const DbTarget &target, const QString &name, bool make_folder,
                             const QString &where_else, bool &postgres, QString &error) {
    const QString &where = target.location;
    postgres = where.startsWith(QStringLiteral("postgresql://")) ||
               where.startsWith(QStringLiteral("postgres://"));
    QSqlDatabase db;
    if (postgres) {
        const QUrl url(where);
        // The path holds a slash and the database name: "/data" gives "data" below, while an empty
        // path or a lone "/" names no database.
        if (!url.isValid() || url.path().size() < 2) {
            error = QStringLiteral("неверный адрес базы PostgreSQL");
            return false;
        }
        // A password on the command line shows in every process list.
        if (!url.password().isEmpty()) {
            error = QStringLiteral("пароль в адресе базы не принимается: укажите его в %1")
                        .arg(where_else);
            return false;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A `host` item in the query part takes precedence over the host of the address; it can
        // name a socket directory, which does not fit in the host part.
        const QString socket_dir = QUrlQuery(url).queryItemValue(QStringLiteral("host"));
        db.setHostName(socket_dir.isEmpty() ? url.host() : socket_dir);
        // QUrl gives -1 when the address has no port; the driver's default then stays.
        if (url.port() > 0) db.setPort(url.port());
        db.setUserName(url.userName());
        db.setPassword(target.password);
        db.setDatabaseName(url.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        const QString path = where.isEmpty() ? default_db_path() : where;
        // SQLite creates a missing file but not a missing folder.
        if (make_folder) QDir().mkpath(QFileInfo(path).absolutePath());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Collectors of other lines may write the same file meanwhile.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    // Invalid here means that Qt found no such driver plugin. Tested before open, so that the
    // message can name the driver.
    if (!db.isValid()) {
        error = QStringLiteral("нет драйвера базы данных %1").arg(postgres ? "QPSQL" : "QSQLITE");
        return false;
    }
    if (!db.open()) {
        // The driver's text names the server and the user, never the password.
        error = QStringLiteral("база данных недоступна: %1").arg(db.lastError().text());
        return false;
    }
    return true;
}

bool ArchiveDb::open(const DbTarget &target) {
    if (!open_archive_connection(
            target, connection_, true,
            QStringLiteral("~/.pgpass, в файле PGPASSFILE или в файле настроек"), postgres_,
            error_))
        return false;
    // With a write-ahead log, readers of the file go on while another connection writes. The
    // result is not tested, so a refusal does not stop the opening.
    if (!postgres_) exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // "already exists, skipping" at every run would only fill the journal.
    if (postgres_) exec(QStringLiteral("SET client_min_messages TO warning"));
    return migrate();
}

bool ArchiveDb::exec(const QString &sql) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(sql)) return true;
    error_ = q.lastError().text();
    return false;
}

bool ArchiveDb::migrate() {
    return archive_schema::bring(QSqlDatabase::database(connection_, false), postgres_, error_);
}

// Finds the instrument's row or creates it. A named instrument is matched by name alone, so its
// port, address and identification may change; one without a name is matched by those three
// together. Returns -1 on an error.
int64_t ArchiveDb::instrument(const InstrumentIdentity &who) {
    const QString text = visible_nul(who.identification);
    const bool named = !who.name.isEmpty();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // A new instrument takes two passes: the first finds nothing and inserts, the second reads the
    // id. If another process inserts the same row in between, DO NOTHING lets the insert pass and
    // the second SELECT finds that row.
    for (int pass = 0; pass < 2; ++pass) {
        if (named) {
            q.prepare(QStringLiteral("SELECT id FROM instruments WHERE name = ?"));
            q.addBindValue(who.name);
        } else {
            // A null QString is bound as NULL, and `port = NULL` matches no row; COALESCE makes it
            // '' here just as in the INSERT.
            q.prepare(QStringLiteral(
                "SELECT id FROM instruments WHERE name = '' AND identification = ? AND port = "
                "COALESCE(?, '') AND address = ?"));
            q.addBindValue(text);
            q.addBindValue(who.port);
            q.addBindValue(who.address);
        }
        if (!q.exec()) break;
        if (q.next()) return q.value(0).toLongLong();
        q.prepare(
            QStringLiteral("INSERT INTO instruments (identification, name, port, address, "
                           "first_seen) VALUES (?, COALESCE(?, ''), COALESCE(?, ''), ?, ?) ON "
                           "CONFLICT DO NOTHING"));
        q.addBindValue(text);
        q.addBindValue(who.name);
        q.addBindValue(who.port);
        q.addBindValue(who.address);
        q.addBindValue(iso_utc_now());
        if (!q.exec()) break;
    }
    error_ = q.lastError().text();
    return -1;
}

bool ArchiveDb::seen(int64_t instrument, const QString &line, int address) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The last_ columns are overwritten at each call, while COALESCE keeps the first_ columns once
    // they are set. The marks are positional, so line and address are bound twice, in the order of
    // the statement.
    q.prepare(QStringLiteral(
        "UPDATE instruments SET last_seen = ?, last_line = ?, last_address = ?, first_line = "
        "COALESCE(first_line, ?), first_address = COALESCE(first_address, ?) WHERE id = ?"));
    q.addBindValue(iso_utc_now());
    q.addBindValue(line);
    q.addBindValue(address);
    q.addBindValue(line);
    q.addBindValue(address);
    q.addBindValue(qlonglong(instrument));
    if (q.exec()) return true;
    error_ = q.lastError().text();
    return false;
}

// Port and address of the latest successful run of an instrument stored with neither name nor
// port, the highest run id counting as the latest.
std::optional<std::pair<QString, int>> ArchiveDb::last_place(const QString &identification) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral(
        "SELECT r.port, r.address FROM runs r JOIN instruments i ON i.id = r.instrument WHERE "
        "i.name = '' AND i.port = '' AND i.identification = ? AND r.outcome = 'ok' ORDER BY "
        "r.id DESC LIMIT 1"));
    q.addBindValue(visible_nul(identification));
    if (!q.exec() || !q.next()) return std::nullopt;
    return std::pair{q.value(0).toString(), q.value(1).toInt()};
}

std::optional<int64_t> ArchiveDb::asked_up_to(int64_t instrument, int archive) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("SELECT max(asked_to) FROM runs WHERE instrument = ? AND archive = ? "
                       "AND outcome = 'ok'"));
    q.addBindValue(qlonglong(instrument));
    q.addBindValue(archive);
    // max() over no rows still returns one row, holding NULL, so next() alone does not show that
    // there was a run.
    if (!q.exec() || !q.next() || q.value(0).isNull()) return std::nullopt;
    // A time of the instrument's clock, whatever zone the driver gives it.
    const QVariant v = q.value(0);
    // The driver may return a date-time or a text. Of a text the first 19 characters count:
    // "2023-05-01T10:20:30.000" is read as "2023-05-01 10:20:30".
    const QDateTime t =
        v.typeId() == QMetaType::QDateTime
            ? QDateTime(v.toDateTime().date(), v.toDateTime().time(), QTimeZone::utc())
            : QDateTime::fromString(
                  v.toString().left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) return std::nullopt;
    // fromString yields local time, so the same date and clock digits are labelled UTC before
    // conversion; this undoes instrument_time without a shift.
    return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// The record with the latest time, the higher seq deciding between equal times. Only situations
// and failures have a removal column, and one is open while that is NULL; for other tables a
// literal NULL keeps three columns in the result.
std::optional<StoredRecord> ArchiveDb::newest(int64_t instrument, int archive) {
    const Table table = table_of(archive);
    const bool events = table == Table::abnormal || table == Table::failure;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT at, seq, %2 FROM %1 WHERE instrument = ? AND archive = ? "
                             "ORDER BY at DESC, seq DESC LIMIT 1")
                  .arg(table_name(table),
                       events ? archive_schema::removal_column(table) : QStringLiteral("NULL")));
    q.addBindValue(qlonglong(instrument));
    q.addBindValue(archive);
    if (!q.exec() || !q.next()) return std::nullopt;
    const bool open = events && q.value(2).isNull();
    return StoredRecord{q.value(0).toLongLong(), q.value(1).toInt(), open};
}

// Stores all rows in one transaction: any failure rolls everything back and gives -1. The result
// counts rows inserted or updated, so 10 records of which 7 are already stored unchanged give 3.
int64_t ArchiveDb::store(int64_t instrument, const std::vector<Row> &rows) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        error_ = db.lastError().text();
        return -1;
    }
    // One statement for each table, prepared when its first row comes and reused for the rest; the
    // size must cover every value of Table.
    std::array<std::optional<QSqlQuery>, 7> inserts;
    int64_t stored = 0;
    for (const Row &row : rows) {
        const Table table = table_of(row.archive);
        auto &insert = inserts[size_t(table)];
        if (!insert) {
            QStringList columns{"instrument", "archive", "at", "seq"};
            columns << record_column_names(table);
            QStringList marks(columns.size(), QStringLiteral("?"));
            insert.emplace(db);
            // A situation or failure read again once it has ended takes its
            // removal time; every other record stays as first stored.
            QString conflict = QStringLiteral("DO NOTHING");
            // The WHERE skips a record whose removal time is unchanged, so it is not counted as
            // stored. The comparison must treat NULL as a value: with a plain <>, an open record's
            // NULL would never differ from the new time. The two databases spell that operator
            // differently.
            if (table == Table::abnormal || table == Table::failure)
                conflict = QStringLiteral(
                               "(instrument, archive, at, seq) DO UPDATE SET %2 = "
                               "excluded.%2, %3 = excluded.%3 WHERE %1.%2 %4 excluded.%2")
                               .arg(table_name(table), archive_schema::removal_column(table),
                                    archive_schema::event_column(table),
                                    postgres_ ? QStringLiteral("IS DISTINCT FROM")
                                              : QStringLiteral("IS NOT"));
            insert->prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT %4")
                    .arg(table_name(table), columns.join(", "), marks.join(", "), conflict));
        }
        // Values are bound in the order of the column list: the four key columns, then the cells,
        // which must match record_column_names in number and order.
        insert->addBindValue(qlonglong(instrument));
        insert->addBindValue(row.archive);
        insert->addBindValue(qlonglong(archive_record_time(row.reply, row.archive)));
        insert->addBindValue(row.seq);
        for (const QVariant &v :
             typed_cells(row.reply, row.archive, row.numbered ? QVariant(row.seq) : QVariant()))
            insert->addBindValue(v);
        if (!insert->exec()) {
            error_ = insert->lastError().text();
            db.rollback();
            return -1;
        }
        // numRowsAffected is -1 when the driver cannot tell; without max it would lower the sum.
        stored += std::max(0, insert->numRowsAffected());
    }
    if (!db.commit()) {
        error_ = db.lastError().text();
        db.rollback();
        return -1;
    }
    return stored;
}

// The row starts as 'running' and keeps that outcome if the program ends before finish_run, so
// asked_up_to and last_place pass over it. A negative instrument or archive means none and is
// stored as NULL.
int64_t ArchiveDb::begin_run(const RunRecord &run) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("INSERT INTO runs (started, instrument, identification, port, address, "
                       "archive, outcome) VALUES (?, ?, ?, ?, ?, ?, 'running')"));
    q.addBindValue(iso_utc_now());
    q.addBindValue(run.instrument >= 0 ? QVariant(qlonglong(run.instrument)) : QVariant());
    q.addBindValue(visible_nul(run.identification));
    q.addBindValue(run.port);
    q.addBindValue(run.address);
    q.addBindValue(run.archive >= 0 ? QVariant(run.archive) : QVariant());
    if (!q.exec()) {
        error_ = q.lastError().text();
        return -1;
    }
    const QVariant id = q.lastInsertId();
    if (id.isValid()) return id.toLongLong();
    if (q.exec(QStringLiteral("SELECT max(id) FROM runs")) && q.next())
        return q.value(0).toLongLong();
    return -1;
}

// Completes the row begin_run made. Outcome 'ok' is what lets asked_to count in asked_up_to, so it
// decides from where a later reading may go on.
bool ArchiveDb::finish_run(int64_t id, const RunRecord &run) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("UPDATE runs SET ended = ?, asked_from = ?, asked_to = ?, read_from = ?, "
                       "read_to = ?, rows_stored = ?, outcome = ?, error = ? WHERE id = ?"));
    q.addBindValue(iso_utc_now());
    q.addBindValue(instrument_time(run.asked_from));
    q.addBindValue(instrument_time(run.asked_to));
    q.addBindValue(instrument_time(run.read_from));
    q.addBindValue(instrument_time(run.read_to));
    q.addBindValue(qlonglong(run.rows));
    q.addBindValue(run.outcome);
    // An empty error text is stored as NULL.
    q.addBindValue(run.error.isEmpty() ? QVariant() : QVariant(run.error));
    q.addBindValue(qlonglong(id));
    if (q.exec()) return true;
    error_ = q.lastError().text();
    return false;
}
