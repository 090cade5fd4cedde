// The link library over TCP against the simulator behind a loopback
// "gateway", in both framings: the register kinds, the clock, an archive
// record and the identification with the frames the observer is shown; the
// connect's failures and its deadline; the checks of every Modbus TCP reply;
// late, split and cut-short replies; a line that keeps talking; the other
// side closing the connection and the connect again; keep-alive.
#include <sys/socket.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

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

// The link's own connects, as its event observer tells them.
struct Reconnect {
    QByteArray where;
    int result;
};
std::vector<Reconnect> g_reconnects;

void reconnected(void *, int event, const char *where, int result) {
    if (event == FLOW_LINK_RECONNECTED) g_reconnects.push_back({QByteArray(where), result});
}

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
    void mbapRepliesChecked_data();
    void mbapRepliesChecked();
    void staleReplyPassedOver();
    void splitReplyTaken_data();
    void splitReplyTaken();
    void oneWaitPerAttempt_data();
    void oneWaitPerAttempt();
    void cutShortReplyRecovered();
    void talkingLineOneBudget();
    void reconnectOnce_data();
    void reconnectOnce();
    void connectDeadline();
    void keepAlive_data();
    void keepAlive();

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
    set_link_event_observer(reconnected, nullptr);
}

void TstLinkTcp::init() {
    for (sim::Simulator *s : {rtu_.get(), mbap_.get()}) {
        s->clear_faults();
        s->hang_up_after(-1);
        s->set_delay_ms(0);
        s->answer_absent_units(-1);
        s->clear_log();
    }
    g_seen = {};
    g_reconnects.clear();
    set_connect_timeout(0);
}

void TstLinkTcp::cleanup() {
    close_connection();
}

void TstLinkTcp::cleanupTestCase() {
    set_traffic_observer(nullptr, nullptr);
    set_link_event_observer(nullptr, nullptr);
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
                                 "000100000002"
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

// A reply of another transaction answers no request of ours: passed over,
// the call goes without an answer and nothing of it is taken.
void TstLinkTcp::wrongTransactionNotTaken() {
    QCOMPARE(open(FLOW_LINK_MODBUS_TCP), 0);
    mbap_->set(400066, 0x1234);
    mbap_->inject(sim::Fault::WrongTransaction);
    uint16_t buf[1] = {0};
    QVERIFY(read_discrete_output_type(buf, 65) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_NO_ANSWER));
    QCOMPARE(buf[0], uint16_t(0));
    // The archive and identification requests too.
    mbap_->inject(sim::Fault::WrongTransaction);
    uint8_t id[32] = {};
    QCOMPARE(identify_device(id, sizeof id), -1);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_NO_ANSWER));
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

// A gateway that closes the connection and takes no other: the call under
// way is told at once, connecting again fails, and the link stays closed.
void TstLinkTcp::otherSideCloses() {
    QFETCH(int, framing);
    QCOMPARE(open(framing), 0);
    QCOMPARE(link_status(), 0);
    // Mid-archive: the connection ends instead of the reply.
    sim(framing).hang_up_after(0, true);
    Answer answer;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1), -1);
    QVERIFY(timer.elapsed() < qint64(kResponseUs / 1000));  // told at once, not by the wait
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_CLOSED));
    // The next request connects again first, once.
    uint16_t buf[1] = {};
    sim(framing).clear_log();
    QVERIFY(read_discrete_output_type(buf, 0) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_CLOSED));
    QCOMPARE(g_reconnects.size(), size_t(1));
    QCOMPARE(link_status(), 1);
    // Closed stays closed: nothing is sent again behind the engineer's back.
    const int clients = sim(framing).tcp_clients();
    QVERIFY(read_discrete_output_type(buf, 0) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_CLOSED));
    QCOMPARE(sim(framing).tcp_clients(), clients);
    QVERIFY(sim(framing).log().empty());
    QCOMPARE(g_reconnects.size(), size_t(1));
}

void TstLinkTcp::mbapRepliesChecked_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");  // as it came, hex
    // 400066 holds 0x1234.
    const auto rows = [](const char *name, sim::Fault fault, const char *reply) {
        QTest::addRow("%s, read", name)
            << int(fault) << QStringLiteral("read_discrete_output_type") << QByteArray(reply);
    };
    rows("another unit", sim::Fault::WrongAddress, "0001000000050203021234");
    rows("protocol 1", sim::Fault::WrongProtocol, "0001000100050103021234");
    rows("length one more", sim::Fault::BadLength, "000100000006010302123400");
    QTest::newRow("another unit, write")
        << int(sim::Fault::WrongAddress) << QStringLiteral("write_discrete_output_type")
        << QByteArray("000100000006020600411234");
}

