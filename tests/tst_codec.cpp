// Register words <-> texts, the one conversion of a typed text for a
// register, and the cp1251 table.
#include <iconv.h>
#include <QRandomGenerator>
#include <QtTest>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "comma_locale.h"
#include "core/checks.h"
#include "core/codec.h"
#include "core/cp1251.h"

// Checks how two 16-bit register words become text, how a typed text or a double becomes words or
// is refused, and how cp1251 bytes map to Unicode and back. Fixed tables pin the edge cases;
// random bit patterns are compared with a decimal expansion done in integers, and the code page
// with iconv. Refusals are written as empty strings, so one comparison covers both the words and
// the decision to refuse. The metatype declaration lets ValueType travel in a test data column.
Q_DECLARE_METATYPE(ValueType)

namespace {

// Exact decimal expansion of a single, rounded half to even to `decimals`
// places, built from the bits with integer arithmetic only.
QString exact_fixed(uint32_t bits, int decimals) {
    const bool negative = bits >> 31;
    const int exp_field = int(bits >> 23) & 0xFF;
    const uint64_t fraction = bits & 0x7FFFFF;
    // With all exponent bits set, a nonzero fraction means NaN, printed without its sign; a zero
    // fraction means infinity, which keeps it.
    if (exp_field == 0xFF) return fraction ? "nan" : negative ? "-inf" : "inf";
    // A normal single has a leading 1 bit that is not stored, added here as 0x800000. Zero and
    // subnormals have no such bit.
    const uint64_t mantissa = exp_field ? fraction | 0x800000 : fraction;
    // 150 is the exponent bias 127 plus the 23 fraction bits; subnormals share the exponent of the
    // smallest normals, hence the 1. For 12.5 (0x41480000) exp_field is 130, so exp2 is -20, and
    // the mantissa 13107200 / 2^20 is 12.5.
    const int exp2 = (exp_field ? exp_field : 1) - 150;  // value = mantissa * 2^exp2

    uint64_t scaled = mantissa;  // mantissa * 10^decimals < 2^48
    // Multiplying integers loses nothing. The 2^48 bound holds for up to 7 decimals, and the
    // large-shift case below depends on it.
    for (int i = 0; i < decimals; ++i) scaled *= 10;

    std::string digits;  // decimal digits of round(value * 10^decimals), most significant first
    // The value is a whole number here. exp2 can reach 104, far beyond 64 bits, so the number is
    // doubled as a decimal string once per power of two.
    if (exp2 >= 0) {
        digits = std::to_string(scaled);
        for (int i = 0; i < exp2; ++i) {  // double the decimal string
            int carry = 0;
            for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
                // Works from the last digit to the first. The largest step is 9 * 2 + 1 = 19, so
                // the carry is 0 or 1 and the string grows by at most one digit per doubling.
                const int d = (*it - '0') * 2 + carry;
                *it = char('0' + d % 10);
                carry = d / 10;
            }
            if (carry) digits.insert(digits.begin(), char('0' + carry));
        }
    } else {
        const int shift = -exp2;
        uint64_t q = 0;
        bool above_half = false, half = false;
        // shift can reach 149, and shifting a 64-bit value by 64 or more is undefined in C++, so
        // such values skip the division and keep q = 0.
        if (shift < 64) {
            q = scaled >> shift;
            // The bits shifted out are the exact remainder, so comparing them with half of 2^shift
            // finds a tie without any rounding error.
            const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
            const uint64_t halfway = uint64_t(1) << (shift - 1);
            above_half = rest > halfway;
            half = rest == halfway;
        }  // else scaled < 2^48 is far below half of 2^shift: rounds to 0
        // A tie goes to the even neighbour. 0.125 at 2 decimals scales to 12.5 and q = 12 stays,
        // giving 0.12; 0.375 scales to 37.5 and the odd 37 becomes 38.
        if (above_half || (half && (q & 1))) ++q;
        digits = std::to_string(q);
    }
    // Pads so that at least one digit stands before the point: 12 at 2 decimals becomes 012 and
    // then 0.12. This must come before the point is inserted, since its position is counted from
    // the end.
    if (digits.size() < size_t(decimals) + 1)
        digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - size_t(decimals), 1, '.');
    // The sign comes from the sign bit and not from the digits, so a negative value that rounds to
    // zero still prints as -0.00.
    return QString::fromStdString((negative ? "-" : "") + digits);
}

