// The archive reply reader on its own: literal frames, then random byte
// streams pushed through a socket pair and judged by an independent model.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtTest>
#include <random>
#include <vector>

#include "archive_reply.h"
#include "line_sync.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Answer buffers are filled with this byte before a read, so a byte the reader wrote beyond its
// returned length shows up as a change. A stray write of 0xA5 itself would go unnoticed.
constexpr uint8_t kGuard = 0xA5;
// Spare room behind the capacity told to the reader: an overrun of up to 16 bytes lands here and
// is seen, instead of damaging other memory.
constexpr size_t kGuardLen = 16;

// Bitwise CRC-16 as Modbus uses it, kept table-free and apart from the library so that both cannot
// share a mistake. len must not exceed b.size(); a length of 0 gives the start value 0xFFFF.
uint16_t model_crc(const Bytes &b, size_t len) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= b[i];
        // Bits leave at the low end, which is why the polynomial appears in its reflected form
        // 0xA001 and the shift goes right.
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Length of the valid reply at the start of s, or 0 when there is none.
size_t model_frame(const Bytes &s, uint8_t address) {
    // The size test comes first because both header bytes are indexed here and below.
    if (s.size() < 2 || s[0] != address) return 0;
    size_t len = 0;
    if (s[1] == 0xC1) {
        // Address, function, one code byte and two CRC bytes; there is no byte count in this form.
        len = 5;
    } else if (s[1] == 0x41 && s.size() >= 3) {
        const uint8_t n = s[2];
        // Any other count is no reply at all, however many bytes follow and whatever their CRC.
        if (n != 64 && n != 48 && n != 22 && n != 12 && n != 6) return 0;
        // The five are address, function, count and two CRC bytes: a count of 6 makes an 11-byte
        // frame, a count of 64 one of 69.
        len = n + 5u;
    } else {
        return 0;
    }
    // Must precede the CRC, which would otherwise index past the end of a stream that was cut
    // short.
    if (s.size() < len) return 0;
    const uint16_t crc = model_crc(s, len - 2);
    // The CRC travels low byte first: in 01 c1 03 31 91 the computed value is 0x9131. Bytes after
    // len are ignored, so a valid frame with a tail still counts.
    return (s[len - 2] == (crc & 0xFF) && s[len - 1] == (crc >> 8)) ? len : 0;
}

// Takes its own copy, and computes the CRC before appending anything, so the CRC never covers
// itself. The byte order matches what model_frame expects.
Bytes with_crc(Bytes b) {
    const uint16_t crc = model_crc(b, b.size());
    b.push_back(uint8_t(crc & 0xFF));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

QString hex(const Bytes &b) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())).toHex(' '));
}

// Pushes the stream into a socket pair and reads it back as a reply. The
// writing end is closed afterwards unless keep_open, so a short stream
// ends at once or by the byte wait. *end tells how the reply ended.
int receive(const Bytes &stream, uint8_t address, size_t capacity, Bytes &answer, bool keep_open,
            flowlink::ReplyEnd *end = nullptr) {
    // Setup failures return -100 and -101, apart from the reader's -1, so a broken socket pair
    // cannot pass for an expected rejection.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -100;
    // The whole stream is written before the reader starts, on the same thread, so it has to fit
    // into the socket's buffer. The streams used here are under a hundred bytes.
    if (!stream.empty() && write(sv[1], stream.data(), stream.size()) != ssize_t(stream.size()))
        return -101;
    // Only the writing direction is shut: the reader still gets what is buffered and then sees the
    // end of the stream, with no wait for more.
    if (!keep_open) shutdown(sv[1], SHUT_WR);
    // Short waits keep the rows that leave the line open quick, since there a cut-off stream can
    // end only by a timeout.
    const flowlink::Timeouts timeouts{5000, 1000};
    const int rc = flowlink::receive_archive_reply(sv[0], address, timeouts, answer.data(),
                                                   capacity, flowlink::monotonic_us, end);
    close(sv[0]);
    close(sv[1]);
    return rc;
}

// A clock for a reader that loses the CPU: once it has taken `from` bytes
// off the line, every look at the clock finds it 25 ms later than the last,
// longer than any byte wait here. A plain function, as the reader takes it.
struct LateClock {
    // The reading end, where the unread bytes are counted.
    int fd = -1;
    size_t written = 0;
    // Number of bytes that must have been taken before the lag begins; 0 makes the very first look
    // late.
    size_t from = 0;
    // Grows with each late look and is never reduced, so it also tells the test afterwards whether
    // any jump happened.
    int64_t lag_us = 0;
};
LateClock g_late;

