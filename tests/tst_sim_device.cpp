// The simulated instrument itself: its register map and start values, live
// values while ticking, and what its command registers do.
#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>
#include <bit>
#include <cmath>
#include <memory>

#include "raw_port.h"
#include "simulator.h"

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Most checks write or read the simulator directly through `sim`; command registers are written
// over the port with write(), as a client would, and their effect is read back from the register
// map. The clock and live values stand still unless a test turns ticking on.
class TstSimDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<sim::RawPort> port;

    // Also used by start_values() to replace the simulator that init() has already opened. The
    // port is created after start(), so it connects to the running simulator.
    void open(sim::Options o) {
        sim = std::make_unique<sim::Simulator>(o);
        QVERIFY(sim->start());
        port = std::make_unique<sim::RawPort>(sim->port());
    }
    // Function 6 to a holding register; true when echoed.
    bool write(int address, uint16_t value) {
        // The register number on the wire counts from zero within the table: 400266 becomes 265,
        // sent as 01 09.
        const int r = address - 400001;
        Bytes f{0x01, 0x06, uint8_t(r >> 8), uint8_t(r), uint8_t(value >> 8), uint8_t(value)};
        sim::append_crc(f);
        port->send(f);
        // The echo must match the whole request, CRC included. No answer within two seconds gives
        // fewer bytes and so false.
        return port->receive(8, 2s) == f;
    }

