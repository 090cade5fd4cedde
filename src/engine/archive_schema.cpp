/*
 * Makes the archive schema or brings an older one up to date, all inside one transaction. bring()
 * takes a lock, reads the stored version and picks one path: create() for an empty database,
 * upgrade_to_2() for version 1, or name_columns() alone for a version 2 without the record_columns
 * table. It then makes the views and commits, and a failure on the way rolls everything back. The
 * steps share the caller's query object, so the error of the statement that failed is still in it
 * when bring() builds its message. Table and column names come from the same functions that the
 * reading code uses.
 */
#include "engine/archive_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <tuple>

#include "core/archive_export.h"
#include "engine/archive_db.h"
#include "engine/archive_views.h"
#include "engine/record_columns.h"

namespace archive_schema {

namespace {

// Every collector takes this lock while it makes or updates the schema.
constexpr int schema_lock = 0x464c4f57;

// Creating, renaming and describing all loop over this list, so a table kind left out of it gets
// no table, no new column names and no headings here.
constexpr Table tables[] = {Table::totals,  Table::free_period, Table::doser,      Table::abnormal,
                            Table::failure, Table::mode_change, Table::temperature};

// Doubles a quote inside the name, so a"b becomes "a""b". The old column names need this, being
// headings of the export rather than plain identifiers.
QString quoted(const QString &name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString sql_type(ColumnType type, bool postgres) {
    switch (type) {
        case ColumnType::integer:
            return QStringLiteral("BIGINT");
        case ColumnType::real:
            // REAL has 8 bytes in SQLite but only 4 in PostgreSQL, where DOUBLE PRECISION is
            // needed to keep the same digits.
            return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
        case ColumnType::time:
            return QStringLiteral("TIMESTAMP");
        case ColumnType::text:
            return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// The statements of one database kind, run in the caller's transaction.
struct Schema {
    QSqlDatabase db;
    bool postgres;
    // The steps stop at the first statement that fails and return false with its error left in q,
    // so they must not run anything else on q after a failure.
    bool create(QSqlQuery &q);
    bool upgrade_to_2(QSqlQuery &q);
    bool name_columns(QSqlQuery &q);
    bool columns_named(QSqlQuery &q);
    bool identity_indexes(QSqlQuery &q);
    bool describe_columns(QSqlQuery &q);
    QString id_column() const;
};

}  // namespace

// The removal time is the third record column. This holds for the abnormal and failure tables, the
// two it is called for here; a change of column order there must be followed here.
QString removal_column(Table table) {
    return record_column_names(table).at(2);
}

// Relies on the event being the last record column, so a column added after it would change what
// the upgrade clears.
QString event_column(Table table) {
    return record_column_names(table).last();
}

// The connection must be open and have no transaction running, since one is begun here. It is
// called for a current schema too, and then only the views are left to make.
bool bring(QSqlDatabase db, bool postgres, QString &error) {
    Schema schema{db, postgres};
    const auto exec = [&](const QString &sql) {
        QSqlQuery q(db);
        if (q.exec(sql)) return true;
        error = q.lastError().text();
        return false;
    };
    // IMMEDIATE takes SQLite's write lock before the version is read. With a plain BEGIN two
    // programs could both read the old version and both start the same upgrade.
    if (!postgres && !exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    if (postgres && !db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // Table changes are transactional in both databases, so the rollback also undoes new tables
    // and renamed columns, and the next start finds the version it had before.
    const auto fail = [&](const QString &text) {
        error = QStringLiteral("схема базы данных: %1").arg(text);
        exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (postgres) {
        // PostgreSQL lets transactions run side by side, so this lock makes a second program wait
        // here until the first has ended. It is released by the commit or the rollback, with no
        // call to free it.
        q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        q.addBindValue(schema_lock);
        if (!q.exec()) return fail(q.lastError().text());
    }
    // Made before it is read, so that a new database answers with NULL, taken as version 0,
    // instead of an error that would abort a PostgreSQL transaction.
    if (!q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return fail(q.lastError().text());
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")))
        return fail(q.lastError().text());
    const int found = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
    if (found > version)
        return fail(QStringLiteral("версия %1 новее этой программы (%2)").arg(found).arg(version));
    // Version 0 is built complete at once. Version 1 takes upgrade_to_2(), which calls
    // name_columns() itself. Version 2 is renamed only if columns_named() finds no record_columns
    // table; otherwise the condition stops there and nothing is altered.
    if (found < 1) {
        if (!schema.create(q)) return fail(q.lastError().text());
    } else if (found < 2 && !schema.upgrade_to_2(q)) {
        return fail(q.lastError().text());
    } else if (found == 2 && !schema.columns_named(q) && !schema.name_columns(q)) {
        return fail(q.lastError().text());
    }
    // Comes after the renaming, so the views are made over the final column names, and inside the
    // transaction, so they are rolled back with the rest.
    if (!create_archive_views(q, postgres)) return fail(q.lastError().text());
    if (!exec(QStringLiteral("COMMIT"))) return fail(error);
    return true;
}

// Both kinds hand out growing ids, and SQLite's AUTOINCREMENT also never reuses one of a deleted
// row. The reading code depends on this when it takes a higher run id for a later run.
QString Schema::id_column() const {
    return postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                    : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

// The instruments table comes first because the runs and the record tables refer to it, and
// PostgreSQL refuses a reference to a table that does not exist yet.
bool Schema::create(QSqlQuery &q) {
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
        // Types and names are parallel lists, matched by position. The names go into the statement
        // unquoted, so they must be plain identifiers.
        const auto types = column_types(table);
        const QStringList names = record_column_names(table);
        for (qsizetype i = 0; i < names.size(); ++i)
            columns << names[i] + QLatin1Char(' ') + sql_type(types[size_t(i)], postgres);
        // `seq` keeps apart records of one archive that share a second. The order of the key also
        // serves the reading query, which fixes instrument and archive, takes a range of `at` and
        // sorts by `at` and `seq`.
        columns << QStringLiteral("PRIMARY KEY (instrument, archive, at, seq)");
        ddl << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                   .arg(ArchiveDb::table_name(table), columns.join(", "));
    }
    for (const QString &sql : ddl)
        if (!q.exec(sql)) return false;
    // The version is written last and only if all before it succeeded.
    return identity_indexes(q) && describe_columns(q) &&
           q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (2)"));
}

// A named instrument is unique by its name alone, an unnamed one by text, port and address
// together. Two unnamed instruments of one text can therefore both be stored if their addresses
// differ, while a second one with the same name is refused whatever its text.
bool Schema::identity_indexes(QSqlQuery &q) {
    return q.exec(QStringLiteral(
               "CREATE UNIQUE INDEX IF NOT EXISTS instruments_by_name ON instruments (name) WHERE "
               "name <> ''")) &&
           q.exec(QStringLiteral(
               "CREATE UNIQUE INDEX IF NOT EXISTS instruments_by_text ON instruments "
               "(identification, port, address) WHERE name = ''"));
}

// Each record column's heading and unit, in a table every tool reads, and
// on PostgreSQL also as the column's comment.
bool Schema::describe_columns(QSqlQuery &q) {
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
            // Prepared anew for each column, because the COMMENT statement below runs on the same
            // query object and replaces it. A row that already exists is kept as it is, so a
            // heading changed later in the program does not reach a database that has the old one.
            q.prepare(QStringLiteral(
                "INSERT INTO record_columns VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
            q.addBindValue(ArchiveDb::table_name(table));
            q.addBindValue(c.name);
            // Positions count from 1, so the first record column of each table has 1.
            q.addBindValue(int(i + 1));
            q.addBindValue(c.heading);
            // A null value of string type is bound as NULL, which lets a column without a unit be
            // told by IS NULL.
            q.addBindValue(c.unit.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                            : QVariant(c.unit));
            if (!q.exec()) return false;
            // COMMENT takes no parameters; the heading is ours, quoted all the same.
            if (postgres &&
                !q.exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'")
                            .arg(ArchiveDb::table_name(table), c.name,
                                 QString(c.heading).replace('\'', QStringLiteral("''")))))
                return false;
        }
    }
    return true;
}

// The instruments' places and the record columns' names of version 2. A
// database that an earlier build of version 2 made has the rest of it, and
// takes this alone.
bool Schema::name_columns(QSqlQuery &q) {
    // These statements work only once: adding a column that exists, or renaming one already
    // renamed, fails. The callers see to that by coming here only from version 1 or when
    // columns_named() is false.
    QStringList ddl;
    // The new columns are filled from the runs in order of id. For an instrument with runs 3, 7
    // and 9 the first place comes from run 3, and the last place and time from run 9. An
    // instrument without runs keeps NULL in all five.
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
        // Old and new names are paired by position, so both lists must keep the same order; a
        // shift would put values under the wrong name without any error.
        const QStringList old_names = export_header(table);
        const QStringList names = record_column_names(table);
        for (qsizetype i = 0; i < names.size(); ++i)
            ddl << QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                       .arg(ArchiveDb::table_name(table), quoted(old_names[i]), names[i]);
    }
    for (const QString &sql : ddl)
        if (!q.exec(sql)) return false;
    // Makes the record_columns table, which is what columns_named() looks for. In the same
    // transaction as the renaming, it marks that work as done.
    return describe_columns(q);
}

// to_regclass gives NULL for an unknown table where a plain SELECT from it would fail and abort
// the transaction. SQLite has its own catalogue for the same question.
bool Schema::columns_named(QSqlQuery &q) {
    return q.exec(postgres ? QStringLiteral("SELECT to_regclass('record_columns') IS NOT NULL")
                           : QStringLiteral("SELECT count(*) > 0 FROM sqlite_master WHERE "
                                            "type = 'table' AND name = 'record_columns'")) &&
           q.next() && q.value(0).toBool();
}

bool Schema::upgrade_to_2(QSqlQuery &q) {
    QStringList ddl;
    // PostgreSQL drops the uniqueness of the identification in place. SQLite copies the
    // instruments into a new table with their ids unchanged, so that the records and runs still
    // point at the right ones; the columns not copied take their defaults.
    if (postgres) {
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
    for (const QString &sql : ddl)
        if (!q.exec(sql)) return false;
    // The list is used again below; without this the statements already run would run a second
    // time and fail.
    ddl.clear();
    // Must come before the updates that follow, since removal_column() and event_column() return
    // the new names.
    if (!name_columns(q)) return false;
    // A removal time of second 0 is replaced by NULL, along with the event in the same row. Rows
    // with any other removal time stay as they are.
    for (Table table : {Table::abnormal, Table::failure})
        ddl << QStringLiteral("UPDATE %1 SET %2 = NULL, %3 = NULL WHERE %2 = '1970-01-01 00:00:00'")
                   .arg(ArchiveDb::table_name(table), removal_column(table), event_column(table));
    for (const QString &sql : ddl)
        if (!q.exec(sql)) return false;
    // Needs the name, port and address columns added above. The upgraded instruments all have an
    // empty name, an empty port and address 0, so at this point only their texts keep them apart
    // in the index.
    if (!identity_indexes(q)) return false;
    // SQLite took texts with a NUL; they are written as every text is now.
    if (!postgres) {
        // The rows to change are collected first, because the updates reuse q and would end this
        // SELECT halfway.
        if (!q.exec(QStringLiteral("SELECT id, identification FROM instruments"))) return false;
        std::vector<std::pair<qlonglong, QString>> cut;
        while (q.next())
            if (q.value(1).toString().contains(QChar(0)))
                cut.emplace_back(q.value(0).toLongLong(), visible_nul(q.value(1).toString()));
        for (const auto &[id, text] : cut) {
            // The runs hold a copy of the identification, so both are rewritten and stay equal.
            // Both statements take the text first and the id second, which lets one pair of
            // bindings serve them.
            for (const char *sql : {"UPDATE instruments SET identification = ? WHERE id = ?",
                                    "UPDATE runs SET identification = ? WHERE instrument = ?"}) {
                q.prepare(QString::fromLatin1(sql));
                q.addBindValue(text);
                q.addBindValue(id);
                if (!q.exec()) return false;
            }
        }
    }
    // Added beside the row of version 1, not in its place; the version is read with max(), so 2 is
    // what counts from the commit on.
    return q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (2)"));
}

}  // namespace archive_schema
