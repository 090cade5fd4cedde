/*
 * Checks how the texts typed for an archive read become requests to the instrument. plan_read()
 * takes a sub-tab and the inputs and gives either a plan or an error text; request_args() then
 * computes the request at an index of that plan, so no list of requests is stored. Reads by time
 * step from From towards To with six-byte selectors, reads by number count up from the first
 * record with two-byte ones. The tests compare these bytes as hex, mostly at both ends of a plan,
 * and try the limits from both sides.
 */
#include <QTest>
#include <ctime>

#include "core/archive_plan.h"

// Lets QTest::addColumn() and QFETCH carry these types in a QVariant. The macro has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(SubTab)
Q_DECLARE_METATYPE(ReadInputs)

namespace {

// Takes just the selector_size bytes in use, so a wrong size shows up as a longer or shorter text.
// The bytes are copied, so a temporary request may be passed.
QByteArray bytes_of(const ArchiveRequest &r) {
    return QByteArray(reinterpret_cast<const char *>(r.selector.data()), r.selector_size).toHex();
}
QByteArray archive_of(const ArchiveRequest &r) {
    return QByteArray(reinterpret_cast<const char *>(r.archive.data()), 2).toHex();
}

// Fills the fields of a read by time and leaves those of a read by number at their defaults. Tabs
// with a fixed step do not look at the period.
ReadInputs time_inputs(const char *from, const char *to, const char *period = "360") {
    ReadInputs in;
    in.from = QString::fromUtf8(from);
    in.to = QString::fromUtf8(to);
    in.period = QString::fromUtf8(period);
    return in;
}

// choice counts from 0 and picks one archive of a group, the doser or the channel.
ReadInputs number_inputs(const char *first, const char *count, int choice = 0) {
    ReadInputs in;
    in.first = QString::fromUtf8(first);
    in.count = QString::fromUtf8(count);
    in.choice = choice;
    return in;
}

// Every selector of the plan, as hex.
QList<QByteArray> selectors(const ReadPlan &plan) {
    QList<QByteArray> out;
    // A plan with zero requests gives an empty list, which is what the tests with a count of 0 or
    // below expect.
    for (int64_t i = 0; i < plan.requests; ++i) out << bytes_of(request_args(plan, i));
    return out;
}

}  // namespace

