/*
 * Answers which archive records exist and what they hold, computing default records on demand
 * instead of storing them. A lookup first takes an entry stored under the key, then falls back to
 * a generated record if the period or number qualifies. Stored entries without a value mark
 * removed records and hide the generated ones. Archives 0 to 5 are keyed by the start of a period,
 * the rest by a number that wraps at the capacity. fill_default sets the anchor that dates the
 * by-number defaults, so it has to run before they are read.
 */
#include "archives.h"

#include <algorithm>

namespace sim {

// Default record of an archive, in archive_records.cpp.
std::vector<uint8_t> default_record(int archive, uint32_t key, uint32_t anchor);
// Record numbers that a by-number archive holds by default (with gaps).
int default_count(int archive);
bool default_gap(int number);

namespace {

// How many periods the periodic archives reach back.
constexpr uint32_t kDepth[6] = {1440, 366, 48, 16384, 1440, 366};

constexpr int kPeriodSeconds[21] = {5,    10,    15,    20,    30,    60,    120,
                                    300,  360,   600,   900,   1200,  1800,  3600,
                                    7200, 10800, 14400, 21600, 28800, 43200, 86400};

}  // namespace

// Does no range check: a negative archive counts as Totals and one above 15 as ModeChange.
Layout layout_of(int archive) {
    if (archive <= 2) return Layout::Totals;
    if (archive == 3) return Layout::FreePeriod;
    if (archive <= 5) return Layout::Temperature;
    if (archive <= 9) return Layout::Dose;
    if (archive <= 15) return Layout::Event;
    return Layout::ModeChange;
}

// These must equal the lengths that the bytes() methods write, since set() pads payloads to them.
int record_size(int archive) {
    switch (layout_of(archive)) {
        case Layout::Totals:
            return 64;
        case Layout::FreePeriod:
            return 48;
        case Layout::Temperature:
            return 22;
        case Layout::Dose:
            return 22;
        case Layout::Event:
            return 12;
        case Layout::ModeChange:
            return 6;
    }
    return 0;
}

bool by_time(int archive) {
    return archive >= 0 && archive <= 5;
}

int capacity(int archive) {
    return archive == 15 ? 60 : 512;
}

int64_t days_from_civil(int year, int month, int day) {
    // The year is taken to start in March, which puts the leap day at its end. 01/01/1970 becomes
    // year 1969 with doy 306, doe 135080 and era 4, and 4 * 146097 + 135080 - 719468 = 0.
    const int64_t y = year - (month <= 2);
    // Division truncates toward zero; the shift by 399 makes negative years round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The fraction gives the days before a month counted from March: 0, 31, 61 and so on.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t days, int &year, int &month, int &day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 does not run into the next
    // year early. For day 0, (135080 - 92 + 3) / 365 gives 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    year = int(yoe + era * 400 + (month <= 2));
}

int64_t selector_time(const uint8_t *sel) {
    // Seconds come first and the two-digit year last, counted from 2000.
    const int s = sel[0], min = sel[1], h = sel[2], day = sel[3], month = sel[4], yy = sel[5];
    if (s > 59 || min > 59 || h > 23 || month < 1 || month > 12 || day < 1 || yy > 99) return -1;
    const int64_t days = days_from_civil(2000 + yy, month, day);
    int y, m, d;
    civil_from_days(days, y, m, d);
    // A day past the month's end rolls into a later month and comes back as another day: 31/04
    // returns as day 1.
    if (d != day) return -1;  // 31/04, 29/02 of a common year
    return days * 86400 + h * 3600 + min * 60 + s;
}

int archive_period_seconds(int code) {
    // An unknown code falls back to 360 s, the same as code 8.
    return code >= 0 && code < 21 ? kPeriodSeconds[code] : 360;
}

uint32_t period_start(int archive, uint32_t t, int free_period) {
    switch (archive) {
        case 0:
        case 4:
            return t - t % 3600;
        case 1:
        case 5:
            return t - t % 86400;
        case 3:
            // The lower bound of 1 prevents a division by zero, and a negative period from turning
            // into a huge unsigned one.
            return t - t % uint32_t(std::max(free_period, 1));
        case 2: {
            int y, m, d;
            civil_from_days(t / 86400, y, m, d);
            return uint32_t(days_from_civil(y, m, 1) * 86400);
        }
        default:
            return t;
    }
}

uint32_t next_period(int archive, uint32_t start, int free_period) {
    // Aligning first lets the caller pass a moment inside the period: 7265 in archive 0 gives
    // 10800, as 7200 does.
    const uint32_t s = period_start(archive, start, free_period);
    switch (archive) {
        case 0:
        case 4:
            return s + 3600;
        case 1:
        case 5:
            return s + 86400;
        case 3:
            return s + uint32_t(std::max(free_period, 1));
        case 2: {
            int y, m, d;
            civil_from_days(s / 86400, y, m, d);
            if (++m > 12) {
                m = 1;
                ++y;
            }
            return uint32_t(days_from_civil(y, m, 1) * 86400);
        }
        default:
            return s;
    }
}

void Archives::fill_default(uint32_t now) {
    anchor_ = now;
    for (int a = 0; a < kArchiveCount; ++a) {
        stores_[a] = Store{};
        // The next append goes after the defaults: archive 15 goes on at 45 % 60 = 45. The
        // remainder would matter once the defaults filled the capacity.
        if (!by_time(a)) stores_[a].next = default_count(a) % capacity(a);
    }
}

void Archives::clear(int archive, uint32_t from) {
    if (archive < 0 || archive >= kArchiveCount) return;
    Store &s = stores_[archive];
    s.records.clear();
    s.next = 0;
    // By-number archives stop generating after a clear. Periodic ones go on with periods that end
    // after `from`, unless it is UINT32_MAX, which leaves them empty.
    s.generated = by_time(archive) && from != UINT32_MAX;
    s.from = from;
}

void Archives::set(int archive, uint32_t key, std::vector<uint8_t> payload) {
    if (archive < 0 || archive >= kArchiveCount) return;
    // A short payload is filled up with zeros; a longer one is kept whole.
    if (payload.size() < size_t(record_size(archive))) payload.resize(record_size(archive));
    stores_[archive].records[key] = std::move(payload);
}

void Archives::remove(int archive, uint32_t key) {
    if (archive < 0 || archive >= kArchiveCount) return;
    // Erasing the entry would let the generated record show again, so an empty one is stored.
    stores_[archive].records[key] = std::nullopt;
}

bool Archives::generated_at(int archive, uint32_t key, uint32_t now, int free_period) const {
    const Store &s = stores_[archive];
    if (!s.generated) return false;
    if (!by_time(archive)) {
        return key < uint32_t(std::min(default_count(archive), capacity(archive))) &&
               !default_gap(int(key));
    }
    if (period_start(archive, key, free_period) != key) return false;
    // A record is written when its period ends: not yet, or before a clean.
    const uint32_t written = next_period(archive, key, free_period);
    // The hourly record 7200 ends at 10800: absent while now is 10799, present from 10800 on.
    if (written > now || written <= s.from) return false;
    // The oldest period kept: step back over the depth from the newest.
    const uint32_t newest =
        period_start(archive, period_start(archive, now, free_period) - 1, free_period);
    // Months differ in length, so age is counted on the calendar. From December 2020 to March 2024
    // it is 4 * 12 + (3 - 12) = 39, within the 48 kept.
    if (archive == 2) {
        int y, m, d, ky, km, kd;
        civil_from_days(newest / 86400, y, m, d);
        civil_from_days(key / 86400, ky, km, kd);
        return (y - ky) * 12 + (m - km) < int(kDepth[2]);
    }
    const uint32_t len = next_period(archive, key, free_period) - key;
    // The checks above put key at or before newest, so the difference cannot wrap. A depth of 1440
    // keeps the newest period and the 1439 before it.
    return newest - key < kDepth[archive] * uint64_t(len);
}

std::optional<std::vector<uint8_t>> Archives::find(int archive, uint32_t key, uint32_t now,
                                                   int free_period) const {
    if (archive < 0 || archive >= kArchiveCount) return std::nullopt;
    const Store &s = stores_[archive];
    // An entry marked removed is returned as no record here, before generation is tried.
    if (auto it = s.records.find(key); it != s.records.end()) return it->second;
    if (!generated_at(archive, key, now, free_period)) return std::nullopt;
    return default_record(archive, key, anchor_);
}

int Archives::append(int archive, std::vector<uint8_t> payload) {
    if (archive < 0 || archive >= kArchiveCount || by_time(archive)) return -1;
    Store &s = stores_[archive];
    const int number = s.next;
    set(archive, uint32_t(number), std::move(payload));
    // Past the last number the count starts again at 0 and later appends replace the records
    // there: in archive 15, number 59 is followed by 0.
    s.next = (number + 1) % capacity(archive);
    return number;
}

uint32_t Archives::last_time(int archive, uint32_t now, int free_period) const {
    if (!by_time(archive)) return 0;
    const Store &s = stores_[archive];
    uint32_t last = 0;
    const uint32_t newest =
        period_start(archive, period_start(archive, now, free_period) - 1, free_period);
    if (generated_at(archive, newest, now, free_period)) last = newest;
    // The newest record at or before `now`: the map is ordered by key.
    for (auto it = s.records.upper_bound(now); it != s.records.begin();) {
        // upper_bound gives the first key after now, so the step back comes before the read.
        --it;
        // Removed entries are passed over. A stored key may be older or newer than the generated
        // one, so the later of the two is returned.
        if (it->second) return std::max(last, it->first);
    }
    return last;
}

}  // namespace sim