// Works out the reader's progress from outside: bytes written less bytes still unread. With 11
// written and 8 unread, 3 have been taken, and a `from` of 3 starts the lag. The state is global
// because a plain function has nowhere else to keep it.
int64_t late_clock() {
    int unread = 0;
    ioctl(g_late.fd, FIONREAD, &unread);
    if (g_late.written - size_t(unread) >= g_late.from) g_late.lag_us += 25000;
    return flowlink::monotonic_us() + g_late.lag_us;
}

// A clock that moves 1 ms per look and never otherwise: the drain's limit
// is then a count of looks, whatever the machine's load.
int64_t g_stepped_us = 0;
// Returns the value after the step, so with the counter reset to 0 the first look reads 1000.
int64_t stepped_clock() {
    return g_stepped_us += 1000;
}

// A failed request gives -1, which no byte count equals, so it cannot be mistaken for an empty
// line.
int unread_bytes(int fd) {
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// The numeric values go into the seed in randomStreams, so reordering these changes which streams
// are generated.
enum class Kind { Valid, Trailing, Flipped, Truncated, GarbageFirst, Foreign, Random };

Bytes valid_frame(std::mt19937 &rng, uint8_t address) {
    static constexpr uint8_t lengths[] = {64, 48, 22, 12, 6, 0};
    // The 0 stands for an exception frame; the other five are the byte counts model_frame accepts.
    // Frames therefore run from 5 to 69 bytes.
    const uint8_t n = lengths[rng() % 6];
    Bytes b{address, uint8_t(n ? 0x41 : 0xC1), uint8_t(n ? n : rng() % 256)};
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(rng()));
    return with_crc(b);
}

// Starts from a valid frame for every kind and then spoils or replaces it. The label says only how
// a stream was made: model_frame decides whether it holds a reply, as random damage may by chance
// leave or form one.
Bytes make_stream(Kind kind, std::mt19937 &rng, uint8_t address) {
    Bytes s = valid_frame(rng, address);
    switch (kind) {
        case Kind::Valid:
            break;
        case Kind::Trailing:
            for (int i = 1 + rng() % 8; i > 0; --i) s.push_back(uint8_t(rng()));
            break;
        case Kind::Flipped:
            // The mask is 1 to 255, never 0, so the chosen byte really changes. If it is the count
            // byte, the frame's supposed length changes with it.
            s[rng() % s.size()] ^= uint8_t(1 + rng() % 255);
            break;
        case Kind::Truncated:
            // The new size is at most one less than the old, so something is always missing; it
            // may be everything.
            s.resize(rng() % s.size());
            break;
        case Kind::GarbageFirst:
            // One to four bytes go in front. The reply is looked for at the start of the stream
            // only, so a good frame behind them does not count.
            for (int i = 1 + rng() % 4; i > 0; --i) s.insert(s.begin(), uint8_t(rng()));
            break;
        case Kind::Foreign:
            // The offset is 1 to 254, which never wraps round to the same address: 247 + 9 gives
            // 0, and 247 + 254 gives 245.
            s = valid_frame(rng, uint8_t(address + 1 + rng() % 254));
            break;
        case Kind::Random: {
            // 0 to 79 bytes, so empty streams and ones longer than the longest frame both occur.
            s.assign(rng() % 80, 0);
            for (auto &b : s) b = uint8_t(rng());
            // Steer half of them past the first checks.
            if (s.size() > 1 && rng() % 2) s[0] = address;
            // Purely random bytes would seldom have a known function code, and the checks behind
            // the header would hardly be reached.
            if (s.size() > 2 && rng() % 2) s[1] = rng() % 2 ? 0x41 : 0xC1;
            break;
        }
    }
    return s;
}

}  // namespace

// Qt Test runs each slot once per row of the _data slot of the same name. Rows share no member
// state; the two test clocks are globals, and the slots using them set them anew for each row.
class TstLinkReply : public QObject {
    Q_OBJECT
private slots:
    void literalReplies_data();
    void literalReplies();
    void randomStreams_data();
    void randomStreams();
    void lateThreadStillTakesTheReply_data();
    void lateThreadStillTakesTheReply();
    void drainEndsByItsLimit_data();
    void drainEndsByItsLimit();
    void probeReplyScan_data();
    void probeReplyScan();
};

