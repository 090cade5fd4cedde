#include "registers.h"

#include <bit>
#include <cmath>
#include <utility>

namespace sim {

namespace {

using K = Kind;

// A DN300 steel pipe with clamp-on sensors, water flowing in every channel.
constexpr RegisterRange kMap[] = {
    // Interface, device kind, commands
    {400001, K::U16, 1, 0, 1, 0},     // network address
    {400002, K::U16, 1, 0, 4, 0},     // baud rate code: 19200
    {400003, K::U16, 1, 0, 50, 0},    // RTS delay, ms
    {400065, K::U16, 1, 0, 1, 0},     // time-change mode: standard
    {400066, K::U16, 2, 1, 0, 0},     // clean archives, clean journals
    {400078, K::U16, 1, 0, 0, 0},     // initialisation
    {400079, K::U16, 1, 0, 0, 0},     // device kind
    {400083, K::U16, 1, 0, 0, 0},     // volume reset
    {300027, K::U16, 1, 0, 4, 0},     // channel count
    {300028, K::U16, 1, 0, 0, 0},     // configuration
    {300032, K::U16, 1, 0, 0, 0},     // operating mode
    {332771, K::I32, 2, 2, 1210, 1},  // secondary, primary computer
    // Clock and change dates (set from the computer's clock at start)
    {432769, K::I32, 3, 2, 0, 0},
    // Archives: last record times (hourly, daily, monthly, free), period
    {332775, K::I32, 4, 2, 0, 0},
    {416388, K::U16, 1, 0, 8, 0},  // 6 min
    // Measurements
    {349577, K::F32, 4, 2, 320.0, -60.0},          // flow rate, m3/h
    {349553, K::F32, 4, 2, 1.19, -0.22},           // flow velocity, m/s
    {349545, K::F32, 4, 2, 1.483, 0.001},          // sound velocity, km/s
    {349473, K::F32, 4, 2, 0.124, -0.02},          // time-of-flight difference, us
    {349481, K::F32, 4, 2, 210.5, 0.3},            // half-sum, us
    {332811, K::Total, 4, 32, 12345.678, 1000.0},  // V+
    {332815, K::Total, 4, 32, 12.25, 1.5},         // V-
    {333001, K::Total, 4, 4, 12320.987, 998.0},    // M+
    {333017, K::Total, 4, 4, 12.2255, 1.497},      // M-
    {316493, K::U16, 4, 1, 0, 0},                  // channel state words
    // Channel settings, one block of 32 per channel
    {400097, K::U16, 4, 32, 0, 0},   // sensor type: clamp-on
    {400098, K::U16, 4, 32, 1, 0},   // scheme: Z
    {400099, K::U16, 4, 32, 0, 0},   // wall material
    {400100, K::U16, 4, 32, 0, 0},   // coating material
    {400101, K::U16, 4, 32, 5, 0},   // median
    {400103, K::U16, 4, 32, 20, 0},  // Kdt threshold, %
    {400106, K::U16, 4, 32, 1, 0},   // flow sign
    {400112, K::U16, 4, 32, 0, 0},   // dose choice
    {400114, K::U16, 4, 32, 0, 0},   // sensor calibration command
    {400122, K::U16, 4, 32, 1, 0},   // measurements on
    {400123, K::U16, 4, 32, 10, 0},  // filter low
    {400124, K::U16, 4, 32, 60, 0},  // filter high
    {400125, K::U16, 1, 0, 0, 0},    // probe voltage (whole device)
    {400126, K::U16, 1, 0, 1, 0},    // sampling rate (whole device)
    {400127, K::U16, 4, 32, 7, 0},   // reference length
    {400245, K::U16, 4, 1, 0, 0},    // filter type
    {416419, K::U16, 4, 16, 4, 0},   // averaging
    {416485, K::U16, 4, 1, 10, 0},   // inertia time, s
    // Pipe and sensor, one block of 96 per channel
    {449265, K::F32, 4, 96, 1021.02, 0},  // circumference, mm
    {449267, K::F32, 4, 96, 8.0, 0},      // wall thickness
    {449269, K::F32, 4, 96, 0.0, 0},      // coating thickness
    {449271, K::F32, 4, 96, 325.0, 0},    // outer diameter
    {449273, K::F32, 4, 96, 325.0, 0},    // diameter in the sensor plane
    {449275, K::F32, 4, 96, 150.0, 0},    // axial base
    {449277, K::F32, 4, 96, 309.0, 0},    // inner diameter
    {449279, K::F32, 4, 96, 250.0, 0},    // instrument base
    {449281, K::F32, 4, 96, 100.0, 0},    // U-bend axial base
    {449285, K::F32, 4, 96, 1.0, 0},      // viscosity, cSt
    {449287, K::F32, 4, 96, 0.1, 0},      // roughness
    {449291, K::F32, 4, 96, 2.5, 0},      // phase velocity
    {449331, K::F32, 4, 96, 0.5, 0},      // time averaging coefficient
    {449333, K::F32, 4, 96, 10.0, 0},     // max flow velocity
    {449335, K::F32, 4, 96, 0.5, 0},      // dt averaging coefficient
    {449833, K::F32, 4, 2, 0.5, 0},       // acceleration
    {449841, K::F32, 4, 2, 0.01, 0},      // cut-off
    {449849, K::F32, 4, 2, 1.0, 0},       // lower setting
    {449857, K::F32, 4, 2, 500.0, 0},     // upper setting
    // Signal acquisition
    {400305, K::U16, 4, 1, 4, 0},         // probe length, periods
    {400309, K::U16, 4, 1, 30, 0},        // gain setting
    {400313, K::U16, 4, 1, 1, 0},         // automatic gain control
    {400317, K::U16, 4, 1, 40, 0},        // probe frequency: 1 MHz
    {432961, K::F32, 4, 16, 20.0, 0},     // search window start, us
    {432963, K::F32, 4, 16, 180.0, 0},    // search window end, us
    {432965, K::I32, 4, 16, 2500, 0},     // detection threshold
    {432969, K::I32, 4, 16, 20000, 0},    // power maximum
    {300049, K::U16, 4, 16, 31, 1},       // present gain
    {316501, K::U16, 4, 1, 1200, -50},    // signal amplitude
    {333139, K::I32, 4, 2, 15000, -500},  // signal power
    // Calibration
    {449745, K::F32, 4, 2, 1.483, 0},  // table sound velocity, km/s
    {449761, K::F32, 4, 2, 3.23, 0},   // speed in the wall
    {449769, K::F32, 4, 2, 2.5, 0},    // speed in the coating
    {449777, K::F32, 4, 2, 1.0, 0},    // Kp
    {449785, K::F32, 4, 2, 1.0, 0},    // K1
    {449793, K::F32, 4, 2, 1.0, 0},    // K2
    {449801, K::F32, 4, 2, 1.0, 0},    // K3
    {449809, K::F32, 4, 2, 0.5, 0},    // additional delay, us
    {449817, K::F32, 4, 2, 0.012, 0},  // zero offset, us
    {449889, K::F32, 4, 2, 0.25, 0},   // beam weights
    {449897, K::F32, 4, 2, 1.0, 0},    // Ks
    {300121, K::U16, 4, 1, 40, 0},     // frequency being scanned
    {300125, K::U16, 4, 1, 40, 0},     // optimal frequency
    {400347, K::U16, 4, 1, 30, 0},     // scan start frequency
    {400351, K::U16, 4, 1, 45, 0},     // scan stop frequency
    {400265, K::U16, 4, 1, 0, 0},      // zero calibration command
    {400269, K::U16, 4, 1, 0, 0},      // delay calibration command
    // Universal output
    {400010, K::U16, 1, 0, 2, 0},       // type: pulse
    {400019, K::U16, 1, 0, 1, 0},       // active state
    {400028, K::U16, 1, 0, 3, 0},       // frequency parameter
    {400037, K::U16, 1, 0, 1, 0},       // pulse parameter
    {400046, K::U16, 1, 0, 2, 0},       // logic parameter
    {416389, K::U16, 1, 0, 50, 0},      // pulse duration, ms
    {300003, K::U16, 1, 0, 0, 0},       // output errors
    {300012, K::U16, 1, 0, 0, 0},       // output state
    {449153, K::F32, 1, 0, 1000.0, 0},  // pulses per m3
    {449171, K::F32, 1, 0, 400.0, 0},   // upper flow bound
    {449221, K::F32, 1, 0, 0.001, 0},   // m3 per pulse
    {449239, K::F32, 1, 0, 0.0, 0},     // lower flow bound
    {450177, K::F32, 1, 0, 1000.0, 0},  // max frequency, Hz
    {349153, K::F32, 1, 0, 800.0, 0},   // present frequency, Hz
    // Current outputs
    {400363, K::U16, 2, 1, 3, 3},      // parameter
    {400365, K::U16, 2, 1, 2, 0},      // range 4-20
    {400367, K::U16, 2, 1, 1, 0},      // filter coefficient
    {450263, K::F32, 2, 2, 400.0, 0},  // upper bound
    {450267, K::F32, 2, 2, 0.0, 0},    // lower bound
    {300036, K::U16, 2, 1, 0, 0},      // status
    // Resistance thermometer
    {300033, K::U16, 3, 1, 0, 0},       // state, error, status
    {349179, K::F32, 1, 0, 21.5, 0},    // temperature, C
    {349181, K::F32, 1, 0, 541.9, 0},   // measured resistance
    {400355, K::U16, 1, 0, 0, 0},       // control (0 on)
    {400356, K::U16, 1, 0, 1, 0},       // resistance point control (1 on)
    {400357, K::U16, 1, 0, 5, 0},       // sensor type Pt1000/1.385
    {450243, K::F32, 1, 0, 500.0, 0},   // Rnn
    {450245, K::F32, 1, 0, 842.4, 0},   // Rvn
    {450247, K::F32, 1, 0, 505.0, 0},   // reference resistance
    {450249, K::F32, 3, 2, 0.0, 0},     // KR2, KR1, KR0 set below
    {450255, K::F32, 1, 0, 50.0, 0},    // Rmin
    {450257, K::F32, 1, 0, 2000.0, 0},  // Rmax
    // Dosers
    {400273, K::U16, 4, 1, 0, 0},      // command
    {300023, K::U16, 4, 1, 0, 0},      // state
    {316397, K::U16, 4, 1, 0, 0},      // dosing time, s
    {349171, K::F32, 4, 2, 0.0, 0},    // measured volume
    {449213, K::F32, 4, 2, 1.5, 0.5},  // set dose
    {449913, K::F32, 8, 2, 0.5, 0.5},  // preset doses 1..8
};

}  // namespace

std::span<const RegisterRange> register_map() {
    return kMap;
}

void RegisterBank::load_defaults(bool holding_only) {
    for (const RegisterRange &r : kMap) {
        if (holding_only && r.address / 100000 != 4) continue;
        for (int i = 0; i < r.items; ++i) {
            const int a = r.address + i * r.stride;
            Map &m = a / 100000 == 3 ? input_map_ : holding_map_;
            for (int w = 0; w < words(r.kind); ++w) m.set(a % 100000 - 1 + w);
            set_value(a, r.kind, r.value + i * r.step);
        }
    }
    set_float(450251, 1.0f);  // KR1: resistance taken as measured
}

const RegisterBank::Map *RegisterBank::map_of(int address) const {
    const int table = address / 100000;
    const int number = address % 100000;
    if (number < 1 || number > 65536) return nullptr;
    return table == 3 ? &input_map_ : table == 4 ? &holding_map_ : nullptr;
}

const uint16_t *RegisterBank::word(int address) const {
    const Map *m = map_of(address);
    if (!m) return nullptr;
    const Table &t = m == &input_map_ ? input_ : holding_;
    return &t[address % 100000 - 1];
}

uint16_t *RegisterBank::word(int address) {
    return const_cast<uint16_t *>(std::as_const(*this).word(address));
}

bool RegisterBank::in_map(int address) const {
    const Map *m = map_of(address);
    return m && m->test(address % 100000 - 1);
}

uint16_t RegisterBank::get(int address) const {
    return in_map(address) ? *word(address) : 0;
}

void RegisterBank::set(int address, uint16_t value) {
    if (in_map(address)) *word(address) = value;
}

uint32_t RegisterBank::get_u32(int address) const {
    return uint32_t(get(address)) << 16 | get(address + 1);
}

void RegisterBank::set_u32(int address, uint32_t value) {
    set(address, value >> 16);
    set(address + 1, value & 0xFFFF);
}

float RegisterBank::get_float(int address) const {
    return std::bit_cast<float>(get_u32(address));
}

void RegisterBank::set_float(int address, float value) {
    set_u32(address, std::bit_cast<uint32_t>(value));
}

double RegisterBank::get_total(int address) const {
    return int32_t(get_u32(address)) + double(get_float(address + 2));
}

void RegisterBank::set_total(int address, double value) {
    double whole = std::floor(value);
    float fraction = float(value - whole);
    if (fraction >= 1.0f) {  // rounded up to the next whole unit
        whole += 1;
        fraction = 0;
    }
    set_u32(address, uint32_t(int32_t(whole)));
    set_float(address + 2, fraction);
}

void RegisterBank::set_value(int address, Kind kind, double value) {
    switch (kind) {
        case Kind::U16:
            set(address, uint16_t(value));
            break;
        case Kind::I32:
            set_u32(address, uint32_t(int32_t(value)));
            break;
        case Kind::F32:
            set_float(address, float(value));
            break;
        case Kind::Total:
            set_total(address, value);
            break;
    }
}

}  // namespace sim
