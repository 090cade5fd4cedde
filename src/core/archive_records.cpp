/*
 * Turns one raw archive reply of the instrument into display texts or typed database values, and
 * turns stored values back into the same texts. The archive number picks a record table, the table
 * picks a constant list of fields, and each conversion walks that list with a switch on the
 * field's Conv. Before texts are made, the reply is classed as a record, an absent record or an
 * unlisted failure, and that class also decides what is exported. The functions share only
 * constant tables and keep no state between calls.
 */
#include "core/archive_records.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "core/checks.h"

namespace {

// Indexed by the situation number at offset 13 for archives 10 to 13, so a text's position is its
// meaning: an insertion in the middle would rename those after it.
constexpr const char *ns_channel[] = {
    "превышение максимальной частоты",
    "превышение максимального расхода",
    "выше верхнего порога",
    "ниже нижнего порога",
    "нет УЗС в канале",
    "нет УЗС во 2 луче",
    "нет УЗС в 3 луче",
    "нет УЗС во 4 луче",
    "ошибка оператора в канале",
    "ошибка оператора в 2 луче",
    "ошибка оператора в 3 луче",
    "ошибка оператора в 4 луче",
    "выше верхней уставки",
    "ниже нижней уставки",
    "идет набор времени инерции",
};

// Archive 14 looks its situation numbers up here instead. Numbers 0 to 12 have a text; 13 shows as
// "неизвестно (13)".
constexpr const char *ns_discrete[] = {
    "ошибка на дискретном выходе 0",
    "ошибка на дискретном выходе 1",
    "ошибка на дискретном выходе 2",
    "ошибка на дискретном выходе 3",
    "ошибка на дискретном выходе 4",
    "ошибка на дискретном выходе 5",
    "ошибка на дискретном выходе 6",
    "ошибка на дискретном выходе 7",
    "ошибка на дискретном выходе 8",
    "ошибка токового выхода 1 - меньше нижнего порога",
    "ошибка токового выхода 1 - больше верхнего порога",
    "ошибка токового выхода 2 - меньше нижнего порога",
    "ошибка токового выхода 2 - больше верхнего порога",
};

// Indexed by the kind at offset 11 minus one, so kind 3 is the last text.
constexpr const char *event_kinds[] = {"отказ", "нештатная ситуация", "пропажа питания"};
// The length of this list is also the limit content_of tests: numbers 0 to 3 are listed, 4 is
// refused. Adding a text therefore also widens what is decoded and exported.
constexpr const char *failure_numbers[] = {"сбой связи с первичником", "сбой часов", "сбой fram",
                                           "сбой flash"};
constexpr const char *modes[] = {"Работа", "Сервис", "Настройка", "Тест"};

// Fills the whole row of a failure record whose number has no entry in failure_numbers.
constexpr const char *bad_reply = "Длина ответа не соответствует запросу";

// Time field of the instrument's exception reply ("no such record") from
// address 1 and from address 3: the CRC lands in the field's high half.
constexpr uint32_t absent_marker_1 = 0x31910000;
// The low half of both markers is zero because the reply ends with its CRC and Record reads zeros
// past the end.
constexpr uint32_t absent_marker_3 = 0x90510000;
// In the dose, situation, failure and mode records this value alone, without a time marker, is
// enough to call the record absent.
constexpr uint16_t absent_index = 255;
// Function byte of an exception reply to the archive request: whatever the
// code and the address, the instrument has no record to give.
constexpr uint8_t archive_exception = 0xC1;

// How one cell is made from the record.
enum class Conv : uint8_t {
    number,       // the row number
    time,         // u32 at offset
    flag,         // u16 at offset
    volume,       // f32 at offset
    hours,        // u32 seconds at offset, hours unlimited
    temperature,  // f32 at offset
    day_time,     // u32 seconds at offset, within the day
    dosing,       // u32 start at offset, u32 end at offset + 4
    dose_index,   // u16 at offset, shown plus one
    event,        // abnormal-situation text
    failure,      // failure text
    mode,         // u16 at offset
};

// Offsets count from the address byte of the reply buffer, so the record's own data begins at 3.
// Number, event and failure cells leave the offset at 0, since their conversions do not use it.
struct Field {
    Conv conv;
    uint8_t offset = 0;
};

// The totals and free-period records: a common head, then four channel
// blocks `stride` bytes apart.
template <size_t PerChannel>
constexpr auto with_channels(int stride, std::array<Field, PerChannel> channel) {
    std::array<Field, 4 + 4 * PerChannel> f{
        {{Conv::number}, {Conv::time, 3}, {Conv::flag, 7}, {Conv::flag, 9}}};
    // Each channel repeats the same cells, shifted by the stride. In a totals record the first
    // volume of the third channel (k = 2) lies at 11 + 14 * 2 = 39 and becomes cell 4 + 2 * 4 =
    // 12.
    for (size_t k = 0; k < 4; ++k)
        for (size_t c = 0; c < PerChannel; ++c)
            f[4 + k * PerChannel + c] = {channel[c].conv, uint8_t(channel[c].offset + stride * k)};
    return f;
}

// The flags of the last channel lie at 23 + 14 * 3 = 65 and end with byte 66, the last one
// archive_reply_max allows.
constexpr auto totals_fields = with_channels<4>(
    14, {{{Conv::volume, 11}, {Conv::volume, 15}, {Conv::hours, 19}, {Conv::flag, 23}}});
constexpr auto free_fields =
    with_channels<3>(10, {{{Conv::volume, 11}, {Conv::volume, 15}, {Conv::flag, 19}}});
// The dosing cell has no bytes of its own: it is computed from the start at 3 and the end at 7,
// which are also shown as times.
constexpr Field dose_fields[] = {{Conv::number},    {Conv::dose_index, 23}, {Conv::time, 3},
                                 {Conv::time, 7},   {Conv::dosing, 3},      {Conv::volume, 15},
                                 {Conv::volume, 19}};
// The second time opens the situation, the first closes it.
constexpr Field event_fields[] = {{Conv::number}, {Conv::time, 7}, {Conv::time, 3}, {Conv::event}};
constexpr Field failure_fields[] = {
    {Conv::number}, {Conv::time, 7}, {Conv::time, 3}, {Conv::failure}};
constexpr Field mode_fields[] = {{Conv::number}, {Conv::time, 3}, {Conv::mode, 7}};
constexpr Field temperature_fields[] = {
    {Conv::number},          {Conv::time, 3},         {Conv::day_time, 7},    {Conv::flag, 11},
    {Conv::temperature, 13}, {Conv::temperature, 17}, {Conv::temperature, 21}};

// The spans point at namespace constants, so callers may keep them. The order of a list is the
// column order and must stay in step with table_headings.
std::span<const Field> fields_of(Table table) {
    switch (table) {
        case Table::totals:
            return totals_fields;
        case Table::free_period:
            return free_fields;
        case Table::doser:
            return dose_fields;
        case Table::abnormal:
            return event_fields;
        case Table::failure:
            return failure_fields;
        case Table::mode_change:
            return mode_fields;
        case Table::temperature:
            return temperature_fields;
    }
    return totals_fields;
}

// Big-endian reader over a reply it does not own: the bytes must outlive it. For example, bytes 00
// 01 51 80 read by u32 give 86400.
class Record {
public:
    explicit Record(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Reading past the end gives zero instead of failing. The absence tests need this, because
    // they look at offsets a short exception reply does not reach.
    uint8_t at(size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    uint16_t u16(size_t i) const { return uint16_t(at(i) << 8 | at(i + 1)); }
    uint32_t u32(size_t i) const { return uint32_t(u16(i)) << 16 | u16(i + 2); }
    float f32(size_t i) const { return std::bit_cast<float>(u32(i)); }

private:
    std::span<const uint8_t> bytes_;
};

bool is_marker(uint32_t v) {
    return v == absent_marker_1 || v == absent_marker_3;
}

// Recognises a "no such record" reply by its function byte, or by the values such a reply leaves
// in the fields of the given table.
bool absent(const Record &r, Table table) {
    if (r.at(1) == archive_exception) return true;
    switch (table) {
        case Table::totals:
            // A marker is also a possible time value, so here it counts only when the flags of
            // channels 1 to 3 are zero too.
            return is_marker(r.u32(3)) && r.u16(23) == 0 && r.u16(37) == 0 && r.u16(51) == 0;
        case Table::free_period:
            return is_marker(r.u32(3)) && r.f32(21) == 0 && r.f32(35) == 0 && r.u16(49) == 0;
        case Table::doser:
            // Any one sign is enough for a dose: a marker in one of three time-sized fields, or
            // the index 255.
            return is_marker(r.u32(3)) || is_marker(r.u32(7)) || is_marker(r.u32(11)) ||
                   r.u16(23) == absent_index;
        case Table::abnormal:
        case Table::failure:
            return is_marker(r.u32(3)) || is_marker(r.u32(7)) || r.u16(11) == absent_index;
        case Table::mode_change:
            return is_marker(r.u32(3)) || r.u16(7) == absent_index;
        case Table::temperature:
            return is_marker(r.u32(3));
    }
    return false;
}

QString unknown(int value) {
    return QStringLiteral("неизвестно (%1)").arg(value);
}

// Picks the text from the removal time, the archive, the kind and the number, in that order of
// precedence.
QString event_text(const Record &r, int archive) {
    const uint32_t first = r.u32(3);
    const uint16_t kind = r.u16(11);
    const uint16_t number = r.u16(13);
    // A zero removal time means the situation is still on, and its kind and number are not looked
    // at.
    if (first == 0) return QStringLiteral("-");
    if (archive == 14)
        return number < std::size(ns_discrete) ? QString::fromUtf8(ns_discrete[number])
                                               : unknown(number);
    // Kind 3 wins over the number, which would otherwise select a channel text.
    if (kind == 3) return QString::fromUtf8(event_kinds[2]);
    if (number < std::size(ns_channel)) return QString::fromUtf8(ns_channel[number]);
    // The general kind is used only when the number has no text of its own: kind 2 with number 20
    // gives "нештатная ситуация", while kind 2 with number 2 gives "выше верхнего порога".
    if (kind == 1 || kind == 2) return QString::fromUtf8(event_kinds[kind - 1]);
    return unknown(number);
}

// What a reply holds, decided before any cell is made.
enum class Content { record, absent, unlisted_failure };

// Absence has to be tested first: a short exception reply reads as failure number 0, which is a
// listed one, and would pass for a record.
Content content_of(const Record &r, Table table) {
    if (absent(r, table)) return Content::absent;
    // A failure record with a number the instrument does not define is a
    // reply we cannot read, unless the failure never began.
    if (table == Table::failure && r.u32(3) != 0 && r.u16(13) >= std::size(failure_numbers))
        return Content::unlisted_failure;
    return Content::record;
}

// The free-period file keeps a line for every request, absent or not.
bool stored(Content content, Table table) {
    return content == Content::record ||
           (content == Content::absent && table == Table::free_period);
}

// Listed numbers only: content_of has refused the others.
QString failure_text(const Record &r) {
    // This test must come before the lookup, because content_of lets a record with a zero removal
    // time through whatever its number is.
    if (r.u32(3) == 0) return QStringLiteral("-");
    return QString::fromUtf8(failure_numbers[r.u16(13)]);
}

QString two_digits(int64_t v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Shortest decimal that reads back as the same double, plain (no exponent),
// its fraction cut to `digits`.
QString cut_decimal(double value, int digits) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Zero gets all its decimals ("0.000000" for volumes), and negative zero loses its sign here.
    if (value == 0) return QStringLiteral("0.") + QString(digits, QLatin1Char('0'));
    char buf[512];  // a float's widest plain form is under 200 characters
    // The digits are those of the float widened to double, so 0.1f gives 0.10000000149011612
    // before the cut.
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    std::string plain(buf, end);
    const auto dot = plain.find('.');
    // Whole numbers get a single decimal, 5 becoming "5.0", and short fractions such as "2.5" are
    // not padded. Longer ones are cut, not rounded: 2.999 with two digits gives "2.99".
    if (dot == std::string::npos)
        plain += ".0";
    else if (plain.size() - dot - 1 > size_t(digits))
        plain.resize(dot + 1 + digits);
    return QString::fromLatin1(plain);
}

}  // namespace

Table table_of(int archive) {
    // Position is the archive number. If archive_count grew without a new entry here, the extra
    // archives would quietly read as Table::totals, the enumerator with value zero.
    constexpr Table by_number[archive_count] = {
        Table::totals,      Table::totals,      Table::totals,   Table::free_period,
        Table::temperature, Table::temperature, Table::doser,    Table::doser,
        Table::doser,       Table::doser,       Table::abnormal, Table::abnormal,
        Table::abnormal,    Table::abnormal,    Table::abnormal, Table::failure,
        Table::mode_change};
    return archive >= 0 && archive < archive_count ? by_number[archive] : Table::totals;
}

int column_count(Table table) {
    return int(fields_of(table).size());
}

// Must give one heading per field of fields_of, in the same order: totals have 4 + 4 * 4 = 20
// columns, the free period 4 + 4 * 3 = 16.
QStringList table_headings(Table table) {
    switch (table) {
        case Table::totals:
        case Table::free_period: {
            QStringList h{"№ записи", "Дата/Время", "Флаги общих НС", "Флаги отказов"};
            for (int k = 1; k <= 4; ++k) {
                h << QStringLiteral("Vplus(%1k), м3").arg(k)
                  << QStringLiteral("Vminus(%1k), м3").arg(k);
                // Only the totals layout has the hours field in its channel block.
                if (table == Table::totals) h << QStringLiteral("Тотк(%1k)").arg(k);
                h << QStringLiteral("Флаги НС(%1k)").arg(k);
            }
            return h;
        }
        case Table::doser:
            return {"№ записи",
                    "Индекс дозатора",
                    "Время старта дозирования",
                    "Время окончания дозирования",
                    "Время дозирования",
                    "Значение заданной дозы, м3",
                    "Значение измеренной дозы, м3"};
        case Table::abnormal:
            return {"№ записи", "Время начала НС", "Время снятия НС", "Номер НС"};
        case Table::failure:
            return {"№ записи", "Время начала отказа", "Время снятия отказа", "Отказ"};
        case Table::mode_change:
            return {"№ записи", "Время смены", "Режим"};
        case Table::temperature:
            return {"№ записи", "Дата/время", "Tпр",      "Флаги НС",
                    "tср, °C",  "tмин, °C",   "tмакс, °C"};
    }
    return {};
}

// Leading zeros are kept so that a bit's position can be read off: 5 gives "0000000000000101b".
QString confert_flag(uint16_t value) {
    return QStringLiteral("%1b").arg(value, 16, 2, QLatin1Char('0'));
}

QString confert_vol(float value) {
    return cut_decimal(value, 6);
}

QString temperature_text(float value) {
    return cut_decimal(value, 2);
}

QString time_text(uint32_t seconds) {
    return seconds_to_date(seconds);
}

QString day_time_text(int64_t seconds) {
    // The second remainder brings negative input into the day, as C++ keeps the sign of the
    // dividend: -1 gives 23:59:59, and 90000 gives 01:00:00.
    const int64_t s = (seconds % 86400 + 86400) % 86400;
    return two_digits(s / 3600) + ':' + two_digits(s / 60 % 60) + ':' + two_digits(s % 60);
}

// Only the times of day are compared, so a dose that passes midnight still comes out positive:
// start 86390 and end 86410 give 10 - 86390 = -86380, shown as 00:00:20. Whole days are dropped.
QString dosing_time_text(uint32_t start, uint32_t end) {
    return day_time_text(int64_t(end % 86400) - int64_t(start % 86400));
}

bool archive_line_stored(std::span<const uint8_t> reply, int archive) {
    const Table table = table_of(archive);
    return stored(content_of(Record(reply), table), table);
}

bool archive_line_absent(std::span<const uint8_t> reply, int archive) {
    return content_of(Record(reply), table_of(archive)) == Content::absent;
}

ArchiveRecord ArchiveRecord::of(std::span<const uint8_t> reply, int archive, int number) {
    ArchiveRecord r;
    r.number = number;
    r.archive = uint8_t(archive);
    // Bytes past archive_reply_max are dropped; no field of any layout lies beyond it.
    r.size = uint8_t(std::min(reply.size(), archive_reply_max));
    std::copy_n(reply.begin(), r.size, r.reply.begin());
    // Decided once, when the record is made, so that an export can select rows without decoding
    // them.
    r.stored = archive_line_stored(reply, archive);
    return r;
}

// Decodes each row once and holds only the current row and the longest texts. Length is counted in
// UTF-16 units, not pixels; no rows give an empty list.
QStringList RowChunk::longest_cells() const {
    QStringList longest;
    for (int r = 0; r < size(); ++r) {
        const QStringList row = cells(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            // The list grows on the first row, or when a later row has more cells than those
            // before it.
            if (c == longest.size())
                longest.append(row[c]);
            else if (row[c].size() > longest[c].size())
                longest[c] = row[c];
        }
    }
    return longest;
}

QStringList ArchiveRecord::cells() const {
    // Only the bytes in use are passed on, so a short reply is decoded from the stored copy just
    // as it was from the original.
    return decode_archive_line({reply.data(), size}, archive, number).cells;
}

ArchiveLine decode_archive_line(std::span<const uint8_t> reply, int archive, int number_entry) {
    const Record r(reply);
    const Table table = table_of(archive);
    const auto fields = fields_of(table);
    const Content content = content_of(r, table);
    const bool keep = stored(content, table);
    // The notice fills each column, the row number included, so the row still has as many cells as
    // its table has columns.
    if (content == Content::absent) return {QStringList(fields.size(), no_archive_entry), keep};
    if (content == Content::unlisted_failure)
        return {QStringList(fields.size(), QString::fromUtf8(bad_reply)), keep};

    ArchiveLine line{{}, keep};
    line.cells.reserve(fields.size());
    // From here on the reply is a record, which failure_text relies on for its lookup.
    for (const Field &f : fields) {
        switch (f.conv) {
            case Conv::number:
                line.cells << QString::number(number_entry);
                break;
            case Conv::time:
                line.cells << time_text(r.u32(f.offset));
                break;
            case Conv::flag:
                line.cells << confert_flag(r.u16(f.offset));
                break;
            case Conv::volume:
                line.cells << confert_vol(r.f32(f.offset));
                break;
            case Conv::hours:
                // Hours are not wrapped at a day: 90061 seconds show as 25:01:01.
                line.cells << convert_to_hours(r.u32(f.offset));
                break;
            case Conv::temperature:
                line.cells << temperature_text(r.f32(f.offset));
                break;
            case Conv::day_time:
                line.cells << day_time_text(r.u32(f.offset));
                break;
            case Conv::dosing:
                line.cells << dosing_time_text(r.u32(f.offset), r.u32(f.offset + 4));
                break;
            case Conv::dose_index:
                // The sum is made in int, so an index of 65535 shows as 65536 and does not wrap to
                // 0.
                line.cells << QString::number(r.u16(f.offset) + 1);
                break;
            case Conv::event:
                line.cells << event_text(r, archive);
                break;
            case Conv::mode: {
                const uint16_t mode = r.u16(f.offset);
                line.cells << (mode < std::size(modes) ? QString::fromUtf8(modes[mode])
                                                       : unknown(mode));
                break;
            }
            case Conv::failure:
                line.cells << failure_text(r);
                break;
        }
    }
    return line;
}

namespace {

// Has to agree with the kind of value typed_cells puts in the column.
ColumnType type_of(Conv conv) {
    switch (conv) {
        case Conv::time:
            return ColumnType::time;
        case Conv::volume:
        case Conv::temperature:
            return ColumnType::real;
        case Conv::event:
        case Conv::failure:
        case Conv::mode:
            return ColumnType::text;
        // Covers the row number, flags, dose index and durations in seconds. A new Conv also lands
        // here unless it gets its own case.
        default:
            return ColumnType::integer;
    }
}

// A 32-bit count of seconds ends in 2106, so the year has four digits and the texts sort in time
// order.
QString iso_time(uint32_t seconds) {
    const DateFields f = date_fields(seconds);
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(two_digits(f.month), two_digits(f.day), two_digits(f.hour), two_digits(f.minute),
             two_digits(f.second));
}

}  // namespace

std::vector<ColumnType> column_types(Table table) {
    std::vector<ColumnType> types;
    for (const Field &f : fields_of(table)) types.push_back(type_of(f.conv));
    return types;
}

// Reads the field without testing for absence. For an exception reply the bytes at 3 are its CRC,
// not a time, so test archive_line_absent first.
uint32_t archive_record_time(std::span<const uint8_t> reply, int archive) {
    const Table table = table_of(archive);
    const bool start_second = table == Table::abnormal || table == Table::failure;
    return Record(reply).u32(start_second ? 7 : 3);
}

// Numbers and times are taken from the raw bytes, while situation, failure and mode texts come
// from the decoded line. Absence is not tested for the raw values, so a caller that needs real
// ones has to check it beforehand.
QVariantList typed_cells(std::span<const uint8_t> reply, int archive, const QVariant &number) {
    const Record r(reply);
    // The row number 0 is a placeholder: the first value comes from the argument, not from this
    // line.
    const ArchiveLine line = decode_archive_line(reply, archive, 0);
    const Table table = table_of(archive);
    const auto fields = fields_of(table);
    // A situation or failure still on has no removal time yet, and the
    // instrument tells its kind only with it: both unknown, not 1970 and "-".
    const bool still_on = (table == Table::abnormal || table == Table::failure) && r.u32(3) == 0;
    QVariantList values;
    values.reserve(qsizetype(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        switch (f.conv) {
            case Conv::number:
                values << number;
                break;
            case Conv::time:
                // Offset 3 is the removal time in both tables. It becomes a null of string type;
                // the start time at 7 is still written.
                values << (still_on && f.offset == 3 ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(iso_time(r.u32(f.offset))));
                break;
            case Conv::flag:
            case Conv::mode:
                values << (f.conv == Conv::mode ? QVariant(line.cells[qsizetype(i)])
                                                : QVariant(int(r.u16(f.offset))));
                break;
            case Conv::volume:
            case Conv::temperature:
                // Widening to double is exact, so typed_texts gets the same finite float back and
                // cuts it to the same digits.
                values << double(r.f32(f.offset));
                break;
            case Conv::hours:
                values << qlonglong(r.u32(f.offset));
                break;
            case Conv::day_time:
                // Reduced to one day here, as day_time_text does for the screen.
                values << qlonglong(r.u32(f.offset) % 86400);
                break;
            case Conv::dosing: {
                // The same midnight rule as dosing_time_text, kept as a number: start 86390 and
                // end 86410 store 20.
                const int64_t span =
                    int64_t(r.u32(f.offset + 4) % 86400) - int64_t(r.u32(f.offset) % 86400);
                values << qlonglong((span % 86400 + 86400) % 86400);
                break;
            }
            case Conv::dose_index:
                // Stored as shown, already plus one, so typed_texts must not add one again.
                values << int(r.u16(f.offset)) + 1;
                break;
            case Conv::event:
            case Conv::failure:
                values << (still_on ? QVariant(QMetaType::fromType<QString>())
                                    : QVariant(line.cells[qsizetype(i)]));
                break;
        }
    }
    return values;
}

std::optional<int64_t> iso_seconds(const QString &text) {
    // The first 19 characters hold the date and time to the second; a fraction or zone suffix
    // after them is ignored.
    QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid()) return std::nullopt;
    // The parsed value is in local time. setTimeZone keeps the clock reading and changes only the
    // zone, whereas a conversion to UTC would shift it by the computer's offset.
    t.setTimeZone(QTimeZone::utc());
    return t.toSecsSinceEpoch();
}

QStringList typed_texts(Table table, const QVariantList &values, int number) {
    const auto fields = fields_of(table);
    QStringList cells;
    cells.reserve(qsizetype(fields.size()));
    // A row with fewer values than the table has columns is read as if the rest were null.
    const auto at = [&](size_t i) {
        return i < size_t(values.size()) ? values[qsizetype(i)] : QVariant();
    };
    const auto seconds = [](const QVariant &v) -> int64_t {
        // Null becomes zero seconds, the value the instrument sends for a removal that has not
        // happened, so the cell matches the one first decoded.
        if (v.isNull()) return 0;
        // A database driver may return a date-time instead of text. Its clock reading is taken as
        // UTC, by the same rule as in iso_seconds.
        if (v.metaType().id() == QMetaType::QDateTime) {
            QDateTime t = v.toDateTime();
            t.setTimeZone(QTimeZone::utc());
            return t.toSecsSinceEpoch();
        }
        // Malformed text also falls back to zero and shows as 01/01/70 00:00:00.
        return iso_seconds(v.toString()).value_or(0);
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        const QVariant v = at(i);
        switch (fields[i].conv) {
            case Conv::number:
                // The stored first value is passed over in favour of the caller's number.
                cells << QString::number(number);
                break;
            case Conv::time:
                cells << time_text(uint32_t(seconds(v)));
                break;
            case Conv::flag:
                cells << confert_flag(uint16_t(v.toLongLong()));
                break;
            case Conv::volume:
                // Narrowing to float before the text is made restores the value the instrument
                // sent.
                cells << confert_vol(float(v.toDouble()));
                break;
            case Conv::temperature:
                cells << temperature_text(float(v.toDouble()));
                break;
            case Conv::hours:
                cells << convert_to_hours(v.toLongLong());
                break;
            // A dosing value is already the finished duration, so it needs no start and end here
            // and shares the time-of-day text.
            case Conv::day_time:
            case Conv::dosing:
                cells << day_time_text(v.toLongLong());
                break;
            case Conv::dose_index:
                cells << QString::number(v.toLongLong());
                break;
            case Conv::event:
            case Conv::failure:
            case Conv::mode:
                // Null stands for a situation or failure still on, and gives the same "-" as
                // event_text and failure_text.
                cells << (v.isNull() ? QStringLiteral("-") : v.toString());
                break;
        }
    }
    return cells;
}
