// flowmon-collect run as a scheduler runs it, against the simulator through
// the real library, into SQLite and into a PostgreSQL server of the test's
// own: what it stores, what it sends, and how it refuses.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include "pg_server.h"
#include "simulator.h"
#include "tcp_fixture.h"

// A database with nothing in it; PostgreSQL is skipped only where it is not installed.
#define FRESH(target, kind)                                                                      \
    const QString target = fresh(kind);                                                          \
    if (target.isEmpty() && PgServer::bin_dir().isEmpty()) QSKIP("PostgreSQL is not installed"); \
    QVERIFY2(!target.isEmpty(), "the PostgreSQL server of the test did not start")

namespace {

constexpr int clock_reg = 432769;
constexpr uint32_t t_1030 = 1675247400;  // 01/02/23 10:30:00
constexpr uint32_t t_0900 = 1675242000;  // 01/02/23 09:00:00, the newest hourly record
constexpr int hour = 3600;

struct Result {
    int exit = -1;
    QString out, err;
};

int archive_requests(const std::vector<sim::Request> &log) {
    return int(std::count_if(log.begin(), log.end(),
                             [](const sim::Request &r) { return r.function == 0x41; }));
}

}  // namespace

class TestCollect : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString why;
        pg_ok_ = pg_.start(why);
        if (!pg_ok_) qWarning("PostgreSQL: %s", qPrintable(why));
    }
    void init() {
        sim_ = std::make_unique<sim::Simulator>(quiet());
        QVERIFY(sim_->start());
        sim_->set_u32(clock_reg, t_1030);
        sim_->fill_default_archives();
        sim_->clear_log();
    }
    void cleanup() { sim_.reset(); }

    void overAGateway_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("framing");
        QTest::newRow("rtu-tcp") << "rtu-tcp" << int(sim::TcpFraming::Rtu);
        QTest::newRow("modbus-tcp") << "modbus-tcp" << int(sim::TcpFraming::Mbap);
    }
    // The line of every kind the window has: a gateway by host and TCP port,
    // its connect wait the configuration's; no port lock, the line named by
    // host and port.
    void overAGateway() {
        QFETCH(QString, line);
        QFETCH(int, framing);
        FRESH(target, QStringLiteral("sqlite"));
        sim_->stop();
        QVERIFY(sim_->listen_tcp(0, sim::TcpFraming(framing)));
        QVERIFY(sim_->start());
        const QString port = QString::number(sim_->tcp_port());
        const QString config = ini(QStringLiteral("[line]\nkind=%1\nhost=127.0.0.1\ntcp-port=%2\n"
                                                  "connect-wait=0.5\n")
                                       .arg(line, port));
        const Result r = collect(
            target, {"--config", config, "--archives", "hourly", "--since", "2023-02-01 05:00:00"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(hours(target), expected_hours(1675227600, t_0900));
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(q.exec("SELECT DISTINCT port FROM runs"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("127.0.0.1:") + port);
        QVERIFY(QDir(dir_.path()).entryList({"LCK..*"}, QDir::Files).isEmpty());
        // A gateway that never takes the connect is given up within the wait.
        tcptest::SilentListener silent;
        QElapsedTimer timer;
        timer.start();
        const Result refused =
            collect(target, {"--line", line, "--host", "127.0.0.1", "--tcp-port",
                             QString::number(silent.port()), "--connect-wait", "0.5"});
        QCOMPARE(refused.exit, 1);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(refused.err.contains(QStringLiteral("Узел не ответил")) ||
                     refused.out.contains(QStringLiteral("Узел не ответил")),
                 qPrintable(refused.err + refused.out));
    }

    // A site's lines in one run, each a process of its own, into one
    // database: a serial port, a serial device server and a Modbus TCP
    // gateway with two instruments each, beside a gateway that refuses the
    // connect and one that never answers. Those two fail; the others are
    // collected whole, and a second run stores nothing twice.
    void linesOfEveryKindAtOnce_data() { databases(); }
    void linesOfEveryKindAtOnce() {
        QFETCH(QString, db);
        FRESH(target, db);
        const auto second = [](sim::Simulator &s, const char *first, const char *other) {
            s.set_identification(first);
            QVERIFY(s.add_instrument(2));
            QVERIFY(s.choose(2));
            s.set_u32(clock_reg, t_1030);
            s.fill_default_archives();
            s.set_identification(other);
        };
        second(*sim_, "SER-1", "SER-2");
        sim::Simulator rtu(quiet()), mbap(quiet()), mute(quiet());
        QVERIFY(rtu.listen_tcp(0, sim::TcpFraming::Rtu));
        QVERIFY(mbap.listen_tcp(0, sim::TcpFraming::Mbap));
        QVERIFY(mute.listen_tcp(0, sim::TcpFraming::Mbap));
        for (sim::Simulator *s : {&rtu, &mbap, &mute}) {
            QVERIFY(s->start());
            s->set_u32(clock_reg, t_1030);
            s->fill_default_archives();
        }
        second(rtu, "RTU-1", "RTU-2");
        second(mbap, "MB-1", "MB-2");
        mute.inject(sim::Fault::Silence, -1);
        const int refusing = tcptest::refusing_port();

        const QString lines = dir_.filePath(QStringLiteral("lines%1").arg(++serial_));
        QVERIFY(QDir().mkpath(lines));
        const auto line = [&](const QString &file, const QString &section) {
            QFile f(lines + '/' + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((section + "\n[collect]\naddresses=1,2\narchives=hourly\n"
                               "since=2023-02-01 05:00:00\n")
                        .toUtf8());
        };
        const QString serial = QString::fromStdString(sim_->port());
        const auto gateway = [](const char *kind, int port) {
            return QStringLiteral("[line]\nkind=%1\nhost=127.0.0.1\ntcp-port=%2\nconnect-wait=0.5")
                .arg(kind)
                .arg(port);
        };
        line("a-serial.ini", "[line]\nport=" + serial);
        line("b-rtu.ini", gateway("rtu-tcp", rtu.tcp_port()));
        line("c-mbap.ini", gateway("modbus-tcp", mbap.tcp_port()));
        line("d-refusing.ini", gateway("modbus-tcp", refusing));
        line("e-mute.ini", gateway("modbus-tcp", mute.tcp_port()));
        const QString prom = lines + "/fleet.prom";
        const QStringList args{"--config",  lines,    "--db",      target,       "--lock-dir",
                               dir_.path(), "--wait", "0.3",       "--attempts", "1",
                               "--speed",   "115200", "--metrics", prom};
        const auto run = [&] {
            QProcess p;
            p.start("./flowmon-collect", args);
            Result r;
            if (!p.waitForFinished(120000)) p.kill();
            p.waitForFinished();
            r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
            r.err = QString::fromLocal8Bit(p.readAllStandardError());
            return r;
        };
        const QString rtu_line = QStringLiteral("127.0.0.1:%1").arg(rtu.tcp_port());
        const QString mbap_line = QStringLiteral("127.0.0.1:%1").arg(mbap.tcp_port());
        const QString refusing_line = QStringLiteral("127.0.0.1:%1").arg(refusing);
        const QString mute_line = QStringLiteral("127.0.0.1:%1").arg(mute.tcp_port());

        const Result first = run();
        QCOMPARE(first.exit, 1);
        for (const QString &l : {serial, rtu_line, mbap_line})
            QVERIFY2(first.out.contains(QStringLiteral("линия %1: приборов 2, сохранено записей "
                                                       "10, запросов ")
                                            .arg(l)),
                     qPrintable(first.out + first.err));
        for (const QString &l : {refusing_line, mute_line})
            QVERIFY2(first.err.contains(
                         QStringLiteral("линия %1: приборов 2, сохранено записей 0").arg(l)),
                     qPrintable(first.err));
        QVERIFY2(first.err.contains(QStringLiteral("линия %1, адрес 1: ошибка: ").arg(mute_line)),
                 qPrintable(first.err));

        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        const auto stored = [&] {
            QStringList found;
            if (!q.exec("SELECT i.identification, i.last_line, i.last_address, count(*), "
                        "count(DISTINCT t.at) FROM archive_totals t JOIN instruments i ON i.id = "
                        "t.instrument GROUP BY i.identification, i.last_line, i.last_address "
                        "ORDER BY i.identification"))
                return QStringList{q.lastError().text()};
            while (q.next())
                found << QStringLiteral("%1 %2/%3 %4 %5")
                             .arg(q.value(0).toString(), q.value(1).toString())
                             .arg(q.value(2).toInt())
                             .arg(q.value(3).toInt())
                             .arg(q.value(4).toInt());
            return found;
        };
        const QStringList expected{
            QStringLiteral("MB-1 %1/1 5 5").arg(mbap_line),
            QStringLiteral("MB-2 %1/2 5 5").arg(mbap_line),
            QStringLiteral("RTU-1 %1/1 5 5").arg(rtu_line),
            QStringLiteral("RTU-2 %1/2 5 5").arg(rtu_line),
            QStringLiteral("SER-1 %1/1 5 5").arg(serial),
            QStringLiteral("SER-2 %1/2 5 5").arg(serial),
        };
        QCOMPARE(stored(), expected);
        const auto m = metrics(prom);
        for (const QString &l : {serial, rtu_line, mbap_line, refusing_line, mute_line})
            QVERIFY2(
                m.contains(
                    QStringLiteral("flowmon_collect_run_duration_seconds{line=\"%1\"}").arg(l)),
                qPrintable(l));
        QCOMPARE(m.value(QStringLiteral("flowmon_collect_rows_stored_total{line=\"%1\",address="
                                        "\"2\",archive=\"hourly\"}")
                             .arg(rtu_line)),
                 QString("5"));

        const Result again = run();
        QCOMPARE(again.exit, 1);
        QVERIFY2(again.out.contains(
                     QStringLiteral("линия %1: приборов 2, сохранено записей 0").arg(mbap_line)),
                 qPrintable(again.out));
        QCOMPARE(stored(), expected);

        // Lines are set in their own files: a line's own option on the
        // command line, or one line in two files, is refused before any request.
        rtu.clear_log();
        QCOMPARE(collect(target, {"--config", lines, "--host", "127.0.0.1"}).exit, 2);
        QFile::copy(lines + "/b-rtu.ini", lines + "/f-rtu-again.ini");
        const Result twice = run();
        QCOMPARE(twice.exit, 2);
        QVERIFY2(twice.err.contains(QStringLiteral("линия %1 задана дважды").arg(rtu_line)),
                 qPrintable(twice.err));
        QVERIFY(rtu.log().empty());
    }

    // Hours the instrument has no record for (it was off) are asked once:
    // a run with nothing new after them makes no archive request.
    void absentPeriodsAskedOnce_data() { databases(); }
    void absentPeriodsAskedOnce() {
        QFETCH(QString, db);
        FRESH(target, db);
        sim_->remove_archive_record(0, int(t_0900 - hour));
        sim_->remove_archive_record(0, int(t_0900));
        const Result first =
            collect(target, {"--archives", "hourly", "--since", "2023-02-01 05:00:00"});
        QVERIFY2(first.exit == 0, qPrintable(first.err));
        QVERIFY2(first.out.contains("hourly: сохранено записей 3, запросов 5"),
                 qPrintable(first.out));
        sim_->clear_log();
        const Result second = collect(target, {"--archives", "hourly"});
        QVERIFY2(second.out.contains("hourly: сохранено записей 0, запросов 0"),
                 qPrintable(second.out));
        QCOMPARE(archive_requests(sim_->log()), 0);
        // The next hour is written: it alone is read.
        sim_->set_u32(clock_reg, t_1030 + hour);
        sim_->clear_log();
        const Result third = collect(target, {"--archives", "hourly"});
        QVERIFY2(third.out.contains("hourly: сохранено записей 1, запросов 1"),
                 qPrintable(third.out));
        QCOMPARE(hours(target), QList<qint64>({1675227600, 1675231200, 1675234800, t_1030 - 1800}));
    }

    void firstRunThenNothingNew_data() { databases(); }
    void firstRunThenNothingNew() {
        QFETCH(QString, db);
        FRESH(target, db);
        const Result first =
            collect(target, {"--archives", "hourly,failure", "--since", "2023-01-30 10:00:00"});
        QCOMPARE(first.exit, 0);
        // 30/01 10:00 to 01/02 09:00: every hour once.
        QCOMPARE(hours(target), expected_hours(1675072800, t_0900));
        QCOMPARE(count(target, "archive_failure"), expected_failures(1675072800));
        QVERIFY2(first.out.contains("hourly: сохранено записей 48"), qPrintable(first.out));
        QVERIFY(first.err.isEmpty());

        sim_->clear_log();
        const Result second = collect(target, {"--archives", "hourly,failure"});
        QCOMPARE(second.exit, 0);
        QCOMPARE(hours(target).size(), 48);
        QCOMPARE(count(target, "archive_failure"), expected_failures(1675072800));
        QVERIFY2(second.out.contains("hourly: сохранено записей 0, запросов 0"),
                 qPrintable(second.out));
        // The newest times, the newest failure again (it is still on) and
        // one look past it: no archive request for the hourly archive.
        const auto log = sim_->log();
        QCOMPARE(archive_requests(log), 2);
        const auto newest = std::find_if(log.begin(), log.end(), [](const sim::Request &r) {
            return r.function == 4 && r.address == 332775;
        });
        QVERIFY(newest != log.end());
        QCOMPARE(runs(target, "ok"), 4);
        // Still on: its removal time and its kind are not known yet.
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        const char *removal = "SELECT failure_end, failure FROM archive_failure WHERE seq = 44";
        QVERIFY(q.exec(removal));
        QVERIFY(q.next());
        QVERIFY2(q.value(0).isNull(), qPrintable(q.value(0).toString()));
        QVERIFY2(q.value(1).isNull(), qPrintable(q.value(1).toString()));

        // The failure ends: its record takes the removal time, no row is added,
        // and from then on one look past it is all.
        auto ongoing = sim_->archive_record(15, 44);
        QCOMPARE(ongoing.size(), size_t(12));
        QCOMPARE(ongoing[0] | ongoing[1] | ongoing[2] | ongoing[3], 0);
        const uint32_t ended = t_1030 - 60;  // 01/02/23 10:29:00
        for (int i = 0; i < 4; ++i) ongoing[size_t(i)] = uint8_t(ended >> (24 - 8 * i));
        ongoing[10] = 0;
        ongoing[11] = 1;  // failure number 1
        sim_->set_archive_record(15, 44, ongoing);
        QCOMPARE(collect(target, {"--archives", "failure"}).exit, 0);
        QCOMPARE(count(target, "archive_failure"), expected_failures(1675072800));
        QVERIFY(q.exec(removal));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString().left(19).replace('T', ' '), QString("2023-02-01 10:29:00"));
        QCOMPARE(q.value(1).toString(), QString("сбой часов"));
        sim_->clear_log();
        QCOMPARE(collect(target, {"--archives", "failure"}).exit, 0);
        QCOMPARE(archive_requests(sim_->log()), 1);
    }

    void newestMovedOn_data() { databases(); }
    void newestMovedOn() {
        QFETCH(QString, db);
        FRESH(target, db);
        QCOMPARE(collect(target, {"--archives", "hourly", "--since", "2023-02-01 00:00:00"}).exit,
                 0);
        QCOMPARE(hours(target).size(), 10);
        sim_->set_u32(clock_reg, t_1030 + 3 * hour);
        sim_->clear_log();
        const Result r = collect(target, {"--archives", "hourly"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(archive_requests(sim_->log()), 3);
        QCOMPARE(hours(target), expected_hours(1675209600, t_0900 + 3 * hour));
    }

    void journalReadToItsNewest_data() {
        QTest::addColumn<int>("written");   // mode changes 0, 1, ... the instrument holds
        QTest::addColumn<int>("requests");  // archive requests of the first run
        // Record 0 absent: nothing written. Else the records and the two
        // absent ones after the newest.
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("five records") << 5 << 7;
    }
    // A journal of a ring of 512 records is read up to its newest, not round
    // the ring, and a run after it asks for the next record only.
    void journalReadToItsNewest() {
        QFETCH(int, written);
        QFETCH(int, requests);
        const QString target = fresh("sqlite");
        sim_->clear_archive(16);
        for (int n = 0; n < written; ++n) {
            sim::ModeRecord m;
            m.time = t_0900 + 60 * uint32_t(n);
            m.mode = uint16_t(n % 4);
            sim_->set_archive_record(16, n, m.bytes());
        }
        sim_->clear_log();
        QCOMPARE(collect(target, {"--archives", "mode-change"}).exit, 0);
        QCOMPARE(archive_requests(sim_->log()), requests);
        QCOMPARE(count(target, "archive_mode_change"), written);
        sim_->clear_log();
        QCOMPARE(collect(target, {"--archives", "mode-change"}).exit, 0);
        QCOMPARE(archive_requests(sim_->log()), 1);
    }

    // A failure journal that has gone round its ring of 60: the failure
    // still on at its last record ends and the next is written at record 0.
    // Both are taken as the same instrument's, and the older record 1 ends
    // the read.
    void journalGoesRoundItsRing() {
        const QString target = fresh("sqlite");
        sim_->clear_archive(15);
        const uint32_t first = t_0900 - 60 * hour;
        const auto failure = [](uint32_t began, uint32_t ended) {
            sim::EventRecord e;
            e.second_time = began;
            e.first_time = ended;
            e.kind = 1;
            return e.bytes();
        };
        for (int n = 0; n < 60; ++n) {
            const uint32_t began = first + uint32_t(n) * hour;
            sim_->set_archive_record(15, n, failure(began, n == 59 ? 0 : began + 60));
        }
        QCOMPARE(collect(target, {"--archives", "failure"}).exit, 0);
        QCOMPARE(count(target, "archive_failure"), 60);
        sim_->set_archive_record(15, 59, failure(first + 59 * hour, first + 59 * hour + 600));
        sim_->set_archive_record(15, 0, failure(t_1030 - 600, t_1030 - 540));
        sim_->clear_log();
        const Result r = collect(target, {"--archives", "failure"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(archive_requests(sim_->log()), 3);
        QCOMPARE(count(target, "archive_failure"), 61);
    }

    // Eight empty journals (dosers, abnormal situations of the four
    // channels): a run with nothing new is the probe, the channel count, the
    // identification, six newest-record times and the free period, one
    // request per journal, two for the situation of the discrete output and
    // the failure still on.
    void nothingNewWithEmptyJournals() {
        const QString target = fresh("sqlite");
        for (int archive : {6, 7, 8, 9, 10, 11, 12, 13}) sim_->clear_archive(archive);
        QCOMPARE(collect(target, {"--since", "2023-02-01 00:00:00"}).exit, 0);
        sim_->clear_log();
        const Result r = collect(target, {"--since", "2023-02-01 00:00:00"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(int(sim_->log().size()), 23);
    }

    void cutOffMidArchiveThenRerun_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<bool>("killed");
        for (const char *db : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, silent line", db) << db << false;
            QTest::addRow("%s, killed", db) << db << true;
        }
    }
    // The line falls silent, or the collector is killed, in the middle of an
    // archive: what was committed stays, and the next run fills the rest
    // with no gap and nothing twice.
    void cutOffMidArchiveThenRerun() {
        QFETCH(QString, db);
        QFETCH(bool, killed);
        FRESH(target, db);
        // Slow enough to cut the read in its middle.
        sim_->set_baud(9600);
        QProcess p;
        start(p, target,
              {"--archives", "hourly", "--since", "2023-01-30 10:00:00", "--batch", "10"});
        QTRY_VERIFY_WITH_TIMEOUT(archive_requests(sim_->log()) >= 25, 30000);
        if (killed)
            p.kill();
        else
            sim_->inject(sim::Fault::Silence, -1);
        QVERIFY(p.waitForFinished(30000));
        if (!killed) {
            QCOMPARE(p.exitCode(), 1);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(err.contains("адрес 1") && err.contains("hourly: ошибка"), qPrintable(err));
        }
        const int kept = int(hours(target).size());
        QVERIFY2(kept >= 10 && kept < 48, qPrintable(QString::number(kept)));
        // The run shows how it ended: failed, or cut off while running.
        QCOMPARE(runs(target, killed ? "running" : "failed", killed), 1);

        sim_->clear_faults();
        sim_->set_baud(0);
        // The next run at once: an answer of the killed run still on its
        // way when the port opens must not spoil it.
        const Result rerun = collect(target, {"--archives", "hourly"});
        QVERIFY2(rerun.exit == 0, qPrintable(rerun.err));
        QCOMPARE(hours(target), expected_hours(1675072800, t_0900));
    }

    void swappedInstrument_data() { databases(); }
    void swappedInstrument() {
        QFETCH(QString, db);
        FRESH(target, db);
        QCOMPARE(collect(target, {"--archives", "hourly", "--since", "2023-02-01 05:00:00"}).exit,
                 0);
        // Another instrument at the same address: its records are its own,
        // read back to the start as a first run.
        sim_->set_identification("\xc4\xc8\xd1-7xxK \xe7\xe0\xe2.99999");
        const Result r =
            collect(target, {"--archives", "hourly", "--since", "2023-02-01 05:00:00"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains("«ДИС-7xxK зав.99999», hourly: сохранено записей 5"),
                 qPrintable(r.out));
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(
            q.exec("SELECT i.identification, count(*) FROM archive_totals t JOIN instruments i "
                   "ON i.id = t.instrument GROUP BY i.identification ORDER BY 1"));
        QStringList found;
        while (q.next()) found << q.value(0).toString() + "=" + q.value(1).toString();
        QCOMPARE(found, QStringList({"ДИС-7xxK зав.12345=5", "ДИС-7xxK зав.99999=5"}));
    }

    void sameTextAtTwoAddresses_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("names");       // the configuration's [names]
        QTest::addColumn<QStringList>("stored");  // name, address told apart by: hourly rows
        for (const char *db : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, by text", db) << db << QString() << QStringList{"|1: 5", "|2: 5"};
            QTest::addRow("%s, by name", db)
                << db << "[names]\n1=Котельная К-1\n2=Насосная Н-2\n"
                << QStringList{"Котельная К-1|0: 5", "Насосная Н-2|0: 5"};
        }
    }
    // Two instruments on the line tell the same text (no serial number):
    // each keeps its own records, now and in the runs after, whatever the
    // order of the addresses.
    void sameTextAtTwoAddresses() {
        QFETCH(QString, db);
        QFETCH(QString, names);
        QFETCH(QStringList, stored);
        FRESH(target, db);
        sim_->set_identification("\xc4\xc8\xd1-7xxK");
        sim_->add_copy_at(2);
        const QString config = names.isEmpty() ? QString() : ini(names);
        struct Run {
            const char *addresses, *listed;
            int rows;
        };
        for (const Run run :
             {Run{"1,2", "1, 2", 5}, Run{"1,2", "1, 2", 0}, Run{"2,1", "2, 1", 0}}) {
            QStringList args{"--address", run.addresses, "--archives",
                             "hourly",    "--since",     "2023-02-01 05:00:00"};
            if (!config.isEmpty()) args << "--config" << config;
            const Result r = collect(target, args);
            QVERIFY2(r.exit == 0, qPrintable(r.err));
            QCOMPARE(r.out.count(QString("hourly: сохранено записей %1").arg(run.rows)), 2);
            if (names.isEmpty())
                QVERIFY2(r.err.contains(QString("предупреждение: идентификация «ДИС-7xxK» у "
                                                "приборов по адресам %1 одна: записи каждого "
                                                "хранятся отдельно")
                                            .arg(run.listed)),
                         qPrintable(r.err));
            else
                QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        }
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(
            q.exec("SELECT i.name, i.address, count(*) FROM instruments i JOIN archive_totals "
                   "t ON t.instrument = i.id GROUP BY i.id, i.name, i.address ORDER BY i.id"));
        QStringList found;
        while (q.next())
            found << q.value(0).toString() + "|" + q.value(1).toString() + ": " +
                         q.value(2).toString();
        QCOMPARE(found, stored);
    }

    void recordsNotContinued_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("table");
        for (const char *db : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, hourly", db) << db << "hourly"
                                            << "archive_totals";
            QTest::addRow("%s, failure still on", db) << db << "failure"
                                                      << "archive_failure";
        }
    }
    // Another instrument of the same text at the address: its records do
    // not go on from those stored. Said, and nothing of it stored, until it
    // is given a name of its own.
    void recordsNotContinued() {
        QFETCH(QString, db);
        QFETCH(QString, archive);
        QFETCH(QString, table);
        FRESH(target, db);
        QCOMPARE(collect(target, {"--archives", archive, "--since", "2023-02-01 05:00:00"}).exit,
                 0);
        const int kept = count(target, qPrintable(table));
        QVERIFY(kept > 0);
        if (archive == "hourly") {
            sim_->set_u32(clock_reg, t_1030 - 2 * 86400);  // its newest: 30/01/23 09:00
        } else {
            // Its failure 44, still on, began an hour after the one stored.
            auto other = sim_->archive_record(15, 44);
            QCOMPARE(other.size(), size_t(12));
            const uint32_t began =
                (uint32_t(other[4]) << 24 | other[5] << 16 | other[6] << 8 | other[7]) + hour;
            for (int i = 0; i < 4; ++i) other[size_t(4 + i)] = uint8_t(began >> (24 - 8 * i));
            sim_->set_archive_record(15, 44, other);
        }
        const Result r = collect(target, {"--archives", archive});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("записи прибора не продолжают сохранённые"), qPrintable(r.err));
        QCOMPARE(count(target, qPrintable(table)), kept);

        const Result named =
            collect(target, {"--archives", archive, "--config", ini("[names]\n1=Резервный Р-1\n")});
        QVERIFY2(named.exit == 0, qPrintable(named.err));
        QCOMPARE(count(target, "instruments"), 2);
    }

    void identificationWithNul_data() { databases(); }
    // A NUL in the identification text: stored on either database and
    // shown whole, as "␀".
    void identificationWithNul() {
        QFETCH(QString, db);
        FRESH(target, db);
        const char text[] = "\xc4\xc8\xd1-7xxK\0\xe7\xe0\xe2.1";
        sim_->set_identification(std::string(text, sizeof text - 1));
        for (int run = 0; run < 2; ++run) {
            const Result r =
                collect(target, {"--archives", "hourly", "--since", "2023-02-01 08:00:00"});
            QVERIFY2(r.exit == 0, qPrintable(r.err));
            QVERIFY2(r.out.contains(QStringLiteral("адрес 1 «ДИС-7xxK\u2400зав.1», hourly: "
                                                   "сохранено записей %1")
                                        .arg(run == 0 ? 2 : 0)),
                     qPrintable(r.out));
        }
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(q.exec("SELECT identification FROM instruments"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ДИС-7xxK\u2400зав.1"));
        QVERIFY(!q.next());
        QVERIFY(
            q.exec("SELECT count(*) FROM runs WHERE outcome = 'ok' AND identification = "
                   "'ДИС-7xxK\u2400зав.1'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void databaseOfTheFirstSchema_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("identification");  // as stored, cp1251 on the line
        QTest::addColumn<QByteArray>("told");
        const QByteArray serial("\xc4\xc8\xd1-7xxK \xe7\xe0\xe2.12345");
        QTest::newRow("sqlite") << "sqlite"
                                << "ДИС-7xxK зав.12345" << serial;
        QTest::newRow("postgresql") << "postgresql"
                                    << "ДИС-7xxK зав.12345" << serial;
        // SQLite took a NUL; the instrument is the same one after.
        QTest::newRow("sqlite, a NUL in the text")
            << "sqlite" << QString("ДИС-7xxK") + QChar(0) + "зав.1"
            << QByteArray("\xc4\xc8\xd1-7xxK\0\xe7\xe0\xe2.1", 14);
    }
    // A database written before instruments could share a text, with the
    // failure still on as it was stored then (1970 and "-"): taken over,
    // its failure unknown until it ends, the collection going on from it.
    void databaseOfTheFirstSchema() {
        QFETCH(QString, db);
        QFETCH(QString, identification);
        QFETCH(QByteArray, told);
        FRESH(target, db);
        sim_->set_identification(told.toStdString());
        const auto at = [&](int seq) {
            const auto p = sim_->archive_record(15, seq);
            return qint64(uint32_t(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7]);
        };
        const auto iso = [](qint64 t) {
            return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
        };
        QVERIFY(load_first_schema(target, db));
        {
            QSqlDatabase d = open(target);
            QSqlQuery q(d);
            QVERIFY(q.exec("DELETE FROM archive_failure"));
            q.prepare("UPDATE instruments SET identification = ? WHERE id = 1");
            q.addBindValue(identification);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            for (const QString &sql : QStringList{
                     QString("INSERT INTO archive_failure VALUES (1, 15, %1, 43, 43, '%2', '%3', "
                             "'сбой fram')")
                         .arg(at(43))
                         .arg(iso(at(43)), iso(at(43) + 600)),
                     QString("INSERT INTO archive_failure VALUES (1, 15, %1, 44, 44, '%2', "
                             "'1970-01-01 00:00:00', '-')")
                         .arg(at(44))
                         .arg(iso(at(44)))})
                QVERIFY2(q.exec(sql), qPrintable(sql + ": " + q.lastError().text()));
        }
        const Result r = collect(target, {"--archives", "failure"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        // The failure still on again, and the record after it: no first run.
        QCOMPARE(archive_requests(sim_->log()), 2);
        QCOMPARE(count(target, "archive_failure"), 2);
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(
            q.exec("SELECT failure_end, failure FROM archive_failure WHERE "
                   "instrument = 1 AND seq = 44"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.exec("SELECT identification FROM instruments WHERE id = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString(identification).replace(QChar(0), QChar(0x2400)));
        // A second instrument of the same text is now taken in beside it; the
        // text stays with the instrument it was collected from.
        sim_->add_copy_at(2);
        const Result both = collect(target, {"--address", "1,2", "--archives", "failure"});
        QVERIFY2(both.exit == 0, qPrintable(both.err));
        QVERIFY2(both.err.contains("прибор по адресу 1 собирается под ней, как до сих пор"),
                 qPrintable(both.err));
        QCOMPARE(count(target, "instruments"), 2);
        QVERIFY(q.exec("SELECT count(*) FROM archive_failure WHERE instrument = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // Other tools read the records by stable ASCII names that carry their
    // unit; the export's heading stays beside each column.
    void typedColumnsNamedWithTheirUnit_data() { databases(); }
    void typedColumnsNamedWithTheirUnit() {
        QFETCH(QString, db);
        FRESH(target, db);
        QCOMPARE(collect(target, {"--archives", "hourly", "--since", "2023-02-01 09:00:00"}).exit,
                 0);
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY2(q.exec("SELECT record_no, period_start, ch1_forward_m3, ch1_failure_time_s, "
                        "ch4_flags FROM archive_totals ORDER BY at"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QCOMPARE(q.value(1).toDateTime().toString("yyyy-MM-dd HH:mm:ss"),
                 QString("2023-02-01 09:00:00"));
        const auto payload = sim_->archive_record(0, int(t_0900));
        QCOMPARE(payload.size(), size_t(64));
        float v = 0;
        const uint32_t bits =
            uint32_t(payload[8]) << 24 | payload[9] << 16 | payload[10] << 8 | payload[11];
        std::memcpy(&v, &bits, 4);
        QCOMPARE(q.value(2).toDouble(), double(v));
        QCOMPARE(q.value(2).typeId(), int(QMetaType::Double));

        QVERIFY(
            q.exec("SELECT column_name, heading, unit FROM record_columns WHERE table_name = "
                   "'archive_totals' AND column_name IN ('ch1_forward_m3', "
                   "'ch1_failure_time_s', 'period_start') ORDER BY position"));
        QStringList described;
        while (q.next())
            described << q.value(0).toString() + '|' + q.value(1).toString() + '|' +
                             (q.value(2).isNull() ? "NULL" : q.value(2).toString());
        QCOMPARE(described,
                 QStringList({"period_start|Дата/Время|NULL", "ch1_forward_m3|Vplus(1k). м3|m3",
                              "ch1_failure_time_s|Тотк(1k)|s"}));
        if (db == "postgresql") {
            QVERIFY(
                q.exec("SELECT col_description('archive_failure'::regclass, attnum) FROM "
                       "pg_attribute WHERE attrelid = 'archive_failure'::regclass AND "
                       "attname = 'failure_end'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString("Время снятия отказа"));
        }
    }

    // A database the collector of the first schema wrote against the
    // simulator (its dump under tests/data): every row kept under the new
    // column names, the instruments' first and last place taken from its
    // runs, situations still on made unknown.
    void releasedFirstSchemaMigrated_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<bool>("early_2");
        for (const char *db : {"sqlite", "postgresql"}) {
            QTest::newRow(db) << db << false;
            QTest::addRow("%s, an early build of 2", db) << db << true;
        }
    }
    void releasedFirstSchemaMigrated() {
        QFETCH(QString, db);
        QFETCH(bool, early_2);
        FRESH(target, db);
        QVERIFY(load_first_schema(target, db));
        if (early_2) {
            // What an early build of version 2 made of it: instruments by
            // name or place, situations still on unknown, the columns as
            // they were.
            QSqlDatabase d = open(target);
            QSqlQuery q(d);
            for (const char *sql :
                 {"ALTER TABLE instruments ADD COLUMN name TEXT NOT NULL DEFAULT ''",
                  "ALTER TABLE instruments ADD COLUMN port TEXT NOT NULL DEFAULT ''",
                  "ALTER TABLE instruments ADD COLUMN address INTEGER NOT NULL DEFAULT 0",
                  "UPDATE archive_abnormal SET \"Время снятия НС\" = NULL, \"Номер НС\" = NULL "
                  "WHERE \"Время снятия НС\" = '1970-01-01 00:00:00'",
                  "UPDATE archive_failure SET \"Время снятия отказа\" = NULL, \"Отказ\" = NULL "
                  "WHERE \"Время снятия отказа\" = '1970-01-01 00:00:00'",
                  "INSERT INTO schema_version (version) VALUES (2)"})
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        const QStringList tables{"archive_totals",  "archive_doser",       "archive_abnormal",
                                 "archive_failure", "archive_mode_change", "archive_temperature"};
        QMap<QString, QList<QStringList>> before;
        {
            QSqlDatabase d = open(target);
            for (const QString &t : tables) before[t] = rows(d, t);
        }
        QVERIFY(before["archive_totals"].size() > 0 && before["archive_failure"].size() > 0);
        // Not the instrument of the dump: its records stay as they were.
        sim_->set_identification("N-2");
        const Result r = collect(target, {"--archives", "daily"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));

        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        for (const QString &t : tables) {
            QList<QStringList> expected = before[t];
            // Removal time and kind of a situation still on: unknown now.
            if (t == "archive_abnormal" || t == "archive_failure")
                for (QStringList &row : expected)
                    if (row[6].startsWith("1970-01-01")) row[6] = row[7] = "NULL";
            QCOMPARE(rows(d, t, "WHERE instrument = 1"), expected);
        }
        QVERIFY(
            q.exec("SELECT ch1_forward_m3, situation_end FROM archive_totals, "
                   "archive_abnormal LIMIT 1"));
        QVERIFY(q.exec("SELECT max(version) FROM schema_version"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY(
            q.exec("SELECT id, identification, first_line, first_address, last_line, "
                   "last_address FROM instruments ORDER BY id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QString("ДИС-7xxK зав.12345"));
        QCOMPARE(q.value(2).toString(), QString("/dev/pts/0"));
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(q.value(4).toString(), QString("/dev/pts/0"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QString("N-2"));
        QCOMPARE(q.value(2).toString(), QString::fromStdString(sim_->port()));
        QCOMPARE(q.value(5).toInt(), 1);
        QCOMPARE(count(target, "runs"), 16 + 1);
    }

    void refusedBeforeAnyRequest_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("open_to_others");
        QTest::addColumn<QString>("message");
        const QStringList none;
        QTest::newRow("unreachable postgresql")
            << QStringList{"--db", "postgresql://flowmon@127.0.0.1:1/x"} << QString() << false
            << "база данных недоступна";
        QTest::newRow("password in the address")
            << QStringList{"--db", "postgresql://u:secret@127.0.0.1:1/x"} << QString() << false
            << "пароль в адресе базы не принимается";
        QTest::newRow("sqlite under a file") << QStringList{"--db", "/dev/null/archives.sqlite"}
                                             << QString() << false << "база данных недоступна";
        QTest::newRow("unknown key") << none << "[line]\nspeeed=9600\n"
                                     << false << "неизвестный ключ line/speeed";
        QTest::newRow("batch of none") << none << "[collect]\nbatch=0\n"
                                       << false << "неверное значение batch: «0»";
        QTest::newRow("address out of range") << QStringList{"--address", "248"} << QString()
                                              << false << "неверное значение address: «248»";
        QTest::newRow("unknown archive") << QStringList{"--archives", "hourly,weekly"} << QString()
                                         << false << "неверное значение archives";
        QTest::newRow("bad start") << QStringList{"--since", "31/02/23 00:00:00"} << QString()
                                   << false << "неверное значение since";
        QTest::newRow("password others may read") << none << "[database]\npassword=secret\n"
                                                  << true << "доступен другим пользователям";
    }
    void refusedBeforeAnyRequest() {
        QFETCH(QStringList, args);
        QFETCH(QString, ini);
        QFETCH(bool, open_to_others);
        QFETCH(QString, message);
        QStringList all = args;
        if (!ini.isEmpty()) {
            const QString path = dir_.filePath("collect.ini");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(ini.toUtf8());
            f.close();
            QVERIFY(f.setPermissions(open_to_others
                                         ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                         : QFile::ReadOwner | QFile::WriteOwner));
            all << "--config" << path;
        }
        const Result r = collect(fresh("sqlite"), all);
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!r.err.contains("secret"));
        QVERIFY(sim_->log().empty());
    }

    void passwordFileOfItsOwner() {
        // The same password in a file only its owner reads is taken.
        const QString path = dir_.filePath("private.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            "[collect]\narchives=hourly\nsince=2023-02-01 08:00:00\n[database]\npassword=secret\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const QString target = fresh("sqlite");
        const Result r = collect(target, {"--config", path});
        QCOMPARE(r.exit, 0);
        QCOMPARE(hours(target).size(), 2);
    }

    void portLockedUnderAnyName_data() {
        QTest::addColumn<bool>("alive");  // the process named in the lock still runs
        QTest::newRow("held by a running program") << true;
        QTest::newRow("left by a program gone") << false;
    }
    // The lock is the device's, as other serial programs write it, whatever
    // name of the device the collector is given.
    void portLockedUnderAnyName() {
        QFETCH(bool, alive);
        const QString target = fresh("sqlite");
        const QString device = QString::fromStdString(sim_->port());  // /dev/pts/N
        const QString by_id = dir_.filePath("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");
        QFile::remove(by_id);
        QVERIFY(QFile::link(device, by_id));
        QProcess holder;
        holder.start("sleep", {alive ? "60" : "0"});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        if (!alive) QVERIFY(holder.waitForFinished());
        const QString lock = dir_.filePath("LCK..pts_" + device.section('/', -1));
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("%1\n").arg(pid, 10).toLatin1());
        f.close();
        const Result r = collect(
            target, {"--port", by_id, "--archives", "hourly", "--since", "2023-02-01 09:00:00"});
        if (alive) {
            QCOMPARE(r.exit, 2);
            QVERIFY2(r.err.contains(QStringLiteral("Порт занят процессом %1 (sleep)").arg(pid)),
                     qPrintable(r.err));
            QVERIFY(sim_->log().empty());
            holder.kill();
            QVERIFY(holder.waitForFinished());
            QVERIFY(QFile::exists(lock));  // not the collector's to remove
            QVERIFY(QFile::remove(lock));
        } else {
            QVERIFY2(r.exit == 0, qPrintable(r.err));
            QCOMPARE(hours(target).size(), 1);
            QVERIFY(!QFile::exists(lock));  // taken over, and given back at the end
        }
    }

    // Two collectors on one device under its two names: the second is
    // refused, naming the first, whose lock holds its PID as others write it.
    void twoCollectorsOneDevice() {
        const QString target = fresh("sqlite");
        const QString device = QString::fromStdString(sim_->port());
        const QString by_id = dir_.filePath("usb-FTDI_FT232R_USB_UART_B20K5678-if00-port0");
        QFile::remove(by_id);
        QVERIFY(QFile::link(device, by_id));
        sim_->set_baud(9600);
        QProcess first;
        start(first, target, {"--archives", "hourly", "--since", "2023-01-30 10:00:00"});
        QTRY_VERIFY_WITH_TIMEOUT(archive_requests(sim_->log()) >= 1, 30000);
        QFile lock(dir_.filePath("LCK..pts_" + device.section('/', -1)));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), QStringLiteral("%1\n").arg(first.processId(), 10).toLatin1());
        lock.close();
        const Result second = collect(target, {"--port", by_id, "--archives", "hourly"});
        QCOMPARE(second.exit, 2);
        QVERIFY2(
            second.err.contains(
                QStringLiteral("Порт занят процессом %1 (flowmon-collect)").arg(first.processId())),
            qPrintable(second.err));
        first.kill();
        QVERIFY(first.waitForFinished());
    }

    void serviceUnitGivesThePassword_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("in the configuration file") << "ini";
        QTest::newRow("in a pgpass file") << "pgpass";
    }
    // The shipped unit's command and environment as systemd sets them up
    // for its user of the run: the files it loads are in the credentials
    // folder, copies only that user reads (0400). Each documented way to
    // give a PostgreSQL password reaches the server.
    void serviceUnitGivesThePassword() {
        QFETCH(QString, way);
        if (!pg_ok_ && PgServer::bin_dir().isEmpty()) QSKIP("PostgreSQL is not installed");
        QVERIFY(pg_ok_);
        const QString role = QStringLiteral("collector%1").arg(++serial_);
        const QString base = QStringLiteral("unit%1").arg(serial_);
        const QString password = "Пароль-7 x:y";
        QVERIFY(pg_.add_password_role(role, password, base));
        const QString url =
            QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role).arg(pg_.port()).arg(base);
        // The server asks that role for its password from now on.
        const auto refused_without = [&] {
            bool refused = false;
            {
                QSqlDatabase d = QSqlDatabase::addDatabase("QPSQL", role);
                d.setHostName("127.0.0.1");
                d.setPort(pg_.port());
                d.setUserName(role);
                d.setDatabaseName(base);
                refused = !d.open();
            }
            QSqlDatabase::removeDatabase(role);
            return refused;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused_without(), 10000);

        QFile unit(QStringLiteral(FLOW_SOURCE_DIR "/packaging/flowmon-collect.service"));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        QStringList exec, environment, credentials;
        for (QString line : QString::fromUtf8(unit.readAll()).split('\n')) {
            // The pgpass line is shipped commented out: the documented way
            // is to uncomment it.
            if (way == "pgpass" && line.startsWith("#LoadCredential=pgpass:")) line.remove(0, 1);
            if (line.startsWith("ExecStart=")) exec = line.mid(10).split(' ', Qt::SkipEmptyParts);
            if (line.startsWith("Environment=")) environment << line.mid(12);
            if (line.startsWith("LoadCredential=")) credentials << line.mid(15).section(':', 0, 0);
        }
        QVERIFY(!exec.isEmpty());
        QTemporaryDir folder;
        const QString credentials_dir = folder.filePath("credentials");
        QVERIFY(QDir().mkpath(credentials_dir));
        const QMap<QString, QString> files{
            {"collect.ini",
             QStringLiteral("[line]\nport=%1\nspeed=115200\nwait=0.3\nattempts=1\nlock-dir=%2\n"
                            "[collect]\naddresses=1\narchives=hourly\nsince=2023-02-01 "
                            "08:00:00\n[database]\ndb=%3\n%4")
                 .arg(QString::fromStdString(sim_->port()), dir_.path(), url,
                      way == "ini" ? "password=" + password + "\n" : QString())},
            {"pgpass", QStringLiteral("127.0.0.1:%1:%2:%3:%4\n")
                           .arg(pg_.port())
                           .arg(base, role, QString(password).replace(':', "\\:"))}};
        for (const QString &id : credentials) {
            QVERIFY2(files.contains(id), qPrintable(id));
            QFile f(credentials_dir + "/" + id);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(files[id].toUtf8());
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner));
        }
        QVERIFY2(credentials.contains(way == "ini" ? "collect.ini" : "pgpass"),
                 qPrintable(credentials.join(',')));

        const auto expand = [&](QString text) {
            return text.replace("${CREDENTIALS_DIRECTORY}", credentials_dir)
                .replace("%d", credentials_dir);
        };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("PGPASSFILE");
        env.insert("HOME", folder.path());  // no ~/.pgpass of the test's user
        for (const QString &e : environment)
            env.insert(e.section('=', 0, 0), expand(e.section('=', 1)));
        env.insert("XDG_DATA_HOME", folder.path());
        env.insert("CREDENTIALS_DIRECTORY", credentials_dir);
        QStringList args;
        for (const QString &a : exec.mid(1)) args << expand(a);
        QCOMPARE(exec.first(), QString("/usr/bin/flowmon-collect"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("./flowmon-collect", args);
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(hours(pg_.url(base)).size(), 2);
    }

    // The figures of each run for the node exporter's textfile collector:
    // counters carried on from the file, the last success kept through a
    // failed run.
    void metricsForTheTextfileCollector() {
        const QString target = fresh("sqlite");
        QTemporaryDir textfiles;
        const QString file = textfiles.filePath("flowmon-collect.prom");
        const QString line = QString::fromStdString(sim_->port());
        const QString hourly = "{line=\"" + line + "\",address=\"1\",archive=\"hourly\"}";
        const QString instrument = "{line=\"" + line + "\",address=\"1\",archive=\"instrument\"}";
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QElapsedTimer wall;
        wall.start();
        QCOMPARE(collect(target, {"--archives", "hourly", "--since", "2023-02-01 08:00:00",
                                  "--metrics", file})
                     .exit,
                 0);
        const double elapsed = double(wall.elapsed()) / 1000;
        auto m = metrics(file);
        QCOMPARE(m.value("TYPE flowmon_collect_rows_stored_total"), QString("counter"));
        QCOMPARE(m.value("TYPE flowmon_collect_failures_total"), QString("counter"));
        QCOMPARE(m.value("TYPE flowmon_collect_last_success_timestamp_seconds"), QString("gauge"));
        QCOMPARE(m.value("TYPE flowmon_collect_run_duration_seconds"), QString("gauge"));
        QCOMPARE(m.value("flowmon_collect_rows_stored_total" + hourly), QString("2"));
        QCOMPARE(m.value("flowmon_collect_failures_total" + hourly), QString("0"));
        const qint64 success =
            m.value("flowmon_collect_last_success_timestamp_seconds" + hourly).toLongLong();
        QVERIFY2(success >= before && success <= QDateTime::currentSecsSinceEpoch(),
                 qPrintable(QString::number(success)));
        const double took =
            m.value("flowmon_collect_run_duration_seconds{line=\"" + line + "\"}").toDouble();
        QVERIFY2(took > 0 && took < elapsed, qPrintable(QString::number(took)));

        // The instrument falls silent: a failure counted, nothing else moves.
        sim_->inject(sim::Fault::Silence, -1);
        QCOMPARE(collect(target, {"--archives", "hourly", "--metrics", file}).exit, 1);
        m = metrics(file);
        QCOMPARE(m.value("flowmon_collect_failures_total" + instrument), QString("1"));
        QCOMPARE(m.value("flowmon_collect_rows_stored_total" + hourly), QString("2"));
        QCOMPARE(m.value("flowmon_collect_last_success_timestamp_seconds" + hourly).toLongLong(),
                 success);
        // Only the file: the temporary one it was written as is gone.
        QCOMPARE(QDir(textfiles.path()).entryList(QDir::Files),
                 QStringList{"flowmon-collect.prom"});
    }

    void silentInstrumentNamedOthersCollected() {
        const QString target = fresh("sqlite");
        const Result r = collect(target, {"--address", "7,1", "--archives", "hourly", "--since",
                                          "2023-02-01 09:00:00", "--quiet"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("адрес 7: ошибка: прибор не отвечает"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(hours(target).size(), 1);
    }

private:
    static sim::Options quiet() {
        sim::Options o;
        o.ticking = false;
        return o;
    }
    void databases() {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    // A database with nothing in it.
    QString fresh(const QString &kind) {
        if (kind == "sqlite") {
            const QString path = dir_.filePath(QStringLiteral("a%1.sqlite").arg(++serial_));
            return path;
        }
        if (!pg_ok_) return {};
        const QString name = QStringLiteral("c%1").arg(++serial_);
        QSqlDatabase d = pg_.connect(name);
        QSqlQuery(d).exec("CREATE DATABASE " + name);
        return pg_.url(name);
    }
    QSqlDatabase open(const QString &target) {
        const QString name = QStringLiteral("check%1").arg(++serial_);
        if (target.startsWith("postgresql://")) {
            const QUrl url(target);
            QSqlDatabase d = QSqlDatabase::addDatabase("QPSQL", name);
            d.setHostName(url.host());
            d.setPort(url.port());
            d.setUserName(url.userName());
            d.setDatabaseName(url.path().mid(1));
            d.open();
            return d;
        }
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", name);
        d.setDatabaseName(target);
        d.open();
        return d;
    }
    QList<qint64> hours(const QString &target) {
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QList<qint64> at;
        if (!q.exec("SELECT at FROM archive_totals WHERE archive = 0 ORDER BY at")) return {-1};
        while (q.next()) at << q.value(0).toLongLong();
        return at;
    }
    static QList<qint64> expected_hours(qint64 from, qint64 to) {
        QList<qint64> at;
        for (qint64 t = from; t <= to; t += hour) at << t;
        return at;
    }
    // The database the collector of the first schema wrote against the
    // simulator, from its dump.
    bool load_first_schema(const QString &target, const QString &db) {
        QFile dump(QStringLiteral(FLOW_SOURCE_DIR "/tests/data/archives-v1.%1.sql").arg(db));
        if (!dump.open(QIODevice::ReadOnly)) return false;
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        for (const QString &sql : QString::fromUtf8(dump.readAll()).split(";\n")) {
            QStringList lines = sql.split('\n');
            lines.removeIf([](const QString &l) { return l.startsWith("--"); });
            const QString statement = lines.join('\n').trimmed();
            if (!statement.isEmpty() && !q.exec(statement)) {
                qWarning() << statement << q.lastError().text();
                return false;
            }
        }
        return true;
    }
    // Every row of a table in key order, each value as text ("NULL" for none).
    static QList<QStringList> rows(QSqlDatabase &d, const QString &table,
                                   const QString &where = {}) {
        QSqlQuery q(d);
        QList<QStringList> out;
        if (!q.exec(QStringLiteral("SELECT * FROM %1 %2 ORDER BY instrument, archive, at, seq")
                        .arg(table, where)))
            return {{q.lastError().text()}};
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << row;
        }
        return out;
    }
    int count(const QString &target, const char *table) {
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) || !q.next()) return -1;
        return q.value(0).toInt();
    }
    int runs(const QString &target, const char *outcome, bool cut_off = false) {
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT count(*) FROM runs WHERE outcome = ? AND ended IS %1NULL")
                      .arg(cut_off ? "" : "NOT "));
        q.addBindValue(QString::fromLatin1(outcome));
        if (!q.exec() || !q.next()) return -1;
        return q.value(0).toInt();
    }
    // Failure records (archive 15) the simulator holds that began at `since` or later.
    int expected_failures(uint32_t since) const {
        int n = 0;
        for (int number = 0; number < 60; ++number) {
            const auto p = sim_->archive_record(15, number);
            if (p.size() < 8) continue;
            const uint32_t start = uint32_t(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7];
            n += start >= since;
        }
        return n;
    }
    // A Prometheus text file: "TYPE <name>" to its type, "<name>{labels}" to
    // its value; empty when a line is neither a comment nor a sample.
    static QMap<QString, QString> metrics(const QString &path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QMap<QString, QString> found;
        static const QRegularExpression sample(R"(^([a-z_]+)(\{[^}]*\}) (\S+)$)");
        for (const QString &l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (l.startsWith("# TYPE ")) {
                found["TYPE " + l.section(' ', 2, 2)] = l.section(' ', 3);
                continue;
            }
            if (l.startsWith("# HELP ")) continue;
            const auto m = sample.match(l);
            if (!m.hasMatch()) return {};
            found[m.captured(1) + m.captured(2)] = m.captured(3);
        }
        return found;
    }
    // A configuration file of the collector's owner alone.
    QString ini(const QString &text) {
        const QString path = dir_.filePath(QStringLiteral("c%1.ini").arg(++serial_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(text.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QStringList base(const QString &target) const {
        return {"--port",     QString::fromStdString(sim_->port()),
                "--address",  "1",
                "--speed",    "115200",
                "--wait",     "0.3",
                "--attempts", "1",
                "--lock-dir", dir_.path(),
                "--db",       target};
    }
    void start(QProcess &p, const QString &target, const QStringList &extra) {
        p.start(QStringLiteral("./flowmon-collect"), base(target) + extra);
    }
    Result collect(const QString &target, const QStringList &extra) {
        QProcess p;
        start(p, target, extra);
        Result r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QTemporaryDir dir_;
    PgServer pg_;
    bool pg_ok_ = false;
    int serial_ = 0;
    std::unique_ptr<sim::Simulator> sim_;
};

QTEST_GUILESS_MAIN(TestCollect)
#include "tst_collect.moc"
