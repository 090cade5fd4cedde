// flowmon-collect: the program's face for a scheduler. One line per run,
// its instruments by address, their archives into the database.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "app/collect/collect_options.h"
#include "engine/archive_db.h"
#include "engine/collect.h"
#include "line/config.h"

namespace {

constexpr int exit_ok = 0, exit_some_failed = 1, exit_refused = 2;

void say(FILE *to, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

int refuse(const QString &why) {
    say(stderr, QStringLiteral("flowmon-collect: %1").arg(why));
    return exit_refused;
}

// One collector per port, whichever user runs it: an advisory lock on a file
// named after the port, held until the process ends.
QString lock_port(const QString &dir, const QByteArray &port) {
    QByteArray name = port;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    const QString path =
        dir + QStringLiteral("/flowmon-collect.%1.lock").arg(QString::fromLatin1(name));
    const QByteArray file = QFile::encodeName(path);
    int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QStringLiteral("файл блокировки %1 не открывается").arg(path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        return QStringLiteral("порт %1 занят: на нём уже идёт сбор (PID %2, блокировка %3)")
            .arg(QString::fromLocal8Bit(port),
                 QString::fromLatin1(pid, n > 0 ? int(n) : 0).trimmed(), path);
    }
    const QByteArray own = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, own.constData(), size_t(own.size()), 0) < 0) {
        // The PID is only a hint for the message of a second collector.
    }
    return {};  // the descriptor stays open: the lock lives with the process
}

QString summary(const ArchiveSummary &s) {
    const QString who =
        QStringLiteral("адрес %1%2")
            .arg(s.address)
            .arg(s.identification.isEmpty() ? QString()
                                            : QStringLiteral(" «%1»").arg(s.identification));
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

    if (const QString locked = lock_port(run.lock_dir, run.collect.link.port); !locked.isEmpty())
        return refuse(locked);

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
    const std::vector<ArchiveSummary> summaries = collector.run();
    if (progress) std::fputs("\r\033[K", stderr);

    bool failed = false;
    for (const ArchiveSummary &s : summaries) {
        failed |= !s.ok;
        if (!s.ok)
            say(stderr, summary(s));
        else if (!run.quiet)
            say(stdout, summary(s));
    }
    return failed ? exit_some_failed : exit_ok;
}