void TstLinkReply::literalReplies_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("expected");
    QTest::addColumn<flowlink::ReplyEnd>("end");

    using E = flowlink::ReplyEnd;
    QTest::newRow("exception, address 1")
        << QByteArray::fromHex("01c1033191") << 1 << 67 << 5 << E::Answered;
    QTest::newRow("exception, address 3")
        << QByteArray::fromHex("03c1039051") << 3 << 67 << 5 << E::Answered;
    QTest::newRow("exception code 4")
        << QByteArray::fromHex("01c1047053") << 1 << 51 << 5 << E::Answered;
    // A byte count of 6 gives 6 + 5 = 11 bytes taken.
    QTest::newRow("mode-change record")
        << QByteArray::fromHex("0141060000000a0001455e") << 1 << 67 << 11 << E::Answered;
    QTest::newRow("bytes after the frame are not taken")
        << QByteArray::fromHex("01c1033191aabbcc") << 1 << 67 << 5 << E::Answered;
    QTest::newRow("exception with bad crc")
        << QByteArray::fromHex("01c1033190") << 1 << 67 << -1 << E::BadCrc;
    QTest::newRow("record with bad crc")
        << QByteArray::fromHex("0141060000000a0001455f") << 1 << 67 << -1 << E::BadCrc;
    // The same bytes as the first row; only the address asked for differs, so the rejection rests
    // on that alone.
    QTest::newRow("other address")
        << QByteArray::fromHex("01c1033191") << 2 << 67 << -1 << E::Rejected;
    QTest::newRow("register function")
        << QByteArray::fromHex("0103040001000200b3df") << 1 << 67 << -1 << E::Rejected;
    QTest::newRow("unknown byte count")
        << QByteArray::fromHex("01410700000000000000") << 1 << 67 << -1 << E::Rejected;
    // The count byte 0xc0 is 192, not an accepted length, so the header alone settles it as
    // rejected.
    QTest::newRow("header only") << QByteArray::fromHex("0141c010") << 1 << 67 << -1 << E::Rejected;
    // The line closes behind it: a hang-up, not silence.
    QTest::newRow("nothing") << QByteArray() << 1 << 67 << -1 << E::LineFailed;
}

void TstLinkReply::literalReplies() {
    QFETCH(QByteArray, stream);
    QFETCH(int, address);
    QFETCH(int, capacity);
    QFETCH(int, expected);
    QFETCH(flowlink::ReplyEnd, end);

    const Bytes s(stream.begin(), stream.end());
    Bytes answer(size_t(capacity) + kGuardLen, kGuard);
    // Starts as the success value, so a row expecting a failure also fails if the reader leaves it
    // unset.
    flowlink::ReplyEnd ended = flowlink::ReplyEnd::Answered;
    QCOMPARE(receive(s, uint8_t(address), size_t(capacity), answer, false, &ended), expected);
    QCOMPARE(ended, end);
    // A failed read counts as nothing copied, so the guard check below then covers the whole
    // buffer: a rejected reply must leave no bytes behind.
    const size_t copied = expected > 0 ? size_t(expected) : 0;
    QCOMPARE(Bytes(answer.begin(), answer.begin() + copied), Bytes(s.begin(), s.begin() + copied));
    QVERIFY(
        std::all_of(answer.begin() + copied, answer.end(), [](uint8_t b) { return b == kGuard; }));
}

void TstLinkReply::randomStreams_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("keepOpen");
    QTest::addColumn<int>("cases");

    QTest::newRow("valid frames") << int(Kind::Valid) << false << 2000;
    QTest::newRow("bytes after a valid frame") << int(Kind::Trailing) << false << 1000;
    QTest::newRow("one byte changed") << int(Kind::Flipped) << false << 3000;
    QTest::newRow("cut short, line closed") << int(Kind::Truncated) << false << 2000;
    QTest::newRow("cut short, line left open") << int(Kind::Truncated) << true << 300;
    QTest::newRow("stray bytes first") << int(Kind::GarbageFirst) << false << 2000;
    QTest::newRow("frame for another address") << int(Kind::Foreign) << false << 1000;
    QTest::newRow("random bytes") << int(Kind::Random) << false << 5000;
}

