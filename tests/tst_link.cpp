// The device link library against the instrument simulator on a pty: every
// operation with the request the instrument saw, the archive replies, and
// the operations on a link that is closed or was never opened.
#include <QtTest>
#include <memory>

#include "main.h"
#include "simulator.h"
#include "tst_link_common.h"

using namespace linktest;

class TstLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noLinkFailsAtOnce_data();
    void noLinkFailsAtOnce();
    void registerReads_data();
    void registerReads();
    void registerWrites_data();
    void registerWrites();
    void clock_data();
    void clock();
    void registerNumberOutOfRange_data();
    void registerNumberOutOfRange();
    void exceptionReplies_data();
    void exceptionReplies();
    void archiveReplies_data();
    void archiveReplies();

private:
    std::unique_ptr<sim::Simulator> sim_;
    QByteArray port_;
};

void TstLink::initTestCase() {
    sim::Options options;
    options.ticking = false;
    sim_ = std::make_unique<sim::Simulator>(options);
    QVERIFY(sim_->start());
    port_ = QByteArray::fromStdString(sim_->port());
}

void TstLink::init() {
    sim_->clear_faults();
    sim_->set_delay_ms(0);
    sim_->set_device_address(1);
    QCOMPARE(open_link(port_), 0);
    sim_->clear_log();
}

void TstLink::cleanupTestCase() {
    close_connection();
    sim_->stop();
}

void TstLink::noLinkFailsAtOnce_data() {
    QTest::addColumn<QString>("operation");
    for (const NamedCall &c : kCalls) QTest::newRow(c.name) << QString::fromLatin1(c.name);
    QTest::newRow("read_archive") << QStringLiteral("read_archive");
}

void TstLink::noLinkFailsAtOnce() {
    QFETCH(QString, operation);
    close_connection();
    QElapsedTimer timer;
    timer.start();
    if (operation == "read_archive") {
        Answer answer;
        QCOMPARE(read_archive(kArchive(16), kOneRecord, kRecord(1), 0, answer.bytes(), 1), -1);
        QVERIFY(answer.untouched(0));
    } else {
        uint16_t buf[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
        QVERIFY(call_named(operation)(buf, 0) != 0);
        for (uint16_t w : buf) QCOMPARE(w, uint16_t(0xDEAD));
    }
    QVERIFY(timer.elapsed() < 50);
    QVERIFY(sim_->log().empty());
    // A second close of a closed link is harmless.
    QCOMPARE(close_connection(), 0);
}

void TstLink::registerReads_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("values");  // set first; empty: read what is there

    QTest::newRow("read_discrete_output_type 400001")
        << "read_discrete_output_type" << 0 << 3 << 400001 << QList<quint16>{};
    QTest::newRow("read_discrete_output_type32 449817")
        << "read_discrete_output_type32" << 49816 << 3 << 449817 << QList<quint16>{0x4120, 0x0001};
    QTest::newRow("read_reg_entry 449745")
        << "read_reg_entry" << 49744 << 3 << 449745 << QList<quint16>{0x44B9, 0x8002};
    QTest::newRow("read_discrete_input 300027")
        << "read_discrete_input" << 26 << 4 << 300027 << QList<quint16>{3};
    QTest::newRow("read_discrete_input32 349577")
        << "read_discrete_input32" << 49576 << 4 << 349577 << QList<quint16>{0x4148, 0x0003};
    QTest::newRow("read_reg_entry_input 349545")
        << "read_reg_entry_input" << 49544 << 4 << 349545 << QList<quint16>{0x44B8, 0x8004};
    QTest::newRow("read_discrete_input64 332811") << "read_discrete_input64" << 32810 << 4 << 332811
                                                  << QList<quint16>{0x0000, 0x3039, 0x3F00, 0x0005};
}

void TstLink::registerReads() {
    QFETCH(QString, operation);
    QFETCH(int, reg);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<quint16>, values);

    if (values.isEmpty()) values.append(sim_->get(address));
    for (qsizetype i = 0; i < values.size(); ++i) {
        QVERIFY(sim_->in_map(address + int(i)));
        sim_->set(address + int(i), values[i]);
    }
    uint16_t buf[6];
    std::fill(std::begin(buf), std::end(buf), 0xDEAD);
    QCOMPARE(call_named(operation)(buf, reg), 0);
    QCOMPARE(QList<quint16>(buf, buf + values.size()), values);
    QCOMPARE(buf[values.size()], uint16_t(0xDEAD));

    const auto log = sim_->log();
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), function);
    QCOMPARE(log[0].address, address);
    QCOMPARE(int(log[0].count), int(values.size()));
}

