// Record layouts on the wire and the records an instrument fresh from
// service would hold.
#include <bit>
#include <cmath>

#include "archives.h"

namespace sim {

int default_count(int archive);

namespace {

// Appends values high byte first, whatever the host's byte order. Each call returns the writer
// itself, so the order of a chain is the order on the wire: u32(0x01020304) adds 01 02 03 04, and
// a float goes out as its bit pattern.
struct Writer {
    std::vector<uint8_t> b;
    Writer &u16(uint16_t v) {
        b.push_back(v >> 8);
        b.push_back(v & 0xFF);
        return *this;
    }
    Writer &u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Writer &f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
};

// Stable per-record variation.
uint32_t mix(uint32_t a, uint32_t b) {
    // The first argument fills the high half, so (1, 2) and (2, 1) start from different values. No
    // state is kept: equal arguments give equal results on each call.
    uint64_t x = (uint64_t(a) << 32 | b) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return uint32_t(x ^ (x >> 31));
}

constexpr uint32_t kCommissioned = 1577836800;             // 01/01/20 00:00:00
constexpr double kFlow[4] = {300.0, 240.0, 180.0, 120.0};  // mean m3/h

double hours_since_commissioning(uint32_t t) {
    // Unsigned subtraction would wrap for an earlier time, so that counts as zero hours.
    return t > kCommissioned ? (t - kCommissioned) / 3600.0 : 0.0;
}

float v_plus(int k, uint32_t t) {
    // Linear in time, so a later record does not show a smaller total. Channel 0 gains 24 * 300 =
    // 7200 a day, before rounding to float.
    return float(12000.0 + kFlow[k] * hours_since_commissioning(t));
}
float v_minus(int k, uint32_t t) {
    return float(10.0 + k + 0.002 * hours_since_commissioning(t));
}

// Now and then a channel loses its signal for a while.
uint16_t channel_flags(uint32_t h) {
    // The first test wins when both divide h: h = 0 gives 16, h = 89 gives 4.
    return h % 97 == 0 ? 1u << 4 : h % 89 == 0 ? 1u << 2 : 0;
}

std::vector<uint8_t> totals(uint32_t t, uint32_t h) {
    TotalsRecord r;
    r.time = t;
    r.common_flags = h % 211 == 0 ? 1 : 0;
    r.failure_flags = h % 401 == 0 ? 2 : 0;
    for (int k = 0; k < 4; ++k) {
        const uint16_t flags = channel_flags(mix(h, k));
        // The failure time is non-zero only with a flag set, and then 60 to 959. The k + 8 draws
        // it from another hash than the flags.
        r.channel[k] = {v_plus(k, t), v_minus(k, t), flags ? 60u + mix(h, k + 8) % 900 : 0u, flags};
    }
    return r.bytes();
}

std::vector<uint8_t> free_period(uint32_t t, uint32_t h) {
    FreePeriodRecord r;
    r.time = t;
    r.common_flags = h % 211 == 0 ? 1 : 0;
    for (int k = 0; k < 4; ++k)
        r.channel[k] = {v_plus(k, t), v_minus(k, t), channel_flags(mix(h, k))};
    return r.bytes();
}

std::vector<uint8_t> temperature(int archive, uint32_t t, uint32_t h) {
    const uint32_t len = archive == 4 ? 3600 : 86400;
    TemperatureRecord r;
    r.time = t;
    // About one record in 53 falls short by 1 to 30 minutes. With h = 53 an hourly record loses 60
    // * 24 = 1440 s and holds 2160, which also sets the flag below.
    r.work_time = h % 53 == 0 ? len - 60 * (1 + h % 30) : len;
    r.flags = r.work_time < len ? 1 : 0;
    // The swing peaks at 06:00. Daily records are keyed at midnight, where the sine is zero, so
    // they vary by the hash alone.
    const double day = 2 * M_PI * (t % 86400) / 86400.0;
    r.mean = float(18.0 + 3.0 * std::sin(day) + (h % 100) / 100.0);
    // The minimum lies 0.2 to 0.8 below the mean and the maximum 0.3 to 0.7 above, which keeps the
    // three in order.
    r.min = r.mean - float(0.2 + (h % 7) / 10.0);
    r.max = r.mean + float(0.3 + (h % 5) / 10.0);
    return r.bytes();
}

// By-number records lie one interval apart, the newest just before the
// moment the archives were filled.
uint32_t record_time(int archive, uint32_t number, uint32_t anchor, uint32_t interval) {
    // The number must be below the default count, or the subtraction wraps. Archive 6 holds 40:
    // number 39 lies one interval before the anchor, number 0 lies 40 before. An anchor too early
    // for that gives times counted up from zero instead.
    const uint32_t back = uint32_t(default_count(archive)) - number;
    return anchor > back * interval ? anchor - back * interval : number * interval;
}

std::vector<uint8_t> dose(int archive, uint32_t n, uint32_t anchor, uint32_t h) {
    DoseRecord r;
    // The start shifts by under 600 s and the dose lasts at most 1019 s, so it ends well inside
    // its four-hour interval.
    r.start = record_time(archive, n, anchor, 4 * 3600) + h % 600;
    r.end = r.start + 120 + h % 900;
    r.third = r.end - r.start;
    r.index = h % 9;
    r.set_dose = 0.5f * float(1 + h % 6);
    // The cast to int comes before the subtraction, as an unsigned remainder below 5 would wrap.
    // The result stays within 0.2 % of the set dose.
    r.measured_dose = r.set_dose * float(1.0 + (int(h % 11) - 5) * 0.0004);
    return r.bytes();
}

std::vector<uint8_t> event(int archive, uint32_t n, uint32_t anchor, uint32_t h) {
    EventRecord r;
    r.second_time = record_time(archive, n, anchor, 5400) + h % 1800;
    // The newest situation is still on: it has no removal time yet.
    const bool ongoing = int(n) == default_count(archive) - 1;
    // The field sent first holds the later moment, the removal. At most 1799 + 3029 = 4828 s into
    // the 5400 s interval, it comes before the next record's situation.
    r.first_time = ongoing ? 0 : r.second_time + 30 + h % 3000;
    if (archive == 15) {
        r.kind = 1;
        r.number = h % 4;
    } else if (archive == 14) {
        r.kind = 2;
        r.number = h % 13;
    } else {
        // Remainder 0 gives kind 1, remainder 1 gives kind 3 and the other eight give kind 2; kind
        // 3 carries number 0.
        r.kind = h % 10 == 0 ? 1 : h % 10 == 1 ? 3 : 2;
        r.number = r.kind == 2 ? h % 15 : r.kind == 1 ? h % 4 : 0;
    }
    return r.bytes();
}

std::vector<uint8_t> mode_change(uint32_t n, uint32_t anchor, uint32_t h) {
    ModeRecord r;
    r.time = record_time(16, n, anchor, 6 * 3600);
    r.mode = n % 2 == 0 ? 0 : 1 + h % 3;  // back to work after each visit
    return r.bytes();
}

}  // namespace

std::vector<uint8_t> TotalsRecord::bytes() const {
    // Comes to 8 + 4 * 14 = 64 bytes. A change of fields here must be matched in record_size.
    Writer w;
    w.u32(time).u16(common_flags).u16(failure_flags);
    for (const Channel &c : channel)
        w.f32(c.v_plus).f32(c.v_minus).u32(c.failure_time).u16(c.flags);
    return w.b;
}

std::vector<uint8_t> FreePeriodRecord::bytes() const {
    Writer w;
    w.u32(time).u16(common_flags).u16(failure_flags);
    for (const Channel &c : channel) w.f32(c.v_plus).f32(c.v_minus).u16(c.flags);
    return w.b;
}

std::vector<uint8_t> TemperatureRecord::bytes() const {
    // The chain yields a reference into the temporary writer, so b is copied out before the writer
    // is destroyed.
    return Writer{}.u32(time).u32(work_time).u16(flags).f32(mean).f32(min).f32(max).b;
}

std::vector<uint8_t> DoseRecord::bytes() const {
    return Writer{}.u32(start).u32(end).u32(third).f32(set_dose).f32(measured_dose).u16(index).b;
}

std::vector<uint8_t> EventRecord::bytes() const {
    return Writer{}.u32(first_time).u32(second_time).u16(kind).u16(number).b;
}

std::vector<uint8_t> ModeRecord::bytes() const {
    return Writer{}.u32(time).u16(mode).b;
}

int default_count(int archive) {
    // The first six are zero because those archives are keyed by time. The other counts stay below
    // capacity(), so default numbers do not wrap.
    constexpr int kCount[kArchiveCount] = {0, 0,   0,   0,  0,  0,  40, 25, 12,
                                           5, 300, 120, 60, 20, 50, 45, 400};
    return archive >= 0 && archive < kArchiveCount ? kCount[archive] : 0;
}

bool default_gap(int number) {
    return number % 23 == 11;
}

std::vector<uint8_t> default_record(int archive, uint32_t key, uint32_t anchor) {
    // The hash depends on archive and key only, so a record can be built anew on each read and
    // come out the same for the same anchor.
    const uint32_t h = mix(uint32_t(archive), key);
    switch (layout_of(archive)) {
        case Layout::Totals:
            return totals(key, h);
        case Layout::FreePeriod:
            return free_period(key, h);
        case Layout::Temperature:
            return temperature(archive, key, h);
        case Layout::Dose:
            return dose(archive, key, anchor, h);
        case Layout::Event:
            return event(archive, key, anchor, h);
        case Layout::ModeChange:
            return mode_change(key, anchor, h);
    }
    return {};
}

}  // namespace sim
