// The device link library when things go wrong: faults on the line, late
// and missing answers, an adapter pulled out, ports that cannot be opened;
// and what an opened port looks like to the rest of the program.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "main.h"
#include "simulator.h"
#include "tst_link_common.h"

using namespace linktest;

namespace {

constexpr int kMarginMs = 250;

// What the traffic observer was told, call by call.
struct Seen {
    std::vector<int> outcomes;
    std::vector<int> request_lengths;
};

void record(void *user, const uint8_t *, int request_len, const uint8_t *, int, int outcome, int) {
    Seen *seen = static_cast<Seen *>(user);
    seen->outcomes.push_back(outcome);
    seen->request_lengths.push_back(request_len);
}

// Observes the calls made while it lives.
struct Observing {
    explicit Observing(Seen *seen) { set_traffic_observer(record, seen); }
    ~Observing() { set_traffic_observer(nullptr, nullptr); }
};

// Descriptors of this process open on path.
int descriptors_on(const QByteArray &path) {
    const QString target = QFileInfo(QString::fromLocal8Bit(path)).canonicalFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) ++n;
    return n;
}

// A pty nobody serves, for the tests that play the adapter themselves.
struct Pty {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    QByteArray slave;
    Pty() {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
};

// A read of each kind: a register, and an archive record.
void bothPaths() {
    QTest::addColumn<QString>("path");
    QTest::newRow("register") << "register";
    QTest::newRow("archive") << "archive";
}

}  // namespace

class TstLinkFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void faults_data();
    void faults();
    void noiseAfterAnAnswer_data();
    void noiseAfterAnAnswer();
    void lateReplyIsDropped_data();
    void lateReplyIsDropped();
    void lateAnswerIsNotTakenForTheNext_data();
    void lateAnswerIsNotTakenForTheNext();
    void lateAnswerNeverPassesForAnother_data();
    void lateAnswerNeverPassesForAnother();
    void failedCallCostsOneWait();
    void answerOfAnotherProgramPassedOver();
    void closingWaitsForOneTransactionAtMost();
    void noisyLineAfterTimeoutIsNotAsked();
    void unpluggedAdapter_data();
    void unpluggedAdapter();
    void rejectedFrameTailIsDropped_data();
    void rejectedFrameTailIsDropped();
    void noisyLineDrainIsCapped_data();
    void noisyLineDrainIsCapped();
    void silentInstrument_data();
    void silentInstrument();
    void openResults_data();
    void openResults();
    void noAccessToPort();
    void openedPortIsShareable();
    void exportsOnlyOperations();

private:
    // One read on the given path ("register" or "archive"): its result.
    int attempt(const QString &path, Answer &answer);
    // A transaction whose answer the instrument has only just been given.
    bool goodTransaction(const QString &path);
    // A request of the given kind for a value only it can carry.
    int uniqueRequest(const QString &kind, int target, bool *own);

    std::unique_ptr<sim::Simulator> sim_;
    QByteArray port_;
    uint16_t serial_ = 0;
};

void TstLinkFaults::initTestCase() {
    sim::Options options;
    options.ticking = false;
    sim_ = std::make_unique<sim::Simulator>(options);
    QVERIFY(sim_->start());
    port_ = QByteArray::fromStdString(sim_->port());
}

void TstLinkFaults::init() {
    sim_->clear_faults();
    sim_->set_delay_ms(0);
    // A fresh link: reopened where it was, it would keep the last case's
    // doubts about the line.
    close_connection();
    QCOMPARE(open_link(port_), 0);
    sim_->clear_log();
}

void TstLinkFaults::cleanupTestCase() {
    close_connection();
    sim_->stop();
}

int TstLinkFaults::attempt(const QString &path, Answer &answer) {
    if (path == "register") {
        uint16_t buf[2];
        return read_reg_entry(buf, 49816);
    }
    return read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1);
}

