/*
 * Claims a serial device through a lock file that holds the owner's PID, and reads such files to
 * tell who has the device. path_of turns every name of a device into one file path, and take,
 * holder and release all start from it. take creates the file, or judges the PID in one already
 * there; release removes it only while it holds this process's PID. refused does the check without
 * taking anything and keeps its text, under a mutex, for last_refusal.
 */
#include "line/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace port_lock {

namespace {

std::mutex refusal_lock;
QString refusal;

// The PID written in a lock file; 0 when it holds none.
long long pid_in(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    // The trim drops the padding and the newline, so "      1234\n" gives 1234; an empty or
    // non-numeric file gives 0.
    const long long pid = f.read(64).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool alive(long long pid) {
    // Signal 0 delivers nothing and only checks the process. EPERM means it exists but belongs to
    // another user, so it still counts as alive.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString command_of(long long pid) {
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    const QString name =
        f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("?") : name;
}

}  // namespace

QString folder() {
    const QString env = qEnvironmentVariable("FLOWMON_LOCK_DIR");
    return env.isEmpty() ? QStringLiteral("/run/lock") : env;
}

QString path_of(const QByteArray &port, const QString &dir) {
    // A device that is not there does not resolve; its path is then used as given.
    char *real = ::realpath(port.constData(), nullptr);
    QString device = real ? QFile::decodeName(real) : QFile::decodeName(port);
    std::free(real);
    // Slashes left after "/dev/" become underscores, so the name stays one file in `dir`:
    // /dev/pts/3 gives LCK..pts_3.
    if (device.startsWith(QLatin1String("/dev/"))) device = device.mid(5);
    device.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir + QStringLiteral("/LCK..") + device;
}

QString busy_text(const Holder &holder) {
    return QStringLiteral("Порт занят процессом %1 (%2)").arg(holder.pid).arg(holder.name);
}

std::optional<Holder> holder(const QByteArray &port, const QString &dir) {
    const long long pid = pid_in(path_of(port, dir));
    // A lock of this process counts as free, so its own port is not reported busy.
    if (pid == 0 || pid == ::getpid() || !alive(pid)) return std::nullopt;
    return Holder{pid, command_of(pid)};
}

Taken take(const QByteArray &port, const QString &dir) {
    const QString path = path_of(port, dir);
    const QByteArray file = QFile::encodeName(path);
    // Written whole under a name of its own, then linked: another program
    // never reads a half-written lock and takes it for a stale one.
    const QByteArray mine = QFile::encodeName(path + QStringLiteral(".%1").arg(::getpid()));
    char text[16];
    std::snprintf(text, sizeof text, "%10lld\n", static_cast<long long>(::getpid()));
    // Another process may link its lock right after a stale one is removed, so the round is
    // repeated, up to three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(mine.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return {false, std::nullopt,
                    QStringLiteral("файл блокировки %1 не создаётся: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
        const bool written = ::write(fd, text, 11) == 11;
        ::close(fd);
        // link fails with EEXIST when the lock file exists, so of several processes only one
        // succeeds.
        const bool linked = written && ::link(mine.constData(), file.constData()) == 0;
        // Kept before unlink, which can change errno.
        const int why = errno;
        ::unlink(mine.constData());
        if (linked) return {true, std::nullopt, {}};
        if (!written || why != EEXIST)
            return {false, std::nullopt,
                    QStringLiteral("файл блокировки %1 не создаётся: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(written ? why : EIO)))};
        const long long pid = pid_in(path);
        // Taking a port already held succeeds again; there is no count, so one release frees it.
        if (pid == ::getpid()) return {true, std::nullopt, {}};
        if (pid != 0 && alive(pid)) return {false, Holder{pid, command_of(pid)}, {}};
        ::unlink(file.constData());  // its process is gone
    }
    return {false, std::nullopt, QStringLiteral("файл блокировки %1 не создаётся").arg(path)};
}

void release(const QByteArray &port, const QString &dir) {
    const QString path = path_of(port, dir);
    if (pid_in(path) == ::getpid()) QFile::remove(path);
}

bool refused(const QByteArray &port) {
    const auto other = holder(port);
    if (!other) return false;
    std::lock_guard guard(refusal_lock);
    // The text stays until the next refusal; a later free port does not clear it.
    refusal = busy_text(*other);
    return true;
}

QString last_refusal() {
    std::lock_guard guard(refusal_lock);
    return refusal;
}

}  // namespace port_lock
