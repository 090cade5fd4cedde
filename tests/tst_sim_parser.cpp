// The frame parser and the request handler on their own: fixed cases, then
// random byte streams and random frames (run under ASan/UBSan too).
#include <QtTest>
#include <random>

#include "device.h"
#include "hex_bytes.h"
#include "rtu.h"

namespace {

// Takes hex text, one string per feed() call, and keeps one parser across them, so a frame cut
// between chunks depends on what the parser has buffered. It is drained after each feed because
// one chunk can complete several frames. Frames return as hex so that a failed comparison is
// readable.
QList<QByteArray> parse(const QList<QByteArray> &chunks) {
    sim::FrameParser parser;
    QList<QByteArray> frames;
    for (const QByteArray &c : chunks) {
        const Bytes b = bytes(c);
        parser.feed(b.data(), b.size());
        while (auto f = parser.next()) frames << hex(f->bytes);
    }
    return frames;
}

// A well-formed request of a random kind, address 1 or 2.
Bytes random_request(std::mt19937 &rng) {
    auto byte = [&] { return uint8_t(rng()); };
    // The address is kept to 1 or 2, two of the values the garbage in random_streams() can also
    // produce.
    Bytes f{uint8_t(1 + rng() % 2)};
    switch (rng() % 6) {
        case 0:
            f.insert(f.end(), {3, byte(), byte(), 0, uint8_t(1 + rng() % 4)});
            break;
        case 1:
            f.insert(f.end(), {6, byte(), byte(), byte(), byte()});
            break;
        case 2: {
            const uint8_t n = uint8_t(1 + rng() % 8);
            // The byte count must be twice the register count, and the loop below adds exactly
            // that many data bytes. With n = 3 it is 6, and the frame is 7 + 6 + 2 CRC bytes = 15
            // long.
            f.insert(f.end(), {16, byte(), byte(), 0, n, uint8_t(2 * n)});
            for (int i = 0; i < 2 * n; ++i) f.push_back(byte());
            break;
        }
        case 3:
            // Function 17 carries no data, so with its CRC the frame is 4 bytes, the smallest size
            // random_streams() accepts.
            f.push_back(17);
            break;
        case 4:
            // The byte after function 65 decides the length: 1 is followed by ten more bytes, 15
            // in all with address and CRC, while 0 in the default case gives 11. The fixed archive
            // case below has the same two lengths.
            f.insert(f.end(),
                     {65, 1, 0, byte(), 0, 1, byte(), byte(), byte(), byte(), byte(), byte()});
            break;
        default:
            f.insert(f.end(), {65, 0, 0, byte(), 0, 1, byte(), byte()});
            break;
    }
    // The CRC covers all bytes before it, so it has to be appended last.
    sim::append_crc(f);
    return f;
}

}  // namespace

