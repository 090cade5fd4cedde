// Function 65 against the simulator: the six record layouts, lookup by
// time and by record number, absent records, records set by tests, and
// the archive side of the instrument's commands.
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QtTest>
#include <bit>
#include <cmath>
#include <memory>

#include "hex_bytes.h"
#include "raw_port.h"
#include "simulator.h"

using namespace std::chrono_literals;

namespace {

// Wall-clock seconds counted as if the zone were UTC. The clock stands still at this value, so the
// expected times below are all reckoned from it: the running hour began at 10:00, the running
// six-minute period at 10:18, and a record exists only for periods that ended earlier.
constexpr uint32_t kClock = 1715336625;  // 10/05/24 10:23:45

// Request for one record; `selector` is s, min, h, day, month, yy (mode 1)
// or the record number (mode 0), as hex.
Bytes request(int archive, int mode, const QByteArray &selector) {
    // Address 1, function 65 (0x41), mode, the archive as two bytes high first, then 00 01. With
    // mode 1, archive 0 and selector 001E090A0518 this gives the same bytes as the literal frame
    // in no_record_answer(), CRC 616C included.
    Bytes f{0x01, 0x41, uint8_t(mode), uint8_t(archive >> 8), uint8_t(archive), 0x00, 0x01};
    const Bytes s = bytes(selector);
    f.insert(f.end(), s.begin(), s.end());
    sim::append_crc(f);
    return f;
}

// Pads to four hex digits because a record number takes two bytes in the request: 40 becomes
// "0028". Without the padding the frame would be too short for small numbers.
QByteArray number(int n) {
    return QByteArray::number(n, 16).rightJustified(4, '0');
}

// Reads big-endian. A payload too short for the field gives 0 instead of reading past its end, so
// an absent record reads as time 0, which by_time() relies on.
uint32_t u32(const Bytes &p, size_t at) {
    if (p.size() < at + 4) return 0;
    return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
}
uint16_t u16(const Bytes &p, size_t at) {
    return p.size() < at + 2 ? 0 : uint16_t(p[at] << 8 | p[at + 1]);
}
// Reinterprets the four bytes as a float without converting the value; a payload that is too short
// gives 0.0.
float f32(const Bytes &p, size_t at) {
    return std::bit_cast<float>(u32(p, at));
}

// What a real instrument's record of each layout would not contain.
QString implausible(int archive, const Bytes &p) {
    // Each channel has two adjacent floats, the channels lying `stride` bytes apart. With first 8
    // and stride 14 they start at 8, 22, 36 and 50, inside the 64-byte record; with stride 10 the
    // last starts at 38, inside 48 bytes.
    auto volumes = [&](size_t first, size_t stride) -> QString {
        for (size_t k = 0; k < 4; ++k) {
            const float plus = f32(p, first + k * stride), minus = f32(p, first + 4 + k * stride);
            // The whole condition is negated rather than each part, so that a NaN, for which every
            // comparison is false, is rejected too.
            if (!(plus > 0 && plus < 1e9f && minus >= 0 && minus < plus))
                return QString("volumes of channel %1").arg(k + 1);
        }
        return {};
    };
    // The tests run in ascending archive order and every branch returns, so each condition only
    // needs its upper bound.
    if (archive <= 2) return volumes(8, 14);
    if (archive == 3) return volumes(8, 10);
    if (archive <= 5) {
        const float mean = f32(p, 10), min = f32(p, 14), max = f32(p, 18);
        if (!(min <= mean && mean <= max && mean > -40 && mean < 100)) return "temperatures";
        // The seconds worked cannot exceed the period: 3600 for the hourly archive 4, 86400 for
        // the daily archive 5.
        return u32(p, 4) <= (archive == 4 ? 3600u : 86400u) ? QString() : "work time";
    }
    if (archive <= 9) {
        const float set = f32(p, 12), measured = f32(p, 16);
        if (!(u32(p, 0) <= u32(p, 4) && u32(p, 4) <= kClock)) return "dosing times";
        // The measured dose must lie within a tenth of the set one: for 1.5 that is between 1.35
        // and 1.65. The set dose is checked first, since the tolerance is a share of it.
        if (!(set > 0 && std::abs(measured - set) < 0.1f * set)) return "doses";
        return u16(p, 20) <= 8 ? QString() : "dose index";
    }
    if (archive <= 15) {
        const uint32_t removed = u32(p, 0), started = u32(p, 4);
        // The first time may be zero, but if present it must not precede the second, which is
        // always required and cannot be later than the clock.
        if (!(started > 0 && started <= kClock && (removed == 0 || removed >= started)))
            return "event times";
        const int kind = u16(p, 8), n = u16(p, 10);
        if (kind < 1 || kind > 3) return "event kind";
        // Archive 15 allows numbers up to 3, archives 10 to 14 up to 14.
        return n <= (archive == 15 ? 3 : 14) ? QString() : "event number";
    }
    // An empty payload reads as zeros and would pass here, so callers check the length or the
    // presence of the record before they trust this result.
    return u32(p, 0) <= kClock && u16(p, 4) <= 3 ? QString() : "mode change";
}

}  // namespace

