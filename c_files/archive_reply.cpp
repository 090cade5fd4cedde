/*
 * Builds function-65 requests, judges their replies and moves bytes over a descriptor under
 * deadlines. The reply reader fetches a few bytes at a time and after each read asks the scanner
 * how long the frame is and whether it is whole, so it can stop exactly at the frame's end. The
 * drain discards what is left on the line after a failure. Waiting is done against absolute times,
 * so an interrupted wait resumes with only the time left. Nothing is kept between calls, and two
 * callers on one descriptor would take each other's bytes.
 */
#include "archive_reply.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace flowlink {

namespace {

// Payload lengths the instrument uses: totals, free-period, dose and
// temperature, event, mode-change records.
constexpr uint8_t kPayloadLengths[] = {64, 48, 22, 12, 6};
// Address, function, exception code and two CRC bytes.
constexpr size_t kExceptionLength = 5;
// Both capacities are three header bytes plus the data, without the CRC: 3 + 48 = 51 here and 3 +
// 64 = 67 below. A longer frame is cut to them when copied out.
constexpr size_t kFreePeriodCapacity = 51;
constexpr size_t kCapacity = 67;

// Refusing other byte counts also bounds the frame: the largest, 64, gives 69 bytes, exactly
// kArchiveReplyMax. A longer entry in the table needs that constant raised too, or the reader
// would overrun its buffer.
bool known_payload_length(uint8_t n) {
    for (uint8_t k : kPayloadLengths)
        if (k == n) return true;
    return false;
}

}  // namespace

int wait_for(int fd, short events, int64_t deadline_us, Clock clock) {
    for (;;) {
        // Worked out anew on each pass, so a signal does not restart the wait. A deadline already
        // past gives 0, which makes the poll a single look without waiting.
        const int64_t left = std::max<int64_t>(deadline_us - clock(), 0);
        pollfd p{fd, events, 0};
        // For example, 1250000 us left becomes 1 s and 250000000 ns.
        timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
        const int rc = ppoll(&p, 1, &ts, nullptr);
        if (rc > 0) return 1;
        if (rc < 0 && errno != EINTR) return -1;
        // A poll that slept and found nothing goes round again; only a look made with no time left
        // may report the timeout.
        if (rc == 0 && left == 0) return 0;
    }
}

int64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Works through each byte from its lowest bit. The bytes 01 11 give 0x2CC0, sent as C0 then 2C;
// empty input gives 0xFFFF.
uint16_t crc16(const uint8_t *data, size_t len) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

size_t archive_answer_capacity(const uint8_t *archive) {
    return (archive[0] == 0 && archive[1] == 3) ? kFreePeriodCapacity : kCapacity;
}

size_t build_archive_request(uint8_t address, const uint8_t *archive, const uint8_t *count,
                             const uint8_t *selector, int mode, uint8_t *out) {
    if (mode != 0 && mode != 1) return 0;
    // Seven bytes precede the selector and two CRC bytes follow, so a request is 11 bytes in mode
    // 0 and 15 in mode 1. The selector must hold that many readable bytes.
    const size_t selector_len = mode == 1 ? 6 : 2;
    size_t n = 0;
    out[n++] = address;
    out[n++] = kArchiveFunction;
    out[n++] = uint8_t(mode);
    out[n++] = archive[0];
    out[n++] = archive[1];
    out[n++] = count[0];
    out[n++] = count[1];
    std::memcpy(out + n, selector, selector_len);
    n += selector_len;
    const uint16_t crc = crc16(out, n);
    out[n++] = uint8_t(crc & 0xFF);
    out[n++] = uint8_t(crc >> 8);
    return n;
}

// Keeps no state: the caller passes all bytes so far on every call. Address, function and byte
// count are checked as soon as each is there, so a foreign frame is refused without waiting for
// its end.
ReplyScan scan_archive_reply(const uint8_t *data, size_t len, uint8_t address, size_t *frame_len) {
    *frame_len = 0;
    if (len == 0) return ReplyScan::Incomplete;
    if (data[0] != address) return ReplyScan::Invalid;
    if (len < 2) return ReplyScan::Incomplete;
    size_t total = 0;
    if (data[1] == kArchiveException) {
        total = kExceptionLength;
    } else if (data[1] == kArchiveFunction) {
        if (len < 3) return ReplyScan::Incomplete;
        if (!known_payload_length(data[2])) return ReplyScan::Invalid;
        total = size_t(data[2]) + 5;
    } else {
        return ReplyScan::Invalid;
    }
    *frame_len = total;
    // The length is already stored here, so a frame refused for its CRC still reports it; the
    // reader relies on that to tell BadCrc from Rejected. With a byte count of 12 the total is 17,
    // and the CRC covers the first 15 bytes.
    if (len < total) return ReplyScan::Incomplete;
    const uint16_t crc = crc16(data, total - 2);
    const bool crc_ok = data[total - 2] == (crc & 0xFF) && data[total - 1] == (crc >> 8);
    return crc_ok ? ReplyScan::Complete : ReplyScan::Invalid;
}

