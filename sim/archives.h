// The instrument's archives: record layouts, the calendar of the periodic
// archives and the store that answers function-65 requests.
//
// Archives 0-5 are read by time: hourly, daily and monthly totals (0-2),
// free-period (3), hourly and daily temperature (4, 5); a record is stamped
// with the start of its period. Archives 6-16 are read by record number:
// dosers 1-4 (6-9), abnormal situations of channels 1-4 and of the
// discrete output (10-14), failures (15), mode changes (16).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sim {

inline constexpr int kArchiveCount = 17;

enum class Layout { Totals, FreePeriod, Temperature, Dose, Event, ModeChange };

Layout layout_of(int archive);
int record_size(int archive);  // payload bytes in the reply: 64, 48, 22, 22, 12, 6
bool by_time(int archive);
int capacity(int archive);  // record numbers of a by-number archive: 512, or 60

// Calendar with UTC rules, no zone and no summer time.
int64_t days_from_civil(int year, int month, int day);
void civil_from_days(int64_t days, int &year, int &month, int &day);
// Seconds since 01/01/70 of a request selector (s, min, h, day, month,
// year within the century); -1 for fields that name no time.
int64_t selector_time(const uint8_t *selector);
// Free-period archiving period in seconds by the value of its register.
int archive_period_seconds(int code);
// Start of the period of `archive` that holds `t`, and of the one after.
uint32_t period_start(int archive, uint32_t t, int free_period);
uint32_t next_period(int archive, uint32_t start, int free_period);

// Record layouts as the instrument sends them (big-endian), from the byte
// after the reply's byte count.
struct TotalsRecord {
    uint32_t time = 0;
    uint16_t common_flags = 0, failure_flags = 0;
    struct Channel {
        float v_plus = 0, v_minus = 0;
        uint32_t failure_time = 0;
        uint16_t flags = 0;
    } channel[4];
    std::vector<uint8_t> bytes() const;
};

struct FreePeriodRecord {
    uint32_t time = 0;
    uint16_t common_flags = 0, failure_flags = 0;
    struct Channel {
        float v_plus = 0, v_minus = 0;
        uint16_t flags = 0;
    } channel[4];
    std::vector<uint8_t> bytes() const;
};

struct TemperatureRecord {
    uint32_t time = 0, work_time = 0;
    uint16_t flags = 0;
    float mean = 0, min = 0, max = 0;
    std::vector<uint8_t> bytes() const;
};

struct DoseRecord {
    uint32_t start = 0, end = 0, third = 0;
    float set_dose = 0, measured_dose = 0;
    uint16_t index = 0;  // zero-based
    std::vector<uint8_t> bytes() const;
};

// Abnormal situations and failures.
struct EventRecord {
    uint32_t first_time = 0, second_time = 0;  // removal, start
    uint16_t kind = 0, number = 0;  // kind: 1 failure, 2 abnormal situation, 3 power loss
    std::vector<uint8_t> bytes() const;
};

struct ModeRecord {
    uint32_t time = 0;
    uint16_t mode = 0;  // 0 work, 1 service, 2 set-up, 3 test
    std::vector<uint8_t> bytes() const;
};

class Archives {
public:
    Archives() { fill_default(0); }

    // Plausible contents: periodic archives hold every completed period
    // back over their depth from the clock of each request; by-number
    // archives hold records up to `now`, with some numbers left empty.
    void fill_default(uint32_t now);
    // Removes every record; a periodic archive fills again with records
    // written (at the end of their period) after `from` (never, by default).
    void clear(int archive, uint32_t from = UINT32_MAX);
    // `key`: a period start (by time) or a record number. A payload shorter
    // than the layout is padded with zeros.
    void set(int archive, uint32_t key, std::vector<uint8_t> payload);
    void remove(int archive, uint32_t key);
    // The record stored or generated under `key` at clock `now`.
    std::optional<std::vector<uint8_t>> find(int archive, uint32_t key, uint32_t now,
                                             int free_period) const;
    // Stores a record after the newest of a by-number archive, wrapping
    // round at its capacity; returns its number.
    int append(int archive, std::vector<uint8_t> payload);
    // Time stamp of the newest record of a periodic archive, 0 when none.
    uint32_t last_time(int archive, uint32_t now, int free_period) const;

private:
    struct Store {
        bool generated = true;
        uint32_t from = 0;  // periodic: no generated record written by then
        std::map<uint32_t, std::optional<std::vector<uint8_t>>> records;  // nullopt: removed
        int next = 0;  // by number: where the next record goes
    };
    bool generated_at(int archive, uint32_t key, uint32_t now, int free_period) const;
    std::vector<uint8_t> generate(int archive, uint32_t key) const;

    std::array<Store, kArchiveCount> stores_;
    uint32_t anchor_ = 0;  // by-number records end here
};

}  // namespace sim
