/*
 * Opens, probes, retargets, identifies and closes the device link. open_link() chooses TCP or
 * serial from the settings and tells watch_port() which device node, if any, link_lost() should
 * look at; close_link_now() clears that. Results go back to the caller, none is stored in
 * config::return_code, and port_failure_text() turns failing codes into text. link_mutex is not
 * recursive, so open_and_probe(), which calls two functions that take it, holds no lock itself.
 */
#include "line/link_open.h"

#include <cmath>
#include <mutex>

#include "core/messages.h"
#include "line/access.h"
#include "line/config.h"
#include "line/port_lock.h"
#include "line/traffic_log.h"

namespace {
constexpr int adress_settings_reg = 400001;
}  // namespace

QString line_name(const LinkSettings &s) {
    if (!s.over_tcp()) return QString::fromLocal8Bit(s.port);
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(s.host)).arg(s.tcp_port);
}

// Whole seconds and the rest in microseconds: 1.25 gives {1, 250000}. The fraction is cut, not
// rounded, and the value must not be negative, as both parts are unsigned.
TimeSplit split_time(double value) {
    const double whole = std::floor(value);
    return {static_cast<uint32_t>(whole), static_cast<uint32_t>((value - whole) * 1000000)};
}

int open_link(const LinkSettings &s) {
    std::lock_guard lock(link_mutex);
    const LinkLibrary &lib = config::c_program;
    if (s.over_tcp()) {
        traffic::Recorder record(traffic::Op::build_server_tcp, s.address);
        if (lib.set_connect_timeout) lib.set_connect_timeout(s.connect_ms);
        const int result =
            lib.has_tcp()
                ? lib.build_server_tcp(int(s.kind), s.address, s.host.constData(), s.tcp_port,
                                       s.wait.seconds, s.wait.micros, s.byte.seconds, s.byte.micros)
                : -1;
        // A gateway's line speed is its own: no wire time to compare with.
        record.opened(result, 0, s.host.toStdString() + ':' + std::to_string(s.tcp_port));
        // No device node to look at: over TCP a lost link shows through link_status.
        watch_port({});
        return result;
    }
    traffic::Recorder record(traffic::Op::build_server, s.address);
    // A refused port is not handed to the library; busy takes the place of its result and is
    // logged like one.
    const int result =
        port_lock::refused(s.port)
            ? port_lock::busy
            : lib.build_server(s.address, s.port.constData(), s.baud, link_parity, s.wait.seconds,
                               s.wait.micros, s.byte.seconds, s.byte.micros);
    record.opened(result, s.baud);
    // After a failed open nothing is watched, so a missing node cannot be taken for a link that
    // broke.
    watch_port(result == 0 ? s.port : QByteArray());
    return result;
}

bool retarget_link(int address, TimeSplit wait) {
    const auto call = config::c_program.set_link_target;
    // A library without this operation gives false, the same as a target it did not accept.
    if (!call) return false;
    std::lock_guard lock(link_mutex);
    return call(address, wait.seconds, wait.micros) == 0;
}

// Opens the link anew in each round and stops at the first probe that reads. *opened keeps the
// result of the last open; with attempts at 0 it is not written, so the caller has to set it
// beforehand.
std::optional<uint16_t> open_and_probe(const LinkSettings &s, int attempts, int *opened) {
    std::optional<uint16_t> probe;
    for (int i = 0; i < attempts && !probe; ++i) {
        *opened = open_link(s);
        probe = read_discrete_connect(adress_settings_reg);
    }
    return probe;
}

QString port_failure_text(int code) {
    // A port that refuses us or is no serial port is told apart from a
    // silent instrument: the engineer needs to know where to look.
    switch (code) {
        case -3:
            return QStringLiteral("Нет доступа к порту\n");
        case -4:
            return QStringLiteral("Неверный номер порта\n");
        case -5:
            return QStringLiteral("Имя узла\nне найдено");
        case -6:
            return QStringLiteral("Соединение отвергнуто\nузлом");
        case -7:
            return QStringLiteral("Нет маршрута\nк узлу");
        case -8:
            return QStringLiteral("Узел не ответил\nна соединение");
        case config::closed_by_peer:
            return msg::closed_by_peer;
        case port_lock::busy:
            return port_lock::last_refusal();
        case config::port_gone:
            return msg::port_gone;
    }
    // Any other code gives an empty string, so the caller needs a text of its own for it.
    return {};
}

IdentificationResult identify(const LinkSettings &s, int64_t wait_us) {
    std::lock_guard lock(link_mutex);
    traffic::Recorder record(traffic::Op::identification, s.address);
    if (s.over_tcp()) {
        // The library frames it as the link goes, and waits as for any call.
        IdentificationResult id;
        id.opened = true;
        char answer[24];
        const auto call = config::c_program.identify_device;
        const int got = call ? call(reinterpret_cast<uint8_t *>(answer), sizeof answer) : -1;
        // A result of 0 is logged as a success but leaves id.answer empty.
        record.done(got >= 0 ? 0 : -1);
        if (got > 0) id.answer = QByteArray(answer, got);
        return id;
    }
    IdentificationResult id = request_identification(s.port, s.baud, s.address, wait_us);
    if (id.opened) {
        const QByteArray frame = identification_frame(s.address);
        record.framed(
            id.answered,
            {reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size())},
            {reinterpret_cast<const uint8_t *>(id.answer.constData()), size_t(id.answer.size())});
    }
    // An answer that fails its checks is taken as none, as from a silent
    // instrument; the log above keeps what came.
    if (!id.answered) id.answer.clear();
    return id;
}

void close_link_now(int address) {
    std::lock_guard lock(link_mutex);
    traffic::Recorder record(traffic::Op::close_connection, address);
    record.done(config::c_program.close_connection());
    // From here on link_lost() no longer looks at the port, so its device may go away unnoticed.
    watch_port({});
}
