#include "core/codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "core/checks.h"

namespace {

// Smallest magnitude that rounds to infinity in single precision:
// FLT_MAX plus half an ulp (the tie goes to the even side, infinity).
constexpr double single_overflow = 0x1.ffffffp127;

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

std::optional<uint16_t> encode_16(const QString &text) {
    const auto pattern = int_pattern(text);
    if (!pattern) return std::nullopt;
    return uint16_t(*pattern);
}

std::optional<std::array<uint16_t, 2>> encode_32(const QString &text) {
    const auto pattern = int_pattern(text);
    if (!pattern) return std::nullopt;
    return words_of(uint32_t(*pattern));
}

std::array<uint16_t, 2> encode_32(long long value) {
    return words_of(uint32_t(value));
}

std::optional<std::array<uint16_t, 2>> encode_float(const QString &text) {
    const auto value = to_single(text);
    if (!value) return std::nullopt;
    return words_of(std::bit_cast<uint32_t>(*value));
}

std::optional<std::array<uint16_t, 2>> encode_float(double value) {
    if (std::isfinite(value) && std::fabs(value) >= single_overflow) return std::nullopt;
    return words_of(std::bit_cast<uint32_t>(float(value)));
}
