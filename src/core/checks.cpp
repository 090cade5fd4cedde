#include "core/checks.h"

#include <locale.h>
#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// ---- numbers in text ----------------------------------------------------

bool ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

struct IntText {
    bool negative;
    QStringView digits;
};

// Optional sign and decimal digits, blanks of any kind around; no point,
// no grouping, no underscores.
std::optional<IntText> int_text(const QString &text) {
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'+' || t.front() == u'-')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty()) return std::nullopt;
    for (QChar c : t)
        if (!ascii_digit(c)) return std::nullopt;
    return IntText{negative, t};
}

struct FloatText {
    std::string body;  // ASCII, sign included, ready for strtod
    bool nonzero;      // a digit of the mantissa other than 0, or inf / nan
};

// Decimal or exponent notation ("1.", ".5", "2e-3"), or inf, infinity, nan
// in any case; no decimal comma, no hex, no underscores.
std::optional<FloatText> float_text(const QString &text) {
    const QStringView t = QStringView(text).trimmed();
    std::string body;
    body.reserve(size_t(t.size()));
    for (QChar c : t) {
        if (c.unicode() > 0x7F) return std::nullopt;
        body += char(c.unicode());
    }
    size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::string word = body.substr(i);
    for (char &c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (word == "inf" || word == "infinity" || word == "nan") return FloatText{body, true};

    bool nonzero = false;
    auto digits = [&] {
        const size_t from = i;
        for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) nonzero |= body[i] != '0';
        return i - from;
    };
    size_t mantissa = digits();
    if (i < body.size() && body[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    const bool mantissa_nonzero = nonzero;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    return FloatText{body, mantissa_nonzero};
}

// strtod and strtof follow LC_NUMERIC; the texts always use a decimal point.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Integer range of each register type.
struct Range {
    long long low, high;
};

Range range_of(ValueType type) {
    switch (type) {
        case ValueType::u16:
            return {0, 65535};
        case ValueType::s32:
            return {INT32_MIN, INT32_MAX};
        case ValueType::any16:
            return {-32768, 65535};
        case ValueType::any32:
            return {INT32_MIN, UINT32_MAX};
        case ValueType::single:
            break;
    }
    return {1, 0};
}

// The instrument's reals are finite; a subnormal or a zero standing for a
// non-zero text would be written as another value than the one typed.
std::optional<TypedValue> single_value(float value, bool nonzero) {
    const int kind = std::fpclassify(value);
    if (kind == FP_NORMAL || (kind == FP_ZERO && !nonzero))
        return TypedValue{ValueType::single, 0, value};
    return std::nullopt;
}

// Smallest magnitude that rounds to infinity in single precision: FLT_MAX
// plus half an ulp (the tie goes to the even side, infinity).
constexpr double single_overflow = 0x1.ffffffp127;

// ---- calendar (proleptic Gregorian, UTC) ------------------------------

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t &year, int &month, int &day) {
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// Every int64 second has a date: the year alone may outgrow an int (beyond
// about 6.7e16 s either way), so it stays 64-bit here.
struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
};

Civil civil_of(int64_t seconds) {
    // Split without days * 86400, which leaves int64 below INT64_MIN + 86400.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    Civil c{};
    civil_from_days(days, c.year, c.month, c.day);
    c.hour = int(rest / 3600);
    c.minute = int(rest % 3600 / 60);
    c.second = int(rest % 60);
    return c;
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

int two_digits(const QString &text, int at) {
    return (text[at].unicode() - u'0') * 10 + (text[at + 1].unicode() - u'0');
}

QString two_or_more(uint64_t part) {
    return QStringLiteral("%1").arg(part, 2, 10, QChar(u'0'));
}

}  // namespace

bool pattern_check(const QString &text) {
    if (text.length() > 17) return false;
    static const QRegularExpression date(QString::fromLatin1(regex_pattern));
    if (!date.match(text, 0, QRegularExpression::NormalMatch,
                    QRegularExpression::AnchorAtOffsetMatchOption)
             .hasMatch())
        return false;
    const int yy = two_digits(text, 6);
    const int year = yy < 69 ? 2000 + yy : 1900 + yy;
    return two_digits(text, 0) <= days_in_month(year, two_digits(text, 3));
}

QString convert_to_hours(int64_t seconds) {
    // Device counters are never negative; should one be, keep its sign.
    const bool negative = seconds < 0;
    const uint64_t s = negative ? 0 - uint64_t(seconds) : uint64_t(seconds);
    const QString text =
        two_or_more(s / 3600) + u':' + two_or_more(s % 3600 / 60) + u':' + two_or_more(s % 60);
    return negative ? u'-' + text : text;
}

bool is_int(const QString &text) {
    return int_text(text).has_value();
}

bool is_float(const QString &text) {
    return float_text(text).has_value();
}

std::optional<uint64_t> int_pattern(const QString &text) {
    const auto t = int_text(text);
    if (!t) return std::nullopt;
    uint64_t value = 0;  // wraps modulo 2^64, which keeps the low bits exact
    for (QChar c : t->digits) value = value * 10 + (c.unicode() - u'0');
    return t->negative ? 0 - value : value;
}

std::optional<long long> to_int(const QString &text) {
    const auto t = int_text(text);
    if (!t) return std::nullopt;
    const uint64_t limit = t->negative ? uint64_t(LLONG_MAX) + 1 : uint64_t(LLONG_MAX);
    uint64_t value = 0;
    for (QChar c : t->digits) {
        const unsigned digit = c.unicode() - u'0';
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (!t->negative) return (long long)value;
    return value == uint64_t(LLONG_MAX) + 1 ? LLONG_MIN : -(long long)value;
}

std::optional<double> to_float(const QString &text) {
    const auto t = float_text(text);
    if (!t) return std::nullopt;
    return strtod_l(t->body.c_str(), nullptr, c_locale());
}

std::optional<TypedValue> to_value(const QString &text, ValueType type) {
    if (type == ValueType::single) {
        const auto t = float_text(text);
        if (!t) return std::nullopt;
        return single_value(strtof_l(t->body.c_str(), nullptr, c_locale()), t->nonzero);
    }
    const auto v = to_int(text);
    const Range r = range_of(type);
    if (!v || *v < r.low || *v > r.high) return std::nullopt;
    return TypedValue{type, *v};
}

std::optional<TypedValue> to_value(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= single_overflow) return std::nullopt;
    return single_value(float(value), value != 0);
}

std::optional<int64_t> date_to_seconds(const QString &text) {
    if (!pattern_check(text)) return std::nullopt;
    const int yy = two_digits(text, 6);
    return seconds_of(DateFields{two_digits(text, 15), two_digits(text, 12), two_digits(text, 9),
                                 two_digits(text, 0), two_digits(text, 3),
                                 yy < 69 ? 2000 + yy : 1900 + yy});
}

DateFields date_fields(int64_t seconds) {
    const Civil c = civil_of(seconds);
    const int year = int(std::clamp<int64_t>(c.year, INT_MIN, INT_MAX));
    return DateFields{c.second, c.minute, c.hour, c.day, c.month, year};
}

int64_t seconds_of(const DateFields &f) {
    // Months outside 1..12 carry into the year, as timegm does; days, hours,
    // minutes and seconds carry by plain arithmetic.
    const int64_t month0 = int64_t(f.month) - 1;
    const int64_t year = f.year + floor_div(month0, 12);
    const int month = int(month0 - floor_div(month0, 12) * 12) + 1;
    return days_from_civil(year, month, f.day) * 86400 + int64_t(f.hour) * 3600 +
           int64_t(f.minute) * 60 + f.second;
}

QString seconds_to_date(int64_t seconds) {
    const Civil f = civil_of(seconds);
    const int yy = int(f.year - floor_div(f.year, 100) * 100);
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(f.day, 2, 10, QChar(u'0'))
        .arg(f.month, 2, 10, QChar(u'0'))
        .arg(yy, 2, 10, QChar(u'0'))
        .arg(f.hour, 2, 10, QChar(u'0'))
        .arg(f.minute, 2, 10, QChar(u'0'))
        .arg(f.second, 2, 10, QChar(u'0'));
}

bool decimal_comma(const QString &text) {
    return text.count(u',') == 1 && is_float(QString(text).replace(u',', u'.'));
}
