#include "link_sync.h"

#include <termios.h>

#include <algorithm>

#include "line_sync.h"
#include "link_state.h"
#include "tcp_link.h"

namespace flowlink {

namespace {

// A line that keeps talking after a failure is given up on after this many
// response waits, the drain before the probe and the wait for its answer
// together: about a second at the usual 0.3 s.
constexpr int64_t kBusyWaits = 3;

// Drops what waits on the line unread. A socket has no tcflush: it is read
// empty. False when the other side has closed the connection.
bool flush_input(int fd) {
    if (!over_tcp()) {
        tcflush(fd, TCIFLUSH);
        return true;
    }
    return discard_input(fd);
}

struct Sync {
    ProbeEnd end = ProbeEnd::Answered;
    bool probed = false;  // a probe went out on this attempt
};

Sync prepare_line(int fd, uint8_t address, const uint8_t *request, size_t len) {
    LineState &line = g_link.line;
    // What waits already is stale; an answer that comes from now on is to
    // this request, or to the same question asked before.
    if (!line.unsettled || line.pending.same(request, len)) {
        if (!flush_input(fd)) return {ProbeEnd::LineFailed, false};
        return {};
    }
    const int64_t wait = g_link.timeouts.response_us;
    const int64_t start = monotonic_us();
    const int64_t budget = kBusyWaits * wait;
    Sync sync;
    if (!line.listen) {
        // A frame under way ends before the probe talks over it.
        const Drain drained = drain_line(fd, quiet_gap(), budget, monotonic_us, line.idle_since);
        if (drained != Drain::Quiet) {
            line.idle_since = monotonic_us();
            return {drained == Drain::Noisy ? ProbeEnd::Busy : ProbeEnd::LineFailed, false};
        }
        uint8_t probe[kProbeLength];
        build_probe(address, probe);
        if (!send_all(fd, probe, sizeof probe, wait)) return {ProbeEnd::LineFailed, false};
        line.pending.set(probe, sizeof probe);
        sync.probed = true;
    }
    // The drain's time counts against the same limit.
    const int64_t left = std::max<int64_t>(budget - (monotonic_us() - start), 0);
    sync.end = await_probe_reply(fd, address, wait, left, &g_closing);
    line.idle_since = monotonic_us() - (sync.end == ProbeEnd::NoAnswer ? quiet_gap() : 0);
    if (sync.end == ProbeEnd::Answered) {
        line.unsettled = false;
        tcflush(fd, TCIFLUSH);
    }
    line.listen = sync.end == ProbeEnd::NoAnswer && sync.probed;
    return sync;
}

// A request that was not sent as the line was out of step, as the observer
// is told of it: the probe when one went out.
void observe_unsynced(const Sync &sync, uint8_t address) {
    uint8_t probe[kProbeLength];
    build_probe(address, probe);
    int outcome = FLOW_LINK_FAILED;
    if (sync.end == ProbeEnd::NoAnswer) outcome = FLOW_LINK_NO_ANSWER;
    if (sync.end == ProbeEnd::Busy) outcome = FLOW_LINK_NOT_QUIET;
    const bool shown = sync.probed && outcome == FLOW_LINK_NO_ANSWER;
    observe(shown ? probe : nullptr, shown ? sizeof probe : 0, nullptr, 0, outcome);
}

}  // namespace

Ready sync_line(int fd, uint8_t address, const uint8_t *request, size_t len) {
    if (g_link.kind == Kind::Mbap) return discard_input(fd) ? Ready::Go : Ready::Closed;
    const Sync sync = prepare_line(fd, address, request, len);
    if (sync.end == ProbeEnd::Answered) return Ready::Go;
    if (sync.end == ProbeEnd::LineFailed && over_tcp()) return Ready::Closed;
    observe_unsynced(sync, address);
    return Ready::Refused;
}

}  // namespace flowlink
