// The collector against the line and the databases.
//  - 10,000 hourly records from one instrument at 115200 bit/s into SQLite and
//    into PostgreSQL: the run's time against the time its frames and silences
//    take on the wire (the database must not slow the line), and the resident
//    memory along the run;
//  - rows per second each database takes with the line out of the way;
//  - a site: 16 Modbus TCP gateways of 4 instruments each, collected by one
//    run into one PostgreSQL, against one line alone, every row counted once;
//    and its run with nothing new against the requests it must make.
//   bench_collect [--short]
// --short (CTest) reads 1,000 records and runs a site of 2 lines with 2
// instruments. A failed collection is printed and ends the run with a failure.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "archive_reply.h"
#include "bench_common.h"
#include "core/archive_records.h"
#include "engine/archive_db.h"
#include "engine/collect.h"
#include "line/archive_read.h"
#include "line/config.h"
#include "line/link_open.h"
#include "pg_server.h"
#include "simulator.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kClockReg = 432769;
constexpr uint32_t kClock = 1704067200 + 1800;  // 01/01/24 00:30:00
constexpr uint32_t kNewest = 1704063600;        // 31/12/23 23:00:00
// Request: address, function, mode, archive 2, count 2, selector 6, CRC 2;
// reply: address, function, byte count, 64 record bytes, CRC 2.
constexpr double kBytesPerRecord = 15 + 69;
constexpr double kTarget = 1.05;

std::vector<uint8_t> totals(uint32_t t) {
    sim::TotalsRecord r;
    r.time = t;
    for (int k = 0; k < 4; ++k) r.channel[k] = {float(t % 1000) + k, 0.5f, 0, 0};
    return r.bytes();
}

// `records` hourly records ending at kNewest, kept by the simulator itself.
void fill(sim::Simulator &s, int records) {
    s.set_u32(kClockReg, kClock);
    s.clear_archive(0);
    for (int i = 0; i < records; ++i)
        s.set_archive_record(0, int(kNewest - 3600u * i), totals(kNewest - 3600u * i));
}

CollectSettings settings(const sim::Simulator &s, std::vector<int> addresses, int records) {
    CollectSettings c;
    c.link.port = QByteArray::fromStdString(s.port());
    c.link.baud = kBaud;
    c.link.wait = {0, 300000};
    c.link.byte = {0, 20000};
    c.attempts = 3;
    c.addresses = std::move(addresses);
    c.archives = {0};
    c.since = int64_t(kNewest) - 3600 * int64_t(records - 1);
    return c;
}

bool line_run(const char *name, const DbTarget &target, int records) {
    sim::Options o;
    o.ticking = false;
    o.keep_log = false;
    sim::Simulator s(o);
    if (!s.start()) return false;
    fill(s, records);
    s.set_baud(kBaud);
    ArchiveDb db;
    if (!db.open(target)) {
        std::printf("%s: %s\n", name, qPrintable(db.error()));
        return false;
    }
    // The same requests with no database behind them: what this machine's
    // line does at the moment, so a loaded machine is not blamed on the store.
    LinkSettings link = settings(s, {1}, records).link;
    link.address = 1;
    config::device_num = 1;
    config::number_of_retries = 3;
    if (open_link(link) != 0) return false;
    ReadPlan plan;
    plan.archive = 0;
    plan.mode = 1;
    plan.buffer_size = 67;
    plan.start = int64_t(kNewest) - 3600 * int64_t(records - 1);
    plan.interval = 3600;
    plan.requests = records;
    QElapsedTimer alone;
    alone.start();
    if (read_archive_requests(plan, 0, records, {}).kind != ArchiveReadEnd::done) return false;
    const double alone_seconds = alone.nsecsElapsed() / 1e9;

    double first_quarter = 0, peak = 0;
    int64_t seen = 0;
    Collector c(db, settings(s, {1}, records), [&](const QString &) {
        const double now = bench::resident_bytes();
        if (++seen == std::max<int64_t>(2, records / 250 / 4)) first_quarter = now;
        peak = std::max(peak, now);
    });
    QElapsedTimer t;
    t.start();
    const auto out = c.run();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (out.size() != 1 || !out[0].ok || out[0].rows != records) {
        std::printf("%s: collection failed: %s, %lld rows\n", name,
                    out.empty() ? "nothing" : qPrintable(out[0].error),
                    out.empty() ? 0LL : (long long)out[0].rows);
        return false;
    }
    const double wire = bench::wire_seconds(kBytesPerRecord * records, records, kBaud);
    std::printf(
        "%s: %d hourly records at %d bit/s in %.2f s, wire limit %.2f s, ratio %.3f "
        "(target <= %.2f)%s\n",
        name, records, kBaud, seconds, wire, seconds / wire, kTarget,
        seconds / wire <= kTarget ? "" : "  ABOVE TARGET");
    std::printf(
        "%s: the same requests without a database %.2f s, ratio %.3f; the collector "
        "against them %.3f\n",
        name, alone_seconds, alone_seconds / wire, seconds / alone_seconds);
    std::printf("%s: resident %.1f MB after the first quarter, %.1f MB at most (+%.2f MB)\n", name,
                first_quarter / 1e6, peak / 1e6, (peak - first_quarter) / 1e6);
    return true;
}

