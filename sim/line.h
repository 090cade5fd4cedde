// The line the simulated instruments answer on: a pseudo-terminal and, as
// a gateway in front of them, a TCP listener; the frames, their pacing and
// the faults and the request log of the line. The instruments themselves
// are Device (device.h). Private to the simulator.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "simulator.h"

namespace sim {

namespace detail {

using namespace std::chrono_literals;

inline void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The key of identification requests among the faults by address.
constexpr int identification_key = -17;
// How often live values move while nothing is on the line.
constexpr auto kTick = 100ms;
// How long before an answer's moment the serving thread stops sleeping.
constexpr auto kSpin = 200us;

}  // namespace detail

struct Simulator::Impl {
    explicit Impl(const Options &o)
        : options(o),
          ticking(o.ticking),
          keep_log(o.keep_log),
          log_every_frame(o.log_every_frame),
          line_speed(baud_code(o.line_speed) >= 0 ? o.line_speed : 0) {}

    Options options;
    void run();
    void take_client();
    void read_client();
    // `tid`: the MBAP transaction of a Modbus TCP request; null for RTU.
    void serve(const Frame &frame, int out, const uint16_t *tid = nullptr);
    std::vector<uint8_t> apply_faults(const std::vector<uint8_t> &request, int address,
                                      std::vector<uint8_t> reply);
    bool take_fault(int address, Fault f);
    Clock::time_point pace(const Frame &frame, size_t reply_len) const;
    bool wait_until(Clock::time_point at);
    void write_all(int fd, const std::vector<uint8_t> &bytes);
    void tick(Clock::time_point now);
    int client_speed() const;

    mutable std::mutex m;  // guards everything down to `port`
    // The instruments on the line, the first made at construction; the
    // setters act on `chosen`.
    std::vector<std::unique_ptr<Device>> devices;
    Device *chosen = nullptr;
    Device &device() const { return *chosen; }
    std::vector<Request> log;
    std::map<Fault, int> faults;
    std::map<std::pair<int, Fault>, int> address_faults;
    // Faults that count only the writes, or only the reads, of an address.
    std::map<std::pair<int, Fault>, int> write_faults, read_faults;
    int delay_ms = 0;
    int late_ms = 0, late_count = 0;
    int baud = 0;
    bool ticking;
    bool keep_log;
    bool log_every_frame;
    int line_speed;
    std::string port;

    // Owned by start() and stop(), used by the serving thread in between.
    int master = -1, slave = -1, wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};
    FrameParser parser;
    Clock::time_point last_tick;
    // TCP: the listening socket and the one client, its own parser (RTU) or
    // bytes of an MBAP frame not yet whole.
    int listener = -1, client = -1;
    int listen_port = 0;
    TcpFraming framing = TcpFraming::Rtu;
    FrameParser client_parser;
    std::vector<uint8_t> mbap;
    bool hang_up = false;
    int hang_up_countdown = -1;                              // guarded by m
    bool hang_up_for_good = false, hung_up = false;          // guarded by m
    int split_first = 0, split_gap_ms = 0, split_count = 0;  // guarded by m
    int absent_wait_ms = -1;                                 // guarded by m
    std::atomic<int> clients{0};
    std::atomic<bool> drop{false};
};

}  // namespace sim