bool TstLinkFaults::goodTransaction(const QString &path) {
    ++serial_;
    if (path == "register") {
        const uint32_t value = 0x41200000u + serial_;
        sim_->set_u32(449817, value);
        uint16_t buf[2] = {};
        return read_reg_entry(buf, 49816) == 0 && (uint32_t(buf[0]) << 16 | buf[1]) == value;
    }
    QByteArray payload = QByteArray::fromHex("64022790");
    payload.append(char(serial_ >> 8)).append(char(serial_));
    sim_->set_archive_record(16, 7, to_vector(payload));
    Answer answer;
    return read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1) == 11 &&
           answer.received(11) == reply_frame(1, payload);
}

void TstLinkFaults::faults_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("frame");  // what the buffer then holds
    QTest::addColumn<int>("outcome");       // as the traffic observer is told

    struct Row {
        const char *name;
        sim::Fault fault;
        int outcome;
    };
    const Row rows[] = {
        {"no answer", sim::Fault::Silence, FLOW_LINK_NO_ANSWER},
        {"bad crc", sim::Fault::BadCrc, FLOW_LINK_BAD_CRC},
        {"exception", sim::Fault::Exception, FLOW_LINK_EXCEPTION},
        {"stray bytes first", sim::Fault::Garbage, FLOW_LINK_BAD_REPLY},
        {"half an answer", sim::Fault::Partial, FLOW_LINK_NO_ANSWER},
        {"wrong address", sim::Fault::WrongAddress, FLOW_LINK_BAD_REPLY},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s, register", r.name)
            << int(r.fault) << "register" << -1 << QByteArray() << r.outcome;
        // An exception is an answer to the archive reader: the frame is kept.
        const bool kept = r.fault == sim::Fault::Exception;
        QTest::addRow("%s, archive", r.name)
            << int(r.fault) << "archive" << (kept ? 5 : -1)
            << (kept ? QByteArray::fromHex("01c1047053") : QByteArray()) << r.outcome;
    }
}

void TstLinkFaults::faults() {
    QFETCH(int, fault);
    QFETCH(QString, path);
    QFETCH(int, result);
    QFETCH(QByteArray, frame);
    QFETCH(int, outcome);

    QVERIFY(goodTransaction(path));
    sim_->inject(sim::Fault(fault));
    Answer answer;
    Seen seen;
    QElapsedTimer timer;
    timer.start();
    {
        const Observing observing(&seen);
        QCOMPARE(attempt(path, answer), result);
    }
    QVERIFY2(timer.elapsed() < kResponseUs / 1000 + 3 * kByteUs / 1000 + kMarginMs,
             QByteArray::number(timer.elapsed()).constData());
    QCOMPARE(answer.received(result), frame);
    QVERIFY(answer.untouched(result));
    QCOMPARE(seen.outcomes, std::vector<int>{outcome});
    QVERIFY(goodTransaction(path));
}

// The reader takes all that has come at once: what follows the answer is
// noise, and neither spoils the answer nor passes for the next one.
void TstLinkFaults::noiseAfterAnAnswer_data() {
    bothPaths();
}

void TstLinkFaults::noiseAfterAnAnswer() {
    QFETCH(QString, path);

    QVERIFY(goodTransaction(path));
    sim_->inject(sim::Fault::Trailing);
    Seen seen;
    {
        const Observing observing(&seen);
        QVERIFY(goodTransaction(path));
    }
    QCOMPARE(seen.outcomes, std::vector<int>{FLOW_LINK_OK});
    QVERIFY(goodTransaction(path));
    QVERIFY(goodTransaction(path));
}

void TstLinkFaults::lateReplyIsDropped_data() {
    bothPaths();
}