void TstLinkReply::randomStreams() {
    QFETCH(int, kind);
    QFETCH(bool, keepOpen);
    QFETCH(int, cases);

    // A fixed seed per row makes each run produce the same streams, so a failing case number can
    // be repeated. Adding or removing a draw from rng shifts all later cases of the row.
    std::mt19937 rng(0x5eed0000u + uint32_t(kind) * 7919u + (keepOpen ? 1 : 0));
    for (int i = 0; i < cases; ++i) {
        const uint8_t address = uint8_t(1 + rng() % 247);
        const size_t capacity = rng() % 2 ? 51 : 67;
        const Bytes s = make_stream(Kind(kind), rng, address);
        const size_t frame = model_frame(s, address);
        // A frame longer than the buffer is still a success, cut to the capacity: the 69-byte
        // frame into 67 gives 67, the 53-byte one into 51 gives 51.
        const int expected = frame ? int(std::min(frame, capacity)) : -1;

        Bytes answer(capacity + kGuardLen, kGuard);
        const int rc = receive(s, address, capacity, answer, keepOpen);
        const QByteArray what = QStringLiteral("case %1, address %2, capacity %3, stream %4")
                                    .arg(i)
                                    .arg(address)
                                    .arg(capacity)
                                    .arg(hex(s))
                                    .toUtf8();
        QVERIFY2(rc == expected, (what + ": got " + QByteArray::number(rc)).constData());
        const size_t copied = rc > 0 ? size_t(rc) : 0;
        // Comparing against s is in bounds because rc has just been found equal to expected, which
        // is no longer than the frame.
        QVERIFY2(std::equal(answer.begin(), answer.begin() + copied, s.begin()), what.constData());
        QVERIFY2(std::all_of(answer.begin() + copied, answer.end(),
                             [](uint8_t b) { return b == kGuard; }),
                 what.constData());

        // Fed one byte at a time, the scanner settles where the model does.
        size_t frame_len = 0;
        // An empty stream never enters the loop and stays Incomplete, which is the right verdict
        // for no frame.
        flowlink::ReplyScan last = flowlink::ReplyScan::Incomplete;
        size_t settled = 0;
        // Offers ever longer prefixes and stops at the first verdict, so settled is the fewest
        // bytes the scanner needed.
        for (size_t k = 1; k <= s.size() && last == flowlink::ReplyScan::Incomplete; ++k) {
            last = flowlink::scan_archive_reply(s.data(), k, address, &frame_len);
            settled = k;
        }
        if (frame) {
            // The scanner knows no capacity, so the full frame length is expected here even where
            // the read above was cut. Trailing bytes must not be needed either.
            QVERIFY2(
                last == flowlink::ReplyScan::Complete && settled == frame && frame_len == frame,
                what.constData());
        } else {
            // Incomplete is as good as a rejection here, since a cut-off stream may simply be
            // waiting for more.
            QVERIFY2(last != flowlink::ReplyScan::Complete, what.constData());
        }
    }
}

void TstLinkReply::lateThreadStillTakesTheReply_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("from");  // bytes taken before the clock starts jumping
    QTest::addColumn<bool>("keepOpen");
    QTest::addColumn<int>("expected");

    const QByteArray record = QByteArray::fromHex("0141060000000a0001455e");
    QTest::newRow("record, late from the first byte") << record << 0 << true << 11;
    QTest::newRow("record, late after the header") << record << 3 << true << 11;
    QTest::newRow("record, late after the header, line closed") << record << 3 << false << 11;
    QTest::newRow("exception, late after the header")
        << QByteArray::fromHex("01c1033191") << 3 << true << 5;
    // Being late must not turn silence into a wait without end.
    QTest::newRow("header only, late, line open")
        << QByteArray::fromHex("014106") << 3 << true << -1;
    QTest::newRow("nothing, late, line open") << QByteArray() << 0 << true << -1;
}