QString hex_words(const std::array<uint16_t, 2> &w) {
    // High word first, each with four digits, the form used in the words columns of the tables
    // below.
    return QString::asprintf("%04X %04X", w[0], w[1]);
}

}  // namespace

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void decodeEntry_data();
    void decodeEntry();
    void wholeAndFraction_data();
    void wholeAndFraction();
    void randomPatternsMatchExactRounding();
    void formatIgnoresCommaLocale();
    void integerTexts_data();
    void integerTexts();
    void singleTexts_data();
    void singleTexts();
    void singleReals_data();
    void singleReals();
    void cp1251MatchesIconvForEveryByte();
    void cp1251Encode_data();
    void cp1251Encode();
};

void TestCodec::formatFloat_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // 0.125 and 0.375 are exact in binary, so these are true ties. 0.35 is not: the stored single
    // lies slightly below it and rounds down to 0.3 with no tie involved.
    QTest::newRow("tie 0.125 to even down") << 0.125f << 2 << "0.12";
    QTest::newRow("tie 0.375 to even up") << 0.375f << 2 << "0.38";
    QTest::newRow("tie 0.0625 at 3") << 0.0625f << 3 << "0.062";
    QTest::newRow("tie 0.1875 at 3") << 0.1875f << 3 << "0.188";
    QTest::newRow("0.35 is below .35 in binary") << 0.35f << 1 << "0.3";
    QTest::newRow("12.5 two decimals") << 12.5f << 2 << "12.50";
    QTest::newRow("negative zero") << -0.0f << 4 << "-0.0000";
    QTest::newRow("positive zero") << 0.0f << 4 << "0.0000";
    QTest::newRow("negative rounding to zero") << -0.001f << 2 << "-0.00";
    // Rounding 9999.6 units of the last place gives 10000, so the carry has to run through all the
    // decimals into the units.
    QTest::newRow("0.99996 carries into units") << 0.99996f << 4 << "1.0000";
    QTest::newRow("largest single") << FLT_MAX << 1 << "340282346638528859811704183484516925440.0";
    QTest::newRow("smallest denormal")
        << std::numeric_limits<float>::denorm_min() << 7 << "0.0000000";
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << 3 << "nan";
    QTest::newRow("negative nan") << std::bit_cast<float>(0xFFC00000u) << 3 << "nan";
    QTest::newRow("inf") << std::numeric_limits<float>::infinity() << 2 << "inf";
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 2 << "-inf";
}

