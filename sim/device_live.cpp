// What the instrument does by itself: measuring, counting volumes, running
// the clock, dosing and calibrating, and its answer to command registers.
#include <algorithm>
#include <cmath>

#include "device.h"

namespace sim {

namespace {

constexpr double kDensity = 0.998;  // t/m3, water
// Separate bits, so that several procedures can run on one channel at once and be ended one by
// one.
constexpr int kZero = 1, kSensor = 2, kDelay = 4;
constexpr double kTrueZero = 0.0087;  // us

}  // namespace

// The order matters: the clock moves first, then the channels get their new flow, then the dosers
// add up that flow, and the last-record registers follow from the new clock.
void Device::tick(double seconds) {
    running_ += seconds;
    clock_fraction_ += seconds;
    // The register counts whole seconds and the remainder is carried over: two ticks of 0.6 s move
    // the clock by 1 and leave 0.2.
    if (clock_fraction_ >= 1) {
        const double whole = std::floor(clock_fraction_);
        regs.set_u32(reg::clock, clock() + uint32_t(whole));
        clock_fraction_ -= whole;
    }
    for (int k = 0; k < channels_; ++k) {
        // Swings 4 % either side of the base over 40 s of running time, so a base of 10 moves
        // between 9.6 and 10.4. The term k shifts the phase so that the channels do not move
        // together.
        const double q = flow_base_[k] * (1 + 0.04 * std::sin(2 * M_PI * running_ / 40 + k));
        const double d_mm = regs.get_float(reg::inner_diameter + 96 * k);
        // Square millimetres to square metres: a diameter of 100 gives 0.00785 m2. A diameter of
        // zero or less takes a fixed area, which keeps the division below defined.
        const double area = d_mm > 0 ? M_PI * d_mm * d_mm / 4e6 : 0.075;
        const double v = q / 3600 / area;
        regs.set_float(reg::flow_rate + 2 * k, float(q));
        regs.set_float(reg::flow_velocity + 2 * k, float(v));
        regs.set_float(reg::half_sum + 2 * k, float(210.5 + 0.3 * k + 0.01 * std::sin(running_)));
        const int c = calibration_[k];
        // Zero calibration runs with the flow stopped: only the channel's own
        // zero shift is left, which the calibration then takes as offset.
        const double offset = regs.get_float(reg::zero_offset + 2 * k);
        regs.set_float(reg::time_difference + 2 * k,
                       float(c & kZero ? kTrueZero + 0.001 * k + 0.0004 * std::sin(7 * running_)
                                       : offset + 0.1 * v));
        const double table = regs.get_float(reg::table_sound_velocity + 2 * k);
        // While the delay calibration runs the reading settles on the table value; otherwise it
        // stays near the channel's own figure, the same one calibration_command() uses when the
        // procedure ends.
        regs.set_float(reg::sound_velocity + 2 * k, float((c & kDelay ? table : 1.483 + 0.001 * k) +
                                                          0.0005 * std::sin(3 * running_ + k)));
        if (c & kSensor) {
            const int first = regs.get(reg::start_frequency + k);
            // A stop frequency below the start is raised to it, so the scan then stays on one
            // step.
            const int last = std::max<int>(first, regs.get(reg::stop_frequency + k));
            int f = regs.get(reg::scan_frequency + k) + 1;
            // Moves one step per tick and starts again at the first step after the last, or when
            // the register was left outside the range.
            if (f > last || f < first) f = first;
            regs.set(reg::scan_frequency + k, uint16_t(f));
            // These sensors answer best near 1 MHz.
            if (std::abs(f - 40) < std::abs(int(regs.get(reg::optimal_frequency + k)) - 40))
                regs.set(reg::optimal_frequency + k, uint16_t(f));
        }
        // Hourly flow to the volume of this tick: 36 m3/h over 1 s adds 0.01 m3. The sign of the
        // flow selects the total, so both totals only grow here, and zero flow counts as forward.
        const double dv = std::abs(q) * seconds / 3600;
        const int v_reg = (q >= 0 ? reg::volume_plus : reg::volume_minus) + 32 * k;
        const int m_reg = (q >= 0 ? reg::mass_plus : reg::mass_minus) + 4 * k;
        regs.set_total(v_reg, regs.get_total(v_reg) + dv);
        regs.set_total(m_reg, regs.get_total(m_reg) + dv * kDensity);
    }
    for (int d = 0; d < 4; ++d) {
        // Doser d measures the flow of channel d, and state 1 means a dose is running.
        if (regs.get(reg::doser_state + d) != 1) continue;
        dose_elapsed_[d] += seconds;
        // The register has 16 bits and stops at 65535 s, while the elapsed time behind it goes on.
        regs.set(reg::doser_time + d, uint16_t(std::min(dose_elapsed_[d], 65535.0)));
        const double volume = regs.get_float(reg::doser_volume + 2 * d) +
                              std::abs(regs.get_float(reg::flow_rate + 2 * d)) * seconds / 3600;
        regs.set_float(reg::doser_volume + 2 * d, float(volume));
        // Checked once per tick, so the measured dose can exceed the target by up to the volume of
        // one tick.
        if (volume >= dose_target_[d]) finish_dose(d);
    }
    refresh_last_records();
}

void Device::adopt(int address) {
    if (address >= reg::flow_rate && address < reg::flow_rate + 8) {
        // Each flow rate takes two registers and either of them leads to its channel: offset 3
        // gives channel 1.
        const int k = (address - reg::flow_rate) / 2;
        flow_base_[k] = regs.get_float(reg::flow_rate + 2 * k);
    } else if (address == reg::clock || address == reg::clock + 1) {
        clock_fraction_ = 0;
    }
    refresh_last_records();
}

// Called after the new value is in the bank. The one-shot commands below put their register back
// to 0 whatever was written, and act just on the value 1.
void Device::written(int address) {
    const uint16_t v = regs.get(address);
    switch (address) {
        case reg::network_address:
            // Noted here and applied at the end of handle(), so the reply to this write still
            // carries the old address. Values outside 1 to 247 do not change the address the
            // device answers to.
            if (v >= 1 && v <= 247) address_written_ = v;
            return;
        case reg::baud_code:
            // This bound also protects the simulator, which uses the code as an index into
            // baud_rates.
            if (v < std::size(baud_rates)) speed_code_written_ = v;
            return;
        case reg::clean_archives:
            if (v == 1)
                for (int a = 0; a < 6; ++a) archives.clear(a, clock());  // new records still come
            regs.set(address, 0);
            refresh_last_records();
            return;
        case reg::clean_journals:
            // Without a start time these archives stay empty until a new record is appended.
            if (v == 1)
                for (int a = 6; a < kArchiveCount; ++a) archives.clear(a);
            regs.set(address, 0);
            return;
        case reg::initialise:
            if (v == 1) {
                // Factory settings, but the line settings, kind and clock stay.
                const RegisterBank kept = regs;
                regs.load_defaults(true);
                for (int a :
                     {reg::network_address, reg::baud_code, reg::rts_delay, reg::device_kind})
                    regs.set(a, kept.get(a));
                // The range runs from the clock to the second register of the summer time, taking
                // along what lies between.
                for (int a = reg::clock; a < reg::summer_time + 2; ++a) regs.set(a, kept.get(a));
            }
            regs.set(address, 0);
            return;
        case reg::reset_volumes:
            if (v == 1) {
                for (int k = 0; k < 4; ++k) {
                    for (int a : {reg::volume_plus + 32 * k, reg::volume_minus + 32 * k,
                                  reg::mass_plus + 4 * k, reg::mass_minus + 4 * k})
                        regs.set_total(a, 0);
                }
            }
            regs.set(address, 0);
            return;
        case reg::clock:
        case reg::clock + 1:
            clock_fraction_ = 0;
            refresh_last_records();
            return;
        case reg::archive_period:
            refresh_last_records();
            return;
        default:
            break;
    }
    // Doser, zero and delay commands sit in consecutive registers, one per channel. Sensor
    // commands lie 32 apart, so sensor_command + 64 is channel 2 and addresses between the steps
    // are ignored.
    if (address >= reg::doser_command && address < reg::doser_command + 4)
        doser_command(address - reg::doser_command, v);
    else if (address >= reg::zero_command && address < reg::zero_command + 4)
        calibration_command(address - reg::zero_command, kZero, v);
    else if (address >= reg::delay_command && address < reg::delay_command + 4)
        calibration_command(address - reg::delay_command, kDelay, v);
    else if (address >= reg::sensor_command && (address - reg::sensor_command) % 32 == 0 &&
             address <= reg::sensor_command + 96)
        calibration_command((address - reg::sensor_command) / 32, kSensor, v);
}

// States are 0 idle, 1 running and 2 finished. A start during a running dose and a stop without
// one do nothing. A cancel clears the doser from any state and leaves no record.
void Device::doser_command(int d, uint16_t command) {
    const uint16_t state = regs.get(reg::doser_state + d);
    if (command == 1 && state != 1) {  // start
        const int choice = regs.get(reg::dose_choice + 32 * d);
        // Choices 1 to 8 select a shared preset; other values fall back to the doser's own set
        // dose. The target is fixed here, so later changes to those registers do not affect the
        // running dose.
        dose_target_[d] = choice >= 1 && choice <= 8
                              ? regs.get_float(reg::preset_dose + 2 * (choice - 1))
                              : regs.get_float(reg::set_dose + 2 * d);
        dose_start_[d] = clock();
        dose_elapsed_[d] = 0;
        regs.set(reg::doser_time + d, 0);
        regs.set_float(reg::doser_volume + 2 * d, 0);
        regs.set(reg::doser_state + d, 1);
    } else if (command == 2 && state == 1) {  // stop: the dose ends short
        finish_dose(d);
    } else if (command == 0) {  // cancel
        regs.set(reg::doser_state + d, 0);
        regs.set(reg::doser_time + d, 0);
        regs.set_float(reg::doser_volume + 2 * d, 0);
    }
}

// Reached from tick() when the target is met and from a stop command. Both require state 1, so one
// dose leaves one record.
void Device::finish_dose(int d) {
    regs.set(reg::doser_state + d, 2);
    DoseRecord r;
    r.start = dose_start_[d];
    // The clock may have been set back during the dose. Holding the end at the start or later
    // keeps the unsigned difference below from wrapping round.
    r.end = std::max(clock(), r.start);
    r.third = r.end - r.start;
    r.set_dose = dose_target_[d];
    r.measured_dose = regs.get_float(reg::doser_volume + 2 * d);
    r.index = regs.get(reg::dose_choice + 32 * d);
    // Dosers 0 to 3 write to archives 6 to 9.
    archives.append(6 + d, r.bytes());
}

// Command 1 starts a procedure and command 0 ends it and stores its result. Other values are
// ignored.
void Device::calibration_command(int k, int procedure, uint16_t command) {
    const bool was_running = calibration_[k] & procedure;
    if (command == 1) {
        calibration_[k] |= procedure;
        if (procedure == kSensor) {
            const uint16_t first = regs.get(reg::start_frequency + k);
            // Both registers begin at the start frequency, so the comparison in tick() judges this
            // scan and not the result of an earlier one.
            regs.set(reg::scan_frequency + k, first);
            regs.set(reg::optimal_frequency + k, first);
        }
        return;
    }
    // An end without a start must not store anything, or it would overwrite a good result with an
    // ordinary reading.
    if (command != 0 || !was_running) return;
    calibration_[k] &= ~procedure;
    if (procedure == kZero) {
        // The offset is the time difference seen with no flow.
        regs.set_float(reg::zero_offset + 2 * k, regs.get_float(reg::time_difference + 2 * k));
    } else if (procedure == kSensor) {
        // The scan rests on the best step it found.
        regs.set(reg::scan_frequency + k, regs.get(reg::optimal_frequency + k));
    } else {
        // The extra delay makes the measured sound velocity match the table.
        const double measured = 1.483 + 0.001 * k;
        const double table = regs.get_float(reg::table_sound_velocity + 2 * k);
        const double delay = regs.get_float(reg::extra_delay + 2 * k);
        // The figure is computed because the sound velocity register shows the table value during
        // the procedure. On channel 0 with a table value of 1.480 the delay grows by (1.483 -
        // 1.480) * 100 = 0.3.
        regs.set_float(reg::extra_delay + 2 * k, float(delay + (measured - table) * 100));
    }
}

}  // namespace sim