void TstLinkReply::lateThreadStillTakesTheReply() {
    QFETCH(QByteArray, stream);
    QFETCH(int, from);
    QFETCH(bool, keepOpen);
    QFETCH(int, expected);

    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    QCOMPARE(write(sv[1], stream.constData(), size_t(stream.size())), ssize_t(stream.size()));
    if (!keepOpen) shutdown(sv[1], SHUT_WR);
    // Set after the write and before the read: the clock needs the full byte count from its first
    // look, and the lag of the previous row must be gone.
    g_late = {sv[0], size_t(stream.size()), size_t(from), 0};
    Bytes answer(67 + kGuardLen, kGuard);
    const flowlink::Timeouts timeouts{5000, 1000};
    const int rc =
        flowlink::receive_archive_reply(sv[0], 1, timeouts, answer.data(), 67, late_clock);
    const int64_t lag_us = g_late.lag_us;
    // Closed before the checks, because a failing QVERIFY or QCOMPARE returns from the function at
    // once.
    close(sv[0]);
    close(sv[1]);
    QVERIFY(lag_us > 0);  // the clock did jump past the waits
    QCOMPARE(rc, expected);
    const size_t copied = rc > 0 ? size_t(rc) : 0;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(answer.data()), qsizetype(copied)),
             stream.left(qsizetype(copied)));
}

// For the noisy rows, 65536 bytes at 64 a read take 1024 rounds, or 2048 looks of 1 ms: about two
// seconds of stepped time against limits of 300 ms at most.
void TstLinkReply::drainEndsByItsLimit_data() {
    QTest::addColumn<int>("bytes");    // waiting on the line
    QTest::addColumn<int>("quietUs");  // the byte wait
    QTest::addColumn<int>("limitUs");
    QTest::addColumn<bool>("drained");  // all bytes taken before the limit
    QTest::addColumn<int>("idleUs");    // the line known idle this long before; -1: not known
    QTest::addColumn<int>("waitUs");    // quiet a drained line is still watched for

    // 64 bytes a read, two looks at the clock a round: a never-quiet line
    // outlasts any limit here.
    QTest::newRow("noisy line, 300 ms") << 65536 << 20000 << 300000 << false << -1 << 0;
    // A quiet of 500 ms can never be completed within 300 ms, so the limit has to end the drain.
    QTest::newRow("noisy line, byte wait beyond the limit")
        << 65536 << 500000 << 300000 << false << -1 << 0;
    QTest::newRow("noisy line, 50 ms") << 65536 << 20000 << 50000 << false << -1 << 0;
    QTest::newRow("noisy line, idle before") << 65536 << 20000 << 50000 << false << 20000 << 0;
    QTest::newRow("a tail, then quiet") << 40 << 1000 << 300000 << true << -1 << 1000;
    QTest::newRow("nothing waiting") << 0 << 5000 << 300000 << true << -1 << 5000;
    QTest::newRow("nothing waiting, idle long enough") << 0 << 5000 << 300000 << true << 5000 << 0;
    // 2000 of the 5000 have already passed in silence, leaving 3000 to watch.
    QTest::newRow("nothing waiting, idle for part of the quiet")
        << 0 << 5000 << 300000 << true << 2000 << 3000;
    // Waiting bytes may have come just now: the idle time before them is void.
    QTest::newRow("a tail waiting, idle long enough")
        << 40 << 5000 << 300000 << true << 10000 << 5000;
}

void TstLinkReply::drainEndsByItsLimit() {
    QFETCH(int, bytes);
    QFETCH(int, quietUs);
    QFETCH(int, limitUs);
    QFETCH(bool, drained);
    QFETCH(int, idleUs);
    QFETCH(int, waitUs);

    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // The kernel charges its own overhead against the send buffer, so a size equal to the payload
    // could leave the write blocked with nobody reading.
    int buffer = 4 * bytes;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    const QByteArray noise(bytes, char(0x55));
    if (bytes > 0) QCOMPARE(write(sv[1], noise.constData(), size_t(bytes)), ssize_t(bytes));
    // Confirms that the line really holds the load before the drain is judged, whatever buffer
    // size was granted.
    QCOMPARE(unread_bytes(sv[0]), bytes);
    g_stepped_us = 0;
    // The drain's first look finds the clock at 1000.
    const int64_t since = idleUs < 0 ? INT64_MAX : 1000 - idleUs;
    const flowlink::Drain result =
        flowlink::drain_line(sv[0], quietUs, limitUs, stepped_clock, since);
    const int64_t used_us = g_stepped_us - 1000;  // from its first look
    // Has to be read before the close, and tells a drain that emptied the line from one that gave
    // up.
    const int left = unread_bytes(sv[0]);
    close(sv[0]);
    close(sv[1]);
    QCOMPARE(result, drained ? flowlink::Drain::Quiet : flowlink::Drain::Noisy);
    if (drained) {
        QCOMPARE(left, 0);
        QVERIFY2(used_us < limitUs, QByteArray::number(qlonglong(used_us)).constData());
        // Beyond the quiet, a few looks for taking the bytes.
        QVERIFY2(used_us >= waitUs && used_us <= waitUs + 4000,
                 QByteArray::number(qlonglong(used_us)).constData());
    } else {
        QVERIFY(left > 0);
        // Up to three looks of overshoot are allowed, as the limit can only be noticed at a look
        // between reads.
        QVERIFY2(used_us >= limitUs && used_us <= limitUs + 3000,
                 QByteArray::number(qlonglong(used_us)).constData());
    }
}

