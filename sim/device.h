// The instrument behind the line: registers, archives, identification,
// the answer to each request, and what it does as time passes. Not
// thread-safe: the simulator serialises every call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archives.h"
#include "registers.h"
#include "simulator.h"

namespace sim {

class Device {
public:
    explicit Device(const Options &options);

    // Answers one frame with a good CRC. Frames for other addresses give
    // no answer and no log entry; broadcast writes act without an answer.
    // `logged` receives the request when it was for this device.
    std::vector<uint8_t> handle(const std::vector<uint8_t> &frame, Request *logged, bool *for_us);

    // Moves the live values on by `seconds` of running time.
    void tick(double seconds);

    void set_identification(const std::string &cp1251, uint8_t run_indicator);
    void set_address(uint8_t address);
    uint8_t address() const { return address_; }
    // The line speed code written from the line by the last request, or -1;
    // the simulator changes its speed once the answer has gone.
    int take_speed_code() { return std::exchange(speed_code_written_, -1); }
    // Fills the archives anew, their by-number records ending at the clock.
    void fill_default_archives();
    // The clock register, seconds since 01/01/70 of the instrument's time.
    uint32_t clock() const { return regs.get_u32(reg::clock); }
    int free_period() const;
    // Updates the last-record time registers from the archives and clock.
    void refresh_last_records();
    // Takes in a register set from outside: a flow rate becomes the value
    // it varies around, a new clock starts a whole second.
    void adopt(int address);
    // The archive key of a time (its period start) or of a record number.
    uint32_t archive_key(int archive, uint32_t key) const {
        return by_time(archive) ? period_start(archive, key, free_period()) : key;
    }

    RegisterBank regs;
    Archives archives;

private:
    std::vector<uint8_t> read_registers(const std::vector<uint8_t> &f, int table, Request &r);
    std::vector<uint8_t> write_single(const std::vector<uint8_t> &f, Request &r);
    std::vector<uint8_t> write_multiple(const std::vector<uint8_t> &f, Request &r);
    std::vector<uint8_t> identification() const;
    std::vector<uint8_t> archive_record(const std::vector<uint8_t> &f, Request &r);
    // Reaction of command registers to a write.
    void written(int address);
    void doser_command(int doser, uint16_t command);
    void finish_dose(int doser);
    void calibration_command(int channel, int procedure, uint16_t command);

    uint8_t address_ = 1;
    // A new address written from the line, taken after the answer is built.
    int address_written_ = 0;
    int speed_code_written_ = -1;
    int channels_ = 4;
    std::string identification_;
    uint8_t run_indicator_ = 0xFF;
    double clock_fraction_ = 0;
    double running_ = 0;  // seconds of ticking, drives the variations
    std::array<double, 4> flow_base_{};
    std::array<float, 4> dose_target_{};
    std::array<uint32_t, 4> dose_start_{};
    std::array<double, 4> dose_elapsed_{};
    std::array<int, 4> calibration_{};  // procedure running per channel, 0 none
};

}  // namespace sim