// Every field that names a Modbus TCP reply is checked before a value is
// taken, and the log shows the bytes that came.
void TstLinkTcp::mbapRepliesChecked() {
    QFETCH(int, fault);
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    QCOMPARE(open(FLOW_LINK_MODBUS_TCP), 0);
    mbap_->set(400066, 0x1234);
    mbap_->inject(sim::Fault(fault));
    uint16_t buf[1] = {operation.startsWith("write") ? uint16_t(0x1234) : uint16_t(0)};
    QVERIFY(call_named(operation)(buf, 65) != 0);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_BAD_REPLY));
    QCOMPARE(g_seen.reply.toHex(), reply);
    if (operation.startsWith("write")) return;
    QCOMPARE(buf[0], uint16_t(0));
    QCOMPARE(read_discrete_output_type(buf, 65), 0);
    QCOMPARE(buf[0], uint16_t(0x1234));
}

// A gateway that passes on a late answer of an earlier transaction before
// the one asked for: the late one is passed over, the request answered.
void TstLinkTcp::staleReplyPassedOver() {
    QCOMPARE(open(FLOW_LINK_MODBUS_TCP), 0);
    mbap_->set(400066, 0x1234);
    uint16_t buf[1] = {0};
    QCOMPARE(read_discrete_output_type(buf, 0), 0);
    mbap_->inject(sim::Fault::StaleTransaction);
    QCOMPARE(read_discrete_output_type(buf, 65), 0);
    QCOMPARE(buf[0], uint16_t(0x1234));
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_OK));
    QCOMPARE(g_seen.reply.toHex(), QByteArray("0002000000050103021234"));
}

void TstLinkTcp::splitReplyTaken_data() {
    QTest::addColumn<int>("call");  // 0 register, 1 archive, 2 identification
    QTest::newRow("register") << 0;
    QTest::newRow("archive") << 1;
    QTest::newRow("identification") << 2;
}

// A gateway that writes the header and the body of its reply apart, 40 ms
// and more, as a delayed acknowledgement holds them: the length in the
// header tells what is due, and the response wait covers it all.
void TstLinkTcp::splitReplyTaken() {
    QFETCH(int, call);
    QCOMPARE(open(FLOW_LINK_MODBUS_TCP), 0);
    mbap_->split_answers(7, 60);
    bool ok = false;
    if (call == 0) {
        uint16_t buf[1] = {};
        ok = read_discrete_output_type(buf, 0) == 0 && buf[0] == 1;
    } else if (call == 1) {
        Answer answer;
        ok = read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1) > 0;
    } else {
        uint8_t id[64] = {};
        ok = identify_device(id, sizeof id) == 24;
    }
    QVERIFY(ok);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_OK));
}

void TstLinkTcp::oneWaitPerAttempt_data() {
    otherSideCloses_data();
}

// A gateway gone silent: each call after the first failure costs one
// response wait, not a wait of quiet and then another for the answer.
void TstLinkTcp::oneWaitPerAttempt() {
    QFETCH(int, framing);
    QCOMPARE(open(framing), 0);
    sim(framing).inject(sim::Fault::Silence, -1);
    uint16_t buf[1] = {};
    QVERIFY(read_discrete_output_type(buf, 0) != 0);
    for (int reg : {1, 2, 3}) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(read_discrete_output_type(buf, reg) != 0);
        QCOMPARE(g_seen.outcome, int(FLOW_LINK_NO_ANSWER));
        const qint64 ms = timer.elapsed();
        QVERIFY2(ms < qint64(kResponseUs / 1000) * 3 / 2, qPrintable(QString::number(ms)));
    }
}

// Through a gateway in front of a slow line, a reply that stalls within
// itself is cut short; its rest comes later. The retry waits for the probe
// instead of meeting that rest, and is answered.
void TstLinkTcp::cutShortReplyRecovered() {
    QCOMPARE(open(FLOW_LINK_RTU_OVER_TCP), 0);
    const QByteArray payload = record_payload(12, 16, 0, QByteArray("\x00\x07", 2));
    rtu_->set_archive_record(16, 7, to_vector(payload));
    rtu_->split_answers(0, int(kByteUs / 1000) * 5, 1);
    Answer answer;
    QCOMPARE(read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1), -1);
    QCOMPARE(g_seen.outcome, int(FLOW_LINK_NO_ANSWER));
    const int rc = read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1);
    QCOMPARE(answer.received(rc).toHex(), reply_frame(1, payload).toHex());
    std::vector<int> functions;
    for (const auto &r : rtu_->log()) functions.push_back(r.function);
    QCOMPARE(functions, std::vector<int>({65, 17, 65}));
}

