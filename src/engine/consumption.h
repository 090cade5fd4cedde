// How much an instrument's channels measured in a month, day by day: the
// forward and reverse volumes and the failure time ("Тотк") of the daily
// archive, or, for a day missing there, the sum of that day's hourly
// records. A value that is not in the database stays missing, never 0.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class ArchiveReader;

struct ChannelFigures {
    std::optional<double> forward_m3, reverse_m3;
    std::optional<int64_t> failure_s;
};

enum class DaySource : uint8_t { daily, hourly, none };

struct ConsumptionDay {
    QDate day;
    DaySource source = DaySource::none;
    std::array<ChannelFigures, 4> channel;
    // Empty: complete. Otherwise what is missing, in Russian, e.g.
    // "нет суточной записи; нет часовых записей: 03:00, 04:00".
    QString missing;
    int hours = 0;  // hourly records summed (source hourly)
    bool complete() const { return missing.isEmpty(); }
};

struct InstrumentConsumption {
    int64_t instrument = 0;
    QString identification, name;
    std::vector<ConsumptionDay> days;  // every day of the month
    // Sums of the days that have the value; missing when no day has it.
    std::array<ChannelFigures, 4> total;
    int incomplete_days = 0;
    bool complete() const { return incomplete_days == 0; }
};

// One instrument (`instrument` >= 0) or all of them (-1), ordered as
// instruments() orders them; `month` is any day of the month. nullopt on a
// database error, with `why` set.
std::optional<std::vector<InstrumentConsumption>> consumption(ArchiveReader &db, int64_t instrument,
                                                              QDate month, QString *why = nullptr);
