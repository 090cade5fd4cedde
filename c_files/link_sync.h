// Before a request: the line in step with the instrument, so that nothing
// meant for an earlier request can pass for this one's answer.
#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>

#include "frame_io.h"
#include "link_state.h"

namespace flowlink {

enum class Ready {
    Go,       // the request may go out
    Refused,  // it must not; the observer has been told why
    Closed,   // the other side has closed the connection; nothing told yet
};

// Over Modbus TCP the transaction number keeps late answers apart: what
// waits unread is dropped. Over RTU frames, a retry of the same request
// needs nothing more (a late answer to it answers the same question); any
// other request waits until the instrument has answered the probe. A line
// out of step costs the attempt one response wait, or three at the most
// when it keeps talking, and the request is not sent.
Ready sync_line(int fd, uint8_t address, const uint8_t *request, size_t len);

struct Attempt {
    int n = -1;                // the exchange's result
    int err = 0;               // its errno when it failed
    bool sent = true;          // false: nothing went out, the observer has been told
    bool reconnected = false;  // the link was connected again for it
};

// One request on the held link: the line made ready, then exchange(fd)
// sends it and reads its reply (its length, or -1 with errno; x tells what
// went). When the other side turns out to have closed the connection
// before the request went out, the link connects again once and the
// request goes out on the new connection (not when `reconnected`: it was
// connected again for this operation already).
template <typename F>
Attempt run_request(uint8_t address, const uint8_t *request, size_t len, Exchange &x,
                    bool reconnected, F &&exchange) {
    Attempt a;
    a.reconnected = reconnected;
    for (;;) {
        const int fd = link_fd();
        const Ready ready = sync_line(fd, address, request, len);
        if (ready == Ready::Refused) {
            a.sent = false;
            return a;
        }
        a.err = ECONNRESET;
        if (ready == Ready::Go) {
            a.n = exchange(fd);
            a.err = a.n < 0 ? errno : 0;
            if (a.n >= 0 || x.delivered || !over_tcp() || !peer_gone(a.err)) return a;
        }
        drop_if_gone(a.err, a.reconnected);
        if (!a.reconnected && reconnect()) {
            a.reconnected = true;
            continue;
        }
        observe(nullptr, 0, nullptr, 0, FLOW_LINK_CLOSED);
        a.sent = false;
        return a;
    }
}

}  // namespace flowlink
