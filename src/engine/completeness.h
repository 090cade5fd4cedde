// What is and is not stored of a periodic archive (hourly, daily, monthly,
// hourly and daily temperature) of one instrument: every period of a range
// is stored, marked absent by the instrument (a successful run asked for
// it and got no record), or never collected (no successful run covered it).
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class ArchiveReader;

enum class PeriodState : uint8_t { stored, absent, never_collected };

struct PeriodStatus {
    int64_t start = 0;  // seconds of the instrument's clock
    PeriodState state = PeriodState::stored;
    QString error;  // never collected: the error of the last failed run of the archive
};

struct Completeness {
    std::vector<PeriodStatus> periods;  // every period of the range, oldest first
    int stored = 0, absent = 0, never_collected = 0;
    int missing() const { return absent + never_collected; }
};

// Archives 0, 1, 2, 4 and 5 have periods of the instrument's clock: an hour,
// a calendar day, a calendar month.
bool periodic_archive(int archive);
int64_t period_start(int archive, int64_t t);
int64_t next_period(int archive, int64_t start);
// The periods of [from, to): those starting in it.
int64_t period_count(int archive, int64_t from, int64_t to);

// nullopt on a database error (or an archive that is not periodic), `why` set.
std::optional<Completeness> completeness(ArchiveReader &db, int64_t instrument, int archive,
                                         int64_t from, int64_t to, QString *why = nullptr);

// A month at a glance: per day, how many of its periods are in each state
// (a daily archive has one period a day, an hourly one 24).
struct DayCompleteness {
    QDate day;
    int stored = 0, absent = 0, never_collected = 0;
};
std::vector<DayCompleteness> month_grid(const Completeness &c, int archive, QDate month);
