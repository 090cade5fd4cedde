// Reading the archive database for the window, the reports and other
// tools: the instruments with what was collected of them, and the records
// of one archive in a period. Any thread, each with its own ArchiveReader
// (a Qt SQL connection serves only the thread that opened it).
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/archive_records.h"
#include "engine/archive_db.h"

class ArchiveReader {
public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // Connects to a database the collector made. Writes nothing where the
    // schema is current; an older one is brought forward as the collector
    // does. False with error() set: no such file, unreachable, no archive
    // schema, or a newer one.
    bool open(const DbTarget &target);
    QString error() const { return error_; }
    bool postgres() const { return postgres_; }
    // The connection, for this thread only.
    QSqlDatabase database() const;

private:
    QString connection_;
    QString error_;
    bool postgres_ = false;
};

// A TIMESTAMP column's value (text on SQLite, date-time on PostgreSQL) as
// seconds with UTC rules; nullopt for NULL.
std::optional<int64_t> timestamp_seconds(const QVariant &value);
// Seconds of the instrument's clock as the TIMESTAMP text the schema stores.
QString timestamp_text(int64_t seconds);

// One instrument as the database knows it.
struct InstrumentSummary {
    int64_t id = 0;
    QString identification, name;
    QString last_line;  // empty: never seen since schema 2
    int last_address = 0;
    QDateTime last_seen;  // UTC; invalid: unknown
    // Per archive 0-16: the end of its last successful run (UTC); invalid: none.
    std::array<QDateTime, archive_count> last_ok;
    // Periods of the asked archive in the asked range with no record stored
    // (marked absent by the instrument or never collected); -1 when the
    // archive is not periodic.
    int missing = 0;
    // Runs of the instrument that failed since its last successful one, and
    // the error of the newest of them.
    int failed_runs = 0;
    QString last_error;
};

// Every instrument, by name, then identification. `archive` and
// [from, to) (seconds of the instruments' clocks) are what `missing` counts.
// nullopt on a database error, with `why` set.
std::optional<std::vector<InstrumentSummary>> instruments(ArchiveReader &db, int archive,
                                                          int64_t from, int64_t to,
                                                          QString *why = nullptr);

// The records of one instrument's archive with `at` in [from, to), oldest
// first, as rows of the archive tab's table (its cells and export lines).
class DbRecordChunk : public RowChunk {
public:
    Table table = Table::totals;
    std::vector<int64_t> at;           // per row, seconds of the instrument's clock
    std::vector<QVariantList> values;  // per row, typed_cells' values
    int size() const override { return int(values.size()); }
    QStringList cells(int row) const override;
    bool stored(int) const override { return true; }
};
std::shared_ptr<const DbRecordChunk> records(ArchiveReader &db, int64_t instrument, int archive,
                                             int64_t from, int64_t to, QString *why = nullptr);