private slots:
    void init() {
        sim::Options o;
        // Without ticking, values set by a test stay exactly as set until a command changes them.
        o.ticking = false;
        open(o);
    }
    void cleanup() {
        port.reset();
        sim.reset();
    }

    // Every register the program uses exists, with all of its words.
    void map_data() {
        // Each address is the first word of a value; map() checks the words after it as well, so
        // 332811 with two words covers 332812.
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<int>("words");
        QTest::newRow("connection and system, one word")
            << QList<int>{400001, 400002, 400003, 300027, 300028, 400079, 300032, 400078, 400083}
            << 1;
        QTest::newRow("system, two words") << QList<int>{332771, 332773} << 2;
        QTest::newRow("measurements, two words")
            << QList<int>{349577, 349579, 349581, 349583, 349553, 349555, 349557, 349559, 332811,
                          332843, 332875, 332907, 332813, 332845, 332877, 332909, 332815, 332847,
                          332879, 332911, 332817, 332849, 332881, 332913, 349545, 349547, 349549,
                          349551, 349473, 349475, 349477, 349479, 349481, 349483, 349485, 349487}
            << 2;
        // Four words hold a two-word integer followed by a two-word float fraction, which
        // ticking() adds together. Volumes have the same two parts, but they are listed above as
        // separate two-word addresses.
        QTest::newRow("masses, four words")
            << QList<int>{333001, 333005, 333009, 333013, 333017, 333021, 333025, 333029} << 4;
        QTest::newRow("state words") << QList<int>{316493, 316494, 316495, 316496} << 1;
        QTest::newRow("archives, one word") << QList<int>{416388, 400066, 400067} << 1;
        QTest::newRow("archives, two words") << QList<int>{332775, 332777, 332779, 332781} << 2;
        // In this group the same parameter of the next channel is 32 registers on, as in 400097,
        // 400129, 400161, 400193. The first two-word parameters below are 96 apart instead.
        QTest::newRow("parameters, one word")
            << QList<int>{400097, 400129, 400161, 400193, 400098, 400130, 400162, 400194,
                          400099, 400131, 400163, 400195, 400100, 400132, 400164, 400196,
                          400101, 400133, 400165, 400197, 400103, 400135, 400167, 400199,
                          400106, 400138, 400170, 400202, 400245, 400246, 400247, 400248,
                          416419, 416435, 416451, 416467, 416485, 416486, 416487, 416488}
            << 1;
        QTest::newRow("parameters, two words")
            << QList<int>{449265, 449361, 449457, 449553, 449267, 449363, 449459, 449555, 449269,
                          449365, 449461, 449557, 449271, 449367, 449463, 449559, 449273, 449369,
                          449465, 449561, 449275, 449371, 449467, 449563, 449277, 449373, 449469,
                          449565, 449279, 449375, 449471, 449567, 449281, 449377, 449473, 449569,
                          449285, 449381, 449477, 449573, 449287, 449383, 449479, 449575, 449291,
                          449387, 449483, 449579, 449331, 449427, 449523, 449619, 449333, 449429,
                          449525, 449621, 449335, 449431, 449527, 449623, 449833, 449835, 449837,
                          449839, 449841, 449843, 449845, 449847, 449849, 449851, 449853, 449855,
                          449857, 449859, 449861, 449863}
            << 2;
        QTest::newRow("signal, one word")
            << QList<int>{400126, 400125, 400122, 400154, 400186, 400218, 400123, 400155, 400187,
                          400219, 400124, 400156, 400188, 400220, 400127, 400159, 400191, 400223,
                          400305, 400306, 400307, 400308, 400309, 400310, 400311, 400312, 400313,
                          400314, 400315, 400316, 400317, 400318, 400319, 400320, 300049, 300065,
                          300081, 300097, 316501, 316502, 316503, 316504}
            << 1;
        QTest::newRow("signal, two words")
            << QList<int>{432961, 432977, 432993, 433009, 432963, 432979, 432995,
                          433011, 432965, 432981, 432997, 433013, 432969, 432985,
                          433001, 433017, 333139, 333141, 333143, 333145}
            << 2;
        QTest::newRow("calibration, one word")
            << QList<int>{300125, 300126, 300127, 300128, 300121, 300122, 300123,
                          300124, 400347, 400348, 400349, 400350, 400351, 400352,
                          400353, 400354, 400265, 400266, 400267, 400268, 400114,
                          400146, 400178, 400210, 400269, 400270, 400271, 400272}
            << 1;
        QTest::newRow("calibration, two words")
            << QList<int>{449817, 449819, 449821, 449823, 449761, 449763, 449765, 449767, 449769,
                          449771, 449773, 449775, 449745, 449747, 449749, 449751, 449809, 449811,
                          449813, 449815, 449785, 449787, 449789, 449791, 449793, 449795, 449797,
                          449799, 449801, 449803, 449805, 449807, 449777, 449779, 449781, 449783,
                          449897, 449899, 449901, 449903, 449889, 449891, 449893, 449895}
            << 2;
        QTest::newRow("outputs, one word")
            << QList<int>{400010, 400019, 300012, 300003, 400046, 400037, 400028, 416389,
                          400363, 400364, 400365, 400366, 400367, 400368, 300036, 300037}
            << 1;
        QTest::newRow("outputs, two words") << QList<int>{449171, 449221, 449239, 450177, 349153,
                                                          449153, 450263, 450265, 450267, 450269}
                                            << 2;
        QTest::newRow("thermometer, one word")
            << QList<int>{300033, 300034, 400355, 400357, 300035, 400356} << 1;
        QTest::newRow("thermometer, two words")
            << QList<int>{349179, 450243, 450245, 349181, 450247,
                          450249, 450251, 450253, 450255, 450257}
            << 2;
        QTest::newRow("doser, one word")
            << QList<int>{400273, 400274, 400275, 400276, 300023, 300024, 300025, 300026,
                          316397, 316398, 316399, 316400, 400112, 400144, 400176, 400208}
            << 1;
        QTest::newRow("doser, two words")
            << QList<int>{349171, 349173, 349175, 349177, 449213, 449215, 449217, 449219,
                          449913, 449915, 449917, 449919, 449921, 449923, 449925, 449927}
            << 2;
        QTest::newRow("clock") << QList<int>{432769, 432771, 432773} << 2;
        QTest::newRow("time mode") << QList<int>{400065} << 1;
    }
    void map() {
        QFETCH(QList<int>, addresses);
        QFETCH(int, words);
        // The message names the exact word that is missing, which for a long list is the only clue
        // to the failing entry.
        for (int a : addresses)
            for (int w = 0; w < words; ++w)
                QVERIFY2(sim->in_map(a + w), qPrintable(QString::number(a + w)));
    }

    void not_in_map_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("400500") << 400500;
        // Tables start at register 1, so 400000 would come out as register number -1.
        QTest::newRow("400000, no register number") << 400000;
        QTest::newRow("300001") << 300001;
        QTest::newRow("316497, after the state words") << 316497;
        // The gaps matter as much as the ends: values are listed at 449281 and 449285 with two
        // words each, which leaves 449283 and 449284 unassigned.
        QTest::newRow("449283, between axial base and viscosity") << 449283;
        QTest::newRow("449753, between table speed and wall speed") << 449753;
        QTest::newRow("500001, no such table") << 500001;
    }
    void not_in_map() {
        QFETCH(int, address);
        QVERIFY(!sim->in_map(address));
        // Writing outside the map is ignored and reading there gives 0, so a wrong address shows
        // up as a zero, not as a stored value.
        sim->set(address, 7);
        QCOMPARE(sim->get(address), uint16_t(0));
    }

    void start_values_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("configuration");
        QTest::addColumn<int>("address");
        QTest::newRow("four-channel multichannel") << 4 << 0 << 0 << 1;
        QTest::newRow("two 2-beam channels at 5") << 2 << 1 << 7 << 5;
    }
    void start_values() {
        QFETCH(int, channels);
        QFETCH(int, kind);
        QFETCH(int, configuration);
        QFETCH(int, address);
        sim::Options o;
        o.ticking = false;
        o.channels = channels;
        o.device_kind = kind;
        o.configuration = configuration;
        o.address = uint8_t(address);
        // Discards the default simulator from init() in favour of one with the row's options.
        open(o);
        QCOMPARE(int(sim->get(300027)), channels);
        QCOMPARE(int(sim->get(400079)), kind);
        QCOMPARE(int(sim->get(300028)), configuration);
        QCOMPARE(int(sim->get(400001)), address);
        // The instrument keeps the wall-clock time of its place.
        const QDateTime now = QDateTime::currentDateTime();
        // The register holds local time counted as if it were UTC, so the zone offset is added:
        // two hours ahead of UTC adds 7200. Five seconds are allowed for the start-up.
        const qint64 wall = now.toSecsSinceEpoch() + now.offsetFromUtc();
        QVERIFY(std::abs(qint64(sim->get_u32(432769)) - wall) <= 5);
        QVERIFY(sim->get(400065) <= 2);
        QVERIFY(sim->get_u32(432771) != sim->get_u32(432773));
        // The values are checked for four channels even when the row configures two.
        for (int k = 0; k < 4; ++k) {
            QVERIFY(sim->get_float(349577 + 2 * k) > 0);
            // Read as signed, so a value with the top bit set also fails.
            QVERIFY(qint32(sim->get_u32(332811 + 32 * k)) > 0);
            QCOMPARE(sim->get(316493 + k), uint16_t(0));
            QVERIFY(sim->get(400317 + k) <= 45);
            QVERIFY(sim->get(400123 + 32 * k) <= sim->get(400124 + 32 * k));
        }
    }

    // Flow varies, volumes and masses grow, the clock runs; state words and
    // settings stay as set.
    void ticking() {
        // A value set by the test, so that the check at the end shows ticking leaves state words
        // alone.
        sim->set(316495, 0x4001);
        const float flow = sim->get_float(349577);
        // Added in double, because a float has 24 significant bits and would lose a small fraction
        // next to a large integer part. The growth looked for here may be just such a fraction.
        const double v_plus = sim->get_u32(332811) + double(sim->get_float(332813));
        const double m_plus = sim->get_u32(333001) + double(sim->get_float(333003));
        const uint32_t clock = sim->get_u32(432769);
        sim->set_ticking(true);
        QTRY_VERIFY(sim->get_float(349577) != flow);
        QTRY_VERIFY(sim->get_u32(332811) + double(sim->get_float(332813)) > v_plus);
        QTRY_VERIFY(sim->get_u32(333001) + double(sim->get_float(333003)) > m_plus);
        QTRY_VERIFY_WITH_TIMEOUT(sim->get_u32(432769) > clock, 3000);
        // The flow may only wander around its starting value, by less than a tenth of it.
        QVERIFY(std::abs(sim->get_float(349577) - flow) < 0.1 * flow);
        QCOMPARE(sim->get(316495), uint16_t(0x4001));
        QCOMPARE(sim->get(400098), uint16_t(1));

        sim->set_ticking(false);
        // Taken after ticking is switched off; a value read earlier could still change and make
        // the loop below fail.
        const float held = sim->get_float(349577);
        const uint32_t held_clock = sim->get_u32(432769);
        QElapsedTimer watch;
        watch.start();
        while (watch.elapsed() < 400) {
            QCOMPARE(sim->get_float(349577), held);
            QCOMPARE(sim->get_u32(432769), held_clock);
        }
    }

    void zero_calibration() {
        // Channel 2 is one register on in the command group (400265 + 1) and one float on in the
        // offsets (449817 + 2). With ticking off, the measured difference stays at 0.0031.
        sim->set_float(349475, 0.0031f);  // time difference, channel 2
        QVERIFY(write(400266, 1));
        QCOMPARE(sim->get_float(449819), 0.012f);  // offset kept while running
        // Writing 0 ends the calibration, and only then does the measured difference replace the
        // offset of 0.012.
        QVERIFY(write(400266, 0));
        QCOMPARE(sim->get_float(449819), 0.0031f);
    }

    void sensor_calibration() {
        // The start position is written before the start command, which takes it over into 300123
        // at once.
        QVERIFY(write(400349, 44));  // scan from 44, channel 3
        QVERIFY(write(400178, 1));
        QCOMPARE(sim->get(300123), uint16_t(44));
        sim->set_ticking(true);
        QTRY_VERIFY(sim->get(300123) != 44);  // scanning 44, 45, 44, ...
        // The scan goes on between the two reads and may be back at 44, so both positions are
        // accepted.
        QVERIFY(sim->get(300123) >= 44 && sim->get(300123) <= 45);
        sim->set_ticking(false);
        QVERIFY(write(400178, 0));
        // On stopping, the channel leaves its scan position and takes the value of 300127, the
        // third register of the group at 300125.
        QCOMPARE(sim->get(300123), sim->get(300127));
    }

    void delay_calibration() {
        sim->set_float(449745, 1.493f);  // table sound velocity, channel 1
        QVERIFY(write(400269, 1));
        sim->set_ticking(true);
        // While calibration runs, the measured sound velocity is drawn towards the table value.
        // The test waits for them to agree within 0.001 before stopping, since the delay stored at
        // the end is checked against -0.5.
        QTRY_VERIFY(std::abs(sim->get_float(349545) - 1.493f) < 0.001f);
        sim->set_ticking(false);
        QVERIFY(write(400269, 0));
        QVERIFY(std::abs(sim->get_float(449809) - -0.5f) < 1e-3f);
    }

    void doser_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("recorded");  // set dose of the new record, 0: none
        QTest::newRow("start") << 0 << QList<int>{1} << 1 << 0.0;
        QTest::newRow("start, stop") << 0 << QList<int>{1, 2} << 2 << 1.5;
        // Cancelling returns the doser to idle and leaves no record, unlike stopping, which ends
        // in state 2 and writes one.
        QTest::newRow("start, cancel") << 0 << QList<int>{1, 0} << 0 << 0.0;
        QTest::newRow("stop while idle") << 0 << QList<int>{2} << 0 << 0.0;
        // Choice 3 takes the third preset, at 449913 + 2 * 2 = 449917, instead of the doser's own
        // dose of 1.5.
        QTest::newRow("preset dose 3") << 3 << QList<int>{1, 2} << 2 << 2.25;
    }
    void doser() {
        QFETCH(int, choice);
        QFETCH(QList<int>, commands);
        QFETCH(int, state);
        QFETCH(double, recorded);
        sim->set_float(449917, 2.25f);  // preset dose 3
        // The choice is made before the commands, so that it is in force when the dose starts.
        QVERIFY(write(400112, uint16_t(choice)));
        for (int c : commands) QVERIFY(write(400273, uint16_t(c)));
        QCOMPARE(int(sim->get(300023)), state);
        // By default the newest record of doser 1 is 39, so a new one can only appear as 40.
        const Bytes record = sim->archive_record(6, 40);
        QCOMPARE(record.empty(), recorded == 0);
        if (!record.empty()) {
            QCOMPARE(int(record[21]), choice);
            // Bytes 12 to 15 hold the set dose, high byte first. The first byte is widened to
            // unsigned before the shift so that it cannot run into the sign bit.
            const uint32_t bits =
                uint32_t(record[12]) << 24 | record[13] << 16 | record[14] << 8 | record[15];
            QCOMPARE(std::bit_cast<float>(bits), float(recorded));
        }
    }

    void dose_completes() {
        // A dose this small is reached within the few seconds QTRY_COMPARE waits; the doser then
        // goes to state 2 by itself, without a stop command.
        sim->set_float(449215, 0.01f);  // doser 2, set dose
        QVERIFY(write(400274, 1));
        sim->set_ticking(true);
        QTRY_COMPARE(sim->get(300024), uint16_t(2));
        QVERIFY(sim->get_float(349173) >= 0.01f);
        QVERIFY(!sim->archive_record(7, 25).empty());
    }

    void volume_reset() {
        QVERIFY(write(400083, 1));
        for (int k = 0; k < 4; ++k) {
            // Volumes repeat every 32 registers and masses every 4. For the last channel that
            // gives 332907, 332911, 333013 and 333029, each with its fraction two registers on.
            for (int a : {332811 + 32 * k, 332815 + 32 * k, 333001 + 4 * k, 333017 + 4 * k}) {
                QCOMPARE(sim->get_u32(a), 0u);
                QCOMPARE(sim->get_float(a + 2), 0.0f);
            }
        }
        // The command register clears itself once the reset is done, so the command can be given
        // again.
        QCOMPARE(sim->get(400083), uint16_t(0));
    }

    void initialisation() {
        // One parameter and one connection setting are changed from their defaults: initialisation
        // must restore the first but keep the second, and the clock as well.
        QVERIFY(write(400097, 1));
        QVERIFY(write(400002, 6));
        sim->set_u32(432769, 1715336625);
        QVERIFY(write(400078, 1));
        QCOMPARE(sim->get(400097), uint16_t(0));
        QCOMPARE(sim->get(400002), uint16_t(6));
        QCOMPARE(sim->get_u32(432769), 1715336625u);
        QCOMPARE(sim->get(400078), uint16_t(0));
    }

    // A new network address is stored and answered from the old one; then
    // the device is there and no longer at the old one.
    void network_address_write() {
        QVERIFY(write(400001, 5));
        QCOMPARE(sim->get(400001), uint16_t(5));
        // write() always addresses device 1. The first write was still echoed from there, but this
        // one gets no answer, so it takes the full two-second timeout, and the stored address must
        // remain 5.
        QVERIFY(!write(400001, 1));
        QCOMPARE(sim->get(400001), uint16_t(5));
    }
};

// No GUI is needed, but the QTRY macros process events while waiting, which the core application
// set up here provides.
QTEST_GUILESS_MAIN(TstSimDevice)
#include "tst_sim_device.moc"
