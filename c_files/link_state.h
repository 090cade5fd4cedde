// The one link the library holds and what every operation on it shares:
// the lock, the line's step with the instrument, the observers.
#pragma once

#include <modbus.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "archive_reply.h"
#include "frame_io.h"
#include "main.h"

namespace flowlink {

enum class Kind { Serial, RtuSocket, Mbap };

// A request as it goes out: what tells a retry of the same question from a
// new one.
struct Sent {
    uint8_t bytes[16] = {};
    size_t len = 0;
    bool same(const uint8_t *b, size_t n) const {
        return len > 0 && n == len && std::memcmp(b, bytes, n) == 0;
    }
    void set(const uint8_t *b, size_t n) {
        len = std::min(n, sizeof bytes);
        std::memcpy(bytes, b, len);
    }
};

// Whether the line is in step with the instrument: the one rule every
// request on an RTU link goes by (register, clock and archive alike).
struct LineState {
    // An answer may still be on its way, to `pending` or to a request sent
    // before it: the next different request waits for the probe's answer.
    // With `pending` empty every request waits for it.
    bool unsettled = false;
    Sent pending;
    // The line was last known idle at idle_since.
    int64_t idle_since = 0;
    // The probe went unanswered: the next attempt first listens for its
    // answer, as a second probe's answer could not be told from the first's.
    bool listen = false;
};

// Where a TCP link connects, kept for connecting again.
struct Place {
    std::string host;
    int port = 0;
    int framing = 0;
    std::string text() const { return host + ':' + std::to_string(port); }
};

struct Link {
    Kind kind = Kind::Serial;
    // The serial port: libmodbus's context, which opened and set it up.
    modbus_t *ctx = nullptr;
    // A TCP connection.
    int fd = -1;
    // The last MBAP transaction of this connection.
    uint16_t tid = 0;
    Timeouts timeouts;
    // The serial port's path, or the place and framing of a TCP link: a
    // link reopened where it was keeps its line state.
    std::string where;
    Place place;
    int address = -1;
    LineState line;
};

// Callers serialise their calls already; this only keeps the library sound
// if one of them does not.
extern std::mutex g_mutex;
extern Link g_link;
// Closes under way: a close goes before further transactions, and a probe's
// wait gives way to it (a closing program need not get back in step).
extern std::atomic<int> g_closing;

// The TCP side of the link (tcp_open.cpp). Guarded by g_mutex.
struct TcpState {
    int64_t connect_us = 0;  // 0: the default deadline
    // The other side closed the connection: the next request connects again
    // once before anything else.
    bool reconnect_due = false;
    // It closed, and connecting again failed: closed for good.
    bool peer_closed = false;
    Place last;  // where the last TCP link went
    Timeouts last_timeouts;
    int last_address = -1;
};
extern TcpState g_tcp;

void close_link();
bool link_held();
int link_fd();
bool over_tcp();

// The lock for one operation, taken after any close that is waiting.
std::unique_lock<std::mutex> operation_lock();

// Before an operation: the link is open, or was closed by the other side
// and has been connected again now (*reconnected). False otherwise; the
// observer is told.
bool link_ready(bool *reconnected);
// The other side closed the connection (err after a failed call on a TCP
// link): it is closed here too, to be connected again at the next request,
// unless it was itself made again during this operation.
void drop_if_gone(int err, bool for_good = false);
// Connects the TCP link again where it was, telling the event observer.
// False when it did not connect: the link is then closed for good.
bool reconnect();

Timeouts timeouts_of(uint32_t response_s, uint32_t response_us, uint32_t byte_s, uint32_t byte_us);
// The waits as libmodbus takes them: microseconds below a second, and a
// response wait that is not zero.
bool waits_valid(uint32_t response_s, uint32_t response_us, uint32_t byte_us);
// The silence that ends a frame under way.
int64_t quiet_gap();

enum class Failure {
    NoAnswer,  // silence: the answer may yet come
    CutShort,  // a reply begun and not finished: the rest may yet come
    Rejected,  // a frame refused part way: its tail may still be on its way
    Other,     // an exception reply is whole; a failed descriptor carries nothing
};
Failure failure_of(int err, size_t heard);
Failure failure_of(ReplyEnd end);

// After a request: a failed one may still be answered, so the line is out
// of step until a probe has been answered.
void after_request(int fd, Failure failure, const uint8_t *request, size_t len);

// The observer's outcome for a failed call's errno (and its exception code).
int outcome_of(int err, int *code);

// Tells the traffic observer, when there is one.
void observe(const uint8_t *request, size_t request_len, const uint8_t *reply, size_t reply_len,
             int outcome, int code = 0);
inline void observe(const Exchange &x, int outcome, int code = 0) {
    observe(x.sent, x.sent_len, x.heard, x.heard_len, outcome, code);
}

}  // namespace flowlink
