// The link library over TCP against the simulator behind a loopback
// "gateway", in both framings: the register kinds, the clock, an archive
// record and the identification with the frames the observer is shown; the
// connect's failures; a reply of another transaction; the other side
// closing the connection.
#include <QtTest>
#include <memory>

#include "hex_bytes.h"
#include "main.h"
#include "simulator.h"
#include "tcp_fixture.h"
#include "tst_link_common.h"

using namespace linktest;

namespace {

struct Seen {
    QByteArray request, reply;
    int outcome = -1;
};
Seen g_seen;

void remember(void *, const uint8_t *request, int request_len, const uint8_t *reply, int reply_len,
              int outcome, int) {
    g_seen.request = QByteArray(reinterpret_cast<const char *>(request), request_len);
    g_seen.reply = QByteArray(reinterpret_cast<const char *>(reply), reply_len);
    g_seen.outcome = outcome;
}

// The connect's own limit, and what a test allows beyond it.
constexpr qint64 kConnectLimitMs = 3000 + 500;

}  // namespace

class TstLinkTcp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void registerKinds_data();
    void registerKinds();
    void archiveAndIdentification_data();
    void archiveAndIdentification();
    void connectFailures_data();
    void connectFailures();
    void wrongTransactionNotTaken();
    void lateAnswerNotTaken_data();
    void lateAnswerNotTaken();
    void otherSideCloses_data();
    void otherSideCloses();

private:
    int open(int framing, int address = 1);
    sim::Simulator &sim(int framing) { return framing == FLOW_LINK_MODBUS_TCP ? *mbap_ : *rtu_; }
    std::unique_ptr<sim::Simulator> rtu_, mbap_;
};

void TstLinkTcp::initTestCase() {
    sim::Options options;
    options.ticking = false;
    rtu_ = std::make_unique<sim::Simulator>(options);
    mbap_ = std::make_unique<sim::Simulator>(options);
    QVERIFY(rtu_->listen_tcp(0, sim::TcpFraming::Rtu));
    QVERIFY(mbap_->listen_tcp(0, sim::TcpFraming::Mbap));
    QVERIFY(rtu_->start());
    QVERIFY(mbap_->start());
    set_traffic_observer(remember, nullptr);
}

void TstLinkTcp::init() {
    for (sim::Simulator *s : {rtu_.get(), mbap_.get()}) {
        s->clear_faults();
        s->hang_up_after(-1);
        s->set_delay_ms(0);
        s->clear_log();
    }
    g_seen = {};
}

void TstLinkTcp::cleanup() {
    close_connection();
}

void TstLinkTcp::cleanupTestCase() {
    set_traffic_observer(nullptr, nullptr);
    rtu_->stop();
    mbap_->stop();
}

int TstLinkTcp::open(int framing, int address) {
    return build_server_tcp(framing, address, "127.0.0.1", sim(framing).tcp_port(), 0, kResponseUs,
                            0, kByteUs);
}

void TstLinkTcp::registerKinds_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QByteArray>("words");    // written, or expected from a read (hex)
    QTest::addColumn<QByteArray>("request");  // as the observer shows it
    QTest::addColumn<QByteArray>("reply");
    const auto rows = [](const char *name, int framing, const char *op, int reg, const char *words,
                         const char *request, const char *reply) {
        QTest::newRow(name) << framing << QString::fromLatin1(op) << reg << QByteArray(words)
                            << QByteArray(request) << QByteArray(reply);
    };
    const int rtu = FLOW_LINK_RTU_OVER_TCP, mbap = FLOW_LINK_MODBUS_TCP;
    // 400001 holds the address 1; 300027 the channel count 4.
    rows("rtu holding", rtu, "read_discrete_output_type", 0, "0001", "010300000001840a",
         "01030200017984");
    rows("rtu input", rtu, "read_discrete_input", 26, "0004", "0104001a0001100d", "0104020004b8f3");
    rows("rtu write one", rtu, "write_discrete_output_type", 64, "0002", "01060040000209df",
         "01060040000209df");
    rows("rtu write two", rtu, "write_reg_entry", 49784, "3f800000", "0110c2780002043f800000b1b4",
         "0110c2780002fc69");
    rows("rtu clock", rtu, "write_date", 0, "12345678", "", "");
    // Modbus TCP: the first transaction of the connection is 1.
    rows("mbap holding", mbap, "read_discrete_output_type", 0, "0001", "000100000006010300000001",
         "0001000000050103020001");
    rows("mbap input", mbap, "read_discrete_input", 26, "0004", "0001000000060104001a0001",
         "0001000000050104020004");
    rows("mbap write one", mbap, "write_discrete_output_type", 64, "0002",
         "000100000006010600400002", "000100000006010600400002");
    rows("mbap write two", mbap, "write_reg_entry", 49784, "3f800000",
         "00010000000b0110c278000204"
         "3f800000",
         "0001000000060110c2780002");
    rows("mbap clock", mbap, "write_date", 0, "12345678", "", "");
}

