// Reading and writing one frame on a byte stream: a serial port or a socket
// alike, whatever framing (RTU or MBAP) the caller makes out.
#pragma once

#include <errno.h>
#include <modbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive_reply.h"

namespace flowlink {

// Skip: the first *want bytes are a whole frame that answers something else
// (a late answer): they go, and the wait for the reply goes on.
enum class Scan { Incomplete, Complete, Invalid, Skip };

// Longest frame on any link: an MBAP header and a 253-byte PDU, or an RTU
// frame of 256 bytes.
inline constexpr size_t kFrameMax = 260;

// One request and its reply as they went over the line, for the traffic
// observer: a refused reply as far as it was read.
struct Exchange {
    uint8_t sent[kFrameMax] = {};
    size_t sent_len = 0;
    uint8_t heard[kFrameMax] = {};
    size_t heard_len = 0;
    bool delivered = false;  // the request went out whole
    // Takes the request before it goes out.
    void send(const uint8_t *data, size_t len);
};

// Reads one reply: the first byte within the response wait, each further one
// within the byte wait. `scan` makes out the frame in what has come (it sets
// *want to the frame's length once it knows it). Each read takes all that
// waits, so a reply that has come whole costs one wait and one read; bytes
// past the frame are noise and go with it. Returns the frame's length, or -1
// with errno (ETIMEDOUT silence or a frame cut short, ECONNRESET the other
// side closed, or as the scanner sets it). *heard receives how many bytes
// came (of the frame, when it is whole).
template <typename Scanner>
int read_frame(int fd, const Timeouts &timeouts, uint8_t *frame, size_t capacity, size_t *heard,
               Scanner scan) {
    size_t &len = *heard;
    len = 0;
    size_t want = 0;
    const int64_t response_deadline = monotonic_us() + timeouts.response_us;
    int64_t deadline = response_deadline;
    for (;;) {
        const int ready = wait_for(fd, POLLIN, deadline);
        if (ready < 0) return -1;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        const ssize_t got = read(fd, frame + len, capacity - len);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got == 0) errno = ECONNRESET;
        if (got <= 0) return -1;
        len += size_t(got);
        Scan scanned;
        while ((scanned = scan(frame, len, &want)) == Scan::Skip) {
            len -= want;
            std::memmove(frame, frame + want, len);
            if (len == 0) break;
        }
        if (scanned == Scan::Skip) {
            // Nothing of the reply yet: its first byte is still due within
            // the response wait.
            deadline = response_deadline;
            continue;
        }
        switch (scanned) {
            case Scan::Skip:
                break;
            case Scan::Complete:
                len = want;
                return int(want);
            case Scan::Invalid:
                return -1;  // errno set by the scanner
            case Scan::Incomplete:
                if (want > capacity || len == capacity) {
                    errno = EMBBADDATA;
                    return -1;
                }
                if (timeouts.byte_us > 0) deadline = monotonic_us() + timeouts.byte_us;
                break;
        }
    }
}

// Writes a whole frame within timeout_us. False with errno: ETIMEDOUT, or
// what tells that the other side has closed.
bool send_frame(int fd, const uint8_t *data, size_t len, int64_t timeout_us);

// The other side closed or reset the connection: errno after a failed call.
bool peer_gone(int err);

inline uint16_t word_at(const uint8_t *p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// The length of an RTU frame by its own function's layout (an exception,
// the echo of a write, a byte count after the function); 0 while its first
// len bytes do not tell yet, or when the function has none of these.
size_t frame_length(const uint8_t *d, size_t len);

// The length of an RTU reply to `function` by its first len bytes (the
// answer's own layout, or an exception's); 0 while they do not tell yet.
size_t rtu_reply_length(const uint8_t *d, size_t len, uint8_t function);

// A reply in RTU form, CRC included, is the answer to `request`: from its
// address, to its function or with its exception, of the length its own
// fields give. False with errno EMBBADSLAVE or EMBBADDATA.
bool answers(const uint8_t *request, const uint8_t *reply, size_t len);

}  // namespace flowlink
