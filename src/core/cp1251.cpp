#include "core/cp1251.h"

#include <QList>
#include <array>
#include <cstdint>

namespace {

// Characters of bytes 0x80..0xBF; 0x98 has none. 0xC0..0xFF are А..я in
// order, and 0x00..0x7F are ASCII.
constexpr std::array<char16_t, 64> high_table = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

constexpr char16_t character_of(uint8_t byte) {
    if (byte < 0x80) return byte;
    if (byte < 0xC0) return high_table[byte - 0x80];
    return char16_t(u'\u0410' + (byte - 0xC0));
}

// Reverse lookup; -1 where a character has no byte.
int byte_of(char32_t c) {
    if (c < 0x80) return int(c);
    if (c >= u'\u0410' && c <= u'\u044F') return int(c - u'\u0410') + 0xC0;
    for (int i = 0; i < 64; ++i)
        if (high_table[i] == c && c != u'\uFFFD') return 0x80 + i;
    return -1;
}

}  // namespace

QString from_cp1251(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char b : bytes) text += QChar(character_of(uint8_t(b)));
    return text;
}

QByteArray to_cp1251(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    // By code point, so a character outside the BMP becomes one '?'.
    for (char32_t c : text.toUcs4()) {
        const int b = byte_of(c);
        bytes += b < 0 ? '?' : char(b);
    }
    return bytes;
}