// Each test function and each data row gets a new simulator with a stopped clock and filled
// archives, so tests may clear or overwrite records without restoring them. Most go through
// record(), which sends a request over the port and reduces the answer to a payload; the sim
// object is used directly to prepare state and to compare.
class TstSimArchives : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> sim;
    // Declared after the simulator so that it is destroyed before it, the same order as in
    // cleanup().
    std::unique_ptr<sim::RawPort> port;

    // The record payload, or empty when the answer is the no-record
    // exception; fails the test on any other answer.
    Bytes record(const Bytes &req) {
        port->send(req);
        Bytes head = port->receive(3, 2s);
        // The single byte 0xEE marks a failed exchange. No archive layout is one byte long, so it
        // can be mistaken neither for a record nor for the empty result of an absent one.
        if (head.size() != 3 || head[0] != 0x01) return {0xEE};
        // The third byte decides how much is still to come. In an exception (0x41 with the top bit
        // set) it is the code and only the CRC follows; otherwise it is the payload length, so 64
        // means another 66 bytes.
        const size_t rest = head[1] == 0xC1 ? 2 : head[2] + 2u;
        Bytes tail = port->receive(rest, 2s);
        head.insert(head.end(), tail.begin(), tail.end());
        if (!sim::crc_ok(head.data(), head.size())) return {0xEE};
        // Only exception code 3 means no record. Another code, such as the 2 given for archive 17,
        // is a failed exchange.
        if (head[1] == 0xC1) return head[2] == 3 ? Bytes{} : Bytes{0xEE};
        return Bytes(head.begin() + 3, head.end() - 2);
    }

