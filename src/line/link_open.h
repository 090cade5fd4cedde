// Opening the library's link and the probe that tells whether an instrument
// answers there: what the connect, the search and the following of a
// written address or speed share. Worker side only.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/identification.h"

// A time entry as whole seconds and the fraction's microseconds, cut.
struct TimeSplit {
    uint32_t seconds, micros;
};
TimeSplit split_time(double value);
inline int64_t micros_of(TimeSplit t) {
    return int64_t(t.seconds) * 1000000 + t.micros;
}

// The kind of line; the TCP kinds are the library's framing codes.
enum class LineKind { serial = 0, rtu_over_tcp = 1, modbus_tcp = 2 };

// Where and how the link is opened. A serial connection always runs 8N1;
// over TCP the host and its port take the place of the port and speed.
struct LinkSettings {
    int address = 1;
    TimeSplit wait{2, 0}, byte{0, 20000};
    QByteArray port;
    int baud = 19200;
    LineKind kind = LineKind::serial;
    QByteArray host;
    int tcp_port = 502;
    uint32_t connect_ms = 3000;  // the TCP connect's deadline
    bool over_tcp() const { return kind != LineKind::serial; }
};
inline constexpr char link_parity = 'N';
// The line as a person names it: the port's path, or the gateway's host
// and TCP port.
QString line_name(const LinkSettings &s);

// Opens the link (build_server or build_server_tcp, recorded in the traffic
// log); its result.
int open_link(const LinkSettings &s);
// Points the open link at another address and response wait without
// opening it again; false when the library cannot (open it anew then).
bool retarget_link(int address, TimeSplit wait);
// Opens the link and reads 400001 once, up to `attempts` times; the word
// read, or nothing. `opened` receives the last open's result.
std::optional<uint16_t> open_and_probe(const LinkSettings &s, int attempts, int *opened);
// The text for a port or host that cannot be reached (build_server -3 or -4,
// build_server_tcp -5 to -8), the same wherever the link is opened; empty
// for other results.
QString port_failure_text(int code);
// The identification request, recorded: beside the open link on a serial
// port, through the library over TCP.
IdentificationResult identify(const LinkSettings &s, int64_t wait_us);
// Closes the link, recorded.
void close_link_now(int address);