void TstLink::registerWrites_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("values");

    QTest::newRow("write_discrete_output_type 400065")
        << "write_discrete_output_type" << 64 << 6 << 400065 << QList<quint16>{1};
    QTest::newRow("write_discrete_output_type32 449817")
        << "write_discrete_output_type32" << 49816 << 16 << 449817
        << QList<quint16>{0x4120, 0x0007};
    QTest::newRow("write_reg_entry 449213")
        << "write_reg_entry" << 49212 << 16 << 449213 << QList<quint16>{0x3F80, 0x0009};
}

void TstLink::registerWrites() {
    QFETCH(QString, operation);
    QFETCH(int, reg);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<quint16>, values);

    for (qsizetype i = 0; i < values.size(); ++i) sim_->set(address + int(i), 0);
    std::vector<uint16_t> buf(values.begin(), values.end());
    QCOMPARE(call_named(operation)(buf.data(), reg), 0);
    for (qsizetype i = 0; i < values.size(); ++i) QCOMPARE(sim_->get(address + int(i)), values[i]);

    const auto log = sim_->log();
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), function);
    QCOMPARE(log[0].address, address);
    QCOMPARE(int(log[0].count), int(values.size()));
    QCOMPARE(QList<quint16>(log[0].values.begin(), log[0].values.end()), values);
}

void TstLink::clock_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("function");  // 0: nothing may be sent
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("values");

    const QList<quint16> date{0x6402, 0x2790};  // 03/03/23 17:00:00
    const QList<quint16> last{0x7FFF, 0xFFFF};  // 19/01/38 03:14:07
    QTest::newRow("read_date 0 -> 432769") << "read_date" << 0 << 0 << 3 << 432769 << date;
    QTest::newRow("read_date 1 -> 432771") << "read_date" << 1 << 0 << 3 << 432771 << date;
    QTest::newRow("read_date 2 -> 432773") << "read_date" << 2 << 0 << 3 << 432773 << last;
    QTest::newRow("write_date 0 -> 432769") << "write_date" << 0 << 0 << 16 << 432769 << last;
    QTest::newRow("write_date 1 -> 432771") << "write_date" << 1 << 0 << 16 << 432771 << date;
    QTest::newRow("write_date 2 -> 432773") << "write_date" << 2 << 0 << 16 << 432773 << date;
    QTest::newRow("read_time_mode -> 400065")
        << "read_time_mode" << 0 << 0 << 3 << 400065 << QList<quint16>{2};
    QTest::newRow("write_time_mode -> 400065")
        << "write_time_mode" << 0 << 0 << 6 << 400065 << QList<quint16>{1};
    QTest::newRow("read_date selector 3") << "read_date" << 3 << -1 << 0 << 0 << date;
    QTest::newRow("read_date selector -1") << "read_date" << -1 << -1 << 0 << 0 << date;
    QTest::newRow("write_date selector 3") << "write_date" << 3 << -1 << 0 << 0 << date;
}

void TstLink::clock() {
    QFETCH(QString, operation);
    QFETCH(int, selector);
    QFETCH(int, result);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<quint16>, values);

    const bool write = operation.startsWith("write");
    if (function != 0) {
        for (qsizetype i = 0; i < values.size(); ++i)
            sim_->set(address + int(i), write ? 0 : values[i]);
    }
    std::vector<uint16_t> buf(values.begin(), values.end());
    if (!write) std::fill(buf.begin(), buf.end(), 0xDEAD);
    QCOMPARE(call_named(operation)(buf.data(), selector), result);

    const auto log = sim_->log();
    if (function == 0) {
        QVERIFY(log.empty());
        return;
    }
    QCOMPARE(QList<quint16>(buf.begin(), buf.end()), values);
    for (qsizetype i = 0; i < values.size(); ++i) QCOMPARE(sim_->get(address + int(i)), values[i]);
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), function);
    QCOMPARE(log[0].address, address);
    QCOMPARE(int(log[0].count), int(values.size()));
}

void TstLink::registerNumberOutOfRange_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("reg");

    QTest::newRow("read_discrete_output_type -1") << "read_discrete_output_type" << -1;
    QTest::newRow("read_reg_entry 65535") << "read_reg_entry" << 65535;
    QTest::newRow("read_discrete_input 65536") << "read_discrete_input" << 65536;
    QTest::newRow("read_discrete_input64 65533") << "read_discrete_input64" << 65533;
    QTest::newRow("write_reg_entry 65535") << "write_reg_entry" << 65535;
}

// Numbers the frame cannot carry must not wrap round to other registers.
void TstLink::registerNumberOutOfRange() {
    QFETCH(QString, operation);
    QFETCH(int, reg);

    uint16_t buf[4] = {1, 2, 3, 4};
    QVERIFY(call_named(operation)(buf, reg) != 0);
    QVERIFY(sim_->log().empty());
}