void TestCodec::formatFloat() {
    QFETCH(float, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(format_float(value, decimals), text);
}

void TestCodec::decodeEntry_data() {
    QTest::addColumn<uint16_t>("high");
    QTest::addColumn<uint16_t>("low");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.5 as float2")
        << uint16_t(0x4148) << uint16_t(0x0000) << int(format_float2) << "12.50";
    // The same two words as in the row above, read as an integer: 0x4148 * 65536 = 1095237632. The
    // format alone decides how the bits are read.
    QTest::newRow("12.5 as int4") << uint16_t(0x4148) << uint16_t(0x0000) << int(format_int4)
                                  << "1095237632";
    QTest::newRow("int4 -2") << uint16_t(0xFFFF) << uint16_t(0xFFFE) << int(format_int4) << "-2";
    QTest::newRow("int4 min") << uint16_t(0x8000) << uint16_t(0x0000) << int(format_int4)
                              << "-2147483648";
    // Fixes the word order: with the words swapped the result would be -65536 instead of 65535.
    QTest::newRow("int4 low word alone")
        << uint16_t(0x0000) << uint16_t(0xFFFF) << int(format_int4) << "65535";
    QTest::newRow("sign bit alone as float")
        << uint16_t(0x8000) << uint16_t(0x0000) << int(format_float4) << "-0.0000";
    QTest::newRow("-12.5 float1") << uint16_t(0xC148) << uint16_t(0x0000) << int(format_float1)
                                  << "-12.5";
    QTest::newRow("nan pattern") << uint16_t(0x7FC0) << uint16_t(0x0001) << int(format_float3)
                                 << "nan";
    QTest::newRow("-inf pattern") << uint16_t(0xFF80) << uint16_t(0x0000) << int(format_float3)
                                  << "-inf";
    // pi as a single is 3.14159274101257...; each code keeps its own digit count
    const char *pi[] = {"3.1", "3.14", "3.142", "3.1416", "3.14159", "3.141593", "3.1415927"};
    // Codes 1 to 7 equal the number of decimals, so n serves as the format and, less one, as the
    // index into pi.
    for (int n = 1; n <= 7; ++n)
        QTest::addRow("pi float%d", n) << uint16_t(0x4049) << uint16_t(0x0FDB) << n << pi[n - 1];
}

void TestCodec::decodeEntry() {
    QFETCH(uint16_t, high);
    QFETCH(uint16_t, low);
    QFETCH(int, format);
    QFETCH(QString, text);
    QCOMPARE(decode_entry(high, low, Format(format)), text);
}

void TestCodec::wholeAndFraction_data() {
    QTest::addColumn<int>("whole");
    QTest::addColumn<QString>("fraction");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 and 0.25") << 12 << "0.2500"
                                 << "12.2500";
    // The joined text takes only what follows the point from the fraction. A fraction that rounded
    // up to 1.0000 therefore adds nothing to the whole part, and -3 stays -3.
    QTest::newRow("fraction carried to 1.0000") << -3 << format_float(0.99996f, 4) << "-3.0000";
    QTest::newRow("fraction sign dropped") << 0 << "-0.5000"
                                           << "0.5000";
    // The join works on text and is not a sum: -1 and 0.5000 give -1.5000, where adding them would
    // give -0.5.
    QTest::newRow("negative whole") << -1 << "0.5000"
                                    << "-1.5000";
    QTest::newRow("negative zero fraction") << 7 << "-0.0000"
                                            << "7.0000";
    QTest::newRow("whole min") << int(INT32_MIN) << "0.25"
                               << "-2147483648.25";
    // no digits to join: the fraction's own text stands
    QTest::newRow("nan fraction") << 5 << "nan"
                                  << "nan";
    QTest::newRow("inf fraction") << 5 << "inf"
                                  << "inf";
    QTest::newRow("-inf fraction") << 5 << "-inf"
                                   << "-inf";
    QTest::newRow("failed fraction") << 5 << "error"
                                     << "error";
}

void TestCodec::wholeAndFraction() {
    QFETCH(int, whole);
    QFETCH(QString, fraction);
    QFETCH(QString, text);
    QCOMPARE(whole_and_fraction(whole, fraction), text);
}

// Random register pairs, plus values k / 2^j that sit on rounding ties,
// checked against the integer-only expansion above.
void TestCodec::randomPatternsMatchExactRounding() {
    QRandomGenerator rng(20240229);
    for (int i = 0; i < 100000; ++i) {
        // Any 32-bit pattern can come up, so NaNs, infinities, subnormals and very large values
        // are covered along with ordinary numbers.
        uint32_t bits = rng.generate();
        if (i % 2) {  // exact ties: few binary digits after the point
            // The numerator is below 2^20 and the divisor a power of two from 2 to 256, so the
            // single holds the quotient exactly. An odd k over 2^(n+1) is a tie at n decimals, as
            // 1/8 is at 2; these divisors allow that for every n from 1 to 7.
            const float v = float(rng.bounded(1 << 20)) / float(1 << rng.bounded(1, 9));
            bits = std::bit_cast<uint32_t>(rng.bounded(2) ? -v : v);
        }
        const uint16_t high = uint16_t(bits >> 16), low = uint16_t(bits);
        const int n = 1 + int(rng.bounded(7));
        const QString expected = exact_fixed(bits, n);
        const QString text = decode_entry(high, low, Format(n));
        if (text != expected)
            QFAIL(qPrintable(QString::asprintf("%08X float%d: ", bits, n) + text +
                             " != " + expected));

        // Drawn independently of the fraction, so the signs of the two parts often differ and the
        // result must follow the whole part.
        const int32_t whole = int32_t(rng.generate());
        const QString joined = whole_and_fraction(whole, text);
        const qsizetype point = expected.indexOf(u'.');
        // No point means nan or an infinity, where the fraction's text stands alone. Otherwise
        // mid(point) takes the point and all decimals after it.
        const QString want = point < 0 ? expected : QString::number(whole) + expected.mid(point);
        if (joined != want) QFAIL(qPrintable(joined + " != " + want));
    }
}

// Qt applications take LC_NUMERIC from the environment; on a Russian desktop
// printf-style formatting would show 12,50, and the whole-and-fraction text
// would find no point to join at. A locale with a decimal comma is built on
// the spot so the case runs everywhere.
void TestCodec::formatIgnoresCommaLocale() {
    // Filled inside the lambda but compared after it: a failing QCOMPARE in there would return
    // from the lambda alone and the test would go on.
    QString entry, negative, joined;
    QVERIFY(with_comma_locale([&] {
        entry = decode_entry(0x4148, 0x0000, format_float2);
        negative = format_float(-0.001f, 2);
        joined = whole_and_fraction(12, format_float(0.25f, 4));
    }));
    QCOMPARE(entry, QStringLiteral("12.50"));
    QCOMPARE(negative, QStringLiteral("-0.00"));
    QCOMPARE(joined, QStringLiteral("12.2500"));
}

namespace {

// The words a text goes out as, or empty when it is refused.
QString sent(const QString &text, ValueType type) {
    // Parsing and encoding are checked as one path. Encoded words are always nine characters, so
    // an empty result can only mean a refusal.
    const auto value = to_value(text, type);
    return value ? hex_words(encode(*value)) : QString();
}

}  // namespace

// Integer texts per register type, each bound just inside and just outside.
void TestCodec::integerTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<ValueType>("type");
    QTest::addColumn<QString>("words");  // high low, or empty when refused
    // The 16-bit types put their value in the first word and leave the second 0. u16 takes 0 to
    // 65535 and s32 the signed 32-bit range, while any16 and any32 take the signed and unsigned
    // ranges together: any16 runs from -32768 to 65535, so -1 and 65535 both give FFFF, whereas
    // u16 refuses -1.
    const auto u16 = ValueType::u16, s32 = ValueType::s32, any16 = ValueType::any16,
               any32 = ValueType::any32;
    const struct {
        const char *name, *text;
        ValueType type;
        const char *words;
    } rows[] = {
        {"u16 0", "0", u16, "0000 0000"},
        {"u16 65535", "65535", u16, "FFFF 0000"},
        {"u16 -1 reads back as 65535", "-1", u16, ""},
        {"u16 65536", "65536", u16, ""},
        {"s32 2147483647", "2147483647", s32, "7FFF FFFF"},
        {"s32 -2147483648", "-2147483648", s32, "8000 0000"},
        {"s32 2147483648", "2147483648", s32, ""},
        {"s32 3000000000 reads back as -1294967296", "3000000000", s32, ""},
        {"s32 -2147483649", "-2147483649", s32, ""},
        {"s32 -2", " -2", s32, "FFFF FFFE"},
        // A register whose reading the writer does not know: either fits.
        {"plain", "5", any16, "0005 0000"},
        {"-1 is 65535", " -1 ", any16, "FFFF 0000"},
        {"plus sign, tabs", "\t+65535\n", any16, "FFFF 0000"},
        {"leading zeros", "007", any16, "0007 0000"},
        {"-32768", "-32768", any16, "8000 0000"},
        {"-32769", "-32769", any16, ""},
        {"65536 does not wrap", "65536", any16, ""},
        {"70000 beyond 16 bits", "70000", any16, ""},
        {"30 digits", "123456789012345678901234567890", any16, ""},
        {"-30 digits", "-123456789012345678901234567890", any16, ""},
        {"12.0", "12.0", any16, ""},
        {"decimal comma", "1,5", any16, ""},
        {"exponent", "1e3", any16, ""},
        {"empty", "", any16, ""},
        {"blank", "  ", any16, ""},
        {"sign only", "-", any16, ""},
        {"two signs", "+-1", any16, ""},
        {"sign apart", "- 1", any16, ""},
        {"inner blank", "5 5", any16, ""},
        {"underscore", "1_000", any16, ""},
        {"hex", "0x10", any16, ""},
        {"32-bit 70000", "70000", any32, "0001 1170"},
        {"32-bit -1", "-1", any32, "FFFF FFFF"},
        {"32-bit 2^31", "2147483648", any32, "8000 0000"},
        {"32-bit 4294967295", "4294967295", any32, "FFFF FFFF"},
        {"32-bit 2^32 does not wrap", "4294967296", any32, ""},
        {"32-bit -2147483649", "-2147483649", any32, ""},
        {"32-bit 30 digits", "123456789012345678901234567890", any32, ""},
        {"32-bit 12.0", "12.0", any32, ""},
        {"32-bit letters", "12a", any32, ""},
    };
    for (const auto &r : rows) QTest::newRow(r.name) << r.text << r.type << r.words;
}

