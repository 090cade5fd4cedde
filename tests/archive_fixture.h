// Archive databases made by the tests of the data layer and the reports:
// SQLite files and databases on a PostgreSQL server of the test's own,
// filled through ArchiveDb with reply bytes built as the simulator builds
// them.
#pragma once

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <array>

#include "archive_reply.h"
#include "archives.h"
#include "engine/archive_db.h"
#include "pg_server.h"

// A database with nothing in it, of the row's kind; PostgreSQL is skipped
// only where it is not installed.
#define FRESH_DB(target, fixture)                                                                \
    QFETCH(QString, kind);                                                                       \
    const QString target = (fixture).fresh(kind);                                                \
    if (target.isEmpty() && PgServer::bin_dir().isEmpty()) QSKIP("PostgreSQL is not installed"); \
    QVERIFY2(!target.isEmpty(), "the PostgreSQL server of the test did not start")

class ArchiveFixture {
public:
    // initTestCase: the server, started once.
    void start() {
        QString why;
        pg_ok_ = pg_.start(why);
        if (!pg_ok_) qWarning("PostgreSQL: %s", qPrintable(why));
    }
    static void kinds() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgres") << QStringLiteral("postgres");
    }
    QString fresh(const QString &kind) {
        if (kind == QLatin1String("sqlite"))
            return dir_.filePath(QStringLiteral("a%1.sqlite").arg(++serial_));
        if (!pg_ok_) return {};
        const QString name = QStringLiteral("c%1").arg(++serial_);
        {
            QSqlDatabase d = pg_.connect(name);
            QSqlQuery(d).exec(QStringLiteral("CREATE DATABASE ") + name);
        }
        QSqlDatabase::removeDatabase(name);
        return pg_.url(name);
    }
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    PgServer pg_;
    bool pg_ok_ = false;
    int serial_ = 0;
};

// Seconds of a time of the instrument's clock, "yyyy-MM-dd HH:mm".
inline int64_t at_time(const char *text) {
    const QDateTime t =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// A totals record: channel k's counters and failure time.
struct Counters {
    std::array<float, 4> forward{}, reverse{};
    std::array<uint32_t, 4> failure{};
};
inline ArchiveDb::Row totals_row(int archive, int64_t at, const Counters &c) {
    sim::TotalsRecord r;
    r.time = uint32_t(at);
    for (size_t k = 0; k < 4; ++k) r.channel[k] = {c.forward[k], c.reverse[k], c.failure[k], 0};
    return {archive, 0, false, reply_of(r.bytes())};
}

// A finished run of one archive.
inline void add_run(ArchiveDb &db, int64_t instrument, int archive, const QString &outcome,
                    std::optional<int64_t> from, std::optional<int64_t> to,
                    const QString &error = {}) {
    RunRecord run;
    run.instrument = instrument;
    run.identification = QStringLiteral("x");
    run.port = QStringLiteral("/dev/ttyUSB0");
    run.address = 1;
    run.archive = archive;
    const int64_t id = db.begin_run(run);
    QVERIFY(id > 0);
    run.asked_from = from;
    run.asked_to = to;
    run.outcome = outcome;
    run.error = error;
    QVERIFY(db.finish_run(id, run));
}