void TstLinkFaults::lateReplyIsDropped() {
    QFETCH(QString, path);

    QVERIFY(goodTransaction(path));
    sim_->set_delay_ms(kResponseUs / 1000 + 150);
    Answer answer;
    QCOMPARE(attempt(path, answer), -1);
    sim_->set_delay_ms(0);
    // Wait until the stale answer waits in the port's input queue, then ask
    // again after the instrument's value has changed.
    const int watcher = open(port_.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(watcher >= 0);
    pollfd p{watcher, POLLIN, 0};
    const int ready = poll(&p, 1, 3000);
    close(watcher);
    QCOMPARE(ready, 1);
    QVERIFY(goodTransaction(path));
}

// Runs one request against a value the instrument has just been given, one
// that no earlier answer carried. Returns the call's result (0 for an archive
// record); *own tells whether the call read, or for a write stored, that value.
// target: the six-digit register address, or the record of archive 16.
int TstLinkFaults::uniqueRequest(const QString &kind, int target, bool *own) {
    ++serial_;
    const uint16_t value = uint16_t(0x5A00 + serial_);
    const uint32_t wide = 0x64022790u + serial_;
    const int reg = target % 100000 - 1;
    uint16_t buf[2] = {};
    int rc = -1;
    *own = false;
    if (kind == "fc03" || kind == "fc04") {
        sim_->set(target, value);
        rc = kind == "fc03" ? read_discrete_output_type(buf, reg) : read_discrete_input(buf, reg);
        *own = buf[0] == value;
    } else if (kind == "fc06") {
        sim_->set(target, 0);
        buf[0] = value;
        rc = write_discrete_output_type(buf, reg);
        *own = sim_->get(target) == value;
    } else if (kind == "date" || kind == "fc03 two") {
        sim_->set_u32(target, wide);
        rc = kind == "date" ? read_date(buf, 0) : read_reg_entry(buf, reg);
        *own = (uint32_t(buf[0]) << 16 | buf[1]) == wide;
    } else if (kind == "archive") {
        QByteArray payload = QByteArray::fromHex("64022790");
        payload.append(char(serial_ >> 8)).append(char(serial_));
        sim_->set_archive_record(16, target, to_vector(payload));
        Answer answer;
        const int got =
            read_archive(kArchive(16), kOneRecord, kRecord(target), 0, answer.bytes(), 1);
        *own = got == 11 && answer.received(got) == reply_frame(1, payload);
        rc = got > 0 ? 0 : got;
    }
    return rc;
}

void TstLinkFaults::lateAnswerIsNotTakenForTheNext_data() {
    QTest::addColumn<QString>("first");  // answered too late
    QTest::addColumn<int>("firstTarget");
    QTest::addColumn<QString>("next");  // sent while that answer is on its way
    QTest::addColumn<int>("nextTarget");

    QTest::newRow("fc03, then fc03") << "fc03" << 400100 << "fc03" << 400132;
    QTest::newRow("fc04, then fc04") << "fc04" << 300028 << "fc04" << 300032;
    QTest::newRow("fc06, then fc03") << "fc06" << 400100 << "fc03" << 400132;
    QTest::newRow("fc03, then fc06") << "fc03" << 400100 << "fc06" << 400132;
    QTest::newRow("date, then two registers") << "date" << 432769 << "fc03 two" << 449817;
    QTest::newRow("archive, then archive") << "archive" << 7 << "archive" << 8;
    QTest::newRow("fc03, then archive") << "fc03" << 400100 << "archive" << 8;
}

// The instrument answers the first request after the response wait, while
// the next one is already waiting for its own answer.
void TstLinkFaults::lateAnswerIsNotTakenForTheNext() {
    QFETCH(QString, first);
    QFETCH(int, firstTarget);
    QFETCH(QString, next);
    QFETCH(int, nextTarget);

    Seen seen;
    const Observing observing(&seen);
    sim_->set_delay_ms(kResponseUs / 1000 + 150);
    bool own = false;
    QVERIFY(uniqueRequest(first, firstTarget, &own) != 0);
    // The instrument fixed the delay of its answer when it took the request.
    QTRY_COMPARE_WITH_TIMEOUT(sim_->log().size(), size_t(1), 3000);
    sim_->set_delay_ms(0);
    QCOMPARE(uniqueRequest(next, nextTarget, &own), 0);
    QVERIFY(own);
    // The probe went between: the request went out once it was answered.
    const std::vector<sim::Request> log = sim_->log();
    QCOMPARE(log.size(), size_t(3));
    QCOMPARE(log[1].frame, to_vector(QByteArray::fromHex("0111c02c")));
    QCOMPARE(seen.outcomes, (std::vector<int>{FLOW_LINK_NO_ANSWER, FLOW_LINK_OK}));
}

void TstLinkFaults::lateAnswerNeverPassesForAnother_data() {
    QTest::addColumn<double>("late");  // response waits past the usual moment
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("firstTarget");
    QTest::addColumn<QString>("next");  // asked in turn at two targets
    QTest::addColumn<int>("nextTarget");
    QTest::addColumn<int>("otherTarget");

    QTest::newRow("2.5 W, fc03") << 2.5 << "fc03" << 400100 << "fc03" << 400132 << 400164;
    QTest::newRow("4.5 W, fc03") << 4.5 << "fc03" << 400100 << "fc03" << 400132 << 400164;
    QTest::newRow("2.5 W, fc04") << 2.5 << "fc04" << 300028 << "fc04" << 300032 << 300023;
    QTest::newRow("4.5 W, archive") << 4.5 << "archive" << 7 << "archive" << 8 << 9;
    QTest::newRow("2.5 W, date, then two registers")
        << 2.5 << "date" << 432769 << "fc03 two" << 449817 << 449849;
}

// One call at a time, each a single attempt, as the program's polls make
// them while a late answer is on its way: no call may take another's answer,
// and once the late answer is out the line is in step again.
void TstLinkFaults::lateAnswerNeverPassesForAnother() {
    QFETCH(double, late);  // after the request, in response waits
    QFETCH(QString, first);
    QFETCH(int, firstTarget);
    QFETCH(QString, next);
    QFETCH(int, nextTarget);
    QFETCH(int, otherTarget);

    sim_->answer_late(int(late * kResponseUs / 1000));
    bool own = false;
    QVERIFY(uniqueRequest(first, firstTarget, &own) != 0);
    // Calls until two in a row are answered: the line is in step again.
    int in_row = 0;
    for (int i = 0; i < 16 && in_row < 2; ++i) {
        const int rc = uniqueRequest(next, i % 2 ? otherTarget : nextTarget, &own);
        QVERIFY2(rc != 0 || own,
                 qPrintable(QStringLiteral("call %1 took another's answer").arg(i)));
        in_row = rc == 0 ? in_row + 1 : 0;
    }
    QCOMPARE(in_row, 2);
    // Nothing but the probe went out until the instrument had answered it.
    const std::vector<sim::Request> log = sim_->log();
    QVERIFY(log.size() >= 3);
    QCOMPARE(log[1].frame, to_vector(QByteArray::fromHex("0111c02c")));
}

// A silent instrument: a call of three attempts costs three response waits,
// not a settling wait before each of them; a call of another request then
// sends probes only, never its own request into a line out of step.
// A program stopped right after its archive request, and another that opens
// the port at once: the first program's answer, coming during the second's
// first request, is no answer to it and is passed over.
void TstLinkFaults::answerOfAnotherProgramPassedOver() {
    sim_->set(400066, 0x0666);
    close_connection();
    QCOMPARE(open_link(port_, 0, 50000), 0);
    sim_->answer_late(150);
    Answer answer;
    QCOMPARE(read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1), -1);
    // The other program: a link of its own, knowing nothing of the first's.
    close_connection();
    QCOMPARE(open_link(port_, 0, 500000, 0, 50000), 0);
    uint16_t buf[1] = {};
    QCOMPARE(read_discrete_output_type(buf, 65), 0);
    QCOMPARE(buf[0], uint16_t(0x0666));
}