void TestCodec::integerTexts() {
    QFETCH(QString, text);
    QFETCH(ValueType, type);
    QFETCH(QString, words);
    QCOMPARE(sent(text, type), words);
}

void TestCodec::singleTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");  // high low, or empty when refused
    // The row just above a tie guards against rounding twice. 1 + 2^-24 lies halfway between two
    // singles; the extra digit at the end is too small for a double, so going through one would
    // land on the tie and fall to 3F80 0000 instead of 3F80 0001. The zero rows show that a typed
    // zero is accepted with any exponent, while a nonzero text that shrinks to zero is refused.
    const struct {
        const char *name, *text, *words;
    } rows[] = {
        {"12.5", "12.5", "4148 0000"},
        {"blanks", " 12.5\t", "4148 0000"},
        {"exponent", "1.25e1", "4148 0000"},
        {"exponent upper, negative", "125E-1", "4148 0000"},
        {"-12.5", "-12.5", "C148 0000"},
        {"0.1 nearest", "0.1", "3DCC CCCD"},
        {"trailing point", "+1.", "3F80 0000"},
        {"leading point", ".5", "3F00 0000"},
        {"just above a tie rounds up, not twice", "1.0000000596046447753906250000000001",
         "3F80 0001"},
        {"exact tie to even", "1.000000059604644775390625", "3F80 0000"},
        {"largest single", "3.4028235e38", "7F7F FFFF"},
        {"smallest normal", "1.17549435e-38", "0080 0000"},
        {"zero", "0", "0000 0000"},
        {"-0", "-0.0", "8000 0000"},
        {"zero with a small exponent", "0e-50", "0000 0000"},
        // Not the value typed: nothing a read shows back would match.
        {"largest subnormal", "1.1754942e-38", ""},
        {"smallest subnormal", "1e-45", ""},
        {"underflow to zero", "1e-50", ""},
        {"underflow to -0", "-1e-50", ""},
        {"underflow beyond double", "1e-400", ""},
        // The instrument has no use for them, and a read that failed to
        // make sense shows them.
        {"inf", "inf", ""},
        {"-Infinity", "-Infinity", ""},
        {"NAN", "NAN", ""},
        {"-nan", "-nan", ""},
        {"overflows single", "3.4028236e38", ""},
        {"1e39", "1e39", ""},
        {"-1e39", "-1e39", ""},
        {"beyond double too", "1e400", ""},
        {"decimal comma", "1,5", ""},
        {"two points", "12.5.1", ""},
        {"empty", "", ""},
        {"point only", ".", ""},
        {"exponent only", "e5", ""},
        {"exponent without digits", "1e+", ""},
        {"hex float", "0x1p3", ""},
        {"nan payload", "nan(1)", ""},
        {"underscore", "1_0.5", ""},
        {"inner blank", "in f", ""},
    };
    for (const auto &r : rows) QTest::newRow(r.name) << r.text << r.words;
}