bool db_rate(const char *name, const DbTarget &target, int rows) {
    ArchiveDb db;
    if (!db.open(target)) return false;
    const int64_t id = db.instrument(QStringLiteral("скорость базы"));
    QElapsedTimer t;
    t.start();
    int64_t stored = 0;
    for (int at = 0; at < rows; at += 250) {
        std::vector<ArchiveDb::Row> batch;
        for (int i = at; i < std::min(rows, at + 250); ++i) {
            batch.push_back({0, 0, false, reply_of(totals(kNewest - 3600u * uint32_t(i)))});
        }
        const int64_t n = db.store(id, batch);
        if (n < 0) return false;
        stored += n;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf(
        "%s: %lld rows in transactions of 250 in %.2f s: %.0f rows/s, the line at %d "
        "bit/s brings %.0f\n",
        name, (long long)stored, seconds, stored / seconds, kBaud,
        1 / bench::wire_seconds(kBytesPerRecord, 1, kBaud));
    return stored == rows;
}

// Runs flowmon-collect with these arguments; its wall time, or -1 when it
// failed (said on stdout).
double collect_run(const char *what, const QStringList &args) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("./flowmon-collect", args);
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        std::printf("%s: the collector failed (%d): %s\n", what, p.exitCode(),
                    p.readAllStandardError().left(2000).constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

// A site: `lines` Modbus TCP gateways on loopback, `per_line` instruments
// behind each at 115200 bit/s, `records` hourly records each and empty
// journals, collected by one run into one PostgreSQL. Its wall time against
// one line collected alone, every row counted once; then a run with nothing
// new against the requests it must make.
bool fleet(PgServer &pg, int lines, int per_line, int records) {
    std::vector<std::unique_ptr<sim::Simulator>> sims;
    QTemporaryDir dir;
    const QString folder = dir.filePath("lines");
    QDir().mkpath(folder);
    for (int l = 0; l < lines; ++l) {
        sim::Options o;
        o.ticking = false;
        auto s = std::make_unique<sim::Simulator>(o);
        for (int k = 2; k <= per_line; ++k) s->add_instrument(uint8_t(k));
        if (!s->listen_tcp(0, sim::TcpFraming::Mbap) || !s->start()) return false;
        for (int k = 1; k <= per_line; ++k) {
            s->choose(uint8_t(k));
            for (int a = 0; a < archive_count; ++a) s->clear_archive(a);
            fill(*s, records);
            s->set_identification(QStringLiteral("L%1 N%2").arg(l).arg(k).toStdString());
        }
        s->set_baud(kBaud);
        QStringList addresses;
        for (int k = 1; k <= per_line; ++k) addresses << QString::number(k);
        QFile ini(QStringLiteral("%1/line%2.ini").arg(folder).arg(l, 2, 10, QLatin1Char('0')));
        if (!ini.open(QIODevice::WriteOnly)) return false;
        ini.write(
            QStringLiteral(
                "[line]\nkind=modbus-tcp\nhost=127.0.0.1\ntcp-port=%1\n"
                "[collect]\naddresses=%2\narchives=hourly,doser,abnormal,failure,mode-change\n")
                .arg(s->tcp_port())
                .arg(addresses.join(','))
                .toUtf8());
        sims.push_back(std::move(s));
    }
    QSqlDatabase admin = pg.connect("fleet-admin");
    for (const char *db : {"alone", "fleet"})
        QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(db));
    const QString since =
        QDateTime::fromSecsSinceEpoch(int64_t(kNewest) - 3600 * int64_t(records - 1), Qt::UTC)
            .toString("yyyy-MM-dd HH:mm:ss");
    const QStringList common{"--wait", "0.3", "--since", since, "--quiet"};

    const double alone = collect_run(
        "fleet, one line alone",
        QStringList{"--config", folder + "/line00.ini", "--db", pg.url("alone")} + common);
    if (alone < 0) return false;
    for (auto &s : sims) s->clear_log();
    const double all =
        collect_run("fleet", QStringList{"--config", folder, "--db", pg.url("fleet")} + common);
    if (all < 0) return false;

    QSqlDatabase db = pg.connect("fleet-check", "fleet");
    QSqlQuery q(db);
    q.exec(
        "SELECT count(*), count(DISTINCT (instrument, at)), count(DISTINCT instrument) FROM "
        "archive_totals");
    q.next();
    const qlonglong rows = q.value(0).toLongLong(), distinct = q.value(1).toLongLong(),
                    instruments = q.value(2).toLongLong();
    const qlonglong expected = qlonglong(lines) * per_line * records;
    const double wire = per_line * bench::wire_seconds(kBytesPerRecord * records, records, kBaud);
    constexpr double kFleetTarget = 1.15;
    std::printf(
        "fleet: %d Modbus TCP lines, %d instruments each, %d hourly records an instrument at %d "
        "bit/s, into one PostgreSQL: %lld rows of %lld expected, %lld distinct, %lld "
        "instruments\n",
        lines, per_line, records, kBaud, rows, expected, distinct, instruments);
    std::printf(
        "fleet: all lines in %.2f s, one line alone %.2f s (its wire limit %.2f s): ratio %.3f "
        "(target <= %.2f)%s\n",
        all, alone, wire, all / alone, kFleetTarget,
        all / alone <= kFleetTarget ? "" : "  ABOVE TARGET");

    // Nothing new: to meet each instrument (probe, channel count,
    // identification), one register read for the hourly archive, one request
    // per journal.
    for (auto &s : sims) s->clear_log();
    const double idle = collect_run(
        "fleet, nothing new", QStringList{"--config", folder, "--db", pg.url("fleet")} + common);
    if (idle < 0) return false;
    size_t requests = 0;
    for (auto &s : sims) requests += s->log().size();
    constexpr int kMeet = 3, kPeriodic = 1, kJournals = 4 + 5 + 1 + 1;
    const size_t required = size_t(lines) * per_line * (kMeet + kPeriodic + kJournals);
    std::printf(
        "fleet, nothing new: %zu requests in %.2f s, required %zu (%d an instrument: %d to meet "
        "it, %d periodic archive, %d journals): ratio %.3f (target 1.000)%s\n",
        requests, idle, required, kMeet + kPeriodic + kJournals, kMeet, kPeriodic, kJournals,
        double(requests) / double(required), requests == required ? "" : "  ABOVE TARGET");
    return rows == expected && distinct == expected && instruments == lines * per_line;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::printf("library: %s\n", why.c_str());
        return 1;
    }
    const int records = short_mode ? 1000 : 10000;
    QTemporaryDir dir;
    PgServer pg;
    pg.set_fsync(true);
    QString pg_error;
    const bool have_pg = pg.start(pg_error);
    if (!have_pg) std::printf("PostgreSQL: %s\n", qPrintable(pg_error));

    bool ok = line_run("sqlite", {dir.filePath("line.sqlite"), {}}, records);
    ok = ok && (!have_pg || line_run("postgresql", {pg.url(), {}}, records));
    ok = ok && db_rate("sqlite", {dir.filePath("rate.sqlite"), {}}, records);
    ok = ok && (!have_pg || db_rate("postgresql", {pg.url(), {}}, records));
    ok = ok && (!have_pg || (short_mode ? fleet(pg, 2, 2, 100) : fleet(pg, 16, 4, 1000)));
    if (!ok) {
        std::printf("bench_collect: failed\n");
        return 1;
    }
    // Without PostgreSQL where it is installed, the figures are not all there.
    return have_pg || PgServer::bin_dir().isEmpty() ? 0 : 1;
}
