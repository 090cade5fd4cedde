// The simulator as a Modbus RTU slave on its pty: functions, framing,
// faults, line timing and the request log, spoken to with raw frames.
#include <QElapsedTimer>
#include <QtTest>
#include <memory>

#include "hex_bytes.h"
#include "raw_port.h"
#include "simulator.h"

using namespace std::chrono_literals;

namespace {

// Address 1, function 3, offset 0, count 1, then the CRC with its low byte first. Offsets count
// from the start of the table, so 400001 is offset 0 and 400079 is 0x4E.
const QByteArray kReadAddress = "010300000001840A";  // 400001, one register
// Two data bytes holding the value 1. The constants are in capitals while hex() gives small
// letters, hence the toLower() in the comparisons.
const QByteArray kAddressIsOne = "01030200017984";

}  // namespace

// Needed to use the enumeration as a test data column and to fetch it again; it has to stand at
// global scope, before its first use.
Q_DECLARE_METATYPE(sim::Fault)

class TstSim : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> sim;
    // Declared after the simulator, so it is destroyed first and the client never outlives the
    // port it is connected to.
    std::unique_ptr<sim::RawPort> port;

    // Sends a frame and returns what comes back, expecting `n` bytes.
    QByteArray transact(const QByteArray &request, size_t n) {
        // A missing or short answer comes back as a shorter string after two seconds, so the
        // caller's comparison fails and shows what did arrive. Bytes after the expected ones are
        // not noticed here; tests that care follow up with silent().
        port->send(bytes(request));
        return hex(port->receive(n, 2s));
    }
    // Passing costs the full window, since silence can be established just by waiting it out. One
    // byte is enough to fail.
    bool silent(std::chrono::milliseconds window = 200ms) {
        return port->receive(1, window).empty();
    }