void TestCodec::singleTexts() {
    QFETCH(QString, text);
    QFETCH(QString, words);
    QCOMPARE(sent(text, ValueType::single), words);
}

void TestCodec::singleReals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("words");
    // FLT_MAX is 0x1.fffffep127, so this lies exactly between it and 2^128. Its last bit is odd,
    // so round half to even goes up and overflows, while the nearest double below still rounds to
    // FLT_MAX.
    const double first_overflow = 0x1.ffffffp127;  // FLT_MAX + half an ulp
    QTest::newRow("12.5") << 12.5 << "4148 0000";
    QTest::newRow("FLT_MAX") << double(FLT_MAX) << "7F7F FFFF";
    QTest::newRow("just below overflow") << std::nextafter(first_overflow, 0.0) << "7F7F FFFF";
    QTest::newRow("first overflow") << first_overflow << "";
    QTest::newRow("-first overflow") << -first_overflow << "";
    QTest::newRow("1e39") << 1e39 << "";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "";
    // 1e-40 is nonzero but below the smallest normal single, about 1.175e-38, and is refused just
    // as its text form would be.
    QTest::newRow("subnormal as a single") << 1e-40 << "";
    QTest::newRow("underflow to zero") << 1e-50 << "";
    QTest::newRow("zero") << 0.0 << "0000 0000";
}

