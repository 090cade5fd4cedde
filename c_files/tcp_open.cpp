// The link over TCP: opened to a gateway, connected again once when the
// gateway closes it (many close idle clients), and the operations that only
// a network link has.
#include <unistd.h>

#include "link_state.h"
#include "tcp_link.h"

namespace flowlink {

namespace {

constexpr int kOpen = 0;
constexpr int kFailed = -1;

// Guarded by g_mutex.
flow_link_event_observer g_events = nullptr;
void *g_events_user = nullptr;

// Connects to place; on success the link is held there.
int connect_to(const Place &place, int address, const Timeouts &timeouts, const LineState &line) {
    const int64_t deadline = g_tcp.connect_us > 0 ? g_tcp.connect_us : kConnectTimeoutUs;
    const int fd = tcp_connect(place.host.c_str(), place.port, deadline);
    if (fd < 0) return fd;
    Link link;
    link.fd = fd;
    link.kind = place.framing == FLOW_LINK_MODBUS_TCP ? Kind::Mbap : Kind::RtuSocket;
    link.where = place.text() + '/' + std::to_string(place.framing);
    link.place = place;
    link.address = address;
    link.line = line;
    link.timeouts = timeouts;
    g_link = link;
    return kOpen;
}

}  // namespace

bool reconnect() {
    g_tcp.reconnect_due = false;
    // The gateway may still pass on an answer to what was asked before.
    LineState line;
    line.unsettled = true;
    const int rc = connect_to(g_tcp.last, g_tcp.last_address, g_tcp.last_timeouts, line);
    g_tcp.peer_closed = rc != kOpen;
    if (g_events) g_events(g_events_user, FLOW_LINK_RECONNECTED, g_tcp.last.text().c_str(), rc);
    return rc == kOpen;
}

}  // namespace flowlink

using namespace flowlink;

extern "C" {

int build_server_tcp(int framing, int address, const char *host, int tcp_port, uint32_t response_s,
                     uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const Place place{host != nullptr ? host : "", tcp_port, framing};
    // As on a serial port: a gateway reconnected to may still pass on the
    // answer to what was asked before, over the new connection.
    LineState line;
    if (link_held() && over_tcp() && g_link.where == place.text() + '/' + std::to_string(framing) &&
        g_link.address == address)
        line = g_link.line;
    close_link();
    g_tcp.reconnect_due = false;
    g_tcp.peer_closed = false;
    if (framing != FLOW_LINK_RTU_OVER_TCP && framing != FLOW_LINK_MODBUS_TCP) return kFailed;
    if (address < 0 || address > 247 || !waits_valid(response_s, response_us, byte_us))
        return kFailed;
    const Timeouts timeouts = timeouts_of(response_s, response_us, byte_s, byte_us);
    const int rc = connect_to(place, address, timeouts, line);
    if (rc == kOpen) {
        g_tcp.last = place;
        g_tcp.last_address = address;
        g_tcp.last_timeouts = timeouts;
    }
    return rc;
}

int link_status(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (link_held() || g_tcp.reconnect_due) return 0;
    return g_tcp.peer_closed ? 1 : -1;
}

void set_connect_timeout(uint32_t timeout_ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tcp.connect_us = int64_t(timeout_ms) * 1000;
}

int set_link_target(int address, uint32_t response_s, uint32_t response_us) {
    const auto lock = operation_lock();
    if (address < 0 || address > 247 || !link_held() || !waits_valid(response_s, response_us, 0))
        return -1;
    if (address != g_link.address) {
        // Answers from the old address are refused by their address (by
        // their transaction over Modbus TCP): the new one starts in step.
        g_link.line = {};
        g_link.address = address;
        g_tcp.last_address = address;
    }
    g_link.timeouts.response_us = int64_t(response_s) * 1000000 + response_us;
    if (over_tcp()) g_tcp.last_timeouts = g_link.timeouts;
    return 0;
}

void set_link_event_observer(flow_link_event_observer observer, void *user) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events = observer;
    g_events_user = user;
}

}  // extern "C"
