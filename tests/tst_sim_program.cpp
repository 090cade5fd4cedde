// flowsim, the demo program: what it prints, the ttyUSB link it makes and
// removes, its options, and its end on SIGTERM.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "raw_port.h"

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Each test runs the real program as a child process and learns the port name from its output. The
// tests that exchange data go through start(); command_line() does not, because there the program
// must exit by itself.
class TstSimProgram : public QObject {
    Q_OBJECT

    // Starts flowsim and waits for its output to name the port; returns
    // the lines printed by then.
    QStringList start(QProcess &p, const QStringList &args) {
        p.start(FLOWSIM, args);
        // An empty list stands for any failure to start or to name the port. Callers check the
        // number of lines before they use one.
        if (!p.waitForStarted(5000)) return {};
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Output arrives in arbitrary pieces, so the newline is awaited too; otherwise a port name
        // could be cut short.
        while (!out.contains("port: ") || !out.endsWith('\n')) {
            // The wait also fails if the program exits early, and the elapsed time stops a program
            // that keeps printing without naming a port.
            if (t.elapsed() > 5000 || !p.waitForReadyRead(5000)) return {};
            out += p.readAllStandardOutput();
        }
        // The link line follows at once when there is one.
        p.waitForReadyRead(200);
        // Harmless when the wait timed out, as it then appends nothing. Without a link line, that
        // wait costs up to 200 ms.
        out += p.readAllStandardOutput();
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void serves_and_links() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An ordinary file occupies the first name, so the program has to move on to ttyUSB1 and
        // must not replace the file.
        QFile taken(dir.filePath("ttyUSB0"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();

        QProcess p;
        const QStringList lines = start(p, {"--link-dir", dir.path()});
        QCOMPARE(lines.filter(QRegularExpression("^port: ")).size(), 1);
        // "port: " is six characters long, so mid(6) leaves the bare path.
        const QString port = lines.filter(QRegularExpression("^port: ")).front().mid(6);
        const QString link = dir.filePath("ttyUSB1");
        QVERIFY(lines.contains("also: " + link));
        QCOMPARE(QFileInfo(link).symLinkTarget(), port);

        // Opened through the link rather than the port, which shows that the link itself can be
        // used.
        sim::RawPort client(link.toStdString());
        // Address 1 and function 17 (0x11), followed by the two CRC bytes.
        QVERIFY(client.send({0x01, 0x11, 0xC0, 0x2C}));
        const Bytes answer = client.receive(24, 2s);
        QCOMPARE(answer.size(), size_t(24));
        // The 18 bytes of text start at index 3, after the address, function and byte count. They
        // are compared as raw bytes because they are not valid UTF-8.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&answer[3]), 18),
                 QByteArray("\xC4\xC8\xD1-7xxK \xE7\xE0\xE2.12345"));
        client.close();

        p.terminate();  // SIGTERM
        QVERIFY(p.waitForFinished(3000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this shows
        // that the program caught the signal and ended by itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // exists() follows links and is also false for a link whose port has gone. isSymLink()
        // catches such a dangling leftover.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(dir.filePath("ttyUSB0")));
    }

    void options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("request");
        // The address expected in the answer, or -1 when there must be no answer.
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("client_baud");  // 0: the port's speed as it is
        QTest::newRow("address 5")
            << QStringList{"--address", "5", "--link-dir", ""} << QByteArray("0511C2EC") << 5 << 0;
        QTest::newRow("slow line")
            << QStringList{"--baud", "9600", "--link-dir", ""} << QByteArray("0111C02C") << 1 << 0;
        // Decimal 17 is 0x11, so the request begins with the same byte twice: first the address,
        // then the function.
        QTest::newRow("address 17 at 57600")
            << QStringList{"--address", "17", "--speed", "57600", "--link-dir", ""}
            << QByteArray("1111CDEC") << 17 << 57600;
        // The client sets a different speed from the simulator's, and the otherwise valid request
        // must go unanswered.
        QTest::newRow("at 57600, asked at 19200")
            << QStringList{"--speed", "57600", "--link-dir", ""} << QByteArray("0111C02C") << -1
            << 19200;
    }
    void options() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, request);
        QFETCH(int, address);
        QFETCH(int, client_baud);
        QProcess p;
        const QStringList lines = start(p, args);
        // The empty --link-dir suppresses the "also:" line. The check also protects front() below
        // when start() has failed.
        QCOMPARE(lines.size(), 1);  // no link asked for
        QVERIFY(lines.front().startsWith("port: "));
        sim::RawPort client(lines.front().mid(6).toStdString(), client_baud);
        const QByteArray raw = QByteArray::fromHex(request);
        QVERIFY(client.send(Bytes(raw.begin(), raw.end())));
        if (address < 0) {
            // Silence can only be shown by waiting, so this row always takes the full 300 ms when
            // it passes.
            QVERIFY(client.receive(1, 300ms).empty());
        } else {
            const Bytes answer = client.receive(24, 2s);
            QCOMPARE(answer.size(), size_t(24));
            QCOMPARE(int(answer[0]), address);
        }
        p.terminate();
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitCode(), 0);
    }

    void command_line_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");  // how stdout (0) or stderr starts
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Запуск: flowmon-sim [параметры]\n";
        // Every option known: --help answers whatever the values.
        QTest::newRow("help after a bad value")
            << QStringList{"--speed", "7", "-h"} << 0 << "Запуск: flowmon-sim";
        // The unknown option wins although --help follows it, unlike the bad value in the row
        // above.
        QTest::newRow("unknown option")
            << QStringList{"--fast", "--help"} << 2 << "flowmon-sim: неизвестный параметр --fast\n";
        QTest::newRow("no value") << QStringList{"--tcp"} << 2
                                  << "flowmon-sim: у параметра --tcp нет значения\n";
        QTest::newRow("address 0")
            << QStringList{"--address", "0"} << 2 << "flowmon-sim: неверное значение --address 0\n";
        // The text starts with a digit, so a conversion that stopped at the first other character
        // would wrongly take it as 9.
        QTest::newRow("baud not a number")
            << QStringList{"--baud", "9k6"} << 2 << "flowmon-sim: неверное значение --baud 9k6\n";
        // A proper number this time, refused because it is not among the supported speeds.
        QTest::newRow("speed no rate of the register")
            << QStringList{"--speed", "14400"} << 2
            << "flowmon-sim: неверное значение --speed 14400\n";
    }
    void command_line() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, text);
        QProcess p;
        p.start(FLOWSIM, args);
        // If a bad command line were accepted, the program would keep running and this wait would
        // time out.
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitCode(), code);
        // Help goes to stdout with code 0 and errors to stderr with code 2, so the expected code
        // also selects the stream.
        const QString said =
            QString::fromUtf8(code ? p.readAllStandardError() : p.readAllStandardOutput());
        QVERIFY2(said.startsWith(text), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TstSimProgram)
#include "tst_sim_program.moc"
