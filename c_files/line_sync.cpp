#include "line_sync.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace flowlink {

namespace {

constexpr uint8_t kProbeException = 0x80 | kProbeFunction;
// Longest RTU frame.
constexpr size_t kFrameMax = 256;
// How soon an abandoned wait ends.
constexpr int64_t kAbandonSliceUs = 5000;

enum class At { NeedMore, NotAFrame, Whole };

// Is there a whole frame from address with a good CRC at p? Its length by
// the layouts the instrument answers with: a byte count after the function
// (3, 4, 17, 65), the echo of a write (6, 16), an exception.
At frame_at(const uint8_t *p, size_t avail, uint8_t address, size_t *len) {
    if (p[0] != address) return At::NotAFrame;
    if (avail < 2) return At::NeedMore;
    const uint8_t function = p[1];
    if (function & 0x80) {
        *len = 5;
    } else if (function == 6 || function == 16) {
        *len = 8;
    } else if (function == 3 || function == 4 || function == kProbeFunction ||
               function == kArchiveFunction) {
        if (avail < 3) return At::NeedMore;
        *len = size_t(p[2]) + 5;
    } else {
        return At::NotAFrame;
    }
    if (avail < *len) return At::NeedMore;
    const uint16_t crc = crc16(p, *len - 2);
    return p[*len - 2] == (crc & 0xFF) && p[*len - 1] == (crc >> 8) ? At::Whole : At::NotAFrame;
}

}  // namespace

void build_probe(uint8_t address, uint8_t *out) {
    out[0] = address;
    out[1] = kProbeFunction;
    const uint16_t crc = crc16(out, 2);
    out[2] = uint8_t(crc & 0xFF);
    out[3] = uint8_t(crc >> 8);
}

ProbeScan scan_probe_reply(const uint8_t *data, size_t len, uint8_t address, size_t *used) {
    size_t i = 0;
    while (i < len) {
        size_t frame_len = 0;
        switch (frame_at(data + i, len - i, address, &frame_len)) {
            case At::NeedMore:
                *used = i;
                return ProbeScan::Waiting;
            case At::NotAFrame:
                ++i;
                break;
            case At::Whole:
                if (data[i + 1] == kProbeFunction || data[i + 1] == kProbeException) {
                    *used = i + frame_len;
                    return ProbeScan::Found;
                }
                i += frame_len;
                break;
        }
    }
    *used = i;
    return ProbeScan::Waiting;
}

ProbeEnd await_probe_reply(int fd, uint8_t address, int64_t wait_us, int64_t limit_us,
                           const std::atomic<int> *abandon, Clock clock) {
    const int64_t start = clock();
    const int64_t limit = start + limit_us;
    int64_t deadline = start + wait_us;
    uint8_t buf[2 * kFrameMax];
    size_t len = 0;
    for (;;) {
        const int64_t until = std::min(deadline, limit);
        const int ready = wait_for(
            fd, POLLIN, abandon ? std::min(until, clock() + kAbandonSliceUs) : until, clock);
        if (abandon && *abandon) return ProbeEnd::Abandoned;
        if (ready == 0 && clock() < until) continue;
        if (ready < 0) return ProbeEnd::LineFailed;
        if (ready == 0) return deadline > limit ? ProbeEnd::Busy : ProbeEnd::NoAnswer;
        const ssize_t got = read(fd, buf + len, sizeof buf - len);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return ProbeEnd::LineFailed;
        len += size_t(got);
        size_t used = 0;
        if (scan_probe_reply(buf, len, address, &used) == ProbeScan::Found)
            return ProbeEnd::Answered;
        // What cannot be part of the answer goes; an unfinished frame stays.
        std::memmove(buf, buf + used, len - used);
        len -= used;
        // While the slave still talks it has not turned to the probe yet.
        const int64_t now = clock();
        // Checked here too: a line that never falls quiet always has a byte.
        if (now >= limit) return ProbeEnd::Busy;
        deadline = now + wait_us;
    }
}

}  // namespace flowlink