int receive_archive_reply(int fd, uint8_t address, const Timeouts &timeouts, uint8_t *answer,
                          size_t capacity, Clock clock, ReplyEnd *end) {
    const auto ended = [end](ReplyEnd how) {
        if (end) *end = how;
        return -1;
    };
    uint8_t frame[kArchiveReplyMax];
    size_t len = 0;
    size_t frame_len = 0;
    int64_t deadline = clock() + timeouts.response_us;
    for (;;) {
        const int ready = wait_for(fd, POLLIN, deadline, clock);
        if (ready < 0) return ended(ReplyEnd::LineFailed);
        if (ready == 0) return ended(len > 0 ? ReplyEnd::CutShort : ReplyEnd::NoAnswer);
        // Never read past the frame: what follows it is not ours.
        const size_t want = (frame_len ? frame_len : 3) - len;
        const ssize_t got = read(fd, frame + len, want);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return ended(ReplyEnd::LineFailed);  // EIO: the adapter is gone; 0: hang-up
        len += size_t(got);
        switch (scan_archive_reply(frame, len, address, &frame_len)) {
            case ReplyScan::Invalid:
                // A whole frame of ours is refused only for its CRC.
                return ended(frame_len != 0 && len >= frame_len ? ReplyEnd::BadCrc
                                                                : ReplyEnd::Rejected);
            case ReplyScan::Complete: {
                const size_t copied = frame_len < capacity ? frame_len : capacity;
                std::memcpy(answer, frame, copied);
                if (end) *end = ReplyEnd::Answered;
                return int(copied);
            }
            case ReplyScan::Incomplete:
                // Counted from this read, so a reply that keeps coming may run past the response
                // wait.
                if (timeouts.byte_us > 0) deadline = clock() + timeouts.byte_us;
                break;
        }
    }
}

bool send_all(int fd, const uint8_t *data, size_t len, int64_t timeout_us, Clock clock) {
    // One deadline covers the whole request, however many partial writes it takes.
    const int64_t deadline = clock() + timeout_us;
    size_t sent = 0;
    while (sent < len) {
        // A socket the other side closed must fail the call, not raise
        // SIGPIPE in the program.
        ssize_t n = send(fd, data + sent, len - sent, MSG_NOSIGNAL);
        // A serial port is not a socket: send fails there without writing anything, and write
        // takes over at the same offset.
        if (n < 0 && errno == ENOTSOCK) n = write(fd, data + sent, len - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // Reached when the output buffer is full. A timeout here sets no errno of its own, so
        // callers that need one must supply it.
        if (wait_for(fd, POLLOUT, deadline, clock) <= 0) return false;
    }
    return true;
}

Drain drain_line(int fd, int64_t quiet_us, int64_t limit_us, Clock clock, int64_t quiet_since_us) {
    if (quiet_us <= 0) return Drain::Quiet;
    const int64_t start = clock();
    const int64_t limit = start + limit_us;
    // The default INT64_MAX becomes the start time. If the line was idle 200000 us before the
    // start and 300000 us of quiet are asked for, only 100000 us remain to wait.
    int64_t quiet_from = std::min(quiet_since_us, start);
    uint8_t sink[64];
    bool took = false;
    for (;;) {
        // Checked here, not only by the wait: a line that never falls quiet
        // always has a byte ready.
        const int64_t now = clock();
        if (now >= limit) return Drain::Noisy;
        // Bytes that were waiting may have come at any moment before: the
        // quiet counts from when they were taken.
        if (took) quiet_from = now;
        const int64_t quiet_at = quiet_from + quiet_us;
        const int ready = wait_for(fd, POLLIN, std::min(quiet_at, limit), clock);
        if (ready < 0) return Drain::Failed;
        // The wait ended at the earlier of the two times, and this tells which. With the limit at
        // 300000, a byte taken at 280000 and 50000 of quiet due, quiet would come at 330000, so
        // the line is Noisy.
        if (ready == 0) return quiet_at <= limit ? Drain::Quiet : Drain::Noisy;
        const ssize_t n = read(fd, sink, sizeof sink);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Drain::Failed;
        took = true;
    }
}

}  // namespace flowlink
