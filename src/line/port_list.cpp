#include "line/port_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace port_list {

namespace {

// Entries of `dir` whose names start with `prefix`, as bytes (a name that
// is not UTF-8 is opened as it is), numbers in number order (ttyUSB2
// before ttyUSB10). Folders and dangling links are left out.
std::vector<QByteArray> entries(const QByteArray &dir, const char *prefix) {
    std::vector<QByteArray> names;
    if (DIR *d = ::opendir(dir.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (!name.startsWith(prefix) || name == "." || name == "..") continue;
            struct stat st {};
            if (::stat((dir + '/' + name).constData(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            names.push_back(name);
        }
        ::closedir(d);
    }
    const auto number = [prefix](const QByteArray &n) {
        bool ok = false;
        const int v = n.mid(int(qstrlen(prefix))).toInt(&ok);
        return ok ? v : -1;
    };
    std::sort(names.begin(), names.end(), [&](const QByteArray &a, const QByteArray &b) {
        const int na = number(a), nb = number(b);
        return na != nb ? na < nb : a < b;
    });
    for (QByteArray &n : names) n = dir + '/' + n;
    return names;
}

// A ttyS port the kernel only reserved has no UART behind it: its type is
// PORT_UNKNOWN (0), in sysfs or, without sysfs, from the device.
bool real_serial(const QByteArray &path, const Roots &roots) {
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray sys = roots.sys_tty + '/' + name;
    if (QFileInfo::exists(QFile::decodeName(sys))) {
        if (!QFileInfo::exists(QFile::decodeName(sys + "/device"))) return false;
        QFile type(QFile::decodeName(sys + "/type"));
        if (type.open(QIODevice::ReadOnly)) return type.readAll().trimmed() != "0";
    }
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    serial_struct info{};
    const bool real = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return real;
}

QByteArray real_path(const QByteArray &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

}  // namespace

QString adapter_name(const QByteArray &by_id_name) {
    QString n = QFile::decodeName(by_id_name);
    static const QRegularExpression bus(QStringLiteral("^(usb|pci|platform)-"));
    static const QRegularExpression tail(QStringLiteral("(-if\\d+)?(-port\\d+)?$"));
    n.remove(bus);
    n.remove(tail);
    return n.replace(u'_', u' ');
}

std::vector<Port> scan(const Roots &roots) {
    std::vector<Port> ports;
    const std::vector<QByteArray> by_id = entries(roots.dev + "/serial/by-id", "");
    // The adapter each device is, for its own entry too.
    const auto adapter_of = [&by_id](const QByteArray &device) {
        const QByteArray target = real_path(device);
        for (const QByteArray &link : by_id)
            if (!target.isEmpty() && real_path(link) == target)
                return adapter_name(link.mid(link.lastIndexOf('/') + 1));
        return QString();
    };
    for (const char *prefix : {"ttyUSB", "ttyACM"})
        for (const QByteArray &p : entries(roots.dev, prefix)) ports.push_back({p, adapter_of(p)});
    for (const QByteArray &p : entries(roots.dev, "ttyS"))
        if (real_serial(p, roots)) ports.push_back({p, {}});
    for (const QByteArray &link : by_id)
        ports.push_back({link, adapter_name(link.mid(link.lastIndexOf('/') + 1))});
    return ports;
}

}  // namespace port_list