void TstLinkFaults::failedCallCostsOneWait() {
    const double wait_ms = kResponseUs / 1000.0;
    const int attempts = 3;
    sim_->inject(sim::Fault::Silence, -1);
    const auto call = [&](int reg) {
        QElapsedTimer timer;
        timer.start();
        uint16_t buf[1] = {};
        bool failed = true;
        for (int i = 0; i < attempts; ++i)
            failed = read_discrete_output_type(buf, reg) != 0 && failed;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        return failed ? ms : -1.0;
    };
    for (int reg : {99, 131, 99}) {
        const double ms = call(reg);
        QVERIFY2(ms >= attempts * wait_ms - 5 && ms < (attempts + 1) * wait_ms,
                 QByteArray::number(ms).constData());
    }
    std::vector<sim::Request> log = sim_->log();
    const auto probe = to_vector(QByteArray::fromHex("0111c02c"));
    for (size_t i = 0; i < log.size(); ++i) {
        if (i < size_t(attempts))
            QCOMPARE(log[i].address, 400100);
        else
            QCOMPARE(log[i].frame, probe);
    }
    QVERIFY(log.size() > size_t(attempts));

    // Answering again: within two attempts the request goes out and is answered.
    sim_->clear_faults();
    sim_->set(400132, 0x1234);
    uint16_t buf[1] = {};
    const bool answered =
        read_discrete_output_type(buf, 131) == 0 || read_discrete_output_type(buf, 131) == 0;
    QVERIFY(answered);
    QCOMPARE(buf[0], uint16_t(0x1234));
    log = sim_->log();
    QCOMPARE(log.back().address, 400132);
    QCOMPARE(log[log.size() - 2].frame, probe);
}

