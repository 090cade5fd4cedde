/*
 * Works out an RTU frame's length from its first bytes, checks a reply against its request, and
 * gives send failures an errno that callers can sort. It also keeps the copy of the request that
 * the observer is shown.
 */
#include "frame_io.h"

#include <algorithm>
#include <cstring>

namespace flowlink {

void Exchange::send(const uint8_t *data, size_t len) {
    sent_len = std::min(len, sizeof sent);
    std::memcpy(sent, data, sent_len);
    heard_len = 0;
    delivered = false;
}

size_t frame_length(const uint8_t *d, size_t len) {
    if (len < 2) return 0;
    const uint8_t function = d[1];
    if (function & 0x80) return 5;
    if (function == 6 || function == 16) return 8;
    if (function != 3 && function != 4 && function != 17 && function != 65) return 0;
    if (len < 3) return 0;
    return size_t(d[2]) + 5;
}

// Goes by the function asked, not the one received, unless the exception bit matches; the answers
// check compares the function itself.
size_t rtu_reply_length(const uint8_t *d, size_t len, uint8_t function) {
    if (len < 2) return 0;
    if (d[1] == (function | 0x80)) return 5;
    if (function == 6 || function == 16) return 8;
    if (len < 3) return 0;
    return size_t(d[2]) + 5;
}

bool answers(const uint8_t *request, const uint8_t *reply, size_t len) {
    if (len < 1 || reply[0] != request[0]) {
        errno = EMBBADSLAVE;
        return false;
    }
    const uint8_t function = request[1];
    // A length still unknown is 0 and cannot equal len, so a cut reply is refused too. The CRC is
    // not checked here.
    if (len < 2 || (reply[1] != function && reply[1] != (function | 0x80)) ||
        rtu_reply_length(reply, len, function) != len) {
        errno = EMBBADDATA;
        return false;
    }
    return true;
}

bool send_frame(int fd, const uint8_t *data, size_t len, int64_t timeout_us) {
    if (send_all(fd, data, len, timeout_us)) return true;
    if (!peer_gone(errno)) errno = ETIMEDOUT;
    return false;
}

bool peer_gone(int err) {
    return err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == ESHUTDOWN;
}

}  // namespace flowlink
