// Helpers shared by the link library tests: the operations by name, the
// archive request arguments, and a reply buffer with guard bytes behind it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "main.h"

namespace linktest {

inline constexpr uint32_t kResponseUs = 300000;
inline constexpr uint32_t kByteUs = 20000;

using RegisterCall = int (*)(uint16_t *, int);
struct NamedCall {
    const char *name;
    RegisterCall call;
};

// Every buffer operation; the time-mode ones ignore the number.
inline constexpr NamedCall kCalls[] = {
    {"read_discrete_output_type", read_discrete_output_type},
    {"read_discrete_output_type32", read_discrete_output_type32},
    {"read_reg_entry", read_reg_entry},
    {"read_discrete_input", read_discrete_input},
    {"read_discrete_input32", read_discrete_input32},
    {"read_reg_entry_input", read_reg_entry_input},
    {"read_discrete_input64", read_discrete_input64},
    {"write_discrete_output_type", write_discrete_output_type},
    {"write_discrete_output_type32", write_discrete_output_type32},
    {"write_reg_entry", write_reg_entry},
    {"read_date", read_date},
    {"write_date", write_date},
    {"read_time_mode", [](uint16_t *buf, int) { return read_time_mode(buf); }},
    {"write_time_mode", [](uint16_t *buf, int) { return write_time_mode(buf); }},
};

inline RegisterCall call_named(const QString &name) {
    for (const NamedCall &c : kCalls)
        if (name == QLatin1String(c.name)) return c.call;
    return nullptr;
}

inline int open_link(const QByteArray &port, uint32_t response_s = 0,
                     uint32_t response_us = kResponseUs, uint32_t byte_s = 0,
                     uint32_t byte_us = kByteUs) {
    return build_server(1, port.constData(), 19200, 'N', response_s, response_us, byte_s, byte_us);
}

// Two big-endian bytes, alive until the end of the call they are passed to.
struct Word {
    uint8_t b[2];
    operator const uint8_t *() const { return b; }
};
inline Word kArchive(int number) {
    return {{uint8_t(number >> 8), uint8_t(number)}};
}
inline Word kRecord(int number) {
    return {{uint8_t(number >> 8), uint8_t(number)}};
}
inline constexpr uint8_t kOneRecord[2] = {0, 1};

inline uint16_t crc16(const QByteArray &b) {
    uint16_t crc = 0xFFFF;
    for (char c : b) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

inline QByteArray with_crc(QByteArray b) {
    const uint16_t crc = crc16(b);
    b.append(char(crc & 0xFF));
    b.append(char(crc >> 8));
    return b;
}

// The instrument's reply: the record, or the "no record" exception.
inline QByteArray reply_frame(int device, const QByteArray &payload) {
    QByteArray head;
    head.append(char(device));
    head.append(char(payload.isEmpty() ? 0xC1 : 0x41));
    head.append(char(payload.isEmpty() ? 3 : payload.size()));
    return with_crc(head + payload);
}

// Seconds of a by-time selector (s, min, h, day, month, yy) or the record
// number of a by-number one: the key the simulator stores records under.
inline int record_key(int mode, const QByteArray &s) {
    const auto u = [&](int i) { return int(uint8_t(s[i])); };
    if (mode == 0) return u(0) << 8 | u(1);
    const QDateTime t(QDate(2000 + u(5), u(4), u(3)), QTime(u(2), u(1), u(0)), QTimeZone::utc());
    return int(t.toSecsSinceEpoch());
}

// Distinct bytes per archive; a by-time record carries its time first.
inline QByteArray record_payload(int length, int archive, int mode, const QByteArray &selector) {
    QByteArray p(length, 0);
    for (int i = 0; i < length; ++i) p[i] = char(archive * 16 + i * 7 + 1);
    if (mode == 1 && length >= 4) {
        const uint32_t t = uint32_t(record_key(mode, selector));
        for (int i = 0; i < 4; ++i) p[i] = char(t >> (24 - 8 * i));
    }
    return p;
}

inline std::vector<uint8_t> to_vector(const QByteArray &b) {
    return {b.begin(), b.end()};
}

inline QByteArray bytes_of(const std::vector<uint8_t> &v) {
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// A zero-filled reply buffer as the archive reader provides it, followed by
// guard bytes that no call may touch.
class Answer {
public:
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr int kGuardLength = 32;

    explicit Answer(int capacity = 67)
        : bytes_(size_t(capacity + kGuardLength), 0), capacity_(capacity) {
        std::fill(bytes_.begin() + capacity, bytes_.end(), kGuard);
    }
    uint8_t *bytes() { return bytes_.data(); }
    QByteArray received(int rc) const {
        return rc > 0 ? QByteArray(reinterpret_cast<const char *>(bytes_.data()), rc)
                      : QByteArray();
    }
    // Zeros from `from` to the end of the buffer, the guard intact.
    bool untouched(int from) const {
        const auto end = bytes_.begin() + capacity_;
        return std::all_of(bytes_.begin() + std::max(from, 0), end,
                           [](uint8_t b) { return b == 0; }) &&
               std::all_of(end, bytes_.end(), [](uint8_t b) { return b == kGuard; });
    }

private:
    std::vector<uint8_t> bytes_;
    int capacity_;
};

}  // namespace linktest
