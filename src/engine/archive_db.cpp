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

#include "core/archive_export.h"
#include "engine/archive_views.h"
#include "engine/record_columns.h"

namespace {

// 1: instruments by their text alone; situations still on with 1970 and "-";
//    record columns named by the export's headings.
// 2: instruments also by name or place, with the first and last line and
//    address they were seen at; unknown removal times null; record columns
//    of lower-case ASCII names with their unit, headings in record_columns.
constexpr int schema_version = 2;
// Every collector takes this lock while it makes or updates the schema.
constexpr int schema_lock = 0x464c4f57;

constexpr Table tables[] = {Table::totals,  Table::free_period, Table::doser,      Table::abnormal,
                            Table::failure, Table::mode_change, Table::temperature};

QString quoted(const QString &name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString sql_type(ColumnType type, bool postgres) {
    switch (type) {
        case ColumnType::integer:
            return QStringLiteral("BIGINT");
        case ColumnType::real:
            return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
        case ColumnType::time:
            return QStringLiteral("TIMESTAMP");
        case ColumnType::text:
            return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString iso_utc_now() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant instrument_time(const std::optional<int64_t> &seconds) {
    if (!seconds) return {};
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::atomic<int> connections{0};

// The removal time of a situation or failure record, and its kind.
QString removal_column(Table table) {
    return record_column_names(table).at(2);
}
QString event_column(Table table) {
    return record_column_names(table).last();
}

}  // namespace

QString visible_nul(const QString &text) {
    return QString(text).replace(QChar(0), QChar(0x2400));
}

QString default_db_path() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir + QStringLiteral("/archives.sqlite");
}

QString ArchiveDb::table_name(Table table) {
    constexpr const char *names[] = {
        "archive_totals",  "archive_free_period", "archive_doser",      "archive_abnormal",
        "archive_failure", "archive_mode_change", "archive_temperature"};
    return QString::fromLatin1(names[size_t(table)]);
}

ArchiveDb::ArchiveDb() : connection_(QStringLiteral("archive_db_%1").arg(++connections)) {}

ArchiveDb::~ArchiveDb() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid()) db.close();
    }
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
}

