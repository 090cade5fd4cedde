#include "rtu_call.h"

#include <algorithm>
#include <cstring>

#include "frame_io.h"

namespace flowlink {

namespace {

constexpr uint8_t kIdentify = 17;
constexpr size_t kRtuMax = 256;

// The length of an RTU reply to `function` from its first bytes; 0 while
// they do not tell yet.
size_t rtu_reply_length(const uint8_t *d, size_t len, uint8_t function) {
    if (len < 2) return 0;
    if (d[1] == (function | 0x80)) return 5;
    if (function == 6 || function == 16) return 8;
    if (len < 3) return 0;
    return size_t(d[2]) + 5;
}

Scan scan_rtu(const uint8_t *d, size_t len, size_t *want, uint8_t address, uint8_t function) {
    if (d[0] != address) {
        errno = EMBBADSLAVE;
        return Scan::Invalid;
    }
    if (len >= 2 && d[1] != function && d[1] != (function | 0x80)) {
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

int rtu_register_call(int fd, uint8_t address, uint8_t function, int reg, int count, uint16_t *buf,
                      const Timeouts &timeouts) {
    uint8_t request[kRtuMax];
    size_t n = 0;
    request[n++] = address;
    request[n++] = function;
    request[n++] = uint8_t(reg >> 8);
    request[n++] = uint8_t(reg);
    if (function == 6) {
        request[n++] = uint8_t(buf[0] >> 8);
        request[n++] = uint8_t(buf[0]);
    } else {
        request[n++] = uint8_t(count >> 8);
        request[n++] = uint8_t(count);
        if (function == 16) {
            request[n++] = uint8_t(count * 2);
            for (int i = 0; i < count; ++i) {
                request[n++] = uint8_t(buf[i] >> 8);
                request[n++] = uint8_t(buf[i]);
            }
        }
    }
    const uint16_t crc = crc16(request, n);
    request[n++] = uint8_t(crc);
    request[n++] = uint8_t(crc >> 8);
    if (!send_frame(fd, request, n, timeouts.response_us)) return -1;

    uint8_t reply[kRtuMax];
    const int got = read_frame(fd, timeouts, reply, sizeof reply,
                               [&](const uint8_t *d, size_t len, size_t *want) {
                                   return scan_rtu(d, len, want, address, function);
                               });
    if (got < 0) return -1;
    if (reply[1] & 0x80) {
        errno =
            reply[2] > 0 && reply[2] < MODBUS_EXCEPTION_MAX ? MODBUS_ENOBASE + reply[2] : EMBBADEXC;
        return -1;
    }
    if (function == 3 || function == 4) {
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

int rtu_identify(int fd, uint8_t address, const Timeouts &timeouts, uint8_t *answer,
                 size_t capacity) {
    uint8_t request[4] = {address, kIdentify, 0, 0};
    const uint16_t crc = crc16(request, 2);
    request[2] = uint8_t(crc);
    request[3] = uint8_t(crc >> 8);
    if (!send_frame(fd, request, sizeof request, timeouts.response_us)) return -1;
    uint8_t reply[kRtuMax];
    const int got = read_frame(fd, timeouts, reply, sizeof reply,
                               [&](const uint8_t *d, size_t len, size_t *want) {
                                   return scan_rtu(d, len, want, address, kIdentify);
                               });
    if (got < 0) return -1;
    const size_t copied = std::min(size_t(got), capacity);
    std::memcpy(answer, reply, copied);
    return int(copied);
}

}  // namespace flowlink
