#include "link_state.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace flowlink {

namespace {
// Longest RTU frame, for the byte waits a rejected frame may still take.
constexpr int64_t kRtuFrameMax = 256;
}  // namespace

std::mutex g_mutex;
Link g_link;
std::atomic<int> g_closing{0};
TcpState g_tcp;

// Guarded by g_mutex.
flow_link_observer g_observer = nullptr;
void *g_observer_user = nullptr;

void close_link() {
    if (g_link.ctx != nullptr) {
        modbus_close(g_link.ctx);
        modbus_free(g_link.ctx);
    } else if (g_link.fd >= 0) {
        close(g_link.fd);
    }
    g_link = {};
}

bool link_held() {
    return g_link.ctx != nullptr || g_link.fd >= 0;
}

int link_fd() {
    return g_link.ctx != nullptr ? modbus_get_socket(g_link.ctx) : g_link.fd;
}

bool over_tcp() {
    return g_link.kind != Kind::Serial;
}

std::unique_lock<std::mutex> operation_lock() {
    while (g_closing.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_lock<std::mutex>(g_mutex);
}

bool link_ready(bool *reconnected) {
    *reconnected = false;
    if (!link_held() && g_tcp.reconnect_due) *reconnected = reconnect();
    if (link_held()) return true;
    observe(nullptr, 0, nullptr, 0, g_tcp.peer_closed ? FLOW_LINK_CLOSED : FLOW_LINK_FAILED);
    return false;
}

void drop_if_gone(int err, bool for_good) {
    if (!link_held() || !over_tcp() || !peer_gone(err)) return;
    close_link();
    g_tcp.reconnect_due = !for_good;
    g_tcp.peer_closed = for_good;
}

Timeouts timeouts_of(uint32_t response_s, uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    return {int64_t(response_s) * 1000000 + response_us, int64_t(byte_s) * 1000000 + byte_us};
}

bool waits_valid(uint32_t response_s, uint32_t response_us, uint32_t byte_us) {
    return response_us <= 999999 && byte_us <= 999999 && (response_s > 0 || response_us > 0);
}

// A timeout (of the response or of a byte) and a drained line end on at
// least this much silence.
int64_t quiet_gap() {
    const Timeouts &t = g_link.timeouts;
    return t.byte_us > 0 ? std::min(t.byte_us, t.response_us) : t.response_us;
}

Failure failure_of(int err, size_t heard) {
    if (err == ETIMEDOUT) return heard > 0 ? Failure::CutShort : Failure::NoAnswer;
    if (err == EMBBADCRC || err == EMBBADDATA || err == EMBBADEXC || err == EMBUNKEXC ||
        err == EMBMDATA || err == EMBBADSLAVE)
        return Failure::Rejected;
    return Failure::Other;
}

Failure failure_of(ReplyEnd end) {
    switch (end) {
        case ReplyEnd::NoAnswer:
            return Failure::NoAnswer;
        case ReplyEnd::CutShort:
            return Failure::CutShort;
        case ReplyEnd::BadCrc:
        case ReplyEnd::Rejected:
            return Failure::Rejected;
        default:
            return Failure::Other;
    }
}

void after_request(int fd, Failure failure, const uint8_t *request, size_t len) {
    // Modbus TCP numbers its transactions: a late answer is known by its
    // number and passed over, so the line never falls out of step.
    if (failure == Failure::Other || g_link.kind == Kind::Mbap) return;
    bool quiet = true;
    if (failure == Failure::Rejected) {
        // The tail of a rejected frame passes now, within the byte waits it
        // could still take.
        const int64_t byte_us = g_link.timeouts.byte_us;
        quiet = drain_line(fd, byte_us, std::min(kRtuFrameMax * byte_us, kDrainLimitUs)) ==
                Drain::Quiet;
    }
    LineState &line = g_link.line;
    line.unsettled = true;
    // The rest of a reply cut short would meet a retry of the same request
    // and spoil its answer: a retry too waits for the probe.
    if (failure == Failure::CutShort)
        line.pending = {};
    else
        line.pending.set(request, len);
    line.listen = false;
    line.idle_since = monotonic_us() - (quiet ? quiet_gap() : 0);
}

int outcome_of(int err, int *code) {
    *code = 0;
    if (err > MODBUS_ENOBASE && err < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX) {
        *code = err - MODBUS_ENOBASE;
        return FLOW_LINK_EXCEPTION;
    }
    if (err == ETIMEDOUT) return FLOW_LINK_NO_ANSWER;
    if (over_tcp() && peer_gone(err)) return FLOW_LINK_CLOSED;
    if (err == EMBBADCRC) return FLOW_LINK_BAD_CRC;
    if (err == EMBBADDATA || err == EMBBADEXC || err == EMBUNKEXC || err == EMBMDATA ||
        err == EMBBADSLAVE)
        return FLOW_LINK_BAD_REPLY;
    return FLOW_LINK_FAILED;
}

void observe(const uint8_t *request, size_t request_len, const uint8_t *reply, size_t reply_len,
             int outcome, int code) {
    if (g_observer)
        g_observer(g_observer_user, request, int(request_len), reply, int(reply_len), outcome,
                   code);
}

}  // namespace flowlink

extern "C" void set_traffic_observer(flow_link_observer observer, void *user) {
    std::lock_guard<std::mutex> lock(flowlink::g_mutex);
    flowlink::g_observer = observer;
    flowlink::g_observer_user = user;
}