// The fixed cases demand an exact list of frames. The random streams allow a small loss, and
// random_frames() skips the parser and passes frames straight to the device.
class TstSimParser : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        const QByteArray read = "010300000001840a";
        QTest::newRow("whole") << QList<QByteArray>{read} << QList<QByteArray>{read};
        QTest::newRow("split") << QList<QByteArray>{"010300", "0000", "01840a"}
                               << QList<QByteArray>{read};
        // The length of a function 16 request depends on its seventh byte, which ends the second
        // chunk. Here it is 4, so the frame is 7 + 4 + 2 = 13 bytes and is complete only with the
        // last chunk.
        QTest::newRow("write waits for its byte count")
            << QList<QByteArray>{"0110c07000", "0204", "41480000", "30a4"}
            << QList<QByteArray>{"0110c0700002044148000030a4"};
        QTest::newRow("archive by time and by number")
            << QList<QByteArray>{"01410100000001001e090a0518616c014100001000010000529f"}
            << QList<QByteArray>{"01410100000001001e090a0518616c", "014100001000010000529f"};
        // The stray bytes stand directly before a good request in the same chunk, so the parser
        // has to step over them without eating into the request.
        QTest::newRow("archive mode 2 is no start")
            << QList<QByteArray>{"0141020000" + read} << QList<QByteArray>{read};
        QTest::newRow("unknown function found by its CRC")
            << QList<QByteArray>{"010741e2"} << QList<QByteArray>{"010741e2"};
        QTest::newRow("bad CRC dropped")
            << QList<QByteArray>{"010300000001840b" + read} << QList<QByteArray>{read};
        // 2048 hex digits are 1024 zero bytes. They must neither yield a frame nor keep the
        // following one from being found.
        QTest::newRow("a kilobyte of zeros, then a frame")
            << QList<QByteArray>{QByteArray(2048, '0'), read} << QList<QByteArray>{read};
        // Four of the eight bytes of a read request: nothing may be handed out early.
        QTest::newRow("incomplete") << QList<QByteArray>{"01030000"} << QList<QByteArray>{};
    }
    void cases() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, frames);
        QCOMPARE(parse(chunks), frames);
    }

    // Requests hidden in random garbage, fed in random pieces: the parser
    // hands out only frames with a good CRC and finds the requests in order.
    void random_streams_data() {
        QTest::addColumn<uint>("seed");
        // The seed fixes the garbage, the requests and the sizes of the pieces, so a failing row
        // can be repeated exactly by its name.
        for (uint seed = 1; seed <= 40; ++seed) QTest::addRow("seed %u", seed) << seed;
    }
    void random_streams() {
        QFETCH(uint, seed);
        std::mt19937 rng(seed);
        Bytes stream;
        std::vector<Bytes> sent;
        for (int i = 0; i < 1000; ++i) {
            // Garbage leans on the bytes that look like a frame start.
            const int junk = int(rng() % 24);
            // The run is 0 to 23 bytes long, so some requests follow one another with no gap.
            for (int j = 0; j < junk; ++j) {
                const uint8_t likely[] = {0x01, 0x03, 0x10, 0x41, 0x00, 0xFF};
                stream.push_back(rng() % 2 ? likely[rng() % 6] : uint8_t(rng()));
            }
            sent.push_back(random_request(rng));
            stream.insert(stream.end(), sent.back().begin(), sent.back().end());
        }
        sim::FrameParser parser;
        std::vector<Bytes> found;
        for (size_t at = 0; at < stream.size();) {
            // At least 1 byte and at most 64, cut to what is left, so the loop always advances and
            // never reads past the end.
            const size_t n = std::min<size_t>(1 + rng() % 64, stream.size() - at);
            parser.feed(stream.data() + at, n);
            at += n;
            // Checked before the frames are taken out, while the bytes just fed may still be in
            // the buffer.
            QVERIFY(parser.buffered() <= sim::FrameParser::kMaxBuffer);
            while (auto f = parser.next()) {
                const Bytes &b = f->bytes;
                QVERIFY(b.size() >= 4 && b.size() <= sim::FrameParser::kMaxFrame);
                QVERIFY(sim::crc_ok(b.data(), b.size()));
                const int len = sim::request_length(b.data(), b.size());
                // A function whose length is unknown is framed by its CRC alone; where the length
                // can be worked out, the frame must match it exactly.
                QVERIFY(len == sim::kNoLength || len == int(b.size()));
                found.push_back(b);
            }
        }
        // A chance CRC match in the garbage can swallow a request now and
        // then (as on a real line without its pauses); nothing more.
        size_t next = 0, lost = 0;
        for (const Bytes &f : found) {
            // The search starts after the last match, not at the beginning: function 17 requests
            // differ only in their address, so identical ones recur and an earlier copy would
            // match again. A frame that is not found came from garbage and is skipped.
            const auto it = std::find(sent.begin() + long(next), sent.end(), f);
            if (it == sent.end()) continue;
            // Requests jumped over were lost. With next = 5 and a match at index 7, two are added
            // and next becomes 8.
            lost += size_t(it - sent.begin()) - next;
            next = size_t(it - sent.begin()) + 1;
        }
        // Requests after the last match have not been counted by the loop.
        lost += sent.size() - next;
        QVERIFY2(lost <= 3, qPrintable(QString("%1 requests lost").arg(lost)));
    }

    // Any frame with a good CRC gets no answer or a well-formed one.
    void random_frames() {
        std::mt19937 rng(7);
        sim::Options o;
        o.ticking = false;
        sim::Device device(o);
        const uint8_t functions[] = {3, 4, 6, 16, 17, 65, 1, 7, 0x83, 0xFF};
        for (int i = 0; i < 20000; ++i) {
            // 2 to 41 bytes before the CRC, so f[0] and f[1] below always exist. Most lengths do
            // not fit the function, which exercises the handling of malformed requests.
            Bytes f(2 + rng() % 40);
            for (auto &b : f) b = uint8_t(rng());
            f[0] = uint8_t(rng() % 3);
            f[1] = functions[rng() % std::size(functions)];
            sim::append_crc(f);
            sim::Request r;
            bool ours = false;
            const Bytes reply = device.handle(f, &r, &ours);
            // The device has to claim address 0 as well as its own address 1, and leave address 2
            // alone.
            QCOMPARE(ours, f[0] == 0 || f[0] == 1);
            if (reply.empty()) continue;
            QVERIFY(sim::crc_ok(reply.data(), reply.size()));
            QCOMPARE(int(reply[0]), 1);
            // A Modbus exception reply sets the top bit of the function code. Masking it on both
            // sides accepts a normal and an exception reply alike: a request 3 may be answered
            // with 3 or 0x83.
            QCOMPARE(reply[1] & 0x7F, f[1] & 0x7F);
            // 256 bytes is the largest frame Modbus RTU allows.
            QVERIFY(reply.size() <= 256);
        }
    }
};

QTEST_GUILESS_MAIN(TstSimParser)
#include "tst_sim_parser.moc"
