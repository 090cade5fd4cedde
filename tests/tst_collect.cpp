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
#include <QTemporaryDir>
#include <QtTest>

#include "pg_server.h"
#include "simulator.h"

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

        // The failure ends: its record takes the removal time, no row is added,
        // and from then on one look past it is all.
        auto ongoing = sim_->archive_record(15, 44);
        QCOMPARE(ongoing.size(), size_t(12));
        QCOMPARE(ongoing[0] | ongoing[1] | ongoing[2] | ongoing[3], 0);
        const uint32_t ended = t_1030 - 60;  // 01/02/23 10:29:00
        for (int i = 0; i < 4; ++i) ongoing[size_t(i)] = uint8_t(ended >> (24 - 8 * i));
        sim_->set_archive_record(15, 44, ongoing);
        QCOMPARE(collect(target, {"--archives", "failure"}).exit, 0);
        QCOMPARE(count(target, "archive_failure"), expected_failures(1675072800));
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(q.exec("SELECT \"Время снятия отказа\" FROM archive_failure WHERE seq = 44"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString().left(19).replace('T', ' '), QString("2023-02-01 10:29:00"));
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
        // The next run comes when the killed run's last answer has gone by,
        // as a scheduler's next run does: an answer still on its way when a
        // new run opens the port spoils that run's first requests.
        QTest::qWait(1000);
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

    void typedColumnsAsExported() {
        const QString target = fresh("sqlite");
        QCOMPARE(collect(target, {"--archives", "hourly", "--since", "2023-02-01 09:00:00"}).exit,
                 0);
        QSqlDatabase d = open(target);
        QSqlQuery q(d);
        QVERIFY(
            q.exec("SELECT \"№ записи\", \"Дата/Время\", \"Vplus(1k). м3\", \"Тотк(1k)\", "
                   "\"Флаги НС(4k)\" FROM archive_totals"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QCOMPARE(q.value(1).toString(), QString("2023-02-01 09:00:00"));
        const auto payload = sim_->archive_record(0, int(t_0900));
        QCOMPARE(payload.size(), size_t(64));
        float v = 0;
        const uint32_t bits =
            uint32_t(payload[8]) << 24 | payload[9] << 16 | payload[10] << 8 | payload[11];
        std::memcpy(&v, &bits, 4);
        QCOMPARE(q.value(2).toDouble(), double(v));
        QCOMPARE(q.value(2).typeId(), int(QMetaType::Double));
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

    void lockedPort() {
        const QString target = fresh("sqlite");
        QString name = QString::fromStdString(sim_->port());
        name.replace('/', '_');
        const QByteArray lock =
            QFile::encodeName(dir_.filePath("flowmon-collect." + name + ".lock"));
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "4242\n", 5, 0), ssize_t(5));
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const Result r = collect(target, {"--archives", "hourly"});
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains("занят") && r.err.contains("4242"), qPrintable(r.err));
        QVERIFY(sim_->log().empty());
        ::close(fd);
        QCOMPARE(collect(target, {"--archives", "hourly", "--since", "2023-02-01 09:00:00"}).exit,
                 0);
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
