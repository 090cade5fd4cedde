// A plain client of a serial port for tests: raw bytes in and out with
// deadlines, no protocol of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class RawPort {
public:
    // `baud` 0 keeps the port's speed.
    explicit RawPort(const std::string &path, int baud = 0);
    ~RawPort();
    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;

    bool is_open() const { return fd_ >= 0; }
    void close();
    bool send(const std::vector<uint8_t> &bytes);
    // Reads until `count` bytes have come or `timeout` has passed.
    std::vector<uint8_t> receive(size_t count, std::chrono::milliseconds timeout);
    // Reads until no byte has come for `quiet` after the last one (or the
    // first one did not come within `timeout`).
    std::vector<uint8_t> receive_until_quiet(std::chrono::milliseconds quiet,
                                             std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
};

}  // namespace sim
