/*
 * Sends one RTU request, picks its answer out of the byte stream and turns that answer into
 * register values. rtu_exchange gives read_frame a scanner bound to the request's address and
 * function, which tells for the bytes so far whether to wait, pass over, refuse or accept.
 * register_values takes no length, so it must be given a reply that rtu_exchange has already
 * accepted as whole.
 */
#include "rtu_call.h"

#include <cstring>

namespace flowlink {

namespace {

Scan scan_rtu(const uint8_t *d, size_t len, size_t *want, uint8_t address, uint8_t function) {
    if (d[0] != address) {
        errno = EMBBADSLAVE;
        return Scan::Invalid;
    }
    if (len >= 2 && d[1] != function && d[1] != (function | 0x80)) {
        // A whole frame of another function from this address answers an
        // earlier request (one of another program, stopped before its
        // answer came): no answer to this one, passed over.
        const size_t other = frame_length(d, len);
        if (other == 0) {
            // For these functions the length stays open until the third byte is in; for others a
            // zero length means the frame cannot be measured and is refused.
            const bool counted = d[1] == 3 || d[1] == 4 || d[1] == 17 || d[1] == 65;
            if (counted && len < 3) return Scan::Incomplete;
            errno = EMBBADDATA;
            return Scan::Invalid;
        }
        *want = other;
        if (len < other) return Scan::Incomplete;
        const uint16_t crc = crc16(d, other - 2);
        if (d[other - 2] == uint8_t(crc) && d[other - 1] == uint8_t(crc >> 8)) return Scan::Skip;
        errno = EMBBADDATA;
        return Scan::Invalid;
    }
    *want = rtu_reply_length(d, len, function);
    if (*want == 0 || len < *want) return Scan::Incomplete;
    const uint16_t crc = crc16(d, *want - 2);
    if (d[*want - 2] != uint8_t(crc) || d[*want - 1] != uint8_t(crc >> 8)) {
        errno = EMBBADCRC;
        return Scan::Invalid;
    }
    return Scan::Complete;
}

}  // namespace

int rtu_exchange(int fd, const uint8_t *request, size_t len, const Timeouts &timeouts,
                 Exchange &x) {
    x.send(request, len);
    if (!send_frame(fd, request, len, timeouts.response_us)) return -1;
    x.delivered = true;
    const uint8_t address = request[0];
    const uint8_t function = request[1];
    return read_frame(fd, timeouts, x.heard, sizeof x.heard, &x.heard_len,
                      [&](const uint8_t *d, size_t got, size_t *want) {
                          return scan_rtu(d, got, want, address, function);
                      });
}

int register_values(const uint8_t *request, const uint8_t *reply, int count, uint16_t *buf) {
    if (reply[1] & 0x80) {
        // Exception code 2 becomes MODBUS_ENOBASE + 2; zero or a code past libmodbus's range
        // becomes EMBBADEXC.
        errno =
            reply[2] > 0 && reply[2] < MODBUS_EXCEPTION_MAX ? MODBUS_ENOBASE + reply[2] : EMBBADEXC;
        return -1;
    }
    const uint8_t function = request[1];
    if (function == 3 || function == 4) {
        // The byte count must match the request: 10 registers need 20 here, and their words start
        // at offsets 3, 5 and so on to 21.
        if (reply[2] != count * 2) {
            errno = EMBBADDATA;
            return -1;
        }
        for (int i = 0; i < count; ++i) buf[i] = word_at(reply + 3 + 2 * i);
        return count;
    }
    // A write is answered by its echo: address and value or count.
    if (std::memcmp(reply + 2, request + 2, 4) != 0) {
        errno = EMBBADDATA;
        return -1;
    }
    return function == 6 ? 1 : count;
}

}  // namespace flowlink
