// The archive database: records of every instrument, kept by its
// identification, and a row for every collection run. SQLite in one file,
// or PostgreSQL; the schema is made and versioned here. Used by the
// collector and by the archive tab's "Сохранить в базу", from one thread
// per connection.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/archive_records.h"

class QSqlQuery;

// Where the database is: a file path, or "postgresql://user@host:port/name".
struct DbTarget {
    QString location;
    QString password;  // PostgreSQL only, from a file only its owner reads
};

// The SQLite file of the user's data folder.
QString default_db_path();

// Opens a connection named `name` to the target (the SQLite file's folder
// made when `make_folder`); false with `error` set: a bad address, a
// password in it (`where_else` tells where one goes instead), no driver, or
// no answer. `postgres` tells which it is.
bool open_archive_connection(const DbTarget &target, const QString &name, bool make_folder,
                             const QString &where_else, bool &postgres, QString &error);

// Who an instrument is. By its identification text, as long as that tells
// it apart; an inventory name from the configuration identifies it instead;
// two instruments of one text seen on one line are told apart by where they
// are (port and address).
struct InstrumentIdentity {
    QString identification;
    QString name;  // empty: none
    QString port;  // with `address`: where it is, when the text alone does not tell
    int address = 0;
};

// The text with each NUL as "␀" (U+2400, which no cp1251 text holds): a
// PostgreSQL text cannot hold a NUL, and a message must not end at one.
QString visible_nul(const QString &text);

struct StoredRecord {
    int64_t at = 0;  // seconds of the instrument's clock
    int seq = 0;     // the record number of a by-number archive, else 0
    // An abnormal situation or failure still on: the instrument fills in
    // its removal time later, in the same record.
    bool open = false;
};

struct RunRecord {
    int64_t instrument = -1;  // -1: never identified
    QString identification, port;
    int address = 0;
    int archive = -1;
    std::optional<int64_t> asked_from, asked_to, read_from, read_to;
    int64_t rows = 0;
    QString outcome;  // "ok", "failed", "running"
    QString error;
};

class ArchiveDb {
public:
    ArchiveDb();
    ~ArchiveDb();
    ArchiveDb(const ArchiveDb &) = delete;
    ArchiveDb &operator=(const ArchiveDb &) = delete;

    // Connects and brings the schema to this program's version. False with
    // error() set: the target is bad, unreachable, or of a newer schema.
    bool open(const DbTarget &target);
    QString error() const { return error_; }
    bool postgres() const { return postgres_; }

    // The instrument's id, added at its first sight; -1 on failure.
    int64_t instrument(const InstrumentIdentity &who);
    int64_t instrument(const QString &identification) {
        return instrument(InstrumentIdentity{identification, {}, {}, 0});
    }
    // The instrument answered on this line at this address: its last place
    // and time, and its first place if it had none.
    bool seen(int64_t instrument, const QString &line, int address);
    // Where the instrument known by this text alone was last collected
    // from: the port and address of its last good run.
    std::optional<std::pair<QString, int>> last_place(const QString &identification);
    // The newest period a good run of the archive asked for: the periods up
    // to it that have no record are those the instrument has none for.
    std::optional<int64_t> asked_up_to(int64_t instrument, int archive);
    // The newest record stored of an archive of an instrument.
    std::optional<StoredRecord> newest(int64_t instrument, int archive);

    // One record as read: the reply, its archive and its place.
    struct Row {
        int archive = 0;
        int seq = 0;
        bool numbered = false;  // by record number: seq is the record number
        std::vector<uint8_t> reply;
    };
    // Stores the rows in one transaction, those already stored left as they
    // are; the number stored, or -1 on failure (nothing of them stored).
    int64_t store(int64_t instrument, const std::vector<Row> &rows);

    // A run's row: begun with outcome "running", finished with the rest.
    int64_t begin_run(const RunRecord &run);
    bool finish_run(int64_t id, const RunRecord &run);

    // Name of the record table of a table kind.
    static QString table_name(Table table);

private:
    bool exec(const QString &sql);
    bool migrate();
    QString connection_;
    QString error_;
    bool postgres_ = false;
};