void TestCodec::singleReals() {
    QFETCH(double, value);
    QFETCH(QString, words);
    // This is the overload for a double: no text is parsed, yet the limits on range and subnormals
    // are the same as for typed singles.
    const auto got = to_value(value);
    QCOMPARE(got ? hex_words(encode(*got)) : QString(), words);
}

void TestCodec::cp1251MatchesIconvForEveryByte() {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    QVERIFY2(cd != iconv_t(-1), "glibc iconv has no CP1251");
    QByteArray round_trip;
    for (int b = 0; b < 256; ++b) {
        char in[1] = {char(b)}, out[8] = {};
        char *pin = in, *pout = out;
        size_t nin = 1, nout = sizeof out;
        // A call with null buffers returns the descriptor to its initial state, so a byte that
        // failed to convert cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool mapped = iconv(cd, &pin, &nin, &pout, &nout) != size_t(-1);
        // iconv advances pout past what it wrote, so pout - out is the length in UTF-8 bytes. A
        // byte without a mapping is expected to decode to U+FFFD.
        const QString want = mapped ? QString::fromUtf8(out, pout - out) : QString(QChar(0xFFFD));
        const QString got = from_cp1251(QByteArray(1, char(b)));
        QVERIFY2(got == want, qPrintable(QString::asprintf("byte %02X", b)));
        // Only mapped bytes are collected: U+FFFD encodes as a question mark, so an unmapped byte
        // could not survive the round trip below.
        if (mapped) round_trip += char(b);
    }
    iconv_close(cd);
    QCOMPARE(round_trip.size(), 255);  // all but 0x98
    QCOMPARE(to_cp1251(from_cp1251(round_trip)), round_trip);
}

void TestCodec::cp1251Encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Cyrillic") << QStringLiteral("Привет") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
    QTest::newRow("Ё ё №") << QStringLiteral("Ёё№") << QByteArray("\xA8\xB8\xB9");
    QTest::newRow("ASCII") << "Q;1.5" << QByteArray("Q;1.5");
    // A character that cp1251 lacks is replaced and not dropped, so the text around it keeps its
    // place.
    QTest::newRow("no byte for it") << QStringLiteral("a漢b") << QByteArray("a?b");
    // This character takes two UTF-16 units in a QString; replacing unit by unit would give two
    // question marks.
    QTest::newRow("outside the BMP, one ?") << QStringLiteral("x😀y") << QByteArray("x?y");
    QTest::newRow("U+FFFD has no byte") << QStringLiteral("\uFFFD") << QByteArray("?");
}

void TestCodec::cp1251Encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(to_cp1251(text), bytes);
}

// No application object is created, so the conversions have to work without one.
QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