void TstLinkTcp::registerKinds() {
    QFETCH(int, framing);
    QFETCH(QString, operation);
    QFETCH(int, reg);
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QCOMPARE(open(framing), 0);
    const Bytes w = bytes(words);
    uint16_t buf[4] = {};
    const int n = int(w.size() / 2);
    const bool write = operation.startsWith("write");
    for (int i = 0; write && i < n; ++i) buf[i] = uint16_t(w[2 * i] << 8 | w[2 * i + 1]);
    QCOMPARE(call_named(operation)(buf, reg), 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_OK));
    const auto log = sim(framing).log();
    QCOMPARE(log.size(), size_t(1));
    if (write) {
        const std::vector<uint16_t> expected(buf, buf + n);
        QCOMPARE(log[0].values, expected);
        if (operation == "write_date") QCOMPARE(log[0].address, 432769);
    } else {
        for (int i = 0; i < n; ++i) QCOMPARE(buf[i], uint16_t(w[2 * i] << 8 | w[2 * i + 1]));
    }
    if (request.isEmpty()) return;
    QCOMPARE(g_seen.request.toHex(), request);
    QCOMPARE(g_seen.reply.toHex(), reply);
}

void TstLinkTcp::archiveAndIdentification_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<QByteArray>("identification_head");  // shown request of function 17
    QTest::newRow("rtu") << int(FLOW_LINK_RTU_OVER_TCP) << QByteArray("0111c02c");
    QTest::newRow("mbap") << int(FLOW_LINK_MODBUS_TCP)
                          << QByteArray(
                                 "800000000002"
                                 "0111");
}

void TstLinkTcp::archiveAndIdentification() {
    QFETCH(int, framing);
    QFETCH(QByteArray, identification_head);
    QCOMPARE(open(framing), 0);

    uint8_t id[64] = {};
    const int got = identify_device(id, sizeof id);
    // Address, 17, 19 bytes: the 18 characters and the run indicator, CRC.
    QCOMPARE(got, 24);
    QCOMPARE(int(id[1]), 17);
    QCOMPARE(int(id[2]), 19);
    QCOMPARE(crc16(QByteArray(reinterpret_cast<const char *>(id), 22)),
             uint16_t(id[22] | id[23] << 8));
    QCOMPARE(g_seen.request.toHex(), identification_head);

    const QByteArray payload = record_payload(12, 16, 0, QByteArray("\x00\x07", 2));
    sim(framing).set_archive_record(16, 7, to_vector(payload));
    Answer answer;
    const int rc = read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1);
    const QByteArray expected = reply_frame(1, payload);
    QCOMPARE(answer.received(rc).toHex(), expected.toHex());
    QVERIFY(answer.untouched(rc));
    // The frames shown are those on the network: RTU as they are, Modbus TCP
    // behind the header of a transaction of ours.
    if (framing == FLOW_LINK_RTU_OVER_TCP) {
        QCOMPARE(g_seen.reply.toHex(), expected.toHex());
    } else {
        QCOMPARE(g_seen.reply.mid(6).toHex(), expected.chopped(2).toHex());
        QCOMPARE(g_seen.reply.mid(2, 4).toHex(), QByteArray("0000000f"));
        QCOMPARE(g_seen.request.left(2), g_seen.reply.left(2));
    }
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_OK));
}

void TstLinkTcp::connectFailures_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("which");  // 0 refusing port, 1 silent listener
    QTest::addColumn<int>("expected");
    QTest::newRow("refused") << QByteArray("127.0.0.1") << 0 << -6;
    QTest::newRow("name not resolved") << QByteArray("flowmeter.invalid") << 0 << -5;
    QTest::newRow("connect timed out") << QByteArray("127.0.0.1") << 1 << -8;
    QTest::newRow("empty host") << QByteArray("") << 0 << -5;
}

