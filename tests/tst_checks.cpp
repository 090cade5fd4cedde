// Input checks and the date conversions; the conversions must not depend on
// the machine's time zone.
#include <QRandomGenerator>
#include <QtTest>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "comma_locale.h"
#include "core/checks.h"
#include "core/codec.h"

namespace {

// Zones the conversions are run in: UTC and two with an offset (POSIX rules,
// so no zone database is needed), one with summer time.
const char *const zones[] = {"UTC0", "MSK-3", "EST5EDT,M3.2.0,M11.1.0"};

// Switches the process-wide TZ variable for one scope and puts the former state back in the
// destructor. A failing QVERIFY or QCOMPARE returns from the test early, and the destructor still
// runs then, so one row's zone does not leak into the next.
class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone) {
        // The text is copied into saved_ at once, because the pointer from getenv may stop being
        // valid when setenv changes the same variable.
        if (const char *old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", zone, 1);
        // localtime_r is not required to look at TZ by itself, so the C library is told about the
        // new zone here, and again after the destructor restores the old one.
        tzset();
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", saved_.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved_;
    // Tells a TZ that was unset from one set to an empty string; saved_ is empty in both cases,
    // but only the first must end in unsetenv.
    bool had_ = false;
};

// Local hour at 01/01/70 00:00:00 UTC, to prove a zone really is in effect.
int local_hour_at_epoch() {
    const time_t t = 0;
    tm local{};
    localtime_r(&t, &local);
    // Gives 0 for UTC0, 3 for MSK-3 (the POSIX sign counts westward) and 19 for EST5EDT, where it
    // is still the evening of 31/12/69.
    return local.tm_hour;
}

}  // namespace

// Each _data slot fills a table and QtTest runs the slot of the same name once per row. The date
// tests lean on three sources that do not share code with the conversions: literal seconds,
// gmtime_r and the 400-year calendar cycle.
class TestChecks : public QObject {
    Q_OBJECT
private slots:
    void patternCheck_data();
    void patternCheck();
    void convertToHours_data();
    void convertToHours();
    void numberTexts_data();
    void numberTexts();
    void toIntSaturates_data();
    void toIntSaturates();
    void toFloatIgnoresCommaLocale();
    void dateConversions_data();
    void dateConversions();
    void dateFieldsMatchGmtime();
    void extremeSeconds_data();
    void extremeSeconds();
    void extremeSecondsFollowTheCalendarCycle();
    void secondsOfCarriesMonths_data();
    void secondsOfCarriesMonths();
};

void TestChecks::patternCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("29/02 of leap 2024") << "29/02/24 23:59:59" << true;
    QTest::newRow("29/02 of 2023") << "29/02/23 10:00:00" << false;
    QTest::newRow("31/04") << "31/04/21 10:00:00" << false;
    QTest::newRow("one-digit day") << "1/02/21 10:00:00" << false;
    // The accepted form is exactly 17 characters, so a valid date with anything after it is
    // refused, a blank included.
    QTest::newRow("18 characters") << "01/02/21 10:00:00x" << false;
    QTest::newRow("trailing blank") << "01/02/21 10:00:00 " << false;
    QTest::newRow("hour 24") << "01/02/21 24:00:00" << false;
    QTest::newRow("epoch") << "01/01/70 00:00:00" << true;
    // Two-digit years 69 to 99 mean 1969 to 1999 and 00 to 68 mean 2000 to 2068. The 29/02 rows
    // probe both edges of that window: 68 must be taken as 2068, which has the day, and 69 as
    // 1969, which has not.
    QTest::newRow("00 is 2000, a leap year") << "29/02/00 00:00:00" << true;
    QTest::newRow("68 is 2068, a leap year") << "29/02/68 12:00:00" << true;
    QTest::newRow("69 is 1969, no leap year") << "29/02/69 12:00:00" << false;
    QTest::newRow("96 is 1996, a leap year") << "29/02/96 12:00:00" << true;
    QTest::newRow("last second of 99") << "31/12/99 23:59:59" << true;
    QTest::newRow("30/06") << "30/06/21 10:00:00" << true;
    QTest::newRow("31/06") << "31/06/21 10:00:00" << false;
    QTest::newRow("31/07") << "31/07/21 10:00:00" << true;
    QTest::newRow("day 00") << "00/01/21 10:00:00" << false;
    QTest::newRow("day 32") << "32/01/21 10:00:00" << false;
    QTest::newRow("month 00") << "01/00/21 10:00:00" << false;
    QTest::newRow("month 13") << "01/13/21 10:00:00" << false;
    QTest::newRow("minute 60") << "01/02/21 10:60:00" << false;
    QTest::newRow("second 60") << "01/02/21 10:00:60" << false;
    QTest::newRow("dashes") << "01-02-21 10:00:00" << false;
    // Shifted by one blank and cut by one digit, this text is still 17 characters long, so a
    // length check alone would let it through.
    QTest::newRow("leading blank") << " 01/02/21 10:00:0" << false;
    QTest::newRow("16 characters") << "01/02/21 10:00:0" << false;
    QTest::newRow("empty") << "" << false;
}