void TstLinkReply::probeReplyScan_data() {
    QTest::addColumn<QByteArray>("stream");  // received since the probe went out
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("used");  // -1: not looked at

    // Appends the CRC to a frame written as hex, so the rows below need no hand-computed check
    // bytes.
    const auto frame = [](const char *hex) {
        const QByteArray head = QByteArray::fromHex(hex);
        const Bytes b = with_crc(Bytes(head.begin(), head.end()));
        return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
    };
    const QByteArray answer = frame("011113c4c8d12d377878cb20e7e0e22e3132333435ff");
    const QByteArray exception = frame("019101");
    const QByteArray late_read = frame("0103021234");
    const QByteArray late_write = frame("0110003100020000");
    // A late answer of four registers whose data holds a whole exception
    // answer to the probe, CRC and all.
    const QByteArray late_lookalike = frame(("010408" + exception.toHex() + "000000").constData());
    const QByteArray late_archive = frame("01410664022790001e");

    QTest::newRow("the answer alone") << answer << true << int(answer.size());
    QTest::newRow("its exception alone") << exception << true << 5;
    // The late frame of 7 bytes and the answer of 24 are both used up, 31 in all.
    QTest::newRow("a late read answer first")
        << late_read + answer << true << int(late_read.size() + answer.size());
    QTest::newRow("late write and archive answers first")
        << late_write + late_archive + answer << true
        << int(late_write.size() + late_archive.size() + answer.size());
    // Used covers all 13 bytes: the late frame is stepped over as a whole, not searched for what
    // its data resembles.
    QTest::newRow("the answer's look inside a late answer is not taken")
        << late_lookalike << false << int(late_lookalike.size());
    QTest::newRow("stray bytes first")
        << QByteArray::fromHex("ff005a") + answer << true << int(answer.size() + 3);
    // Only the 7 bytes of the late frame are used, so the ten of the unfinished answer remain for
    // a scan once more has arrived.
    QTest::newRow("the answer cut short is kept")
        << late_read + answer.left(10) << false << int(late_read.size());
    // A whole frame from address 2 is used up, 5 + 2 CRC bytes, without counting as found.
    QTest::newRow("another address answering") << frame("0211020102") << false << 7;
    QTest::newRow("the answer with a bad CRC")
        << answer.left(answer.size() - 1) + QByteArray(1, '\0') << false << -1;
    QTest::newRow("nothing yet") << QByteArray() << false << 0;
}

void TstLinkReply::probeReplyScan() {
    QFETCH(QByteArray, stream);
    QFETCH(bool, found);
    QFETCH(int, used);

    // Larger than any stream in the table, so the bounds check below fails if the scan never sets
    // it.
    size_t taken = 99;
    const auto scan = flowlink::scan_probe_reply(
        reinterpret_cast<const uint8_t *>(stream.constData()), size_t(stream.size()), 1, &taken);
    QCOMPARE(scan == flowlink::ProbeScan::Found, found);
    if (used >= 0) QCOMPARE(int(taken), used);
    QVERIFY(taken <= size_t(stream.size()));

    uint8_t probe[flowlink::kProbeLength];
    // Independent of the row: address 247 is 0xf7, then the function 0x11 and the CRC, low byte
    // first.
    flowlink::build_probe(247, probe);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(probe), 4).toHex(), QByteArray("f711878c"));
}

QTEST_GUILESS_MAIN(TstLinkReply)
#include "tst_link_reply.moc"