private slots:
    // Runs before each test and each data row, so registers, faults and log start fresh. If a
    // check fails here, Qt Test skips the test itself, which would otherwise use a missing port.
    void init() {
        sim::Options o;
        o.ticking = false;
        sim = std::make_unique<sim::Simulator>(o);
        QVERIFY(sim->start());
        port = std::make_unique<sim::RawPort>(sim->port());
        QVERIFY(port->is_open());
    }
    // The client is closed before the simulator goes away.
    void cleanup() {
        port.reset();
        sim.reset();
    }

    void crc_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("identification at 1") << QByteArray("0111C02C");
        QTest::newRow("identification at 247") << QByteArray("F711878C");
        QTest::newRow("identification at 5") << QByteArray("0511C2EC");
        QTest::newRow("no archive record at 1") << QByteArray("01C1033191");
        QTest::newRow("read 400001") << kReadAddress;
    }
    // Checks the calculation and the checker against frames with known sums. The sum covers all
    // but the last two bytes and is sent low byte first: 0111C02C ends in C0 2C, which is the
    // number 0x2CC0.
    void crc() {
        QFETCH(QByteArray, frame);
        const Bytes f = bytes(frame);
        QCOMPARE(sim::crc16(f.data(), f.size() - 2), uint16_t(f[f.size() - 2] | f.back() << 8));
        QVERIFY(sim::crc_ok(f.data(), f.size()));
    }

    // Each request gets exactly its answer; writes land in the registers.
    void functions_data() {
        // The reply column is the exact answer. An empty word list skips the register check, and
        // address 0 is then just a placeholder.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("address");       // register to check after, 0: none
        QTest::addColumn<QList<int>>("words");  // its words from there on
        QTest::newRow("fn3 network address 400001")
            << kReadAddress << kAddressIsOne << 0 << QList<int>{};
        QTest::newRow("fn4 channel count 300027")
            << QByteArray("0104001A0001100D") << QByteArray("0104020004B8F3") << 0 << QList<int>{};
        QTest::newRow("fn4 configuration 300028")
            << QByteArray("0104001B000141CD") << QByteArray("0104020000B930") << 0 << QList<int>{};
        QTest::newRow("fn3 device kind 400079")
            << QByteArray("0103004E0001E41D") << QByteArray("0103020000B844") << 0 << QList<int>{};
        // Offset 0xC1A8 is 49576, and 300001 + 49576 = 349577. The test sets 12.5 there, which is
        // 0x41480000 in single precision, so the answer carries 4148 before 0000.
        QTest::newRow("fn4 flow rate 349577, high word first")
            << QByteArray("0104C1A80002CDD7") << QByteArray("010404414800006FAE") << 0
            << QList<int>{};
        QTest::newRow("fn6 time mode 400065")
            << QByteArray("01060040000209DF") << QByteArray("01060040000209DF") << 400065
            << QList<int>{2};
        // The answer to function 16 repeats offset and quantity but not the data, so the two words
        // are checked in the registers.
        QTest::newRow("fn16 circumference 449265")
            << QByteArray("0110C0700002044148000030A4") << QByteArray("0110C07000027C13") << 449265
            << QList<int>{0x4148, 0};
        // A refusal repeats the function with the top bit set, 0x83 for 3, followed by a code.
        // Code 2 stands for an address outside the map, here offset 0x1F3 = 499.
        QTest::newRow("fn3 400500 is no register")
            << QByteArray("010301F3000175C5") << QByteArray("018302C0F1") << 0 << QList<int>{};
        // Offset 0x406D is 316494, and four registers from there end at 316497. One register
        // outside the map refuses the whole request; no partial answer is given.
        QTest::newRow("fn4 span runs past 316496")
            << QByteArray("0104406D000475D4") << QByteArray("018402C2C1") << 0 << QList<int>{};
        QTest::newRow("fn4 300001 is no register")
            << QByteArray("01040000000131CA") << QByteArray("018402C2C1") << 0 << QList<int>{};
        QTest::newRow("fn6 400500 is no register")
            << QByteArray("010601F30001B9C5") << QByteArray("018602C3A1") << 0 << QList<int>{};
        QTest::newRow("fn3 count 0")
            << QByteArray("01030000000045CA") << QByteArray("0183030131") << 0 << QList<int>{};
        // 126 registers is one above the Modbus limit of 125 for a read, and a count of 0 is
        // refused in the same way, both with code 3.
        QTest::newRow("fn3 count 126")
            << QByteArray("01030000007EC5EA") << QByteArray("0183030131") << 0 << QList<int>{};
        // Two registers need four data bytes, but the frame announces and carries two. The CRC is
        // right, so the frame is understood and refused with code 3, and the first word must not
        // have been written either.
        QTest::newRow("fn16 byte count short of the quantity")
            << QByteArray("0110C07000020241485D4E") << QByteArray("0190030C01") << 449265
            << QList<int>{0x447F, 0x4148};  // unchanged
        QTest::newRow("fn7 unknown")
            << QByteArray("010741E2") << QByteArray("0187018230") << 0 << QList<int>{};
        QTest::newRow("fn1 not served")
            << QByteArray("010100000001FDCA") << QByteArray("0181018190") << 0 << QList<int>{};
    }
    void functions() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, address);
        QFETCH(QList<int>, words);
        // Set for each row, though just the flow rate row reads it.
        sim->set_float(349577, 12.5f);
        QCOMPARE(transact(request, reply.size() / 2), reply.toLower());
        // Catches bytes sent after the expected answer, which the comparison above would miss.
        QVERIFY(silent(100ms));
        for (int i = 0; i < words.size(); ++i) QCOMPARE(int(sim->get(address + i)), words[i]);
    }

    void identification_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("text");  // set first when not empty
        QTest::addColumn<int>("run");
        QTest::addColumn<QByteArray>("expected");
        // No text is set for this row, so it fixes the identification and the run byte 0xFF that
        // the simulator starts with.
        QTest::newRow("start text at 1") << 1 << QByteArray("0111C02C") << QByteArray() << 0xFF
                                         << QByteArray("\xC4\xC8\xD1-7xxK \xE7\xE0\xE2.12345");
        // Eight characters are filled up with ten spaces, because the text field is 18 bytes wide
        // whatever its content.
        QTest::newRow("short text padded, at 247")
            << 247 << QByteArray("F711878C") << QByteArray("\xC4\xC8\xD1-701K") << 0x00
            << QByteArray("\xC4\xC8\xD1-701K          ");
        QTest::newRow("long text cut, at 5")
            << 5 << QByteArray("0511C2EC") << QByteArray("0123456789ABCDEFGHIJ") << 0x01
            << QByteArray("0123456789ABCDEFGH");
    }
    void identification() {
        QFETCH(int, address);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, text);
        QFETCH(int, run);
        QFETCH(QByteArray, expected);
        sim->set_device_address(uint8_t(address));
        if (!text.isEmpty()) sim->set_identification(text.toStdString(), uint8_t(run));
        port->send(bytes(request));
        // Asks for far more than the 24 bytes expected, so that surplus bytes would show in the
        // size. The price is waiting out the full second.
        const Bytes answer = port->receive(100, 1s);
        // Address, function and byte count make 3 bytes, then come 18 of text, 1 run byte and 2 of
        // CRC. The byte count 19 covers the text and the run byte.
        QCOMPARE(answer.size(), size_t(24));
        QCOMPARE(int(answer[0]), address);
        QCOMPARE(int(answer[1]), 0x11);
        QCOMPARE(int(answer[2]), 19);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&answer[3]), 18), expected);
        QCOMPARE(int(answer[21]), run);
        QVERIFY(sim::crc_ok(answer.data(), answer.size()));
    }

    // Several instruments on one line: each answers at its own address with
    // its own registers and identification; the log is the line's.
    void several_instruments() {
        // An address can be taken once, so the second call is refused, and an address without an
        // instrument cannot be chosen. choose() decides which instrument set() and
        // set_identification() act on, not which one answers on the line.
        QVERIFY(sim->add_instrument(2));
        QVERIFY(!sim->add_instrument(2));
        QVERIFY(!sim->choose(3));
        QVERIFY(sim->choose(2));
        sim->set(400066, 0x0222);
        sim->set_identification("second");
        QVERIFY(sim->choose(1));
        // The same register gets a different value in each instrument, so an answer from the wrong
        // one would be noticed.
        sim->set(400066, 0x0111);
        QCOMPARE(transact("010300410001D41E", 7), QByteArray("010302011179d8"));
        QCOMPARE(transact("020300410001D42D", 7), QByteArray("02030202227d3d"));
        port->send(bytes("0211C0DC"));
        const Bytes answer = port->receive(100, 1s);
        QCOMPARE(answer.size(), size_t(24));
        // Six characters are compared; the rest of the field is padding.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&answer[3]), 6), QByteArray("second"));
        // The first byte of each logged frame is the address it was sent to. This is taken before
        // the request to address 3, so three entries are expected.
        std::vector<int> addresses;
        for (const auto &r : sim->log()) addresses.push_back(r.frame[0]);
        QCOMPARE(addresses, std::vector<int>({1, 2, 2}));
        // No instrument at 3: silence.
        port->send(bytes("030300410001D5FC"));
        QVERIFY(silent());
    }

    // The request arrives in pieces or among other bytes.
    void framing_data() {
        // Each chunk is a separate write to the port. The replies column joins the expected
        // answers into one string, and empty means that silence is expected.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("replies");
        QTest::newRow("in three pieces")
            << QList<QByteArray>{"0103", "000000", "01840A"} << kAddressIsOne;
        QTest::newRow("byte by byte")
            << QList<QByteArray>{"01", "03", "00", "00", "00", "01", "84", "0A"} << kAddressIsOne;
        QTest::newRow("garbage before")
            << QList<QByteArray>{"FFFF13" + kReadAddress} << kAddressIsOne;
        // The first three bytes could open a genuine read, so the simulator must give them up once
        // the CRC does not fit and still find the real frame that begins three bytes later.
        QTest::newRow("garbage like a frame start")
            << QList<QByteArray>{"010300", kReadAddress} << kAddressIsOne;
        // The write announces four data bytes and should be 13 bytes long, but 11 are there.
        // Trusting its length would swallow the first two bytes of the read behind it, and the
        // read would go unanswered.
        QTest::newRow("cut-off write, then a read")
            << QList<QByteArray>{"0110C0700002044148BD4F" + kReadAddress} << kAddressIsOne;
        QTest::newRow("bad CRC, then a good frame")
            << QList<QByteArray>{"010300000001840B" + kReadAddress} << kAddressIsOne;
        QTest::newRow("bad CRC alone") << QList<QByteArray>{"010300000001840B"} << QByteArray();
        QTest::newRow("other address alone")
            << QList<QByteArray>{"0203000000018439"} << QByteArray();
        QTest::newRow("other address, then ours")
            << QList<QByteArray>{"0203000000018439" + kReadAddress} << kAddressIsOne;
        QTest::newRow("two frames in one write")
            << QList<QByteArray>{kReadAddress + "0104001A0001100D"}
            << kAddressIsOne + "0104020004B8F3";
        // Address 0 speaks to the whole line, and no one answers. The second chunk reads 400065
        // back, and its value 2 shows that the write took effect.
        QTest::newRow("broadcast write acts without answer")
            << QList<QByteArray>{"000600400002080E", "01030040000185DE"}
            << QByteArray("01030200023985");
    }
    void framing() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, replies);
        // The silence check between chunks also puts a gap of 20 ms into the frame, so a request
        // must survive such pauses and still be put together.
        for (int i = 0; i < chunks.size(); ++i) {
            port->send(bytes(chunks[i]));
            // Nothing is answered before the frame is whole.
            if (i + 1 < chunks.size()) QVERIFY(silent(20ms));
        }
        // When no reply is expected, this asks for nothing and the silence check after it does the
        // work.
        QCOMPARE(hex(port->receive(replies.size() / 2, 2s)), replies.toLower());
        QVERIFY(silent());
    }

    void faults_data() {
        QTest::addColumn<sim::Fault>("fault");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("silence") << sim::Fault::Silence << QByteArray();
        // The good answer ends in 84; here the last CRC byte is inverted to 7B, and the data
        // before it is intact.
        QTest::newRow("bad CRC") << sim::Fault::BadCrc << QByteArray("0103020001797B");
        QTest::newRow("exception") << sim::Fault::Exception << QByteArray("01830440F3");
        QTest::newRow("garbage") << sim::Fault::Garbage << "FF005A" + kAddressIsOne;
        // The first three of the seven bytes, so the client sees a byte count of 2 with no data
        // behind it.
        QTest::newRow("partial") << sim::Fault::Partial << QByteArray("010302");
        // The CRC fits the changed address, so a client can reject this answer by its first byte
        // alone.
        QTest::newRow("wrong address") << sim::Fault::WrongAddress << QByteArray("02030200013D84");
    }
    // One injected fault spoils exactly the next answer.
    void faults() {
        QFETCH(sim::Fault, fault);
        QFETCH(QByteArray, reply);
        sim->inject(fault);
        port->send(bytes(kReadAddress));
        // The spoiled answers differ in length, so reading goes on until the line falls quiet
        // rather than for a fixed count.
        QCOMPARE(hex(port->receive_until_quiet(100ms, 300ms)), reply.toLower());
        QCOMPARE(transact(kReadAddress, 7), kAddressIsOne.toLower());
        // The spoiled request is logged like the good one: a fault changes the answer, not the
        // record of what was received.
        QCOMPARE(sim->log().size(), size_t(2));
    }

    void fault_count_data() {
        // A positive count is used up answer by answer, -1 lasts until clear_faults(), and 0 sets
        // no fault at all.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("spoiled");  // of four requests
        QTest::newRow("twice") << 2 << 2;
        QTest::newRow("until cleared") << -1 << 4;
        QTest::newRow("off") << 0 << 0;
    }
    void fault_count() {
        QFETCH(int, count);
        QFETCH(int, spoiled);
        sim->inject(sim::Fault::Exception, count);
        for (int i = 0; i < 4; ++i) {
            // The refusal is 5 bytes long and the normal answer 7, so the number of bytes to wait
            // for follows from the text expected.
            const QByteArray expected = i < spoiled ? "01830440f3" : kAddressIsOne.toLower();
            QCOMPARE(transact(kReadAddress, expected.size() / 2), expected);
        }
        sim->clear_faults();
        QCOMPARE(transact(kReadAddress, 7), kAddressIsOne.toLower());
    }

    // A fault aimed at one register spares the requests to others.
    void fault_at_address() {
        const QByteArray read_channels = "0104001A0001100D";  // 300027
        // The count is 1. The request for 400001 must not use it up, the first one for 300027
        // does, and the second one for 300027 is answered normally.
        sim->inject_at(300027, sim::Fault::Exception, 1);
        QCOMPARE(transact(kReadAddress, 7), kAddressIsOne.toLower());
        QCOMPARE(transact(read_channels, 5), QByteArray("01840442c3"));
        QCOMPARE(transact(read_channels, 7), QByteArray("0104020004b8f3"));
    }

    // The answer is complete (request + answer) * 10 / baud after the
    // request went out, plus the 3.5-character silence before an answer
    // (1.75 ms above 19200), plus the extra delay.
    void line_time_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("delay");
        QTest::addColumn<double>("expected_ms");
        // A request of 8 bytes and an answer of 7 make 15 characters of 10 bits each, plus 3.5 of
        // silence: 18.5 * 10 * 1000 / 9600 is about 19.3 ms.
        QTest::newRow("9600") << 9600 << 0 << (15 + 3.5) * 10 * 1000.0 / 9600;
        QTest::newRow("1200") << 1200 << 0 << (15 + 3.5) * 10 * 1000.0 / 1200;
        QTest::newRow("19200 with 40 ms delay")
            << 19200 << 40 << 40 + (15 + 3.5) * 10 * 1000.0 / 19200;
        // 15 characters take about 1.3 ms, and with the fixed silence about 3.05 ms. Counting 3.5
        // characters here instead would give just 1.6 ms.
        QTest::newRow("115200: silence fixed at 1.75 ms")
            << 115200 << 0 << 15 * 10 * 1000.0 / 115200 + 1.75;
        // A speed of 0 turns the line timing off, and just the set delay remains.
        QTest::newRow("no line, 60 ms delay") << 0 << 60 << 60.0;
    }
    void line_time() {
        QFETCH(int, baud);
        QFETCH(int, delay);
        QFETCH(double, expected_ms);
        sim->set_baud(baud);
        sim->set_delay_ms(delay);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(transact(kReadAddress, 7), kAddressIsOne.toLower());
        const double elapsed = timer.nsecsElapsed() / 1e6;
        // The lower bound is strict, since answering too early would mean that the timing is not
        // simulated. The upper one is wide, so a busy machine does not fail the test.
        QVERIFY2(elapsed >= expected_ms, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 3 * expected_ms + 500, qPrintable(QString::number(elapsed)));
    }

    // The instrument listens at its own address and speed, and moves to
    // those written to 400001 and 400002 after answering the write from
    // where it was. Each step: the client's speed, a request and the
    // answer expected (CRCs added here; empty: silence).
    void line_settings_data() {
        // The three lists run in parallel, one entry per step. A line speed of 0 makes the
        // simulator answer at whatever speed the client uses.
        QTest::addColumn<int>("speed");  // Options::line_speed
        QTest::addColumn<QList<int>>("bauds");
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");
        // 17 is 0x11. The write is still answered from address 1; after that address 1 is silent
        // and 17 answers.
        QTest::newRow("address 17 written")
            << 0 << QList<int>{19200, 19200, 19200}
            << QList<QByteArray>{"010600000011", "010300000001", "110300000001"}
            << QList<QByteArray>{"010600000011", "", "1103020011"};
        // Both writes are echoed and stored, as the last read returns 0xF8 = 248, but the
        // instrument goes on answering at address 1.
        QTest::newRow("address 0 and 248 refused")
            << 0 << QList<int>{19200, 19200, 19200}
            << QList<QByteArray>{"010600000000", "0106000000F8", "010300000001"}
            << QList<QByteArray>{"010600000000", "0106000000F8", "01030200F8"};
        // At the two other speeds the request meets silence. At the right one the register holds
        // 6, the code for 57600.
        QTest::newRow("at 57600 only")
            << 57600 << QList<int>{19200, 115200, 57600}
            << QList<QByteArray>{"010300010001", "010300010001", "010300010001"}
            << QList<QByteArray>{"", "", "0103020006"};
        // The echo comes at the old speed. After it the same client speed gets no answer, and the
        // new one reads back code 7.
        QTest::newRow("speed 115200 written at 57600")
            << 57600 << QList<int>{57600, 57600, 115200}
            << QList<QByteArray>{"010600010007", "010300010001", "010300010001"}
            << QList<QByteArray>{"010600010007", "", "0103020007"};
        QTest::newRow("code 8 refused") << 57600 << QList<int>{57600, 57600}
                                        << QList<QByteArray>{"010600010008", "010300000001"}
                                        << QList<QByteArray>{"010600010008", "0103020001"};
        QTest::newRow("any speed: stored only")
            << 0 << QList<int>{9600, 1200} << QList<QByteArray>{"010600010000", "010300010001"}
            << QList<QByteArray>{"010600010000", "0103020000"};
    }
    void line_settings() {
        QFETCH(int, speed);
        QFETCH(QList<int>, bauds);
        QFETCH(QList<QByteArray>, requests);
        QFETCH(QList<QByteArray>, answers);
        // The simulator made by init() has no line speed set, so it is replaced by one with the
        // row's options, after the client connected to it is closed.
        port.reset();
        sim::Options o;
        o.ticking = false;
        o.line_speed = speed;
        sim = std::make_unique<sim::Simulator>(o);
        QVERIFY(sim->start());
        // Completes the bodies in the rows with their CRC. An empty body must not pass through
        // here, as it would turn into a two-byte frame instead of standing for silence.
        const auto framed = [](const QByteArray &body) {
            Bytes b = bytes(body);
            sim::append_crc(b);
            return b;
        };
        for (int i = 0; i < requests.size(); ++i) {
            // A new client for each step, because the speed is given when the port is opened; it
            // closes at the end of the step.
            sim::RawPort client(sim->port(), bauds[i]);
            QVERIFY(client.send(framed(requests[i])));
            const Bytes expected = answers[i].isEmpty() ? Bytes{} : framed(answers[i]);
            const Bytes got =
                expected.empty() ? client.receive(1, 200ms) : client.receive(expected.size(), 2s);
            QCOMPARE(hex(got), hex(expected));
        }
    }

    void log_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("fn3") << kReadAddress << 3 << 400001 << 1 << QList<int>{};
        QTest::newRow("fn4") << QByteArray("0104C1A80002CDD7") << 4 << 349577 << 2 << QList<int>{};
        QTest::newRow("fn6") << QByteArray("01060040000209DF") << 6 << 400065 << 1 << QList<int>{2};
        QTest::newRow("fn16") << QByteArray("0110C0700002044148000030A4") << 16 << 449265 << 2
                              << QList<int>{0x4148, 0};
        // Requests that name no register, such as this one and function 65 below, are logged with
        // address 0.
        QTest::newRow("fn17") << QByteArray("0111C02C") << 17 << 0 << 0 << QList<int>{};
        QTest::newRow("fn65 by number")
            << QByteArray("014100001000010000529F") << 65 << 0 << 1 << QList<int>{};
        // The register does not exist and the request is refused, but it still has to appear: the
        // log records what was asked, not what succeeded.
        QTest::newRow("out of map still logged")
            << QByteArray("010301F3000175C5") << 3 << 400500 << 1 << QList<int>{};
    }
    void log() {
        QFETCH(QByteArray, request);
        QFETCH(int, function);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(QList<int>, values);
        port->send(bytes(request));
        // The simulator handles the frame on its own time, so the log is polled until the entry is
        // there. The answer itself is left unread.
        QTRY_COMPARE(sim->log().size(), size_t(1));
        const sim::Request r = sim->log().front();
        QCOMPARE(int(r.function), function);
        QCOMPARE(r.address, address);
        QCOMPARE(int(r.count), count);
        QCOMPARE(QList<int>(r.values.begin(), r.values.end()), values);
        QCOMPARE(hex(r.frame), request.toLower());
    }

    // Only well-formed frames for this device are logged, in order.
    // A search sees every probe on the log, also those to other addresses.
    void log_every_frame() {
        port.reset();
        sim::Options o;
        o.ticking = false;
        o.log_every_frame = true;
        sim = std::make_unique<sim::Simulator>(o);
        QVERIFY(sim->start());
        // The client made by init() went with the old simulator, so this test opens its own on the
        // new port.
        sim::RawPort client(sim->port());
        QVERIFY(client.send(bytes("0203000000018439")));
        QVERIFY(client.send(bytes(kReadAddress)));
        QCOMPARE(hex(client.receive(7, 2s)), kAddressIsOne.toLower());
        QTRY_COMPARE(sim->log().size(), size_t(2));
        // The request to address 2 is recorded with register address 0, although it asks for one,
        // and what it held has to be taken from the raw frame.
        QCOMPARE(int(sim->log()[0].address), 0);
        QCOMPARE(hex(sim->log()[0].frame), QByteArray("0203000000018439"));
        QCOMPARE(sim->log()[1].address, 400001);
    }

    void log_order() {
        // Four frames in one write: one for another address, a good one, one with a bad CRC and
        // another good one. Two answers of 7 bytes each come back, and the log holds the same two
        // requests.
        port->send(
            bytes("0203000000018439" + kReadAddress + "010300000001840B" + "0104001A0001100D"));
        QCOMPARE(hex(port->receive(14, 2s)), (kAddressIsOne + "0104020004B8F3").toLower());
        QVERIFY(silent(100ms));
        QCOMPARE(sim->log().size(), size_t(2));
        QCOMPARE(sim->log()[0].address, 400001);
        QCOMPARE(sim->log()[1].address, 300027);
        sim->clear_log();
        QVERIFY(sim->log().empty());
    }

    // A client that closes and reopens finds the port working.
    void reopen() {
        QCOMPARE(transact(kReadAddress, 7), kAddressIsOne.toLower());
        // Closed explicitly, since assigning alone would open the new client before destroying the
        // old one, and the port would never be without a client.
        port->close();
        port = std::make_unique<sim::RawPort>(sim->port());
        QCOMPARE(transact(kReadAddress, 7), kAddressIsOne.toLower());
    }

    void stop_is_prompt() {
        // The log entry shows that the request has arrived while its answer is still held back for
        // ten seconds. Stopping then has to break off that wait instead of sitting it out.
        sim->set_delay_ms(10000);
        port->send(bytes(kReadAddress));
        QTRY_COMPARE(sim->log().size(), size_t(1));
        QElapsedTimer timer;
        timer.start();
        sim->stop();
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(sim->port().empty());
        sim->stop();  // again: nothing left to do
    }
};

// No widgets are used, so a plain QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TstSim)
#include "tst_sim.moc"