void TestChecks::patternCheck() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(pattern_check(text), ok);
}

void TestChecks::convertToHours_data() {
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("3725") << 3725LL << "01:02:05";
    QTest::newRow("0") << 0LL << "00:00:00";
    // 360000 / 3600 is 100: hours neither wrap at 24 nor get cut to two digits; two is only the
    // minimum width.
    QTest::newRow("hours beyond 99") << 360000LL << "100:00:00";
    QTest::newRow("9 and 10 seconds") << 609LL << "00:10:09";
    QTest::newRow("last second of a day") << 86399LL << "23:59:59";
}

void TestChecks::convertToHours() {
    QFETCH(qlonglong, seconds);
    QFETCH(QString, text);
    QCOMPARE(convert_to_hours(seconds), text);
}

// The same grammar the writes use: is_int with write_discrete, is_float with
// write_entry (which also refuses what overflows a single).
void TestChecks::numberTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isInt");
    QTest::addColumn<bool>("isFloat");
    QTest::newRow("12") << "12" << true << true;
    QTest::newRow("blanks and sign") << " -5 " << true << true;
    QTest::newRow("plus") << "+7" << true << true;
    // is_int judges the form of the text, not its size, so 23 digits pass here although they do
    // not fit 64 bits; to_int then saturates.
    QTest::newRow("long integer") << "99999999999999999999999" << true << true;
    QTest::newRow("12.0") << "12.0" << false << true;
    QTest::newRow("exponent") << "1e3" << false << true;
    QTest::newRow("leading point") << ".5" << false << true;
    QTest::newRow("trailing point") << "5." << false << true;
    QTest::newRow("inf") << "inf" << false << true;
    QTest::newRow("NaN") << "NaN" << false << true;
    QTest::newRow("-Infinity") << "-Infinity" << false << true;
    QTest::newRow("1e39 is a real") << "1e39" << false << true;
    QTest::newRow("decimal comma") << "1,5" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("letters") << "abc" << false << false;
    QTest::newRow("underscore") << "1_000" << false << false;
    QTest::newRow("point alone") << "." << false << false;
    QTest::newRow("exponent alone") << "e5" << false << false;
    QTest::newRow("hex") << "0x1A" << false << false;
    QTest::newRow("inner blank") << "12 3" << false << false;
    // These characters count as digits in Unicode, so a check built on a general digit test would
    // accept them; the grammar takes ASCII digits only.
    QTest::newRow("fullwidth digits") << QStringLiteral("１２") << false << false;
}

void TestChecks::numberTexts() {
    QFETCH(QString, text);
    QFETCH(bool, isInt);
    QFETCH(bool, isFloat);
    QCOMPARE(is_int(text), isInt);
    QCOMPARE(is_float(text), isFloat);
    QCOMPARE(to_int(text).has_value(), isInt);
    QCOMPARE(to_float(text).has_value(), isFloat);
    // The writes read numbers by the same grammar.
    if (!isInt) QVERIFY(!to_value(text, ValueType::any32));
    // The implication runs one way. A text that is no number must be refused for writing, but a
    // well-formed one may still be refused for its value, as 1e39 is for a single.
    if (!isFloat) QVERIFY(!to_value(text, ValueType::single));
}

void TestChecks::toIntSaturates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("-12") << "  -12 " << -12LL;
    QTest::newRow("max") << "9223372036854775807" << LLONG_MAX;
    // One past the maximum gives the same result as the maximum itself, so a caller cannot tell
    // from the value whether saturation took place.
    QTest::newRow("max + 1") << "9223372036854775808" << LLONG_MAX;
    QTest::newRow("min") << "-9223372036854775808" << LLONG_MIN;
    QTest::newRow("min - 1") << "-9223372036854775809" << LLONG_MIN;
    QTest::newRow("23 digits") << "99999999999999999999999" << LLONG_MAX;
    QTest::newRow("-23 digits") << "-99999999999999999999999" << LLONG_MIN;
}