// Closing while a poll asks a silent instrument: after the first failure
// the poll only waits for probes, and the close does not wait for them.
void TstLinkFaults::closingWaitsForOneTransactionAtMost() {
    sim_->inject(sim::Fault::Silence, -1);
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        uint16_t buf[2] = {};
        for (int reg = 99; !stop; reg = reg == 99 ? 131 : 99)
            if (read_discrete_output_type(buf, reg) != 0) ++failures;
    });
    QTRY_VERIFY_WITH_TIMEOUT(failures >= 2, 5000);
    QElapsedTimer timer;
    timer.start();
    close_connection();
    const qint64 elapsed = timer.elapsed();
    stop = true;
    poller.join();
    QVERIFY2(elapsed < kResponseUs / 1000 / 2, QByteArray::number(elapsed).constData());
}

// A line that keeps babbling after a timeout: the next call of another
// request gives up within a bound and sends nothing into the noise; once
// quiet, the probe goes out again.
void TstLinkFaults::noisyLineAfterTimeoutIsNotAsked() {
    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    // Quiet is a gap of the byte timeout: one a loaded machine cannot fake.
    QCOMPARE(open_link(pty.slave, 0, kResponseUs, 0, 100000), 0);
    Seen seen;
    const Observing observing(&seen);
    uint16_t buf[2] = {};
    QVERIFY(read_reg_entry(buf, 49816) != 0);  // nobody answers
    pollfd p{pty.master, POLLIN, 0};
    uint8_t sink[64];
    QCOMPARE(poll(&p, 1, 0), 1);
    QVERIFY(read(pty.master, sink, sizeof sink) > 0);

    std::atomic<bool> done{false};
    std::atomic<bool> talking{false};
    std::thread noise([&] {
        const uint8_t b = 0x55;
        // A byte a millisecond, far inside any quiet the library waits for.
        while (!done && write(pty.master, &b, 1) == 1) {
            talking = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(talking, 3000);
    QElapsedTimer timer;
    timer.start();
    const int rc = read_reg_entry(buf, 49818);
    const qint64 elapsed = timer.elapsed();
    done = true;
    noise.join();
    QVERIFY(rc != 0);
    const qint64 bound = 3 * kResponseUs / 1000;
    QVERIFY2(elapsed >= bound && elapsed < bound + 2 * kMarginMs,
             QByteArray::number(elapsed).constData());
    QCOMPARE(poll(&p, 1, 0), 0);

    QVERIFY(read_reg_entry(buf, 49818) != 0);
    QCOMPARE(poll(&p, 1, 0), 1);
    QCOMPARE(read(pty.master, sink, sizeof sink), 4);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sink), 4).toHex(), QByteArray("0111c02c"));
    QCOMPARE(seen.outcomes,
             (std::vector<int>{FLOW_LINK_NO_ANSWER, FLOW_LINK_NOT_QUIET, FLOW_LINK_NO_ANSWER}));
    QCOMPARE(seen.request_lengths, (std::vector<int>{8, 0, 4}));
}