// A line that keeps talking, with short pauses now and then: the drain
// before the probe and the wait for its answer share one limit of three
// response waits.
void TstLinkTcp::talkingLineOneBudget() {
    constexpr int wait_ms = 200;
    int port = 0;
    const int listener = tcptest::bound_loopback(1, &port);
    QVERIFY(listener >= 0);
    std::atomic<bool> done{false};
    std::thread chatter([&] {
        const int fd = accept(listener, nullptr, nullptr);
        const uint8_t noise[3] = {0x5A, 0xA5, 0xFF};
        QElapsedTimer t;
        t.start();
        while (!done && fd >= 0) {
            // Bursts 10 ms apart, and a pause longer than the byte wait
            // every 2.75 response waits.
            const bool pause = t.elapsed() % 550 >= 520;
            if (!pause && send(fd, noise, sizeof noise, MSG_NOSIGNAL) < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd >= 0) close(fd);
    });
    QCOMPARE(build_server_tcp(FLOW_LINK_RTU_OVER_TCP, 1, "127.0.0.1", port, 0, wait_ms * 1000, 0,
                              kByteUs),
             0);
    uint16_t buf[1] = {};
    qint64 longest = 0;
    for (int reg = 0; reg < 4; ++reg) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(read_discrete_output_type(buf, reg) != 0);
        // The first request's own reply is noise: refused, its tail drained.
        if (reg > 0) longest = std::max(longest, timer.elapsed());
    }
    done = true;
    close_connection();
    chatter.join();
    close(listener);
    QVERIFY2(longest <= 3 * wait_ms + 60, qPrintable(QString::number(longest)));
}

void TstLinkTcp::reconnectOnce_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("idle");  // closed while idle, or in place of an answer
    for (int framing : {int(FLOW_LINK_RTU_OVER_TCP), int(FLOW_LINK_MODBUS_TCP)}) {
        const char *name = framing == FLOW_LINK_RTU_OVER_TCP ? "rtu" : "mbap";
        QTest::addRow("%s, idle", name) << framing << true;
        QTest::addRow("%s, mid-archive", name) << framing << false;
    }
}

// A gateway that closes a client (many close idle ones) and takes the next:
// the next request connects again once, quietly, and goes out; the event
// observer names where it connected.
void TstLinkTcp::reconnectOnce() {
    QFETCH(int, framing);
    QFETCH(bool, idle);
    QCOMPARE(open(framing), 0);
    sim(framing).set(400066, 0x4321);
    uint16_t buf[1] = {};
    if (idle) {
        // Used, then left idle until the gateway drops it.
        QCOMPARE(read_discrete_output_type(buf, 0), 0);
        sim(framing).drop_client();
    } else {
        sim(framing).hang_up_after(0);
        Answer answer;
        QCOMPARE(read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1), -1);
        QCOMPARE(g_seen.outcome, int(FLOW_LINK_CLOSED));
        // Not closed for good: the next request connects again.
        QCOMPARE(link_status(), 0);
    }
    QVERIFY(g_reconnects.empty());
    QCOMPARE(read_discrete_output_type(buf, 65), 0);
    QCOMPARE(buf[0], uint16_t(0x4321));
    QCOMPARE(g_reconnects.size(), size_t(1));
    QCOMPARE(g_reconnects[0].where,
             QByteArray("127.0.0.1:") + QByteArray::number(sim(framing).tcp_port()));
    QCOMPARE(g_reconnects[0].result, 0);
    QCOMPARE(link_status(), 0);
}

// The connect's deadline is the caller's to set.
void TstLinkTcp::connectDeadline() {
    tcptest::SilentListener silent;
    QVERIFY(silent.port() > 0);
    set_connect_timeout(400);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(build_server_tcp(FLOW_LINK_MODBUS_TCP, 1, "127.0.0.1", silent.port(), 0, kResponseUs,
                              0, kByteUs),
             -8);
    QVERIFY2(timer.elapsed() >= 350 && timer.elapsed() < 1000,
             qPrintable(QString::number(timer.elapsed())));
}

void TstLinkTcp::keepAlive_data() {
    otherSideCloses_data();
}

// The kernel keeps an idle connection alive (and notices a dead one): the
// socket to the gateway has its keep-alive timer running.
void TstLinkTcp::keepAlive() {
    QFETCH(int, framing);
    QCOMPARE(open(framing), 0);
    uint16_t buf[1] = {};
    QCOMPARE(read_discrete_output_type(buf, 0), 0);
    QFile table(QStringLiteral("/proc/net/tcp"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QString remote = QStringLiteral("0100007F:%1")
                               .arg(sim(framing).tcp_port(), 4, 16, QLatin1Char('0'))
                               .toUpper();
    bool found = false;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // sl local rem st tx:rx tr:when ...
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (f.size() < 6 || f[2] != remote || f[3] != QLatin1String("01")) continue;
        found = true;
        const QStringList timer = f[5].split(QLatin1Char(':'));
        QCOMPARE(timer.value(0), QStringLiteral("02"));  // the keep-alive timer
        const int jiffies = timer.value(1).toInt(nullptr, 16);
        QVERIFY2(jiffies > 0, qPrintable(f[5]));
    }
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(TstLinkTcp)
#include "tst_link_tcp.moc"
