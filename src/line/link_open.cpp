#include "line/link_open.h"

#include <cmath>
#include <mutex>

#include "line/access.h"
#include "line/config.h"
#include "line/traffic_log.h"

namespace {
constexpr int adress_settings_reg = 400001;
}  // namespace

TimeSplit split_time(double value) {
    const double whole = std::floor(value);
    return {static_cast<uint32_t>(whole), static_cast<uint32_t>((value - whole) * 1000000)};
}

int open_link(const LinkSettings &s) {
    std::lock_guard lock(link_mutex);
    traffic::Recorder record(traffic::Op::build_server, s.address);
    const int result = config::c_program.build_server(s.address, s.port.constData(), s.baud,
                                                      link_parity, s.wait.seconds, s.wait.micros,
                                                      s.byte.seconds, s.byte.micros);
    record.opened(result, s.baud);
    return result;
}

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
    }
    return {};
}

IdentificationResult identify(const LinkSettings &s, int64_t wait_us) {
    std::lock_guard lock(link_mutex);
    traffic::Recorder record(traffic::Op::identification, s.address);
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
}
