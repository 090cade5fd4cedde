// Function-65 (archive) framing and the reply reader, kept out of the
// shared library's exports so that tests and fuzzing can reach them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flowlink {

inline constexpr uint8_t kArchiveFunction = 0x41;
inline constexpr uint8_t kArchiveException = 0xC1;
// Longest function-65 request: address, function, mode, archive (2),
// count (2), a 6-byte time selector and the CRC.
inline constexpr size_t kArchiveRequestMax = 15;
// Longest reply: address, function, byte count, 64 bytes, CRC.
inline constexpr size_t kArchiveReplyMax = 69;

// Modbus CRC-16 (init 0xFFFF, poly 0xA001); sent low byte first.
uint16_t crc16(const uint8_t *data, size_t len);

// Buffer the caller provides for the reply of this archive: the free-period
// archive (3) gets 51 bytes, every other one 67.
size_t archive_answer_capacity(const uint8_t *archive);

// Builds the request into out (kArchiveRequestMax bytes). Returns its length,
// or 0 when mode is neither 1 (by time, 6 selector bytes) nor 0 (by number,
// 2 selector bytes).
size_t build_archive_request(uint8_t address, const uint8_t *archive, const uint8_t *count,
                             const uint8_t *selector, int mode, uint8_t *out);

enum class ReplyScan {
    Incomplete,  // a valid beginning; more bytes are due
    Complete,    // *frame_len bytes form a valid reply
    Invalid,     // can never become a valid reply
};

// Judges the first len bytes received for a request to address. *frame_len
// receives the frame length as soon as the header tells it (0 before).
ReplyScan scan_archive_reply(const uint8_t *data, size_t len, uint8_t address, size_t *frame_len);

// Monotonic time in microseconds. The reader, the sender and the drain take
// it as a parameter so that tests can stand in a clock that jumps, as it does
// for a thread that loses the CPU between two reads.
using Clock = int64_t (*)();
int64_t monotonic_us();

// Waits for events on fd until deadline_us: 1 when fd has something (data,
// hang-up or error: read() tells which), 0 when the deadline passed with
// nothing there, -1 when poll failed. Looks at least once, even past the
// deadline: the thread may have lost the CPU for longer than the wait while
// the bytes arrived.
int wait_for(int fd, short events, int64_t deadline_us, Clock clock = monotonic_us);

// Longest drain after a rejected frame: on a noisy line the quiet gap it
// waits for may never come.
inline constexpr int64_t kDrainLimitUs = 300000;

struct Timeouts {
    int64_t response_us = 0;  // wait for the first byte
    int64_t byte_us = 0;      // wait for each further byte; 0: the response wait covers all
};

// How a reply read ended.
enum class ReplyEnd {
    Answered,    // a whole reply: the record, or the exception
    NoAnswer,    // silence: the answer may yet come
    CutShort,    // a reply begun and not finished: its rest may yet come
    BadCrc,      // a whole frame of ours but for its CRC
    Rejected,    // a foreign or malformed frame
    LineFailed,  // the descriptor failed or hung up
};

// Reads one reply to a request already sent on fd: the first byte within the
// response wait, each further one within the byte wait. Bytes already
// readable count even when the wait is over. Copies the frame as received,
// at most capacity bytes, into answer and returns the count copied; -1 on
// silence, a broken or foreign frame, or a failing descriptor, with *end (if
// given) telling which. A rejected frame is read no further: its tail is the
// caller's to let pass. Bytes of answer beyond the count copied are left as
// they were.
int receive_archive_reply(int fd, uint8_t address, const Timeouts &timeouts, uint8_t *answer,
                          size_t capacity, Clock clock = monotonic_us, ReplyEnd *end = nullptr);

// Writes a whole request on a non-blocking fd (a serial port or a socket),
// giving up after timeout_us.
bool send_all(int fd, const uint8_t *data, size_t len, int64_t timeout_us,
              Clock clock = monotonic_us);

enum class Drain {
    Quiet,   // the line fell quiet
    Noisy,   // the limit came first
    Failed,  // the descriptor failed or hung up
};

// Reads and drops bytes until the line has been quiet for quiet_us, and
// returns by limit_us at the latest, so that the tail of a rejected frame or
// a late answer cannot pass for the next answer. The quiet counts from
// quiet_since_us when that is earlier than now and no byte is waiting: the
// caller knows the line was idle since then.
Drain drain_line(int fd, int64_t quiet_us, int64_t limit_us, Clock clock = monotonic_us,
                 int64_t quiet_since_us = INT64_MAX);

}  // namespace flowlink
