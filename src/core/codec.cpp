#include "core/codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>

namespace {

std::array<uint16_t, 2> words_of(uint32_t pattern) {
    return {uint16_t(pattern >> 16), uint16_t(pattern & 0xFFFF)};
}

}  // namespace

uint32_t join_words(uint16_t high, uint16_t low) {
    return (uint32_t(high) << 16) | low;
}

float float_of(uint32_t pattern) {
    return std::bit_cast<float>(pattern);
}

QString format_float(float value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (decimals < 0) decimals = 0;
    // to_chars prints the exact binary value rounded half to even, keeps the
    // sign of -0.0 and of negatives that round to zero, and, unlike printf,
    // ignores LC_NUMERIC: Qt takes it from the environment, and a Russian
    // desktop would otherwise get a decimal comma.
    std::string buf(64 + decimals, '\0');
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), double(value),
                                         std::chars_format::fixed, decimals);
    buf.resize(ec == std::errc() ? size_t(end - buf.data()) : 0);
    return QString::fromLatin1(buf);
}

QString decode_entry(uint16_t high, uint16_t low, Format format) {
    const uint32_t pattern = join_words(high, low);
    if (format == format_int4) return QString::number(int32_t(pattern));
    return format_float(float_of(pattern), int(format));  // format_floatN == N
}

// A fraction that is no finite number has no digits to keep: the fraction
// text itself (nan, inf, -inf, error) is the result, since whole part plus a
// non-number is no number either.
QString whole_and_fraction(int32_t whole, const QString &fraction_text) {
    const qsizetype point = fraction_text.indexOf(u'.');
    if (point < 0) return fraction_text;
    return QString::number(whole) + fraction_text.mid(point);
}

std::array<uint16_t, 2> encode(const TypedValue &value) {
    switch (value.type) {
        case ValueType::u16:
        case ValueType::any16:
            return {uint16_t(value.integer), 0};
        case ValueType::s32:
        case ValueType::any32:
            return words_of(uint32_t(value.integer));
        case ValueType::single:
            break;
    }
    return words_of(std::bit_cast<uint32_t>(value.single));
}
