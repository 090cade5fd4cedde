// The lock of a serial device that other serial programs honour (UUCP
// style): "LCK..ttyUSB0" in the lock folder, holding the owner's PID as ten
// characters right-aligned and a newline. Named after the device a path
// resolves to, so /dev/ttyUSB0 and its /dev/serial/by-id/ name are one lock.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace port_lock {

// The result of an open refused because another process holds the port.
inline constexpr int busy = -11;

// FLOWMON_LOCK_DIR when set (tests), else /run/lock (/var/lock links there).
QString folder();
// The lock file of a port in `dir`.
QString path_of(const QByteArray &port, const QString &dir);

struct Holder {
    long long pid = 0;
    QString name;  // the process's command name, or "?"
};
// "Порт занят процессом <pid> (<name>)".
QString busy_text(const Holder &holder);

// The live process other than this one that holds the port; a lock whose
// process is gone holds nothing.
std::optional<Holder> holder(const QByteArray &port, const QString &dir = folder());

struct Taken {
    bool ok = false;
    std::optional<Holder> held_by;  // not ok: who holds it, or
    QString error;                  // why the lock could not be made
};
// Takes the port for this process, a stale lock taken over.
Taken take(const QByteArray &port, const QString &dir = folder());
// Removes the lock if it is this process's.
void release(const QByteArray &port, const QString &dir = folder());

// For the window's open: whether another process holds the port; the text
// of the last such refusal stays for port_failure_text.
bool refused(const QByteArray &port);
QString last_refusal();

}  // namespace port_lock