void TstLinkTcp::connectFailures() {
    QFETCH(QByteArray, host);
    QFETCH(int, which);
    QFETCH(int, expected);
    tcptest::SilentListener silent;
    const int port = which == 1 ? silent.port() : tcptest::refusing_port();
    QVERIFY(port > 0);
    for (int framing : {int(FLOW_LINK_RTU_OVER_TCP), int(FLOW_LINK_MODBUS_TCP)}) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(build_server_tcp(framing, 1, host.constData(), port, 0, kResponseUs, 0, kByteUs),
                 expected);
        QVERIFY2(timer.elapsed() < kConnectLimitMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(link_status(), -1);
        uint16_t buf[1] = {};
        QVERIFY(read_discrete_output_type(buf, 0) != 0);
    }
}

void TstLinkTcp::wrongTransactionNotTaken() {
    QCOMPARE(open(FLOW_LINK_MODBUS_TCP), 0);
    mbap_->set(400066, 0x1234);
    mbap_->inject(sim::Fault::WrongTransaction);
    uint16_t buf[1] = {0};
    QVERIFY(read_discrete_output_type(buf, 65) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_BAD_REPLY));
    QCOMPARE(buf[0], uint16_t(0));
    // The archive and identification requests, framed by the library, too.
    mbap_->inject(sim::Fault::WrongTransaction);
    uint8_t id[32] = {};
    QCOMPARE(identify_device(id, sizeof id), -1);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_BAD_REPLY));
    // The next transaction is its own again.
    QCOMPARE(read_discrete_output_type(buf, 65), 0);
    QCOMPARE(buf[0], uint16_t(0x1234));
}

void TstLinkTcp::lateAnswerNotTaken_data() {
    otherSideCloses_data();
}

// An answer that comes after the response wait is let go by: the next
// request's answer is its own, in RTU frames that carry no transaction.
// RTU frames get back in step through the probe before another request;
// Modbus TCP's transaction identifier makes one needless.
void TstLinkTcp::lateAnswerNotTaken() {
    QFETCH(int, framing);
    QCOMPARE(open(framing), 0);
    sim(framing).set(400066, 0x1111);
    sim(framing).set(400067, 0x2222);
    sim(framing).set_delay_ms(int(kResponseUs / 1000) + 100);
    sim(framing).clear_log();
    uint16_t buf[1] = {0};
    QVERIFY(read_discrete_output_type(buf, 65) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_NO_ANSWER));
    sim(framing).set_delay_ms(0);
    QCOMPARE(read_discrete_output_type(buf, 66), 0);
    QCOMPARE(buf[0], uint16_t(0x2222));
    std::vector<int> functions;
    for (const auto &r : sim(framing).log()) functions.push_back(r.function);
    const std::vector<int> expected =
        framing == FLOW_LINK_RTU_OVER_TCP ? std::vector<int>{3, 17, 3} : std::vector<int>{3, 3};
    QCOMPARE(functions, expected);
}

void TstLinkTcp::otherSideCloses_data() {
    QTest::addColumn<int>("framing");
    QTest::newRow("rtu") << int(FLOW_LINK_RTU_OVER_TCP);
    QTest::newRow("mbap") << int(FLOW_LINK_MODBUS_TCP);
}

void TstLinkTcp::otherSideCloses() {
    QFETCH(int, framing);
    QCOMPARE(open(framing), 0);
    QCOMPARE(link_status(), 0);
    // Mid-archive: the connection ends instead of the reply.
    sim(framing).hang_up_after(0);
    Answer answer;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1), -1);
    QVERIFY(timer.elapsed() < qint64(kResponseUs / 1000));  // told at once, not by the wait
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_CLOSED));
    QCOMPARE(link_status(), 1);
    // Closed stays closed: nothing is sent again behind the engineer's back.
    uint16_t buf[1] = {};
    sim(framing).clear_log();
    QVERIFY(read_discrete_output_type(buf, 0) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_FAILED));
    QVERIFY(sim(framing).log().empty());
    // A register call finds a connection closed while it was idle as well.
    QCOMPARE(open(framing), 0);
    sim(framing).hang_up_after(0);
    QVERIFY(read_discrete_output_type(buf, 0) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_CLOSED));
    QCOMPARE(link_status(), 1);
}

QTEST_GUILESS_MAIN(TstLinkTcp)
#include "tst_link_tcp.moc"
