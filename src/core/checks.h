// Text checks and the date conversions (UTC rules, no zone shift).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/codec.h"

// A date text "dd/mm/yy hh:mm:ss" as the instrument takes it.
inline constexpr const char *regex_pattern =
    "(0[1-9]|[12][0-9]|3[01])\\/(0[1-9]|1[0-2])\\/([0-9][0-9]) "
    "(([01][0-9])|([2][0-3])):([0-5][0-9]):([0-5][0-9])";

bool pattern_check(const QString &text);
QString convert_to_hours(int64_t seconds);
bool is_int(const QString &text);
bool is_float(const QString &text);

// A real written with a decimal comma, "0,6": refused like any text that is
// no number, but the refusal can say why.
bool decimal_comma(const QString &text);

// Integer / real value of a text that passes is_int / is_float.
std::optional<long long> to_int(const QString &text);  // saturates beyond 64 bits
std::optional<double> to_float(const QString &text);   // beyond double range: +-inf
// The low 64 bits, two's complement, of an integer text of any length.
std::optional<uint64_t> int_pattern(const QString &text);

// The one conversion of a text for a register of `type`: an integer within
// the type's range, or the single nearest to a real text, rounded once, when
// it is finite and normal or zero (a non-zero text that underflows is no
// zero). nullopt when the text is no such value.
std::optional<TypedValue> to_value(const QString &text, ValueType type);
// A real computed by the program, for a single register, by the same rule.
std::optional<TypedValue> to_value(double value);

struct DateFields {
    int second, minute, hour, day, month, year;  // full year, e.g. 2023
};

// A date text "dd/mm/yy HH:MM:SS" that passes pattern_check, as seconds since
// 01/01/70 00:00:00; years 00-68 are 2000-2068, 69-99 are 1969-1999.
std::optional<int64_t> date_to_seconds(const QString &text);
// Both are total; a year beyond int range saturates in DateFields, while the
// text's two-digit year stays exact.
QString seconds_to_date(int64_t seconds);
DateFields date_fields(int64_t seconds);
int64_t seconds_of(const DateFields &fields);
