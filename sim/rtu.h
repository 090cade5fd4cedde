// Modbus RTU framing on the slave side: the CRC, request lengths, and a
// parser that finds request frames in a byte stream of unknown quality.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;

// Modbus CRC-16 (init 0xFFFF, poly 0xA001), sent low byte first.
uint16_t crc16(const uint8_t *data, size_t len);
// Appends the CRC of everything in `frame`, low byte first.
void append_crc(std::vector<uint8_t> &frame);
// True when the last two bytes are the CRC of the bytes before them.
bool crc_ok(const uint8_t *frame, size_t len);

// The exception answer: address, function | 0x80, code, CRC.
std::vector<uint8_t> exception_frame(uint8_t address, uint8_t function, uint8_t code);

// Length of the request frame that starts at `p`, from its function code
// and the bytes that fix its size. kNeedMore: the bytes so far do not tell
// yet; kNoLength: the function has no known layout (found by CRC instead);
// kNotAFrame: these bytes cannot start a request.
inline constexpr int kNeedMore = -1;
inline constexpr int kNoLength = -2;
inline constexpr int kNotAFrame = -3;
int request_length(const uint8_t *p, size_t avail);

struct Frame {
    std::vector<uint8_t> bytes;
    Clock::time_point first_byte;  // when its first byte was read
};

// Accumulates bytes and hands out whole request frames with a good CRC.
// Bytes before a frame (garbage, frames cut short, frames with a bad CRC)
// are dropped; a frame may arrive in any number of pieces.
class FrameParser {
public:
    void feed(const uint8_t *data, size_t len, Clock::time_point when = Clock::now());
    std::optional<Frame> next();
    size_t buffered() const { return buf_.size(); }
    void clear();

    // Longest request frame (function 16 with 123 registers) and the most
    // that is kept while no frame is found.
    static constexpr size_t kMaxFrame = 9 + 255;
    // Requests of functions without a known layout are looked for up to
    // this length (the short diagnostic and identification requests).
    static constexpr size_t kMaxUnknown = 8;
    static constexpr size_t kMaxBuffer = 4 * kMaxFrame;

private:
    // Length of a complete frame with a good CRC at `p`, or 0.
    size_t frame_at(size_t p) const;
    // True when no later byte can make a frame start at `p`.
    bool dead_at(size_t p) const;
    void drop_front(size_t n);
    std::optional<Frame> take(size_t p, size_t len);

    std::vector<uint8_t> buf_;
    std::vector<Clock::time_point> times_;
};

}  // namespace sim