void TestChecks::toIntSaturates() {
    QFETCH(QString, text);
    QFETCH(qlonglong, value);
    QCOMPARE(to_int(text).value(), value);
}

// Qt applications take LC_NUMERIC from the environment; on a Russian desktop
// plain strtod would stop at the decimal point and read 2.5 as 2. A locale
// with a decimal comma is built on the spot so the case runs everywhere.
void TestChecks::toFloatIgnoresCommaLocale() {
    std::optional<double> value;
    std::optional<TypedValue> single;
    // Starts as true, the wrong answer, so the final check passes only if the lambda ran and
    // is_float refused the comma. The results are checked after the lambda because a failing
    // QVERIFY inside it would leave the lambda, not the test.
    bool comma_text = true;
    QVERIFY(with_comma_locale([&] {
        value = to_float("2.5");
        single = to_value(QStringLiteral("12.5"), ValueType::single);
        comma_text = is_float("2,5");
    }));
    QCOMPARE(value.value_or(0), 2.5);
    // 12.5 is the single 0x41480000, and encode() puts the high word first. Had parsing stopped at
    // the point, 12 would give 0x4140 instead.
    QVERIFY(single && encode(*single)[0] == 0x4148);
    QVERIFY(!comma_text);
}

void TestChecks::dateConversions_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("seconds");
    const struct {
        const char *name, *text;
        qlonglong seconds;
    } cases[] = {
        {"epoch", "01/01/70 00:00:00", 0},
        {"last second of 1969", "31/12/69 23:59:59", -1},
        {"mid 1969", "15/06/69 12:30:45", -17234955},
        {"2000", "01/01/00 00:00:00", 946684800},
        {"leap day 2024", "29/02/24 23:59:59", 1709251199},
        {"2^31", "19/01/38 03:14:08", 2147483648LL},
        {"end of 2068", "31/12/68 23:59:59", 3124223999LL},
        {"1999", "01/01/99 00:00:00", 915148800},
        {"in US summer time", "04/07/21 12:00:00", 1625400000},
    };
    // Every case is repeated in every zone, 9 times 3 rows, with the same expected seconds; a
    // conversion that used local time would be off by the zone's offset in the last two.
    for (const char *zone : zones)
        for (const auto &c : cases)
            QTest::addRow("%s %s", c.name, zone) << QByteArray(zone) << c.text << c.seconds;
}

void TestChecks::dateConversions() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(qlonglong, seconds);
    ZoneGuard guard(zone.constData());
    if (zone != "UTC0") QVERIFY(local_hour_at_epoch() != 0);  // the zone took effect
    // LLONG_MIN stands for a refused text; no row expects it, so a refusal cannot pass as a match.
    QCOMPARE(date_to_seconds(text).value_or(LLONG_MIN), seconds);
    QCOMPARE(seconds_to_date(seconds), text);
    // The path through DateFields keeps the full year, so this round trip does not depend on the
    // two-digit window.
    QCOMPARE(seconds_of(date_fields(seconds)), seconds);
}

// An independent UTC calendar: glibc's gmtime_r, over 1902..2106, in a zone
// with summer time, both ways through the date text where the year fits.
void TestChecks::dateFieldsMatchGmtime() {
    ZoneGuard guard(zones[2]);
    // A fixed seed gives the same seconds on each run, so a reported failure can be repeated.
    QRandomGenerator rng(1970);
    for (int i = 0; i < 100000; ++i) {
        // The draw covers -2^31 up to 3 * 2^31 - 1: a quarter of the values lie before the epoch,
        // and many need more than 32 signed bits.
        const int64_t s = int64_t(rng.generate64() % (uint64_t(1) << 33)) - (int64_t(1) << 31);
        const time_t t = time_t(s);
        tm g{};
        QVERIFY(gmtime_r(&t, &g));
        const DateFields f = date_fields(s);
        // tm counts years from 1900 and months from 0, while DateFields holds the full year and
        // months from 1.
        const bool same = f.year == g.tm_year + 1900 && f.month == g.tm_mon + 1 &&
                          f.day == g.tm_mday && f.hour == g.tm_hour && f.minute == g.tm_min &&
                          f.second == g.tm_sec;
        if (!same) QFAIL(qPrintable(QString::number(s)));
        if (seconds_of(f) != s) QFAIL(qPrintable(QString::number(s)));
        // Outside these years the text is ambiguous: 1950 is written as 50 and would be read back
        // as 2050.
        if (f.year >= 1969 && f.year <= 2068) {
            const QString text = seconds_to_date(s);
            if (date_to_seconds(text) != s) QFAIL(qPrintable(text));
        }
    }
}