bool ArchiveDb::open(const DbTarget &target) {
    const QString &where = target.location;
    postgres_ = where.startsWith(QStringLiteral("postgresql://")) ||
                where.startsWith(QStringLiteral("postgres://"));
    QSqlDatabase db;
    if (postgres_) {
        const QUrl url(where);
        if (!url.isValid() || url.path().size() < 2) {
            error_ = QStringLiteral("неверный адрес базы PostgreSQL");
            return false;
        }
        // A password on the command line shows in every process list.
        if (!url.password().isEmpty()) {
            error_ = QStringLiteral(
                "пароль в адресе базы не принимается: укажите его в ~/.pgpass, в файле "
                "PGPASSFILE или в файле настроек");
            return false;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
        const QString socket_dir = QUrlQuery(url).queryItemValue(QStringLiteral("host"));
        db.setHostName(socket_dir.isEmpty() ? url.host() : socket_dir);
        if (url.port() > 0) db.setPort(url.port());
        db.setUserName(url.userName());
        db.setPassword(target.password);
        db.setDatabaseName(url.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        const QString path = where.isEmpty() ? default_db_path() : where;
        QDir().mkpath(QFileInfo(path).absolutePath());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        // Collectors of other lines may write the same file meanwhile.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.isValid()) {
        error_ = QStringLiteral("нет драйвера базы данных %1").arg(postgres_ ? "QPSQL" : "QSQLITE");
        return false;
    }
    if (!db.open()) {
        // The driver's text names the server and the user, never the password.
        error_ = QStringLiteral("база данных недоступна: %1").arg(db.lastError().text());
        return false;
    }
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
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!postgres_ && !exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    if (postgres_ && !db.transaction()) {
        error_ = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    const auto fail = [&](const QString &text) {
        error_ = QStringLiteral("схема базы данных: %1").arg(text);
        exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (postgres_) {
        q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        q.addBindValue(schema_lock);
        if (!q.exec()) return fail(q.lastError().text());
    }
    if (!q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return fail(q.lastError().text());
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")))
        return fail(q.lastError().text());
    const int found = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
    if (found > schema_version)
        return fail(
            QStringLiteral("версия %1 новее этой программы (%2)").arg(found).arg(schema_version));
    if (found < 1) {
        if (!create(q)) return fail(q.lastError().text());
    } else if (found < 2 && !upgrade_to_2(q)) {
        return fail(q.lastError().text());
    }
    if (!create_archive_views(q, postgres_)) return fail(q.lastError().text());
    if (!exec(QStringLiteral("COMMIT"))) return fail(error_);
    return true;
}

QString ArchiveDb::id_column() const {
    return postgres_ ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                     : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

bool ArchiveDb::create(QSqlQuery &q) {
    QStringList ddl{
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS instruments (id %1, identification TEXT NOT NULL, name "
            "TEXT NOT NULL "
            "DEFAULT '', port TEXT NOT NULL DEFAULT '', address INTEGER NOT NULL DEFAULT 0, "
            "first_seen TIMESTAMP NOT NULL, last_seen TIMESTAMP, first_line TEXT, first_address "
            "INTEGER, last_line TEXT, last_address INTEGER)")
            .arg(id_column()),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS runs (id %1, started TIMESTAMP NOT NULL, ended TIMESTAMP, "
            "instrument "
            "BIGINT REFERENCES instruments(id), identification TEXT, port TEXT, address INTEGER, "
            "archive INTEGER, asked_from TIMESTAMP, asked_to TIMESTAMP, read_from TIMESTAMP, "
            "read_to TIMESTAMP, rows_stored BIGINT NOT NULL DEFAULT 0, outcome TEXT NOT NULL, "
            "error TEXT)")
            .arg(id_column()),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS runs_by_instrument ON runs (instrument, archive, started)"),
    };
    for (Table table : tables) {
        QStringList columns{QStringLiteral("instrument BIGINT NOT NULL REFERENCES instruments(id)"),
                            QStringLiteral("archive INTEGER NOT NULL"),
                            QStringLiteral("at BIGINT NOT NULL"),
                            QStringLiteral("seq INTEGER NOT NULL")};
        const auto types = column_types(table);
        const QStringList names = record_column_names(table);
        for (qsizetype i = 0; i < names.size(); ++i)
            columns << names[i] + QLatin1Char(' ') + sql_type(types[size_t(i)], postgres_);
        columns << QStringLiteral("PRIMARY KEY (instrument, archive, at, seq)");
        ddl << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                   .arg(table_name(table), columns.join(", "));
    }
    for (const QString &sql : ddl)
        if (!q.exec(sql)) return false;
    return identity_indexes(q) && describe_columns(q) &&
           q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (2)"));
}

bool ArchiveDb::identity_indexes(QSqlQuery &q) {
    return q.exec(QStringLiteral(
               "CREATE UNIQUE INDEX IF NOT EXISTS instruments_by_name ON instruments (name) WHERE "
               "name <> ''")) &&
           q.exec(QStringLiteral(
               "CREATE UNIQUE INDEX IF NOT EXISTS instruments_by_text ON instruments "
               "(identification, port, address) WHERE name = ''"));
}

// Each record column's heading and unit, in a table every tool reads, and
// on PostgreSQL also as the column's comment.
bool ArchiveDb::describe_columns(QSqlQuery &q) {
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS record_columns (table_name TEXT NOT NULL, column_name TEXT "
            "NOT NULL, "
            "position INTEGER NOT NULL, heading TEXT NOT NULL, unit TEXT, PRIMARY KEY "
            "(table_name, column_name))")))
        return false;
    for (Table table : tables) {
        const QList<RecordColumn> columns = record_columns(table);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const RecordColumn &c = columns[i];
            q.prepare(QStringLiteral(
                "INSERT INTO record_columns VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
            q.addBindValue(table_name(table));
            q.addBindValue(c.name);
            q.addBindValue(int(i + 1));
            q.addBindValue(c.heading);
            q.addBindValue(c.unit.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                            : QVariant(c.unit));
            if (!q.exec()) return false;
            // COMMENT takes no parameters; the heading is ours, quoted all the same.
            if (postgres_ &&
                !q.exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'")
                            .arg(table_name(table), c.name,
                                 QString(c.heading).replace('\'', QStringLiteral("''")))))
                return false;
        }
    }
    return true;
}

bool ArchiveDb::upgrade_to_2(QSqlQuery &q) {
    QStringList ddl;
    if (postgres_) {
        ddl << QStringLiteral(
                   "ALTER TABLE instruments DROP CONSTRAINT IF EXISTS "
                   "instruments_identification_key")
            << QStringLiteral(
                   "ALTER TABLE instruments ADD COLUMN IF NOT EXISTS name TEXT NOT NULL DEFAULT ''")
            << QStringLiteral(
                   "ALTER TABLE instruments ADD COLUMN IF NOT EXISTS port TEXT NOT NULL DEFAULT ''")
            << QStringLiteral(
                   "ALTER TABLE instruments ADD COLUMN IF NOT EXISTS address INTEGER NOT NULL "
                   "DEFAULT 0");
    } else {
        // SQLite drops a UNIQUE of a column only with its table; the record
        // tables keep their ids, and refer to the new table by its name.
        ddl << QStringLiteral(
                   "CREATE TABLE instruments_2 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "identification TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', port TEXT NOT "
                   "NULL DEFAULT '', address INTEGER NOT NULL DEFAULT 0, first_seen TIMESTAMP "
                   "NOT NULL)")
            << QStringLiteral(
                   "INSERT INTO instruments_2 (id, identification, first_seen) SELECT id, "
                   "identification, first_seen FROM instruments")
            << QStringLiteral("DROP TABLE instruments")
            << QStringLiteral("ALTER TABLE instruments_2 RENAME TO instruments");
    }
    for (const char *column : {"last_seen TIMESTAMP", "first_line TEXT", "first_address INTEGER",
                               "last_line TEXT", "last_address INTEGER"})
        ddl << QStringLiteral("ALTER TABLE instruments ADD COLUMN %1").arg(QLatin1String(column));
    // Where the runs of version 1 met each instrument.
    for (const auto &[column, value, order] : {std::tuple{"first_line", "port", "ASC"},
                                               {"first_address", "address", "ASC"},
                                               {"last_line", "port", "DESC"},
                                               {"last_address", "address", "DESC"},
                                               {"last_seen", "started", "DESC"}})
        ddl << QStringLiteral(
                   "UPDATE instruments SET %1 = (SELECT r.%2 FROM runs r WHERE r.instrument = "
                   "instruments.id ORDER BY r.id %3 LIMIT 1)")
                   .arg(QLatin1String(column), QLatin1String(value), QLatin1String(order));
    // The records' columns take their new names; the rows stay as they are.
    for (Table table : tables) {
        const QStringList old_names = export_header(table);
        const QStringList names = record_column_names(table);
        for (qsizetype i = 0; i < names.size(); ++i)
            ddl << QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                       .arg(table_name(table), quoted(old_names[i]), names[i]);
    }
    for (Table table : {Table::abnormal, Table::failure})
        ddl << QStringLiteral("UPDATE %1 SET %2 = NULL, %3 = NULL WHERE %2 = '1970-01-01 00:00:00'")
                   .arg(table_name(table), removal_column(table), event_column(table));
    for (const QString &sql : ddl)
        if (!q.exec(sql)) return false;
    if (!identity_indexes(q) || !describe_columns(q)) return false;
    // SQLite took texts with a NUL; they are written as every text is now.
    if (!postgres_) {
        if (!q.exec(QStringLiteral("SELECT id, identification FROM instruments"))) return false;
        std::vector<std::pair<qlonglong, QString>> cut;
        while (q.next())
            if (q.value(1).toString().contains(QChar(0)))
                cut.emplace_back(q.value(0).toLongLong(), visible_nul(q.value(1).toString()));
        for (const auto &[id, text] : cut) {
            for (const char *sql : {"UPDATE instruments SET identification = ? WHERE id = ?",
                                    "UPDATE runs SET identification = ? WHERE instrument = ?"}) {
                q.prepare(QString::fromLatin1(sql));
                q.addBindValue(text);
                q.addBindValue(id);
                if (!q.exec()) return false;
            }
        }
    }
    return q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (2)"));
}

int64_t ArchiveDb::instrument(const InstrumentIdentity &who) {
    const QString text = visible_nul(who.identification);
    const bool named = !who.name.isEmpty();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    for (int pass = 0; pass < 2; ++pass) {
        if (named) {
            q.prepare(QStringLiteral("SELECT id FROM instruments WHERE name = ?"));
            q.addBindValue(who.name);
        } else {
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

std::optional<StoredRecord> ArchiveDb::newest(int64_t instrument, int archive) {
    const Table table = table_of(archive);
    const bool events = table == Table::abnormal || table == Table::failure;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT at, seq, %2 FROM %1 WHERE instrument = ? AND archive = ? "
                             "ORDER BY at DESC, seq DESC LIMIT 1")
                  .arg(table_name(table), events ? removal_column(table) : QStringLiteral("NULL")));
    q.addBindValue(qlonglong(instrument));
    q.addBindValue(archive);
    if (!q.exec() || !q.next()) return std::nullopt;
    const bool open = events && q.value(2).isNull();
    return StoredRecord{q.value(0).toLongLong(), q.value(1).toInt(), open};
}

int64_t ArchiveDb::store(int64_t instrument, const std::vector<Row> &rows) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        error_ = db.lastError().text();
        return -1;
    }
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
            if (table == Table::abnormal || table == Table::failure)
                conflict = QStringLiteral(
                               "(instrument, archive, at, seq) DO UPDATE SET %2 = "
                               "excluded.%2, %3 = excluded.%3 WHERE %1.%2 %4 excluded.%2")
                               .arg(table_name(table), removal_column(table), event_column(table),
                                    postgres_ ? QStringLiteral("IS DISTINCT FROM")
                                              : QStringLiteral("IS NOT"));
            insert->prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT %4")
                    .arg(table_name(table), columns.join(", "), marks.join(", "), conflict));
        }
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
        stored += std::max(0, insert->numRowsAffected());
    }
    if (!db.commit()) {
        error_ = db.lastError().text();
        db.rollback();
        return -1;
    }
    return stored;
}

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
    q.addBindValue(run.error.isEmpty() ? QVariant() : QVariant(run.error));
    q.addBindValue(qlonglong(id));
    if (q.exec()) return true;
    error_ = q.lastError().text();
    return false;
}