void TstLinkFaults::unpluggedAdapter_data() {
    lateReplyIsDropped_data();
}

void TstLinkFaults::unpluggedAdapter() {
    QFETCH(QString, path);

    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    QCOMPARE(open_link(pty.slave), 0);
    // The adapter takes the request and vanishes before answering.
    std::atomic<bool> request_seen{false};
    std::thread adapter([&] {
        pollfd p{pty.master, POLLIN, 0};
        uint8_t buf[64];
        if (poll(&p, 1, 3000) == 1) request_seen = read(pty.master, buf, sizeof buf) > 0;
        close(pty.master);
        pty.master = -1;
    });
    Answer answer;
    QElapsedTimer timer;
    timer.start();
    const int rc = attempt(path, answer);
    const qint64 elapsed = timer.elapsed();
    adapter.join();
    QVERIFY(request_seen);
    QCOMPARE(rc, -1);
    QVERIFY2(elapsed < kResponseUs / 1000, QByteArray::number(elapsed).constData());

    timer.restart();
    QCOMPARE(attempt(path, answer), -1);
    QVERIFY(timer.elapsed() < kResponseUs / 1000);
    QVERIFY(answer.untouched(0));

    QCOMPARE(open_link(port_), 0);
    QVERIFY(goodTransaction(path));
}

void TstLinkFaults::rejectedFrameTailIsDropped_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("first");  // stray bytes and the start of a frame
    QTest::addColumn<QByteArray>("rest");   // the frame's tail, a little later
    QTest::addColumn<QByteArray>("good");   // the answer to the next request

    QTest::newRow("register") << "register" << QByteArray::fromHex("ff0302000001030441")
                              << QByteArray::fromHex("200007ae07")
                              << QByteArray::fromHex("01030441200007ae07");
    QTest::newRow("archive") << "archive" << QByteArray::fromHex("ff005a0141066402")
                             << QByteArray::fromHex("279000011e21")
                             << QByteArray::fromHex("0141066402279000011e21");
}

void TstLinkFaults::rejectedFrameTailIsDropped() {
    QFETCH(QString, path);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, good);

    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    QCOMPARE(open_link(pty.slave, 0, kResponseUs, 0, 100000), 0);
    const auto request = [&] {
        pollfd p{pty.master, POLLIN, 0};
        uint8_t buf[64];
        return poll(&p, 1, 3000) == 1 && read(pty.master, buf, sizeof buf) > 0;
    };
    const auto put = [&](const QByteArray &b) {
        return write(pty.master, b.constData(), size_t(b.size())) == b.size();
    };
    std::atomic<bool> played{false};
    std::thread adapter([&] {
        if (!request() || !put(first)) return;
        // The line is slower than the reader: the tail comes well within the
        // byte timeout, after the reader has given up on the frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!put(rest) || !request()) return;
        played = put(good);
    });
    Answer answer;
    const int rejected = attempt(path, answer);
    int next = 0;
    uint16_t buf[2] = {};
    if (path == "register")
        next = read_reg_entry(buf, 49816);
    else
        next = read_archive(kArchive(16), kOneRecord, kRecord(7), 0, answer.bytes(), 1);
    adapter.join();
    QVERIFY(played);
    QCOMPARE(rejected, -1);
    if (path == "register") {
        QCOMPARE(next, 0);
        QCOMPARE(buf[0], uint16_t(0x4120));
        QCOMPARE(buf[1], uint16_t(0x0007));
    } else {
        QCOMPARE(next, int(good.size()));
        QCOMPARE(answer.received(next), good);
    }
}

