// flowmon-collect: the program's face for a scheduler. One line per run,
// its instruments by address, their archives into the database.
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "app/collect/collect_metrics.h"
#include "app/collect/collect_options.h"
#include "engine/archive_db.h"
#include "engine/collect.h"
#include "line/config.h"
#include "line/port_lock.h"

namespace {

constexpr int exit_ok = 0, exit_some_failed = 1, exit_refused = 2;

void say(FILE *to, const QString &text) {
    // Written by its length: a NUL in an instrument's text ends no line.
    const QByteArray bytes = visible_nul(text).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

int refuse(const QString &why) {
    say(stderr, QStringLiteral("flowmon-collect: %1").arg(why));
    return exit_refused;
}

// Under the shipped unit systemd hands the collector a copy of the pgpass
// file that only the collector's user reads.
void take_credentials() {
    const QString dir = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (dir.isEmpty() || qEnvironmentVariableIsSet("PGPASSFILE")) return;
    const QString pgpass = dir + QStringLiteral("/pgpass");
    if (QFile::exists(pgpass)) qputenv("PGPASSFILE", QFile::encodeName(pgpass));
}

QString summary(const ArchiveSummary &s) {
    QString who = QStringLiteral("адрес %1").arg(s.address);
    if (!s.identification.isEmpty()) who += QStringLiteral(" «%1»").arg(s.identification);
    if (!s.name.isEmpty()) who += QStringLiteral(" (%1)").arg(s.name);
    const QString what =
        s.archive < 0 ? QString() : QStringLiteral(", %1").arg(archive_label(s.archive));
    if (!s.ok) return QStringLiteral("%1%2: ошибка: %3").arg(who, what, s.error);
    return QStringLiteral("%1%2: сохранено записей %3, запросов %4")
        .arg(who, what)
        .arg(s.rows)
        .arg(s.requests);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flowmon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLOW_VERSION));

    const CollectParse parsed = parse_collect_args(QCoreApplication::arguments());
    if (parsed.help) {
        say(stdout, parsed.error.isEmpty() ? QStringLiteral("flowmon-collect " FLOW_VERSION)
                                           : parsed.error);
        return exit_ok;
    }
    if (!parsed.run) return refuse(parsed.error);
    const CollectRun &run = *parsed.run;

    // The window checks the same folder before it opens a port. A gateway
    // serves its clients in turn: no lock there.
    qputenv("FLOWMON_LOCK_DIR", QFile::encodeName(run.lock_dir));
    const bool serial = !run.collect.link.over_tcp();
    const port_lock::Taken lock = serial ? port_lock::take(run.collect.link.port, run.lock_dir)
                                         : port_lock::Taken{true, {}, {}};
    if (lock.held_by)
        return refuse(QStringLiteral("порт %1: %2")
                          .arg(QString::fromLocal8Bit(run.collect.link.port),
                               port_lock::busy_text(*lock.held_by)));
    if (!lock.ok) return refuse(lock.error);
    // Released on every way out of main; a killed run leaves a stale lock
    // that the next one takes over.
    struct Unlock {
        const CollectRun &run;
        ~Unlock() {
            if (!run.collect.link.over_tcp()) port_lock::release(run.collect.link.port, run.lock_dir);
        }
    } unlock{run};
    take_credentials();

    ArchiveDb db;
    if (!db.open(run.db)) return refuse(db.error());

    std::string why;
    const QByteArray beside = QFile::encodeName(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/c_files/main.so"));
    const bool loaded =
        config::load_library(beside.constData(), why) || config::load_library(config::so_file, why);
    if (!loaded)
        return refuse(
            QStringLiteral("библиотека связи не загружена: %1").arg(QString::fromStdString(why)));

    const bool progress = !run.quiet && ::isatty(STDERR_FILENO);
    Collector collector(db, run.collect, [progress](const QString &text) {
        if (!progress) return;
        std::fprintf(stderr, "\r%s\033[K", text.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    QElapsedTimer took;
    took.start();
    const std::vector<ArchiveSummary> summaries = collector.run();
    if (progress) std::fputs("\r\033[K", stderr);
    QString unwritten;
    if (!run.metrics.isEmpty() &&
        !write_metrics(run.metrics, line_name(run.collect.link), summaries,
                       double(took.nsecsElapsed()) / 1e9, QDateTime::currentSecsSinceEpoch(),
                       unwritten))
        say(stderr, QStringLiteral("flowmon-collect: %1").arg(unwritten));

    for (const QString &warning : collector.warnings())
        say(stderr, QStringLiteral("flowmon-collect: предупреждение: %1").arg(warning));
    bool failed = !unwritten.isEmpty();
    for (const ArchiveSummary &s : summaries) {
        failed |= !s.ok;
        if (!s.ok)
            say(stderr, summary(s));
        else if (!run.quiet)
            say(stdout, summary(s));
    }
    return failed ? exit_some_failed : exit_ok;
}