private slots:
    void init() {
        sim::Options o;
        o.ticking = false;
        sim = std::make_unique<sim::Simulator>(o);
        // Set before the archives are filled, because the expected record times are counted back
        // from this clock and not from the time of the test run.
        sim->set_u32(432769, kClock);
        sim->fill_default_archives();
        QVERIFY(sim->start());
        port = std::make_unique<sim::RawPort>(sim->port());
    }
    void cleanup() {
        // The client goes first, while the simulator it is connected to still exists.
        port.reset();
        sim.reset();
    }

    void no_record_answer() {
        sim->clear_archive(0);
        // Sent and compared as literal bytes, without request() and record(), so that the frame
        // format and CRC are pinned independently of those helpers.
        port->send(bytes("01410100000001001E090A0518616C"));  // hourly, 09:30:00 10/05/24
        QCOMPARE(hex(port->receive(5, 2s)), QByteArray("01c1033191"));
        // A further 100 ms of silence shows that nothing follows the five-byte exception.
        QVERIFY(port->receive(1, 100ms).empty());
    }

    void layouts_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("selector");
        // What archive_record() is asked for: a record number, or a time in the period that need
        // not be its start. For the hourly row it is 09:30, while the record carries 09:00.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("size");
        QTest::addColumn<uint>("time");  // expected time field, 0: not a by-time record
        QTest::newRow("0 hourly") << 0 << 1 << QByteArray("001E090A0518") << 1715333400 << 64
                                  << 1715331600u;
        QTest::newRow("1 daily") << 1 << 1 << QByteArray("00000C090518") << 1715212800 << 64
                                 << 1715212800u;
        QTest::newRow("2 monthly")
            << 2 << 1 << QByteArray("0000000F0418") << 1713139200 << 64 << 1711929600u;
        QTest::newRow("3 free-period")
            << 3 << 1 << QByteArray("00050A0A0518") << 1715335500 << 48 << 1715335200u;
        // Free periods here last 360 seconds, so 10:05:00 belongs to the one that began at
        // 10:00:00.
        QTest::newRow("4 hourly temperature")
            << 4 << 1 << QByteArray("001E080A0518") << 1715329800 << 22 << 1715328000u;
        QTest::newRow("5 daily temperature")
            << 5 << 1 << QByteArray("00000C090518") << 1715212800 << 22 << 1715212800u;
        for (int a = 6; a <= 9; ++a)
            QTest::addRow("%d doser %d", a, a - 5) << a << 0 << QByteArray("0000") << 0 << 22 << 0u;
        for (int a = 10; a <= 14; ++a)
            QTest::addRow("%d abnormal situations", a)
                << a << 0 << QByteArray("0001") << 1 << 12 << 0u;
        QTest::newRow("15 failures") << 15 << 0 << QByteArray("0002") << 2 << 12 << 0u;
        QTest::newRow("16 mode changes") << 16 << 0 << QByteArray("0003") << 3 << 6 << 0u;
    }
    void layouts() {
        QFETCH(int, archive);
        QFETCH(int, mode);
        QFETCH(QByteArray, selector);
        QFETCH(int, key);
        QFETCH(int, size);
        QFETCH(uint, time);
        const Bytes p = record(request(archive, mode, selector));
        // The size comes first, so a missing or failed answer is reported as such before contents
        // are compared with the simulator's own copy.
        QCOMPARE(int(p.size()), size);
        QCOMPARE(p, sim->archive_record(archive, key));
        if (time) QCOMPARE(u32(p, 0), time);
        QCOMPARE(implausible(archive, p), QString());
    }

    // A time answers the record of the period holding it, while that
    // period is complete and within the archive's depth.
    void by_time_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<QByteArray>("selector");
        QTest::addColumn<uint>("time");  // 0: no record
        QTest::newRow("hourly, last second of 09:00")
            << 0 << QByteArray("3B3B090A0518") << 1715331600u;
        QTest::newRow("hourly, running hour") << 0 << QByteArray("0000 0A0A0518") << 0u;
        // 09/03/24 is 62 days before 10/05/24 (22 left in March, 30 in April, 10 in May), which is
        // past the depth of the hourly archive.
        QTest::newRow("hourly, 62 days back") << 0 << QByteArray("0000 0A090318") << 0u;
        QTest::newRow("hourly, tomorrow") << 0 << QByteArray("0000 0A0B0518") << 0u;
        QTest::newRow("daily, 09/05 23:59:59") << 1 << QByteArray("3B3B17090518") << 1715212800u;
        QTest::newRow("daily, running day") << 1 << QByteArray("000000 0A0518") << 0u;
        QTest::newRow("monthly, 30/04 12:00") << 2 << QByteArray("00000C1E0418") << 1711929600u;
        QTest::newRow("monthly, running month") << 2 << QByteArray("000000 010518") << 0u;
        QTest::newRow("monthly, 29/02 of a leap year")
            << 2 << QByteArray("0000001D0218") << 1706745600u;
        QTest::newRow("free-period, 10:05:59") << 3 << QByteArray("3B050A0A0518") << 1715335200u;
        // 10:20 lies in the period from 10:18 to 10:24. The clock stands at 10:23:45, so that
        // period is fifteen seconds short of complete.
        QTest::newRow("free-period, running period") << 3 << QByteArray("00140A0A0518") << 0u;
        QTest::newRow("hourly temperature, 08:30")
            << 4 << QByteArray("001E080A0518") << 1715328000u;
        // An impossible date must be refused, not carried over: 31/04 taken as 01/05 would find a
        // daily record.
        QTest::newRow("31/04 is no day") << 1 << QByteArray("00000C1F0418") << 0u;
        QTest::newRow("29/02 of a common year") << 1 << QByteArray("00000C1D0217") << 0u;
    }
    void by_time() {
        QFETCH(int, archive);
        QFETCH(QByteArray, selector);
        QFETCH(uint, time);
        const Bytes p = record(request(archive, 1, selector));
        // A row expecting no record holds 0, and an empty payload also reads as 0, so one
        // comparison serves both kinds of row.
        QCOMPARE(u32(p, 0), time);
    }

    void by_number_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("present");
        QTest::newRow("doser 1, first") << 6 << 0 << true;
        QTest::newRow("doser 1, 11 left empty") << 6 << 11 << false;
        // Record 39 being the newest fixes 40 as the next number, which dose_record() depends on.
        QTest::newRow("doser 1, newest") << 6 << 39 << true;
        QTest::newRow("doser 1, after the newest") << 6 << 40 << false;
        QTest::newRow("doser 4, 4") << 9 << 4 << true;
        QTest::newRow("channel 1 situations, 299") << 10 << 299 << true;
        QTest::newRow("discrete output, 49") << 14 << 49 << true;
        QTest::newRow("failures, 44") << 15 << 44 << true;
        // 59 is a valid but unused number and 60 is out of range; both get the same no-record
        // answer.
        QTest::newRow("failures, 59 empty") << 15 << 59 << false;
        QTest::newRow("failures, 60 beyond") << 15 << 60 << false;
        QTest::newRow("mode changes, 511 empty") << 16 << 511 << false;
        QTest::newRow("mode changes, 512 beyond") << 16 << 512 << false;
    }
    void by_number() {
        QFETCH(int, archive);
        QFETCH(int, number);
        QFETCH(bool, present);
        // The qualifier is needed because the fetched variable `number` hides the function of that
        // name.
        const Bytes p = record(request(archive, 0, ::number(number)));
        QCOMPARE(!p.empty(), present);
        if (present) QCOMPARE(implausible(archive, p), QString());
    }

    void request_errors_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reply");
        // An archive that does not exist gets code 2. The two rows below name existing archives in
        // the wrong mode and get code 3, the same answer as for an absent record.
        QTest::newRow("archive 17")
            << QByteArray("0141000011000100006F5F") << QByteArray("01c102f051");
        QTest::newRow("by time on a by-number archive")
            << QByteArray("0141010006000100000A0A0518E28A") << QByteArray("01c1033191");
        QTest::newRow("by number on a by-time archive")
            << QByteArray("014100000000010000935C") << QByteArray("01c1033191");
    }
    void request_errors() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, reply);
        port->send(bytes(frame));
        QCOMPARE(hex(port->receive(5, 2s)), reply);
    }

    // A record set for a time answers the whole period holding it.
    void stored_by_time() {
        sim::TotalsRecord r;
        r.time = 1715324400;  // 07:00:00
        r.channel[2].v_plus = 42.5f;
        // The key is in the middle of the hour and the record's own time at its start. Both
        // 07:00:00 and 07:59:59 must then find it, and removal below works with yet another time
        // in that hour.
        sim->set_archive_record(0, 1715326200, r.bytes());  // keyed at 07:30:00
        for (const char *sel : {"0000070A0518", "3B3B070A0518"}) {
            const Bytes p = record(request(0, 1, sel));
            QCOMPARE(p, r.bytes());
        }
        sim->remove_archive_record(0, 1715324400);
        QVERIFY(record(request(0, 1, "0000070A0518")).empty());
    }

    void stored_by_number() {
        sim->set_archive_record(16, 11, {0x66, 0x3D, 0xF2, 0x00, 0x00});  // padded to six
        QCOMPARE(hex(record(request(16, 0, "000B"))), QByteArray("663df2000000"));
        sim->remove_archive_record(6, 0);
        QVERIFY(record(request(6, 0, "0000")).empty());
        sim->clear_archive(10);
        QVERIFY(record(request(10, 0, "0000")).empty());
        // Clearing archive 10 must leave its neighbour alone.
        QVERIFY(!record(request(11, 0, "0000")).empty());
    }

    // The longest read the program makes: 14440 free-period records.
    void free_period_sweep() {
        // 10:12 starts the newest complete period. Going back 14439 steps of 360 seconds, or 60
        // days 3 h 54 min, the sweep begins at 06:18 on 11/03/24.
        const uint32_t first = 1715335920 - 14439 * 360;  // back from 10:12:00
        QElapsedTimer timer;
        timer.start();
        for (uint32_t i = 0; i < 14440; ++i) {
            const uint32_t t = first + i * 360;
            const int64_t day = t / 86400, sec = t % 86400;
            int y, m, d;
            sim::civil_from_days(day, y, m, d);
            const Bytes sel{uint8_t(sec % 60),   uint8_t(sec / 60 % 60),
                            uint8_t(sec / 3600), uint8_t(d),
                            uint8_t(m),          uint8_t(y % 100)};
            const Bytes p = record(request(3, 1, hex(sel)));
            // Stops at the first bad record and names its index, since thousands of requests would
            // otherwise give no hint of where it failed.
            if (p.size() != 48 || u32(p, 0) != t) QFAIL(qPrintable(QString("record %1").arg(i)));
        }
        // The duration is only reported; no limit is asserted, so a slow machine does not fail the
        // test.
        qInfo("14440 free-period records in %lld ms", timer.elapsed());
    }

    void last_record_times_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<uint>("time");
        // These registers hold the start of the newest complete period, hence 09:00 and not 10:00
        // while the clock shows 10:23:45.
        QTest::newRow("332775 hourly, 09:00") << 332775 << 1715331600u;
        QTest::newRow("332777 daily, 09/05") << 332777 << 1715212800u;
        QTest::newRow("332779 monthly, 01/04") << 332779 << 1711929600u;
        QTest::newRow("332781 free-period, 10:12") << 332781 << 1715335920u;
    }
    void last_record_times() {
        QFETCH(int, address);
        QFETCH(uint, time);
        QCOMPARE(sim->get_u32(address), time);
    }

    // Cleaning empties the archives; periods completed later come again.
    void clean_archives_then_new_hour() {
        port->send(bytes("010600410001181E"));  // 1 to 400066
        QCOMPARE(hex(port->receive(8, 2s)), QByteArray("010600410001181e"));
        QVERIFY(record(request(0, 1, "0000090A0518")).empty());
        QCOMPARE(sim->get_u32(332775), 0u);
        QVERIFY(!record(request(6, 0, "0000")).empty());  // journals stay
        // Moving the clock past 11:00 completes the hour from 10:00, which must appear, while the
        // cleaned hour from 09:00 must stay absent although it is complete too.
        sim->set_u32(432769, 1715338801);                 // 11:00:01
        QCOMPARE(u32(record(request(0, 1, "00000A0A0518")), 0), 1715335200u);
        QVERIFY(record(request(0, 1, "0000090A0518")).empty());
        QCOMPARE(sim->get_u32(332775), 1715335200u);
    }

    void clean_journals() {
        port->send(bytes("010600420001E81E"));  // 1 to 400067
        QCOMPARE(hex(port->receive(8, 2s)), QByteArray("010600420001e81e"));
        for (int a = 6; a <= 16; ++a) QVERIFY(record(request(a, 0, "0000")).empty());
        // The journals are cleaned by number only; the by-time archives have their own command and
        // must survive this one.
        QVERIFY(!record(request(0, 1, "0000090A0518")).empty());
    }

    // The demo instrument's history: what each archive sub-tab asks for over
    // the last day, month or year, or by its default record numbers, comes
    // back as records nearly everywhere.
    void demo_history_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<QString>("from");  // by time: the first request; by number: ""
        QTest::addColumn<int>("step");      // seconds; -1: a calendar month
        QTest::addColumn<int>("first");     // by number
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("present");  // records at least
        // The 24 requests run from 10:00 on 09/05 to 09:00 on 10/05, the last complete hour, so
        // none may be missing.
        QTest::newRow("hourly, last day") << 0 << "09/05/24 10:00:00" << 3600 << 0 << 24 << 24;
        QTest::newRow("daily, last month") << 1 << "10/04/24 00:00:00" << 86400 << 0 << 30 << 30;
        QTest::newRow("monthly, last year") << 2 << "01/05/23 00:00:00" << -1 << 0 << 12 << 12;
        // One request an hour from 00:00 to 09:00 samples the six-minute periods instead of
        // reading them all.
        QTest::newRow("free period, last hours")
            << 3 << "10/05/24 00:00:00" << 3600 << 0 << 10 << 10;
        QTest::newRow("hourly temperature, last day")
            << 4 << "09/05/24 10:00:00" << 3600 << 0 << 24 << 24;
        QTest::newRow("daily temperature, last month")
            << 5 << "10/04/24 00:00:00" << 86400 << 0 << 30 << 30;
        for (int doser = 6; doser <= 9; ++doser)
            QTest::addRow("doser %d, records 0-2", doser - 5) << doser << "" << 0 << 0 << 3 << 3;
        for (int channel = 10; channel <= 12; ++channel)
            QTest::addRow("situations of channel %d, records 0-49", channel - 9)
                << channel << "" << 0 << 0 << 50 << 45;
        QTest::newRow("situations of channel 4, records 0-49") << 13 << "" << 0 << 0 << 50 << 18;
        QTest::newRow("discrete output, records 0-49") << 14 << "" << 0 << 0 << 50 << 45;
        QTest::newRow("failures, records 0-49") << 15 << "" << 0 << 0 << 50 << 40;
        QTest::newRow("mode changes, records 0-511") << 16 << "" << 0 << 0 << 512 << 380;
    }
    void demo_history() {
        QFETCH(int, archive);
        QFETCH(QString, from);
        QFETCH(int, step);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, present);
        QDateTime t = QDateTime::fromString(from, "dd/MM/yy HH:mm:ss");
        // Keeps the date and time as parsed but drops the local zone, so that adding seconds
        // cannot shift the hour at a daylight-saving change.
        t.setTimeZone(QTimeZone::utc());
        t = t.addYears(100);  // two-digit years read as 19yy
        int found = 0;
        for (int i = 0; i < count; ++i) {
            QByteArray selector;
            if (from.isEmpty()) {
                selector = number(first + i);
            } else {
                // Months differ in length, so they need a calendar step. Each time is computed
                // from the start rather than from the previous one.
                const QDateTime at = step < 0 ? t.addMonths(i) : t.addSecs(qint64(step) * i);
                for (int field : {at.time().second(), at.time().minute(), at.time().hour(),
                                  at.date().day(), at.date().month(), at.date().year() % 100})
                    selector += QByteArray::number(field, 16).rightJustified(2, '0');
            }
            const Bytes p = record(request(archive, from.isEmpty() ? 0 : 1, selector));
            // A failed exchange ends the test at once, whereas an absent record is merely not
            // counted; journals may have gaps.
            QVERIFY2(p != Bytes{0xEE}, selector.constData());
            if (p.empty()) continue;
            ++found;
            QVERIFY2(implausible(archive, p).isEmpty(), selector.constData());
        }
        QVERIFY2(found >= present, QByteArray::number(found).constData());
    }

    // A dose stopped by command leaves its record after the newest.
    void dose_record() {
        port->send(bytes("0106011000014833"));  // 1 (start) to 400273
        QCOMPARE(port->receive(8, 2s).size(), size_t(8));
        port->send(bytes("0106011000020832"));  // 2 (stop)
        QCOMPARE(port->receive(8, 2s).size(), size_t(8));
        QCOMPARE(sim->get(300023), uint16_t(2));
        const Bytes p = record(request(6, 0, "0028"));  // record 40
        QCOMPARE(p.size(), size_t(22));
        // Start and end are equal because the clock does not run between the two commands.
        QCOMPARE(u32(p, 0), kClock);
        QCOMPARE(u32(p, 4), kClock);
        QCOMPARE(f32(p, 12), 1.5f);  // the doser's own set dose, 449213
        QCOMPARE(u16(p, 20), uint16_t(0));
    }
};

QTEST_GUILESS_MAIN(TstSimArchives)
#include "tst_sim_archives.moc"