void TstLink::exceptionReplies_data() {
    QTest::addColumn<bool>("inMap");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("address");

    QTest::newRow("register outside the map") << false << 65000 << 465001;
    QTest::newRow("device failure") << true << 49816 << 449817;
}

void TstLink::exceptionReplies() {
    QFETCH(bool, inMap);
    QFETCH(int, reg);
    QFETCH(int, address);

    QCOMPARE(sim_->in_map(address), inMap);
    if (inMap) sim_->inject(sim::Fault::Exception);
    uint16_t buf[2] = {0xDEAD, 0xDEAD};
    QElapsedTimer timer;
    timer.start();
    QVERIFY(read_reg_entry(buf, reg) != 0);
    // An exception is an answer: no waiting out the response timeout.
    QVERIFY(timer.elapsed() < kResponseUs / 2000);
    QCOMPARE(sim_->log().size(), size_t(1));
    QCOMPARE(sim_->log()[0].address, address);
}

void TstLink::archiveReplies_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("archive");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("selector");
    QTest::addColumn<int>("payloadLength");  // 0: no record, the exception reply
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("replyHead");

    // Seconds of the selector in the first four bytes: by-time records are
    // found by their time field.
    QTest::newRow("hourly 03/03/23 17:00:00, 64 bytes cut to 67")
        << 1 << 0 << 1 << QByteArray::fromHex("000011030317") << 64
        << QByteArray::fromHex("014101000000010000110303175c68") << 67 << 67
        << QByteArray::fromHex("014140");
    QTest::newRow("free-period 01/02/23 00:00:00, 48 bytes cut to 51")
        << 1 << 3 << 1 << QByteArray::fromHex("000000010217") << 48
        << QByteArray::fromHex("01410100030001000000010217edf4") << 51 << 51
        << QByteArray::fromHex("014130");
    QTest::newRow("doser 1 record 5, 22 bytes") << 1 << 6 << 0 << QByteArray::fromHex("0005") << 22
                                                << QByteArray::fromHex("014100000600010005db5f")
                                                << 67 << 27 << QByteArray::fromHex("014116");
    QTest::newRow("failures record 10, 12 bytes")
        << 1 << 15 << 0 << QByteArray::fromHex("000a") << 12
        << QByteArray::fromHex("014100000f0001000a475a") << 67 << 17
        << QByteArray::fromHex("01410c");
    QTest::newRow("mode changes record 511, 6 bytes")
        << 1 << 16 << 0 << QByteArray::fromHex("01ff") << 6
        << QByteArray::fromHex("0141000010000101ff134f") << 67 << 11
        << QByteArray::fromHex("014106");
    QTest::newRow("absent record, address 1") << 1 << 15 << 0 << QByteArray::fromHex("003b") << 0
                                              << QByteArray::fromHex("014100000f0001003b868e") << 67
                                              << 5 << QByteArray::fromHex("01c1033191");
    QTest::newRow("absent record, address 3") << 3 << 15 << 0 << QByteArray::fromHex("003b") << 0
                                              << QByteArray::fromHex("034100000f0001003b9fee") << 67
                                              << 5 << QByteArray::fromHex("03c1039051");
}

void TstLink::archiveReplies() {
    QFETCH(int, device);
    QFETCH(int, archive);
    QFETCH(int, mode);
    QFETCH(QByteArray, selector);
    QFETCH(int, payloadLength);
    QFETCH(QByteArray, request);
    QFETCH(int, capacity);
    QFETCH(int, result);
    QFETCH(QByteArray, replyHead);

    sim_->set_device_address(uint8_t(device));
    sim_->clear_archive(archive);
    const QByteArray payload = record_payload(payloadLength, archive, mode, selector);
    if (payloadLength > 0)
        sim_->set_archive_record(archive, record_key(mode, selector), to_vector(payload));

    Answer answer(capacity);
    const int rc = read_archive(kArchive(archive), kOneRecord,
                                reinterpret_cast<const uint8_t *>(selector.constData()), mode,
                                answer.bytes(), device);
    QCOMPARE(rc, result);
    // The frame as sent, CRC included, then the caller's zeros; never a byte
    // past the buffer the archive gets.
    QCOMPARE(answer.received(rc).left(replyHead.size()), replyHead);
    QCOMPARE(answer.received(rc), reply_frame(device, payload).left(rc));
    QVERIFY(answer.untouched(rc));

    const auto log = sim_->log();
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), 0x41);
    QCOMPARE(bytes_of(log[0].frame), request);
}

QTEST_GUILESS_MAIN(TstLink)
#include "tst_link.moc"
