// The instrument's register map and the register bank that holds it.
// Addresses are six-digit: 3xxxxx input, 4xxxxx holding registers, the
// last five digits the one-based register number.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

namespace sim {

enum class Kind : uint8_t {
    U16,    // one register
    I32,    // two registers, signed, high word first
    F32,    // two registers, IEEE single, high word first
    Total,  // four registers: I32 whole part, then F32 fraction
};

constexpr int words(Kind k) {
    return k == Kind::U16 ? 1 : k == Kind::Total ? 4 : 2;
}

// One quantity, repeated `items` times (channels, outputs, preset doses)
// `stride` registers apart; item i starts at value + i * step.
struct RegisterRange {
    int address;
    Kind kind;
    uint8_t items;
    uint8_t stride;
    double value;
    double step;
};

std::span<const RegisterRange> register_map();

// Addresses the device logic acts on.
namespace reg {
inline constexpr int network_address = 400001;
inline constexpr int baud_code = 400002;
inline constexpr int rts_delay = 400003;
inline constexpr int time_mode = 400065;
inline constexpr int clean_archives = 400066;
inline constexpr int clean_journals = 400067;
inline constexpr int initialise = 400078;
inline constexpr int device_kind = 400079;
inline constexpr int reset_volumes = 400083;
inline constexpr int channel_count = 300027;
inline constexpr int configuration = 300028;
inline constexpr int clock = 432769;
inline constexpr int winter_time = 432771;
inline constexpr int summer_time = 432773;
inline constexpr int archive_period = 416388;
inline constexpr int last_hour_record = 332775;  // then day, month, free-period
inline constexpr int volume_plus = 332811;       // Total, channel stride 32
inline constexpr int volume_minus = 332815;      // Total, channel stride 32
inline constexpr int mass_plus = 333001;         // Total, channel stride 4
inline constexpr int mass_minus = 333017;        // Total, channel stride 4
inline constexpr int time_difference = 349473;   // F32, stride 2
inline constexpr int half_sum = 349481;
inline constexpr int sound_velocity = 349545;
inline constexpr int flow_velocity = 349553;
inline constexpr int flow_rate = 349577;
inline constexpr int inner_diameter = 449277;  // F32, stride 96
inline constexpr int zero_offset = 449817;     // F32, stride 2
inline constexpr int table_sound_velocity = 449745;
inline constexpr int extra_delay = 449809;
inline constexpr int zero_command = 400265;     // stride 1
inline constexpr int sensor_command = 400114;   // stride 32
inline constexpr int delay_command = 400269;    // stride 1
inline constexpr int start_frequency = 400347;  // stride 1
inline constexpr int stop_frequency = 400351;
inline constexpr int scan_frequency = 300121;
inline constexpr int optimal_frequency = 300125;
inline constexpr int doser_command = 400273;  // stride 1
inline constexpr int doser_state = 300023;
inline constexpr int doser_time = 316397;
inline constexpr int doser_volume = 349171;  // F32, stride 2
inline constexpr int dose_choice = 400112;   // stride 32
inline constexpr int set_dose = 449213;      // F32, stride 2
inline constexpr int preset_dose = 449913;   // F32, stride 2, eight of them
}  // namespace reg

class RegisterBank {
public:
    RegisterBank() { load_defaults(); }

    // Every register of the map at its start value; with `holding_only`
    // the input registers (measurements) keep theirs.
    void load_defaults(bool holding_only = false);

    bool in_map(int address) const;
    uint16_t get(int address) const;
    void set(int address, uint16_t value);  // ignored outside the map
    uint32_t get_u32(int address) const;
    void set_u32(int address, uint32_t value);
    float get_float(int address) const;
    void set_float(int address, float value);
    // Whole part plus fraction, as the volume and mass registers hold them.
    double get_total(int address) const;
    void set_total(int address, double value);
    void set_value(int address, Kind kind, double value);

private:
    using Table = std::array<uint16_t, 65536>;
    using Map = std::bitset<65536>;
    // Null when the address names no register number of the two tables.
    uint16_t *word(int address);
    const uint16_t *word(int address) const;
    const Map *map_of(int address) const;

    Table input_{}, holding_{};
    Map input_map_, holding_map_;
};

}  // namespace sim
