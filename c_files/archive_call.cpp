// The requests the program frames beyond registers: the function-65
// archive request and the function-17 identification over a TCP link.
#include <algorithm>

#include "link_state.h"
#include "link_sync.h"
#include "mbap_call.h"
#include "rtu_call.h"

namespace {

using namespace flowlink;

// Sends request over Modbus TCP and takes its reply in RTU form into rtu.
// Returns its length or -1 with errno.
int mbap_request(int fd, const uint8_t *request, size_t len, Exchange &x, uint8_t *rtu) {
    // The counter moves before it is used, so this request carries a number other than the last
    // one sent here. Both callers hold the operation lock, which keeps two threads from moving the
    // shared counter at once.
    return mbap_exchange(fd, ++g_link.tid, request, len, g_link.timeouts.response_us, x, rtu);
}

// Reads answer only for Answered, the one ending that has filled it, and err only for LineFailed.
// For a reply 01 C1 02 plus CRC it sets *code to 2 and returns FLOW_LINK_EXCEPTION; on the other
// endings *code stays 0.
int archive_outcome(ReplyEnd end, int err, const uint8_t *answer, int *code) {
    *code = 0;
    switch (end) {
        case ReplyEnd::Answered:
            if (answer[1] != kArchiveException) return FLOW_LINK_OK;
            *code = answer[2];
            return FLOW_LINK_EXCEPTION;
        case ReplyEnd::NoAnswer:
        case ReplyEnd::CutShort:
            return FLOW_LINK_NO_ANSWER;
        case ReplyEnd::BadCrc:
            return FLOW_LINK_BAD_CRC;
        case ReplyEnd::Rejected:
            return FLOW_LINK_BAD_REPLY;
        case ReplyEnd::LineFailed:
            break;
    }
    return over_tcp() && peer_gone(err) ? FLOW_LINK_CLOSED : FLOW_LINK_FAILED;
}

}  // namespace

