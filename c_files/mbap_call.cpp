/*
 * Carries a request built as an RTU frame over a Modbus TCP connection and hands its reply back as
 * an RTU frame. The exchange wraps and sends the request, gathers bytes until a whole frame of its
 * transaction is there, then unwraps that frame and checks it against the request. Nothing is kept
 * between calls: bytes read past the accepted frame are dropped with the buffer.
 */
#include "mbap_call.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace flowlink {

size_t mbap_of_rtu(const uint8_t *frame, size_t len, uint16_t tid, uint8_t *out) {
    if (len < 3) return 0;
    // A read request of 8 bytes gives n = 6: the length field holds 6 and the ADU takes 12 bytes.
    const size_t n = len - 2;  // unit and PDU
    std::memmove(out + 6, frame, n);
    out[0] = uint8_t(tid >> 8);
    out[1] = uint8_t(tid);
    out[2] = 0;
    out[3] = 0;
    out[4] = uint8_t(n >> 8);
    out[5] = uint8_t(n);
    return n + 6;
}

size_t rtu_of_mbap(const uint8_t *adu, size_t len, uint8_t *out) {
    if (len <= 6) return 0;
    const size_t n = len - 6;
    std::memmove(out, adu + 6, n);
    const uint16_t crc = crc16(out, n);
    out[n] = uint8_t(crc);
    out[n + 1] = uint8_t(crc >> 8);
    return n + 2;
}

int mbap_exchange(int fd, uint16_t tid, const uint8_t *request, size_t len, int64_t response_us,
                  Exchange &x, uint8_t *rtu) {
    uint8_t adu[kFrameMax];
    x.send(adu, mbap_of_rtu(request, len, tid, adu));
    if (!send_frame(fd, x.sent, x.sent_len, response_us)) return -1;
    // Set only after the send succeeded: run_request sends again on a new connection only while
    // this is false, so a delivered write is not repeated.
    x.delivered = true;
    // Set once, so stale replies and partial reads do not lengthen the wait.
    const int64_t deadline = monotonic_us() + response_us;
    // What has come and is not yet made out: a stale reply may be followed
    // by ours in the same read.
    uint8_t buf[2 * kFrameMax];
    size_t have = 0;
    const auto refuse = [&](int err, size_t upto) {
        x.heard_len = std::min(upto, sizeof x.heard);
        std::memcpy(x.heard, buf, x.heard_len);
        errno = err;
        return -1;
    };
    for (;;) {
        while (have >= kMbapHeader) {
            const size_t body = word_at(buf + 4);
            // Not Modbus: where the next frame starts cannot be told.
            if (word_at(buf + 2) != 0 || body < 2 || body > kFrameMax - 6)
                return refuse(EMBBADDATA, have);
            // At most kFrameMax after the check above, so an unfinished frame leaves at least half
            // of buf free for the next read.
            const size_t whole = 6 + body;
            if (have < whole) break;
            if (word_at(buf) == tid) {
                const size_t n = rtu_of_mbap(buf, whole, rtu);
                if (!answers(request, rtu, n)) return refuse(errno, whole);
                x.heard_len = whole;
                std::memcpy(x.heard, buf, whole);
                return int(n);
            }
            // Another transaction's: answered late, it is no one's now.
            std::memmove(buf, buf + whole, have - whole);
            have -= whole;
        }
        const int ready = wait_for(fd, POLLIN, deadline);
        if (ready < 0) return refuse(errno, have);
        if (ready == 0) return refuse(ETIMEDOUT, have);
        const ssize_t got = read(fd, buf + have, sizeof buf - have);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got == 0) return refuse(ECONNRESET, have);
        if (got < 0) return refuse(errno, have);
        have += size_t(got);
    }
}

}  // namespace flowlink
