/*
 * Checks how raw instrument replies become rows of text, and which replies count as records to
 * store. Replies are built byte by byte or drawn at random, passed to decode_archive_line() with
 * an archive number from 0 to 16, and the cells are compared with the expected texts. The same
 * bytes also go to archive_line_stored(), which must agree with the decoder in the table-driven
 * tests. The time zone is set before the first test, because the expected times must hold in any
 * zone.
 */
#include <QRandomGenerator>
#include <QTest>
#include <bit>
#include <cstdlib>
#include <ctime>

#include "core/archive_records.h"

// A reply buffer built field by field, big-endian like the instrument's.
class Reply {
public:
    // Starts as all zeros, so a field a test leaves out reads as zero. 67 bytes suit all the
    // archives used here but the free period, archive 3, which takes 51.
    explicit Reply(int size = 67) : bytes_(size, '\0') {}
    // Writes the high byte first, so 0x8001 at offset 9 puts 80 in byte 9 and 01 in byte 10.
    // Offsets are not checked and must lie within the size given to the constructor. Returning the
    // object lets the calls be chained.
    Reply &u16(int offset, uint16_t v) {
        bytes_[offset] = char(v >> 8);
        bytes_[offset + 1] = char(v);
        return *this;
    }
    // The high half goes first; the second call keeps only the low 16 bits of v.
    Reply &u32(int offset, uint32_t v) { return u16(offset, uint16_t(v >> 16)).u16(offset + 2, v); }
    // Copies the bits, not the value, so -0.0f keeps its sign bit and reaches the decoder as a
    // negative zero.
    Reply &f32(int offset, float v) { return u32(offset, std::bit_cast<uint32_t>(v)); }
    operator QByteArray() const { return bytes_; }

private:
    QByteArray bytes_;
};

namespace {

// The span only points into b, so the byte array must outlive the decoder call that uses it.
std::span<const uint8_t> span_of(const QByteArray &b) {
    return {reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size())};
}

// Two instants a day apart, 01/02/23 10:00:00 and 02/02/23 00:01:00.
constexpr uint32_t t_morning = 1675245600;
constexpr uint32_t t_after_midnight = 1675296060;

// An absent or unreadable record shows the same text in each of its columns; n is the number of
// columns of the archive.
QStringList repeat(const char *text, int n) {
    return QStringList(n, QString::fromUtf8(text));
}

}  // namespace

class TestArchiveRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Record times carry no zone: the machine's must not matter.
        qputenv("TZ", "America/New_York");
        // Makes the C library take up the new TZ before any time is converted.
        tzset();
    }

    // Each row holds a reply and the full line it must give. In a totals reply the time is at 3,
    // two flag words at 7 and 9, then four channel blocks of 14 bytes from 11: two volumes, a time
    // in seconds and flags, 11 + 4 * 14 = 67. Hours in that time do not wrap at 24: 90000 s shows
    // as 25:00:00.
    void decode_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("stored");

        // clang-format off
        QTest::newRow("hourly totals, four channels")
            << 0
            << QByteArray(Reply()
                   .u32(3, t_morning).u16(7, 5).u16(9, 0x8001)
                   .f32(11, 0.1f).f32(15, 12.5f).u32(19, 90000).u16(23, 1)
                   .f32(25, 3.0f).f32(29, 0.0f).u32(33, 59).u16(37, 0)
                   .f32(39, 123456.789f).f32(43, -2.75f).u32(47, 0).u16(51, 0)
                   .f32(53, 0.0f).f32(57, -0.0f).u32(61, 3725).u16(65, 0xFFFF))
            << 1
            << QStringList{"1", "01/02/23 10:00:00", "0000000000000101b", "1000000000000001b",
                           "0.100000", "12.5", "25:00:00", "0000000000000001b",
                           "3.0", "0.000000", "00:00:59", "0000000000000000b",
                           "123456.789062", "-2.75", "00:00:00", "0000000000000000b",
                           "0.000000", "0.000000", "01:02:05", "1111111111111111b"}
            << true;
        // The marker alone does not make a totals record absent.
        QTest::newRow("monthly totals at the marker time with channel 2 flags")
            << 2 << QByteArray(Reply().u32(3, 0x31910000).u16(37, 2)) << 4
            << QStringList{"4", "08/05/96 20:11:44", "0000000000000000b", "0000000000000000b",
                           "0.000000", "0.000000", "00:00:00", "0000000000000000b",
                           "0.000000", "0.000000", "00:00:00", "0000000000000010b",
                           "0.000000", "0.000000", "00:00:00", "0000000000000000b",
                           "0.000000", "0.000000", "00:00:00", "0000000000000000b"}
            << true;
        // Here a channel block has no time and takes 10 bytes: two volumes and flags, 11 + 4 * 10
        // = 51. Very large and very small volumes are written in plain digits, without an
        // exponent.
        QTest::newRow("free period")
            << 3
            << QByteArray(Reply(51)
                   .u32(3, t_morning).u16(7, 1).u16(9, 2)
                   .f32(11, 1.5f).f32(15, 0.25f).u16(19, 3)
                   .f32(21, 2.0f).f32(25, -1.0f).u16(29, 4)
                   .f32(31, 1e20f).f32(35, 1e-7f).u16(39, 5)
                   .f32(41, 7.0f).f32(45, 8.0f).u16(49, 0x100))
            << 7
            << QStringList{"7", "01/02/23 10:00:00", "0000000000000001b", "0000000000000010b",
                           "1.5", "0.25", "0000000000000011b",
                           "2.0", "-1.0", "0000000000000100b",
                           "100000002004087734272.0", "0.000000", "0000000000000101b",
                           "7.0", "8.0", "0000000100000000b"}
            << true;
        // A marker time is not enough to call a record absent: one volume other than zero keeps it
        // a record. The time is also above the signed 32-bit range, so it must be read as unsigned
        // to give the year 46.
        QTest::newRow("free period at the address-3 marker with V+ of channel 2")
            << 3 << QByteArray(Reply(51).u32(3, 0x90510000).f32(21, 1.5f)) << 1
            << QStringList{"1", "22/09/46 11:12:00", "0000000000000000b", "0000000000000000b",
                           "0.000000", "0.000000", "0000000000000000b",
                           "1.5", "0.000000", "0000000000000000b",
                           "0.000000", "0.000000", "0000000000000000b",
                           "0.000000", "0.000000", "0000000000000000b"}
            << true;
        // The duration is the difference of the two full times, 1675296060 - 1675295940 = 120 s,
        // so the change of date does no harm.
        QTest::newRow("dosing across midnight")
            << 7
            << QByteArray(Reply()
                   .u32(3, 1675295940).u32(7, t_after_midnight).u32(11, 42)
                   .f32(15, 0.5f).f32(19, 0.499f).u16(23, 2))
            << 3
            << QStringList{"3", "3", "01/02/23 23:59:00", "02/02/23 00:01:00", "00:02:00", "0.5",
                           "0.499000"}
            << true;
        // The 255 sits at offset 23. It makes the record absent although its start time is a
        // proper one.
        QTest::newRow("dose index 255 is absent")
            << 6 << QByteArray(Reply().u32(3, t_morning).u16(23, 255)) << 1
            << repeat("Архивная запись отсутствует", 7) << false;

        // The reply holds the end of the event at offset 3 and its start at 7, while the row shows
        // the start first. That is why first turns up in the third cell.
        const auto event = [](uint32_t first, uint16_t kind, uint16_t number) {
            return QByteArray(
                Reply().u32(3, first).u32(7, t_morning).u16(11, kind).u16(13, number));
        };
        const QString start = "01/02/23 10:00:00", end = "02/02/23 00:01:00";
        // The text depends on the archive as well as on kind and number: archives 10 to 13 share
        // the channel texts, while 14 and 15 have their own. In archive 14 the number can become
        // part of the text, as in the row for output 0.
        const struct {
            const char *name;
            int archive;
            uint16_t kind, number;
            const char *text;
        } events[] = {
            {"channel: kind 1, number 2", 10, 1, 2, "выше верхнего порога"},
            {"channel: kind 1, number 20", 11, 1, 20, "отказ"},
            {"channel: kind 2, number 15", 12, 2, 15, "нештатная ситуация"},
            {"channel: kind 3, number 2", 13, 3, 2, "пропажа питания"},
            {"channel: number 14", 13, 2, 14, "идет набор времени инерции"},
            {"discrete: number 12", 14, 2, 12, "ошибка токового выхода 2 - больше верхнего порога"},
            {"discrete: kind 3, number 0", 14, 3, 0, "ошибка на дискретном выходе 0"},
            {"failure: number 0", 15, 1, 0, "сбой связи с первичником"},
            {"failure: number 3", 15, 1, 3, "сбой flash"},
        };
        for (const auto &e : events)
            QTest::newRow(e.name) << e.archive << event(t_after_midnight, e.kind, e.number) << 2
                                  << QStringList{"2", start, end, QString::fromUtf8(e.text)}
                                  << true;
        // With a zero first time the row shows the start of 1970 as the end and a dash as the
        // text, whatever kind and number say. The record is still stored.
        for (int archive : {10, 14, 15})
            QTest::addRow("first time 0 in archive %d", archive)
                << archive << event(0, 3, 2) << 1
                << QStringList{"1", start, "01/01/70 00:00:00", "-"} << true;
        // A number without a text spoils the whole row: all four cells show the length error,
        // although the reply has its usual 67 bytes, and the record is not stored.
        QTest::newRow("failure: unlisted number 7")
            << 15 << event(t_after_midnight, 1, 7) << 5
            << repeat("Длина ответа не соответствует запросу", 4) << false;
        // For events the 255 is looked for in the kind, at offset 11.
        QTest::newRow("event kind 255 is absent")
            << 11 << event(t_after_midnight, 255, 2) << 1
            << repeat("Архивная запись отсутствует", 4) << false;

        // The mode is the word at offset 7; these rows and the one for mode 1 below fix the text
        // of each value.
        QTest::newRow("mode change to 0")
            << 16 << QByteArray(Reply().u32(3, t_morning).u16(7, 0)) << 1
            << QStringList{"1", "01/02/23 10:00:00", "Работа"} << true;
        QTest::newRow("mode change to 3")
            << 16 << QByteArray(Reply().u32(3, t_morning).u16(7, 3)) << 2
            << QStringList{"2", "01/02/23 10:00:00", "Тест"} << true;
        // A real reply from address 2 whose time reads like that address's
        // exception frame is still a record.
        QTest::newRow("reply of function 0x41 at time c1910000")
            << 16 << QByteArray(Reply().u16(0, 0x0241).u32(3, 0xC1910000).u16(7, 1)) << 1
            << QStringList{"1", "27/11/72 20:50:08", "Сервис"} << true;
        // Here the 255 is in the mode itself, so an absent record is recognised at a different
        // offset than for doses and events.
        QTest::newRow("mode 255 is absent")
            << 16 << QByteArray(Reply().u32(3, t_morning).u16(7, 255)) << 1
            << repeat("Архивная запись отсутствует", 3) << false;

        // Unlike in the totals, whole days are dropped from this time: 90061 s is 25:01:01 and
        // shows as 01:01:01. Temperatures are cut to two decimals, not rounded: 21.456 gives
        // 21.45.
        QTest::newRow("hourly temperature")
            << 4
            << QByteArray(Reply()
                   .u32(3, t_morning).u32(7, 90061).u16(11, 0x10)
                   .f32(13, 21.456f).f32(17, 0.0f).f32(21, -5.999f))
            << 1
            << QStringList{"1", "01/02/23 10:00:00", "01:01:01", "0000000000010000b", "21.45",
                           "0.00", "-5.99"}
            << true;
        // A whole value keeps one decimal, but zero is written with two.
        QTest::newRow("daily temperature, whole degrees")
            << 5 << QByteArray(Reply().u32(3, t_morning).f32(13, 25.0f)) << 1
            << QStringList{"1", "01/02/23 10:00:00", "00:00:00", "0000000000000000b", "25.0",
                           "0.00", "0.00"}
            << true;
        // clang-format on
    }
    void decode() {
        QFETCH(int, archive);
        QFETCH(QByteArray, reply);
        QFETCH(int, number);
        QFETCH(QStringList, cells);
        QFETCH(bool, stored);
        const ArchiveLine line = decode_archive_line(span_of(reply), archive, number);
        // Cells are compared before the stored flag, so a wrong text shows up first in the failure
        // message.
        QCOMPARE(line.cells, cells);
        QCOMPARE(line.stored, stored);
        // What the export keeps is decided without decoding, the same way.
        QCOMPARE(archive_line_stored(span_of(reply), archive), stored);
    }

    // An exception reply left in the buffer by the library: address, 0xC1,
    // code, CRC, then zeros. Whatever the address and the code, no record.
    void exception_frame_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("stored");
        // Columns by archive number: 20 for the totals 0 to 2, 16 for the free period, 7 for 4 to
        // 9, 4 for the events 10 to 15 and 3 for the mode changes.
        const int cells[] = {20, 20, 20, 16, 7, 7, 7, 7, 7, 7, 4, 4, 4, 4, 4, 4, 3};
        // Each frame is five bytes: address, 0xC1 (function 0x41 with its top bit set), code and
        // two CRC bytes. The CRC falls on offset 3, where a record has its time, so address 1 with
        // code 3 reads as time 0x31910000 and address 3 with code 3 as 0x90510000. Those are the
        // marker times used in decode_data().
        const struct {
            const char *frame, *name;
        } frames[] = {
            {"01c1033191", "address 1, code 3"},   {"03c1039051", "address 3, code 3"},
            {"02c103c191", "address 2, code 3"},   {"01c102f051", "address 1, code 2"},
            {"01c101b050", "address 1, code 1"},   {"11c1033054", "address 17, code 3"},
            {"f7c1049061", "address 247, code 4"},
        };
        for (const auto &f : frames) {
            for (int archive = 0; archive < 17; ++archive) {
                QByteArray reply = QByteArray::fromHex(f.frame);
                // The rest of the buffer is filled with zeros up to the archive's reply size, so
                // the frame cannot be told by a short length.
                reply.resize(archive == 3 ? 51 : 67, '\0');
                // Archive 3 is the exception: the row reads as absent, yet the reply counts as
                // stored. The stored flag is therefore not simply the opposite of an absent row.
                QTest::addRow("%s, archive %d", f.name, archive)
                    << archive << reply << cells[archive] << (archive == 3);
            }
        }
    }
    void exception_frame() {
        QFETCH(int, archive);
        QFETCH(QByteArray, reply);
        QFETCH(int, cells);
        QFETCH(bool, stored);
        // The row number, 9, must not show: the absent text takes the first cell too.
        const ArchiveLine line = decode_archive_line(span_of(reply), archive, 9);
        QCOMPARE(line.cells, repeat("Архивная запись отсутствует", cells));
        QCOMPARE(line.stored, stored);
        QCOMPARE(archive_line_stored(span_of(reply), archive), stored);
    }

    // The same value goes through both formats. A number whose digits end before the limit, six
    // decimals for a volume and two for a temperature, is written short with at least one decimal;
    // a longer one is cut at the limit. Zero gets the full count of decimals.
    void numbers_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("temperature");
        QTest::newRow("nearest 0.1") << 0.1f << "0.100000"
                                     << "0.10";
        QTest::newRow("12.5 keeps its one digit") << 12.5f << "12.5"
                                                  << "12.5";
        QTest::newRow("whole number") << 3.0f << "3.0"
                                      << "3.0";
        QTest::newRow("zero") << 0.0f << "0.000000"
                              << "0.00";
        QTest::newRow("negative zero") << -0.0f << "0.000000"
                                       << "0.00";
        // The nearest float is 123456.7890625: the volume stops after six decimals, and the
        // temperature gives .78 where rounding would give .79.
        QTest::newRow("cut, not rounded") << 123456.789f << "123456.789062"
                                          << "123456.78";
        QTest::newRow("nearest 21.456") << 21.456f << "21.455999"
                                        << "21.45";
        // The cut goes towards zero for negative values too: -5.99, where rounding would give
        // -6.00.
        QTest::newRow("negative") << -5.999f << "-5.999000"
                                  << "-5.99";
        QTest::newRow("beyond 1e16, plain digits") << 1e20f << "100000002004087734272.0"
                                                   << "100000002004087734272.0";
        QTest::newRow("below 1e-4, plain digits") << 0.00001234f << "0.000012"
                                                  << "0.00";
        // The sign stays when the digits are cut away, whereas a true negative zero loses it.
        QTest::newRow("negative below the cut") << -1e-7f << "-0.000000"
                                                << "-0.00";
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << "nan"
                             << "nan";
        QTest::newRow("inf") << std::numeric_limits<float>::infinity() << "inf"
                             << "inf";
        QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << "-inf"
                              << "-inf";
    }
    void numbers() {
        QFETCH(float, value);
        QFETCH(QString, volume);
        QFETCH(QString, temperature);
        QCOMPARE(confert_vol(value), volume);
        QCOMPARE(temperature_text(value), temperature);
    }

    // Random replies, some cut short, some carrying markers or 255s: every
    // reply gives one full row and nothing reads outside the buffer (this
    // test also runs under ASan/UBSan).
    void random_replies() {
        // The seed is fixed unless ARCHIVE_SEED is set, so a normal run repeats exactly. A failure
        // in the column count prints seed and round; setting the variable to another seed tries
        // other replies.
        const quint32 seed = qEnvironmentVariableIsSet("ARCHIVE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ARCHIVE_SEED"))
                                 : 20230201u;
        QRandomGenerator rng(seed);
        const QStringList whole_row_texts{"Архивная запись отсутствует",
                                          "Длина ответа не соответствует запросу"};
        for (int round = 0; round < 40000; ++round) {
            // Lengths run from 0 to 69, so there are empty replies, cut ones and some longer than
            // a full reply.
            QByteArray reply(int(rng.bounded(70)), '\0');
            for (char &c : reply) c = char(rng.bounded(256));
            // Steer some replies into the absent-record and text-table paths.
            const auto put = [&](int offset, QByteArray bytes) {
                // Bytes that would fall past the end of a short reply are dropped, so steering
                // does not change its length.
                for (int i = 0; i < bytes.size() && offset + i < reply.size(); ++i)
                    reply[offset + i] = bytes[i];
            };
            // Values 0 to 3 each plant one pattern; 4 and 5 leave the reply fully random.
            switch (rng.bounded(6)) {
                case 0:
                    // The two marker times are planted at offset 3, where the time is read.
                    put(3, QByteArray::fromHex("31910000"));
                    break;
                case 1:
                    put(3, QByteArray::fromHex("90510000"));
                    break;
                case 2:
                    // Kind 255, the sign of an absent event.
                    put(11, QByteArray::fromHex("00ff"));
                    break;
                case 3:
                    // Kind 1 and a zero high byte of the number. The low byte stays random, so the
                    // number is below 256 and has a fair chance of being one the text tables know.
                    put(11, QByteArray::fromHex("000100"));
                    break;
                default:
                    break;
            }
            const int archive = int(rng.bounded(17));
            const ArchiveLine line = decode_archive_line(span_of(reply), archive, round + 1);
            // The width of the row depends only on the archive, even for an empty reply.
            const int expected = column_count(table_of(archive));
            QVERIFY2(line.cells.size() == expected,
                     qPrintable(QStringLiteral("seed %1 round %2").arg(seed).arg(round)));
            for (const QString &cell : line.cells) QVERIFY(!cell.isEmpty());
            // A row is either replaced as a whole by one of the two texts or begins with its
            // number. A mixture of both would mean the decoder gave up halfway.
            const bool whole = whole_row_texts.contains(line.cells[0]);
            if (whole)
                QCOMPARE(line.cells, QStringList(expected, line.cells[0]));
            else
                QCOMPARE(line.cells[0], QString::number(round + 1));
        }
    }
};

// Runs the slots with a core application only, as nothing here needs a display; initTestCase()
// comes first, so the zone is set before any decoding.
QTEST_GUILESS_MAIN(TestArchiveRecords)
#include "tst_archive_records.moc"
