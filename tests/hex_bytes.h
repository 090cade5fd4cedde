// Frames written as hex in test tables, and back.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(const QByteArray &hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    return Bytes(b.begin(), b.end());
}

// Lower-case hex, the bytes separated by `separator` when it is not 0.
inline QByteArray hex(const Bytes &b, char separator = '\0') {
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()))
        .toHex(separator);
}
