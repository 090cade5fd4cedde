// The program as the engineer starts it: --help and --version answer on the
// terminal without a window, and the device library is found beside the
// program when the working directory has none.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "line/library_path.h"

namespace {

struct Run {
    int code = -1;
    QByteArray out, err;
};

// `program` in `folder`; a platform that does not exist, so that any
// attempt at a window ends the process with an error.
Run run(const QString &program, const QStringList &arguments, const QString &folder,
        const QString &platform = QStringLiteral("no-such-platform")) {
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // A window that starts remembers its place: not in the engineer's files.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

const QString built = QStringLiteral("/flowmon");

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << QStringList{"flowmon " FLOW_VERSION "\n"} << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0
                                << QStringList{"Запуск: flowmon", "--help",    "--version",
                                               "--port",          "--address", "--speed",
                                               "--line",          "--host",    "--tcp-port",
                                               "--connect-wait",  "--platform"}
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QStringList{"--port"} << "";
        // Refusals in the program's words, naming what was typed, before any
        // window: the platform named cannot start one.
        QTest::newRow("unknown option")
            << QStringList{"--colour"} << 2 << QStringList{} << "неизвестный параметр --colour";
        QTest::newRow("unknown Qt option") << QStringList{"-style", "fusion"} << 2 << QStringList{}
                                           << "неизвестный параметр -style";
        QTest::newRow("no value") << QStringList{"--port"} << 2 << QStringList{}
                                  << "у параметра --port нет значения";
        QTest::newRow("address above 247")
            << QStringList{"--address", "999"} << 2 << QStringList{} << "адрес 999 вне 1–247";
        QTest::newRow("address 0")
            << QStringList{"--address=0"} << 2 << QStringList{} << "адрес 0 вне 1–247";
        QTest::newRow("address not a number")
            << QStringList{"--address", "1x"} << 2 << QStringList{} << "адрес 1x вне 1–247";
        QTest::newRow("TCP port 0")
            << QStringList{"--tcp-port", "0"} << 2 << QStringList{} << "TCP-порт 0 вне 1–65535";
        QTest::newRow("connect wait 61") << QStringList{"--connect-wait", "61"} << 2
                                         << QStringList{} << "ожидание соединения 61 с вне 0.1–60";
        QTest::newRow("a stray argument")
            << QStringList{"ttyUSB0"} << 2 << QStringList{} << "лишний аргумент ttyUSB0";
        // Qt's own spelling of the platform wins over the environment's: the
        // window starts offscreen and only the speed is refused.
        QTest::newRow("-platform offscreen")
            << QStringList{"-platform", "offscreen", "--speed", "12345"} << 2 << QStringList{}
            << "скорость 12345 бит/с не из списка";
        QTest::newRow("--platform=offscreen")
            << QStringList{"--platform=offscreen", "--speed", "12345"} << 2 << QStringList{}
            << "скорость 12345 бит/с не из списка";
    }
    void answersWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QStringList, out);
        QFETCH(QString, err);
        QTemporaryDir empty;
        const Run r = run(QDir::currentPath() + built, arguments, empty.path());
        QCOMPARE(r.code, code);
        const QString text = QString::fromLocal8Bit(r.out);
        if (out.size() == 1 && out[0].endsWith(u'\n'))
            QCOMPARE(text, out[0]);
        else
            for (const QString &part : out) QVERIFY2(text.contains(part), qPrintable(text));
        if (err.isEmpty())
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        else
            QVERIFY2(QString::fromLocal8Bit(r.err).contains(err), r.err.constData());
    }

    void candidatesInOrder() {
        const std::vector<std::string> expected = {
            "./c_files/main.so", "/opt/x/bin/c_files/main.so", "/usr/lib/flowmon/c_files/main.so"};
        QVERIFY(library_path::candidates("/opt/x/bin") == expected);
        // The installed program's own folder is the installed path: once.
        QCOMPARE(library_path::candidates("/usr/lib/flowmon").size(), size_t(2));
    }

    // The working directory has no c_files: the copy beside the program is
    // the one loaded, and named for "О программе".
    void libraryBesideTheProgram() {
        QTemporaryDir bin, elsewhere;
        QVERIFY(QDir(bin.path()).mkdir(QStringLiteral("c_files")));
        const QString beside = bin.filePath(QStringLiteral("c_files/main.so"));
        QVERIFY(QFile::copy(QDir::currentPath() + QStringLiteral("/c_files/main.so"), beside));
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        std::string path, why;
        const bool loaded =
            library_path::load(QFile::encodeName(bin.path()).toStdString(), path, why);
        QDir::setCurrent(here);
        QVERIFY2(loaded, why.c_str());
        QCOMPARE(QString::fromStdString(path), beside);
        QCOMPARE(QString::fromStdString(library_path::loaded()), beside);
        QVERIFY(!library_path::modbus_version().empty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