void TstLinkFaults::noisyLineDrainIsCapped_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("head");  // sent before the noise
    // A register answer whose CRC the noise spoils; an archive answer whose
    // first byte is no address of ours.
    QTest::newRow("register") << "register" << QByteArray::fromHex("010304");
    QTest::newRow("archive") << "archive" << QByteArray();
}

// A line that never falls quiet after a rejected frame: with a byte timeout
// of 0.5 s the drain would otherwise last up to 256 of them.
void TstLinkFaults::noisyLineDrainIsCapped() {
    QFETCH(QString, path);
    QFETCH(QByteArray, head);

    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    QCOMPARE(open_link(pty.slave, 0, kResponseUs, 0, 500000), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> noisy{false};
    std::thread adapter([&] {
        pollfd p{pty.master, POLLIN, 0};
        uint8_t buf[64];
        if (poll(&p, 1, 3000) != 1 || read(pty.master, buf, sizeof buf) <= 0) return;
        if (write(pty.master, head.constData(), size_t(head.size())) != head.size()) return;
        noisy = true;
        const uint8_t noise = 0x55;
        // A byte a millisecond, far inside the byte timeout, until the call is back.
        while (!done && write(pty.master, &noise, 1) == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Answer answer;
    QElapsedTimer timer;
    timer.start();
    const int rc = attempt(path, answer);
    const qint64 elapsed = timer.elapsed();
    done = true;
    adapter.join();
    QVERIFY(noisy);
    QCOMPARE(rc, -1);
    QVERIFY(answer.untouched(0));
    // At least the 300 ms drain, as the noise never stopped; well under the
    // seconds an uncapped drain takes, with room for a loaded machine.
    QVERIFY2(elapsed >= 300 && elapsed < 2000, QByteArray::number(elapsed).constData());
}

void TstLinkFaults::silentInstrument_data() {
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<uint>("micros");
    QTest::addColumn<QString>("path");

    QTest::newRow("0.25 s, register") << 0u << 250000u << "register";
    QTest::newRow("0.25 s, archive") << 0u << 250000u << "archive";
    QTest::newRow("1.1 s, register") << 1u << 100000u << "register";
    QTest::newRow("1.1 s, archive") << 1u << 100000u << "archive";
}

void TstLinkFaults::silentInstrument() {
    QFETCH(uint, seconds);
    QFETCH(uint, micros);
    QFETCH(QString, path);

    QCOMPARE(open_link(port_, seconds, micros), 0);
    sim_->inject(sim::Fault::Silence);
    Answer answer;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(attempt(path, answer), -1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double wait_ms = seconds * 1000.0 + micros / 1000.0;
    QVERIFY2(ms >= wait_ms - 2 && ms < wait_ms + kMarginMs, QByteArray::number(ms).constData());
    QVERIFY(goodTransaction(path));
}

void TstLinkFaults::openResults_data() {
    QTest::addColumn<QString>("port");  // "<sim>": the simulator's; "<file>": a plain file
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<uint>("responseUs");
    QTest::addColumn<int>("result");

    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        QTest::addRow("%d bit/s", baud) << "<sim>" << 1 << baud << 300000u << 0;
    QTest::newRow("no such path") << "/dev/flow-no-such-port" << 1 << 19200 << 300000u << -4;
    QTest::newRow("plain file") << "<file>" << 1 << 19200 << 300000u << -4;
    QTest::newRow("directory") << "/dev" << 1 << 19200 << 300000u << -4;
    QTest::newRow("not a terminal") << "/dev/null" << 1 << 19200 << 300000u << -4;
    QTest::newRow("empty path") << "" << 1 << 19200 << 300000u << -4;
    QTest::newRow("unsupported rate") << "<sim>" << 1 << 12345 << 300000u << -1;
    QTest::newRow("address 248") << "<sim>" << 248 << 19200 << 300000u << -1;
    QTest::newRow("response 1000000 us") << "<sim>" << 1 << 19200 << 1000000u << -1;
    QTest::newRow("no response wait") << "<sim>" << 1 << 19200 << 0u << -1;
}

void TstLinkFaults::openResults() {
    QFETCH(QString, port);
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(uint, responseUs);
    QFETCH(int, result);

    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray path = port == "<sim>"    ? port_
                            : port == "<file>" ? QFile::encodeName(file.fileName())
                                               : port.toLocal8Bit();
    // A link is open (init); a failed open must leave none behind.
    QCOMPARE(build_server(address, path.constData(), baud, 'N', 0, responseUs, 0, kByteUs), result);
    uint16_t buf[1];
    QCOMPARE(read_discrete_output_type(buf, 0) == 0, result == 0);
    QCOMPARE(sim_->log().size(), size_t(result == 0 ? 1 : 0));
}

void TstLinkFaults::noAccessToPort() {
    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    // Root passes every permission check, so the attempt runs as nobody.
    const bool root = geteuid() == 0;
    QCOMPARE(chmod(pty.slave.constData(), root ? 0600 : 0000), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(-build_server(1, pty.slave.constData(), 19200, 'N', 0, kResponseUs, 0, kByteUs));
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 3);
}

void TstLinkFaults::openedPortIsShareable() {
    close_connection();
    const int before = descriptors_on(port_);
    // Reopened again and again without a close: one descriptor, not a leak.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(open_link(port_), 0);
        QCOMPARE(descriptors_on(port_), before + 1);
    }
    // The identification request opens the port a second time meanwhile.
    const int second = open(port_.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(second >= 0);
    int exclusive = -1;
    QCOMPARE(ioctl(second, TIOCGEXCL, &exclusive), 0);
    termios tio{};
    QCOMPARE(tcgetattr(second, &tio), 0);
    close(second);
    QCOMPARE(exclusive, 0);
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
    QCOMPARE(cfgetospeed(&tio), speed_t(B19200));
    QVERIFY(goodTransaction("register"));
    close_connection();
    QCOMPARE(descriptors_on(port_), before);
}

void TstLinkFaults::exportsOnlyOperations() {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {"-D", "--defined-only", "c_files/main.so"});
    QVERIFY(nm.waitForFinished(10000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList names;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3) names << QString::fromLatin1(fields[2]);
    }
    names.sort();
    const QStringList expected{
        "build_server", "build_server_tcp", "close_connection", "identify_device", "link_status",
        "read_archive", "read_date", "read_discrete_input", "read_discrete_input32",
        "read_discrete_input64", "read_discrete_output_type", "read_discrete_output_type32",
        "read_reg_entry", "read_reg_entry_input", "read_time_mode",
        // the optional traffic observer and the link over TCP are looked up by name
        "set_connect_timeout", "set_link_event_observer", "set_link_target", "set_traffic_observer",
        "write_date", "write_discrete_output_type", "write_discrete_output_type32",
        "write_reg_entry", "write_time_mode"};
    QCOMPARE(names, expected);
}

QTEST_GUILESS_MAIN(TstLinkFaults)
#include "tst_link_faults.moc"