class TestArchivePlan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The instrument's clock has no zone: a local zone must change nothing.
        qputenv("TZ", "Europe/Moscow");
        // The C library may have read the zone already, so it is told to read TZ again. Moscow is
        // three hours from UTC, so a conversion through local time would move the hours in the
        // selectors.
        tzset();
    }

    // Selectors are s, min, h, day, month, yy.
    void by_time_data() {
        QTest::addColumn<SubTab>("tab");
        QTest::addColumn<ReadInputs>("inputs");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("buffer");
        QTest::addColumn<qint64>("requests");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        // The fifth and last request is for 04:00, selector 00 00 04 01 02 17, where 0x17 is the
        // year 23. To itself is left out.
        QTest::newRow("hourly: five hours, the end not requested")
            << SubTab::hourly << time_inputs("01/02/23 00:00:00", "01/02/23 05:00:00") << "0000"
            << 67 << qint64(5) << "000000010217"
            << "000004010217";
        // An empty range still reads one record, the one at From: 09 05 11 is 17:05:09.
        QTest::newRow("hourly: To equal to From")
            << SubTab::hourly << time_inputs("03/03/23 17:05:09", "03/03/23 17:05:09") << "0000"
            << 67 << qint64(1) << "090511030317"
            << "090511030317";
        // 3599 seconds are less than one step, and the plan still has one request instead of none.
        QTest::newRow("hourly: less than one interval")
            << SubTab::hourly << time_inputs("01/02/23 10:00:00", "01/02/23 10:59:59") << "0000"
            << 67 << qint64(1) << "00000a010217"
            << "00000a010217";
        // Year 99 is 1999 and year 00 is 2000, so To lies two hours after From. The period "x" is
        // no number, yet the hourly tab accepts it.
        QTest::newRow("hourly: across the century, period ignored")
            << SubTab::hourly << time_inputs("31/12/99 22:00:00", "01/01/00 00:00:00", "x")
            << "0000" << 67 << qint64(2) << "0000161f0c63"
            << "0000171f0c63";
        // The days are 28 and 29 February and 1 March. Without the leap day there would be two
        // requests.
        QTest::newRow("daily: over 29 February")
            << SubTab::daily << time_inputs("28/02/24 12:30:15", "02/03/24 12:30:15") << "0001"
            << 67 << qint64(3) << "0f1e0c1c0218"
            << "0f1e0c010318";
        // 172800 s / 360 s = 480 requests. The last starts 479 * 360 = 172440 s after From, at
        // 23:54 on the second day, hence 00 36 17.
        QTest::newRow("free period: two days at 360 s")
            << SubTab::free_period << time_inputs("01/02/23 00:00:00", "03/02/23 00:00:00", "360")
            << "0003" << 51 << qint64(480) << "000000010217"
            << "003617020217";
        // 144400 s / 10 s = 14440, the largest plan accepted; refused_data() has the same range
        // with one step more. The spaces around the period are ignored.
        QTest::newRow("free period: exactly 14440 requests")
            << SubTab::free_period << time_inputs("01/02/23 00:00:00", "02/02/23 16:06:40", " 10 ")
            << "0003" << 51 << qint64(14440) << "000000010217"
            << "1e0610020217";
        QTest::newRow("hourly temperature")
            << SubTab::hourly_temperature << time_inputs("01/02/23 00:00:00", "01/02/23 02:00:00")
            << "0004" << 67 << qint64(2) << "000000010217"
            << "000001010217";
        QTest::newRow("daily temperature")
            << SubTab::daily_temperature << time_inputs("01/02/23 00:00:00", "03/02/23 00:00:00")
            << "0005" << 67 << qint64(2) << "000000010217"
            << "000000020217";
    }
    void by_time() {
        QFETCH(SubTab, tab);
        QFETCH(ReadInputs, inputs);
        QFETCH(QString, archive);
        QFETCH(int, buffer);
        QFETCH(qint64, requests);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const PlanResult result = plan_read(tab, inputs);
        // The plan must exist before it is dereferenced below; on failure the message is the
        // planner's own error.
        QVERIFY2(result.plan, qPrintable(result.error));
        const ReadPlan &plan = *result.plan;
        QCOMPARE(plan.requests, requests);
        QCOMPARE(plan.buffer_size, buffer);
        const ArchiveRequest head = request_args(plan, 0);
        QCOMPARE(QString(archive_of(head)), archive);
        // Mode 1 selects by time and mode 0, checked in by_number(), by record number. The count
        // is 0001: one record per request.
        QCOMPARE(head.mode, 1);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(head.count.data()), 2).toHex(),
                 QByteArray("0001"));
        QCOMPARE(QString(bytes_of(head)), first);
        // The last selector is computed straight from its index, without the requests before it.
        QCOMPARE(QString(bytes_of(request_args(plan, requests - 1))), last);
    }

    // Months are counted from From each time, so a cut day does not stick.
    void monthly_data() {
        QTest::addColumn<ReadInputs>("inputs");
        QTest::addColumn<QList<QByteArray>>("expected");
        // The day is cut to 28 in February (1c), returns to 31 in March (1f) and is cut to 30 in
        // April (1e). 31 May is To and is not requested.
        QTest::newRow("31 January to 31 May")
            << time_inputs("31/01/23 00:00:00", "31/05/23 00:00:00")
            << QList<QByteArray>{"0000001f0117", "0000001c0217", "0000001f0317", "0000001e0417"};
        // The day is cut to 29 (1d), as 2024 is a leap year, while the time of day 08:15:30 stays
        // as it was.
        QTest::newRow("leap February") << time_inputs("31/01/24 08:15:30", "31/03/24 08:15:30")
                                       << QList<QByteArray>{"1e0f081f0118", "1e0f081d0218"};
        // From December (0c) the month goes back to 01 and the year rises from 0x17 to 0x18.
        QTest::newRow("over the year end")
            << time_inputs("15/11/23 10:20:30", "15/03/24 10:20:30")
            << QList<QByteArray>{"1e140a0f0b17", "1e140a0f0c17", "1e140a0f0118", "1e140a0f0218"};
        // Not one whole month fits into the range, and as with the other time reads one request
        // remains.
        QTest::newRow("less than 30 days") << time_inputs("01/02/23 00:00:00", "28/02/23 00:00:00")
                                           << QList<QByteArray>{"000000010217"};
    }
    void monthly() {
        QFETCH(ReadInputs, inputs);
        QFETCH(QList<QByteArray>, expected);
        const PlanResult result = plan_read(SubTab::monthly, inputs);
        QVERIFY2(result.plan, qPrintable(result.error));
        QCOMPARE(archive_of(request_args(*result.plan, 0)), QByteArray("0002"));
        QCOMPARE(selectors(*result.plan), expected);
    }

    void by_number_data() {
        QTest::addColumn<SubTab>("tab");
        QTest::addColumn<ReadInputs>("inputs");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("doser №1, defaults") << SubTab::doser << number_inputs("0", "3") << "0006"
                                            << QList<QByteArray>{"0000", "0001", "0002"};
        // choice 3 is added to the first doser archive: 6 + 3 = 9. 511 = 0x01ff is the last record
        // there is.
        QTest::newRow("doser №4, first 511, count 1")
            << SubTab::doser << number_inputs("511", "1", 3) << "0009" << QList<QByteArray>{"01ff"};
        QTest::newRow("abnormal, channel 1") << SubTab::abnormal << number_inputs("40", "2", 0)
                                             << "000a" << QList<QByteArray>{"0028", "0029"};
        // The abnormal archives start at 0x0a, so choice 4 gives 0x0e.
        QTest::newRow("abnormal, discrete output") << SubTab::abnormal << number_inputs("0", "1", 4)
                                                   << "000e" << QList<QByteArray>{"0000"};
        // 57 + 3 = 60 just reaches the end of the failure archive, whose last record is 59 = 0x3b.
        QTest::newRow("failure, first 57, count 3")
            << SubTab::failure << number_inputs("57", "3") << "000f"
            << QList<QByteArray>{"0039", "003a", "003b"};
        // Nothing to read is a valid plan without requests, not an error. A negative count is
        // treated in the same way.
        QTest::newRow("mode change, count 0")
            << SubTab::mode_change << number_inputs("5", "0") << "0010" << QList<QByteArray>{};
        QTest::newRow("mode change, negative count")
            << SubTab::mode_change << number_inputs("5", "-3") << "0010" << QList<QByteArray>{};
        // A negative first number is not refused. -2 is sent as fffe, and counting up wraps from
        // ffff to 0000.
        QTest::newRow("negative first: low 16 bits")
            << SubTab::doser << number_inputs("-2", "3") << "0006"
            << QList<QByteArray>{"fffe", "ffff", "0000"};
        // -2^64 - 1: below the 64-bit range, its low 16 bits are still ffff.
        QTest::newRow("first below the 64-bit range: low 16 bits")
            << SubTab::mode_change << number_inputs("-18446744073709551617", "2") << "0010"
            << QList<QByteArray>{"ffff", "0000"};
    }
    void by_number() {
        QFETCH(SubTab, tab);
        QFETCH(ReadInputs, inputs);
        QFETCH(QString, archive);
        QFETCH(QList<QByteArray>, expected);
        const PlanResult result = plan_read(tab, inputs);
        QVERIFY2(result.plan, qPrintable(result.error));
        QCOMPARE(result.plan->buffer_size, 67);
        QCOMPARE(selectors(*result.plan), expected);
        // Asked for even when the plan has no requests: the archive and the mode do not depend on
        // the count.
        const ArchiveRequest head = request_args(*result.plan, 0);
        QCOMPARE(QString(archive_of(head)), archive);
        QCOMPARE(head.mode, 0);
    }

    void big_ranges() {
        // Failure archive records 10 to 59.
        auto result = plan_read(SubTab::failure, number_inputs("10", "50"));
        QVERIFY(result.plan);
        QCOMPARE(result.plan->requests, qint64(50));
        // Index 49 is record 10 + 49 = 59 = 0x3b, the last one of the failure archive.
        QCOMPARE(bytes_of(request_args(*result.plan, 49)), QByteArray("003b"));
        // The mode-change archive read whole.
        result = plan_read(SubTab::mode_change, number_inputs("0", "512"));
        QVERIFY(result.plan);
        QCOMPARE(bytes_of(request_args(*result.plan, 511)), QByteArray("01ff"));
    }

    // The first failing check alone is reported.
    void refused_data() {
        QTest::addColumn<SubTab>("tab");
        QTest::addColumn<ReadInputs>("inputs");
        QTest::addColumn<QString>("error");
        // The failure archive has 60 records and the other numbered ones 512. First, count and
        // their sum are each held against that size.
        const QString outside = "Запрашиваемые записи находятся за пределами архива";
        // 10 + 51 = 61 is one record too many; big_ranges() has the accepted 10 + 50.
        QTest::newRow("failure: 10 + 51")
            << SubTab::failure << number_inputs("10", "51") << outside;
        // The first number must itself lie inside the archive, even when the count asks for
        // nothing.
        QTest::newRow("failure: first 60")
            << SubTab::failure << number_inputs("60", "0") << outside;
        QTest::newRow("failure: count 61")
            << SubTab::failure << number_inputs("0", "61") << outside;
        QTest::newRow("doser: 511 + 2") << SubTab::doser << number_inputs("511", "2") << outside;
        QTest::newRow("abnormal: first 512")
            << SubTab::abnormal << number_inputs("512", "0", 4) << outside;
        QTest::newRow("mode change: count 513")
            << SubTab::mode_change << number_inputs("0", "513") << outside;
        // Both values are -2^63. Their sum does not fit into 64 bits, so this row also watches
        // over the arithmetic of the range check.
        QTest::newRow("doser: huge negative first and count")
            << SubTab::doser << number_inputs("-9223372036854775808", "-9223372036854775808")
            << QString();  // accepted: nothing to read
        QTest::newRow("first not whole")
            << SubTab::doser << number_inputs("1.5", "abc") << "Неверно введен номер первой записи";
        QTest::newRow("count not whole")
            << SubTab::failure << number_inputs("1", "") << "Неверно введено количество записей";
        // Both fields are bad, and the message shows that the first number is parsed before the
        // count is held against the archive size.
        QTest::newRow("first not whole, count too big")
            << SubTab::failure << number_inputs("x", "100") << "Неверно введен номер первой записи";

        // The date needs two digits for the day; otherwise the text names the same moment as To.
        QTest::newRow("From one-digit day")
            << SubTab::hourly << time_inputs("1/02/21 10:00:00", "01/02/21 10:00:00")
            << "Дата 1 введена неверно";
        // 2023 has no 29 February and April has no 31st. From is checked first, so its message is
        // the one given.
        QTest::newRow("both dates bad")
            << SubTab::daily << time_inputs("29/02/23 10:00:00", "31/04/21 10:00:00")
            << "Дата 1 введена неверно";
        QTest::newRow("To with a 24th hour")
            << SubTab::monthly << time_inputs("01/02/21 10:00:00", "01/02/21 24:00:00")
            << "Дата 2 введена неверно";
        // The period is bad too, but the order of the dates is checked before it.
        QTest::newRow("To before From")
            << SubTab::free_period << time_inputs("01/02/23 10:00:00", "01/02/23 09:59:59", "x")
            << "Дата 'До' меньше даты 'От'";
        // Two-digit years turn over between 68 and 69: 68 is read as 2068 and 69 as 1969, so To
        // comes out 99 years earlier.
        QTest::newRow("To in 1969 before From in 2068")
            << SubTab::hourly << time_inputs("01/01/68 00:00:00", "01/01/69 00:00:00")
            << "Дата 'До' меньше даты 'От'";
        QTest::newRow("period with a fraction")
            << SubTab::free_period << time_inputs("01/02/23 00:00:00", "01/02/23 01:00:00", "10.5")
            << "Неверно введен интервал";
        QTest::newRow("period 0") << SubTab::free_period
                                  << time_inputs("01/02/23 00:00:00", "01/02/23 01:00:00", "0")
                                  << "Период чтения должен быть больше нуля";
        QTest::newRow("negative period")
            << SubTab::free_period << time_inputs("01/02/23 00:00:00", "01/02/23 01:00:00", "-5")
            << "Период чтения должен быть больше нуля";
        // 172800 s / 10 s = 17280 requests, above the limit of 14440.
        QTest::newRow("free period: two days at 10 s")
            << SubTab::free_period << time_inputs("01/02/23 00:00:00", "03/02/23 00:00:00", "10")
            << "Слишком большое время считывания";
        // 144410 s / 10 s = 14441, the smallest plan that is refused.
        QTest::newRow("free period: 14441 requests")
            << SubTab::free_period << time_inputs("01/02/23 00:00:00", "02/02/23 16:06:50", "10")
            << "Слишком большое время считывания";
    }
    void refused() {
        QFETCH(SubTab, tab);
        QFETCH(ReadInputs, inputs);
        QFETCH(QString, error);
        const PlanResult result = plan_read(tab, inputs);
        QCOMPARE(result.error, error);
        // A result holds a plan exactly when its error text is empty, so callers may test either
        // one.
        QCOMPARE(result.plan.has_value(), error.isEmpty());
    }

    void progress_data() {
        QTest::addColumn<qint64>("i");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        // i counts from 0, so the text tells the share of requests already finished.
        QTest::newRow("first of three") << qint64(0) << qint64(3) << "Чтение 0 %";
        QTest::newRow("second of three") << qint64(1) << qint64(3) << "Чтение 33 %";
        // 200 / 3 = 66.7 is cut to 66, not rounded to 67.
        QTest::newRow("third of three") << qint64(2) << qint64(3) << "Чтение 66 %";
        // 14439 of 14440 is 99.99 %, and cutting keeps it at 99: 100 % does not appear while a
        // request is still to be done.
        QTest::newRow("last of 14440") << qint64(14439) << qint64(14440) << "Чтение 99 %";
    }
    void progress() {
        QFETCH(qint64, i);
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(progress_text(i, n), text);
    }
};

// Planning needs no widgets, so the test runs without a GUI application and without a display.
QTEST_GUILESS_MAIN(TestArchivePlan)
#include "tst_archive_plan.moc"
