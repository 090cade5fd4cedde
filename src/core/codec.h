// Conversions between register words and texts.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>

// How two registers become a text.
enum Format {
    format_int4,
    format_float1,
    format_float2,
    format_float3,
    format_float4,
    format_float5,
    format_float6,
    format_float7,
};

// A write whose value does not convert. Raised before anything is sent; it
// ends the GUI action that made the write (see run_action in action.h).
struct InvalidValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

uint32_t join_words(uint16_t high, uint16_t low);
float float_of(uint32_t pattern);

// The exact binary value rounded to `decimals` places, ties to even; "-" for
// every negative value including -0; nan, inf, -inf.
QString format_float(float value, int decimals);
// Two registers (high word first) as the format code says.
QString decode_entry(uint16_t high, uint16_t low, Format format);
// Whole part, ".", and the digits after the point of the formatted fraction;
// a fraction text without a point (nan, inf, -inf, error) is returned as is.
QString whole_and_fraction(int32_t whole, const QString &fraction_text);

// What a register takes: its width, and how its value reads back.
enum class ValueType : uint8_t {
    u16,     // one register, read unsigned
    s32,     // two registers, read signed
    any16,   // one register whose reading is not known: either reading fits
    any32,   // two registers likewise
    single,  // two registers holding an IEEE single
};

// A value converted for its register. An integer lies within its type's
// range; a single is finite and normal or zero. Made from a text only by
// to_value (checks.h), where what a number is gets decided.
struct TypedValue {
    ValueType type = ValueType::u16;
    long long integer = 0;
    float single = 0;
};

// The register words of a value, high word first; a one-register value in
// the first word, the second zero.
std::array<uint16_t, 2> encode(const TypedValue &value);