extern "C" {

int read_archive(const uint8_t *archive, const uint8_t *count, const uint8_t *selector, int mode,
                 uint8_t *answer, int device_address) {
    if (archive == nullptr || count == nullptr || selector == nullptr || answer == nullptr ||
        device_address < 0 || device_address > 255)
        return -1;
    uint8_t request[kArchiveRequestMax];
    // Built before the lock is taken, so a call with a bad mode fails without touching the line or
    // the observer.
    const size_t len =
        build_archive_request(uint8_t(device_address), archive, count, selector, mode, request);
    if (len == 0) return -1;
    const auto lock = operation_lock();
    bool reconnected = false;
    if (!link_ready(&reconnected)) return -1;
    const size_t capacity = archive_answer_capacity(archive);
    // Holds unless a reply reader sets it, so an attempt that fails while still sending is
    // reported as a failed line.
    ReplyEnd end = ReplyEnd::LineFailed;
    Exchange x;
    const Attempt a =
        run_request(uint8_t(device_address), request, len, x, reconnected, [&](int fd) -> int {
            if (g_link.kind == Kind::Mbap) {
                uint8_t frame[kFrameMax];
                const int n = mbap_request(fd, request, len, x, frame);
                if (n < 0) {
                    end = errno == ETIMEDOUT ? ReplyEnd::NoAnswer
                          : peer_gone(errno) ? ReplyEnd::LineFailed
                                             : ReplyEnd::Rejected;
                    return -1;
                }
                size_t frame_len = 0;
                // The length returned must also match the frame's own byte count: a count of 12
                // needs exactly 17 bytes, and 18 are refused although the first 17 scan as
                // complete.
                if (scan_archive_reply(frame, size_t(n), uint8_t(device_address), &frame_len) !=
                        ReplyScan::Complete ||
                    frame_len != size_t(n)) {
                    end = ReplyEnd::Rejected;
                    errno = EMBBADDATA;
                    return -1;
                }
                end = ReplyEnd::Answered;
                const int got = int(std::min(size_t(n), capacity));
                std::copy_n(frame, got, answer);
                return got;
            }
            // Must come before the send and before delivered is set, because it clears delivered
            // and heard_len.
            x.send(request, len);
            if (!send_all(fd, request, len, g_link.timeouts.response_us)) {
                // A send that runs out of time can leave EAGAIN in errno, so whatever does not
                // mean a closed peer becomes ETIMEDOUT.
                if (!peer_gone(errno)) errno = ETIMEDOUT;
                return -1;
            }
            x.delivered = true;
            const int got = receive_archive_reply(fd, uint8_t(device_address), g_link.timeouts,
                                                  answer, capacity, monotonic_us, &end);
            // A hang-up shows as a read of zero bytes, which sets no errno; this value lets
            // peer_gone recognise it afterwards.
            if (got < 0 && end == ReplyEnd::LineFailed) errno = ECONNRESET;
            if (got > 0) {
                // A refused reply leaves heard_len at zero, since the reader keeps those bytes to
                // itself and writes nothing to answer.
                x.heard_len = size_t(got);
                std::copy_n(answer, got, x.heard);
            }
            return got;
        });
    if (!a.sent) return -1;
    if (a.n < 0) after_request(link_fd(), failure_of(end), request, len);
    int code = 0;
    observe(x, archive_outcome(end, a.err, answer, &code), code);
    // Comes last because the steps above still ask for the link's descriptor and kind.
    if (a.n < 0) drop_if_gone(a.err, a.reconnected);
    return a.n;
}

// Asks for the identification with function 17, over either TCP framing, and hands back the reply
// in RTU form, an exception included. A serial link is refused, with the observer told of a
// failure. The call returns the number of bytes copied, or -1.
int identify_device(uint8_t *answer, int capacity) {
    if (answer == nullptr || capacity <= 0) return -1;
    const auto lock = operation_lock();
    bool reconnected = false;
    if (!link_ready(&reconnected)) return -1;
    if (!over_tcp()) {
        observe(nullptr, 0, nullptr, 0, FLOW_LINK_FAILED);
        return -1;
    }
    const uint8_t address = uint8_t(g_link.address);
    uint8_t request[4] = {address, 17, 0, 0};
    // The CRC covers address and function and goes low byte first: for address 1 it is 0x2CC0, so
    // the request reads 01 11 C0 2C. The MBAP path is given the same RTU form.
    const uint16_t crc = crc16(request, 2);
    request[2] = uint8_t(crc);
    request[3] = uint8_t(crc >> 8);
    Exchange x;
    uint8_t frame[kFrameMax];
    const Attempt a =
        run_request(address, request, sizeof request, x, reconnected, [&](int fd) -> int {
            if (g_link.kind == Kind::Mbap)
                return mbap_request(fd, request, sizeof request, x, frame);
            const int n = rtu_exchange(fd, request, sizeof request, g_link.timeouts, x);
            if (n > 0) std::copy_n(x.heard, n, frame);
            return n;
        });
    if (!a.sent) return -1;
    const int got = a.n;
    if (got < 0) after_request(link_fd(), failure_of(a.err, x.heard_len), request, sizeof request);
    int code = 0;
    int outcome = FLOW_LINK_OK;
    // An accepted reply with another function byte is taken as the exception to 17 (0x91, which is
    // 17 with the top bit set), and its third byte is the code.
    if (got >= 0 && frame[1] != 17) {
        outcome = FLOW_LINK_EXCEPTION;
        code = frame[2];
    } else if (got < 0) {
        outcome = outcome_of(a.err, &code);
    }
    observe(x, outcome, code);
    if (got < 0) {
        drop_if_gone(a.err, a.reconnected);
        return -1;
    }
    // A reply longer than the caller's buffer is cut, not refused, and bytes of answer past the
    // returned count are left untouched.
    const int copied = std::min(got, capacity);
    std::copy_n(frame, copied, answer);
    return copied;
}

}  // extern "C"
