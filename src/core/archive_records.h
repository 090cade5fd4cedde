// Archive records: the six reply layouts, the absent-record tests and the
// texts each record shows in its table row and export line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The seven record tables; each also names one export list.
enum class Table {
    totals,       // archives 0-2, data_archive02
    free_period,  // archive 3, data_archive3
    doser,        // archives 6-9, data_archive47
    abnormal,     // archives 10-14, data_archive812
    failure,      // archive 15, data_archive13
    mode_change,  // archive 16, data_archive14
    temperature,  // archives 4-5, data_archive910
};

inline constexpr int archive_count = 17;

// Table of an archive number 0..16 (numbers outside read as archive 0).
Table table_of(int archive);
int column_count(Table table);
// On-screen headings of a record table.
QStringList table_headings(Table table);

inline const QString no_archive_entry = QStringLiteral("Архивная запись отсутствует");

// Rows in read order; a row is its cell texts, the row number first.
using ArchiveRows = QList<QStringList>;

struct ArchiveLine {
    QStringList cells;
    bool stored = false;  // goes to the export list of its table
};

// One reply buffer (address, function and byte count, then the record) of
// archive `archive` as the row numbered `number_entry`. Bytes beyond the
// end of `reply` read as zero.
ArchiveLine decode_archive_line(std::span<const uint8_t> reply, int archive, int number_entry);

// Whether a reply's row goes to the export list, without decoding it. The
// decoder, the table and the export all take this one decision.
bool archive_line_stored(std::span<const uint8_t> reply, int archive);

// The instrument marked the record absent (it shows as no_archive_entry).
bool archive_line_absent(std::span<const uint8_t> reply, int archive);

// Rows kept however is cheapest, their cells made when asked: a table of
// 200,000 records keeps bytes, not texts.
class RowChunk {
public:
    virtual ~RowChunk() = default;
    virtual int size() const = 0;
    virtual QStringList cells(int row) const = 0;
    // The row goes to the export list.
    virtual bool stored(int row) const = 0;
    // Per column, the longest text of any row (the first of equal length):
    // all a table needs to size its columns.
    virtual QStringList longest_cells() const;
};

// The longest reply buffer of any archive: address, function, byte count
// and 64 bytes.
inline constexpr size_t archive_reply_max = 67;

// One record as the instrument sent it.
struct ArchiveRecord {
    int32_t number = 0;  // the row number
    uint8_t archive = 0;
    uint8_t size = 0;  // bytes of `reply` in use
    bool stored = false;
    std::array<uint8_t, archive_reply_max> reply{};

    static ArchiveRecord of(std::span<const uint8_t> reply, int archive, int number);
    QStringList cells() const;
};

// Records in read order, never changed once shared: the table on screen
// and the export list hold the same chunks.
class RecordChunk : public RowChunk {
public:
    std::vector<ArchiveRecord> records;
    int size() const override { return int(records.size()); }
    QStringList cells(int row) const override { return records[size_t(row)].cells(); }
    bool stored(int row) const override { return records[size_t(row)].stored; }
    // Measured on the worker before the chunk is shared, so that the window
    // does not decode every row of a long read to size its columns.
    void measure() { longest_ = RowChunk::longest_cells(); }
    QStringList longest_cells() const override {
        return longest_ ? *longest_ : RowChunk::longest_cells();
    }

private:
    std::optional<QStringList> longest_;
};
using RecordChunks = std::vector<std::shared_ptr<const RecordChunk>>;

// Display conversions.
QString confert_flag(uint16_t value);    // 16 binary digits and "b"
QString confert_vol(float value);        // shortest round-trip decimal, cut after 6 digits
QString temperature_text(float value);   // the same, cut after 2 digits
QString time_text(uint32_t seconds);     // dd/mm/yy HH:MM:SS, UTC rules
QString day_time_text(int64_t seconds);  // HH:MM:SS of the seconds within a day
QString dosing_time_text(uint32_t start, uint32_t end);

// A record as a database row: one value per column of table_headings, typed.
enum class ColumnType : uint8_t { integer, real, time, text };
std::vector<ColumnType> column_types(Table table);
// The time that places the record: the period's start, the start of dosing,
// of the situation or failure, or the change.
uint32_t archive_record_time(std::span<const uint8_t> reply, int archive);
// The row's values: `number` in the first column (null for none); times as
// "yyyy-MM-dd HH:mm:ss" of the instrument's clock, hours and times within a
// day as seconds, flags and the dose index as integers, volumes and
// temperatures as reals, situation, failure and mode as the table's texts.
// A situation or failure still on has null for its removal time and text.
QVariantList typed_cells(std::span<const uint8_t> reply, int archive, const QVariant &number);
// The row's cell texts back from those values, as decode_archive_line makes
// them, numbered `number`: a record stored in a database shows as it did
// when read. Times as "yyyy-MM-dd HH:mm:ss" (text or date-time); a null
// removal time and situation (still on) as the instrument's zero time and "-".
QStringList typed_texts(Table table, const QVariantList &values, int number);
// Seconds of "yyyy-MM-dd HH:mm:ss" read with UTC rules; nullopt if malformed.
std::optional<int64_t> iso_seconds(const QString &text);
