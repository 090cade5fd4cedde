// How much an instrument's channels measured in a month, day by day. The
// volumes of a totals record are the channel's counters (V+, V-) at the
// record's time, so a day's volume is the counter at the next midnight less
// the one at this midnight, each read from the daily record or, where that
// is missing, from the hourly record of the same instant. The failure time
// ("Тотк") is the period's own: the daily record's, or the sum of the day's
// 24 hourly records. A value that is not in the database stays missing,
// never 0.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class ArchiveReader;

// A day's or a month's volumes and failure time of one channel.
struct ChannelFigures {
    std::optional<double> forward_m3, reverse_m3;
    std::optional<int64_t> failure_s;
};

// Where the day's figures came from: its daily record, its hourly records,
// or nowhere.
enum class DaySource : uint8_t { daily, hourly, none };

struct ConsumptionDay {
    QDate day;
    DaySource source = DaySource::none;
    std::array<ChannelFigures, 4> channel;
    // Empty: complete. Otherwise what is missing, in Russian, e.g.
    // "нет суточной записи; нет часовых записей за 03:00-05:00".
    QString missing;
    int hours = 0;  // hourly records of the day (source hourly)
    bool complete() const { return missing.isEmpty(); }
};

struct InstrumentConsumption {
    int64_t instrument = 0;
    QString identification, name;
    std::vector<ConsumptionDay> days;  // every day of the month
    // The month's volumes: the counters at the next month's first midnight
    // less those at this month's, where both are stored, else the sum of
    // the days that have one; the failure time is the sum of the days'.
    // Missing when nothing gives the value.
    std::array<ChannelFigures, 4> total;
    int incomplete_days = 0;
    bool complete() const { return incomplete_days == 0; }
};

// One instrument (`instrument` >= 0) or all of them (-1), ordered as
// instruments() orders them; `month` is any day of the month. nullopt on a
// database error, with `why` set.
std::optional<std::vector<InstrumentConsumption>> consumption(ArchiveReader &db, int64_t instrument,
                                                              QDate month, QString *why = nullptr);