void TestChecks::extremeSeconds_data() {
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");  // saturated to int
    // The year here is far below what int holds, so the field saturates, yet the text still shows
    // the last two digits of the real year. For a negative year they come from a remainder brought
    // into 0 to 99: one ending in 57 gives -57 + 100 = 43.
    QTest::newRow("INT64_MIN") << LLONG_MIN << "27/01/43 08:29:52" << INT_MIN;
    QTest::newRow("INT64_MIN + 1") << LLONG_MIN + 1 << "27/01/43 08:29:53" << INT_MIN;
    QTest::newRow("last second of the first day")
        << LLONG_MIN + 86399 << "28/01/43 08:29:51" << INT_MIN;
    QTest::newRow("INT64_MAX") << LLONG_MAX << "04/12/96 15:30:07" << INT_MAX;
}

void TestChecks::extremeSeconds() {
    QFETCH(qlonglong, seconds);
    QFETCH(QString, text);
    QFETCH(int, year);
    QCOMPARE(seconds_to_date(seconds), text);
    const DateFields f = date_fields(seconds);
    QCOMPARE(f.year, year);
    const QString fields = QStringLiteral("%1/%2 %3:%4:%5")
                               .arg(f.day, 2, 10, QChar(u'0'))
                               .arg(f.month, 2, 10, QChar(u'0'))
                               .arg(f.hour, 2, 10, QChar(u'0'))
                               .arg(f.minute, 2, 10, QChar(u'0'))
                               .arg(f.second, 2, 10, QChar(u'0'));
    // left(5) is the day and month, mid(8) the blank and the time. The two year digits and the
    // slash before them are skipped, as a saturated year cannot supply them.
    QCOMPARE(fields, text.left(5) + text.mid(8));
}

// The Gregorian calendar repeats every 400 years (146097 days), two-digit
// years included, so a second near either end of int64 reads as the same
// text as its counterpart within 1970..2370, which gmtime_r gives.
void TestChecks::extremeSecondsFollowTheCalendarCycle() {
    constexpr int64_t cycle = 146097LL * 86400;
    QRandomGenerator rng(400);
    for (int i = 0; i < 20000; ++i) {
        const int64_t offset = int64_t(rng.generate64() % (uint64_t(1) << 40));
        // Odd rounds count down from the maximum and even ones up from the minimum; offset stays
        // below 2^40, so neither expression can overflow.
        const int64_t s = i % 2 ? LLONG_MAX - offset : LLONG_MIN + offset;
        // In C++ the remainder of a negative number is negative or zero, so a cycle is added and
        // the remainder taken again. For s = -1 this gives cycle - 1, the last second of the
        // cycle.
        const int64_t in_cycle = (s % cycle + cycle) % cycle;
        const time_t t = time_t(in_cycle);
        tm g{};
        QVERIFY(gmtime_r(&t, &g));
        char expected[32];
        std::snprintf(expected, sizeof expected, "%02d/%02d/%02d %02d:%02d:%02d", g.tm_mday,
                      g.tm_mon + 1, (g.tm_year + 1900) % 100, g.tm_hour, g.tm_min, g.tm_sec);
        if (seconds_to_date(s) != QLatin1String(expected)) QFAIL(qPrintable(QString::number(s)));
    }
}

void TestChecks::secondsOfCarriesMonths_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("month 13") << 2023 << 13 << 31 << "31/01/24 00:00:00";
    QTest::newRow("month 14 to leap February") << 2023 << 14 << 29 << "29/02/24 00:00:00";
    QTest::newRow("month 0") << 2024 << 0 << 15 << "15/12/23 00:00:00";
    // Day 0 is the day before the first: day 0 of March 2024 is 29 February, because 2024 is a
    // leap year. Months carry the same way, so month 0 of 2024 is December 2023.
    QTest::newRow("day 0") << 2024 << 3 << 0 << "29/02/24 00:00:00";
}

void TestChecks::secondsOfCarriesMonths() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);
    QCOMPARE(seconds_to_date(seconds_of(DateFields{0, 0, 0, day, month, year})), text);
}

// Starts the tests with a QCoreApplication and no GUI. The moc include below it is needed because
// a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
