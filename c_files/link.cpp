// Modbus master on one link, on libmodbus: a serial port, or a TCP
// connection to a gateway that speaks Modbus TCP or passes RTU frames on
// (tcp_link.*). RTU register transactions are framed in rtu_call.*; the
// function-65 archive request is framed and read here, on the link's
// descriptor.
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <modbus.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "archive_reply.h"
#include "frame_io.h"
#include "line_sync.h"
#include "main.h"
#include "rtu_call.h"
#include "tcp_link.h"

namespace {

constexpr int kOpen = 0;
constexpr int kFailed = -1;
constexpr int kNoAccess = -3;
constexpr int kWrongPort = -4;

// Rates libmodbus maps to a termios speed; anything else it would quietly
// replace by 9600.
constexpr int kBaudRates[] = {110,   300,   600,   1200,   2400,   4800,   9600,
                              19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Clock selectors 0..2: date and time, change to winter time, change to
// summer time (holding 432769, 432771, 432773).
constexpr int kClockRegisters[] = {32768, 32770, 32772};
constexpr int kTimeModeRegister = 64;  // holding 400065
// Longest RTU frame, for the byte waits a rejected frame may still take.
constexpr int64_t kRtuFrameMax = 256;
// A line that keeps talking after a failure is given up on after this many
// response waits: about a second at the usual 0.3 s.
constexpr int64_t kBusyWaits = 3;

// A request as it goes out: what tells a retry of the same question from a
// new one.
struct Sent {
    uint8_t bytes[16] = {};
    size_t len = 0;
    bool same(const uint8_t *b, size_t n) const {
        return n == len && std::memcmp(b, bytes, n) == 0;
    }
    void set(const uint8_t *b, size_t n) {
        len = std::min(n, sizeof bytes);
        std::memcpy(bytes, b, len);
    }
};

// Whether the line is in step with the instrument: the one rule every
// request on this link goes by (register, clock and archive alike).
struct LineState {
    // An answer may still be on its way, to `pending` or to a request sent
    // before it: the next different request waits for the probe's answer.
    bool unsettled = false;
    Sent pending;
    // The line was last known idle at idle_since.
    int64_t idle_since = 0;
    // The probe went unanswered: the next attempt first listens for its
    // answer, as a second probe's answer could not be told from the first's.
    bool listen = false;
};

enum class Kind { Serial, RtuSocket, Mbap };

struct Link {
    Kind kind = Kind::Serial;
    // libmodbus's context (the serial port, or Modbus TCP); none for RTU
    // frames over a socket, which has fd.
    modbus_t *ctx = nullptr;
    int fd = -1;
    // The MBAP transaction of libmodbus's last request: it counts its own
    // from 1 on, and the frames shown must carry it.
    uint16_t tid = 0;
    // The transaction of the last MBAP frame sent: libmodbus's, or one of
    // ours for a request it does not know, half the range away from its.
    uint16_t frame_tid = 0;
    // The other side closed the connection during a transaction.
    bool peer_closed = false;
    flowlink::Timeouts timeouts;
    std::string port;
    int address = -1;
    LineState line;
};

// Callers serialise their calls already; this only keeps the library sound
// if one of them does not.
std::mutex g_mutex;
Link g_link;
// Closes under way: a close goes before further transactions, and a probe's
// wait gives way to it (a closing program need not get back in step).
std::atomic<int> g_closing{0};
// Guarded by g_mutex.
flow_link_observer g_observer = nullptr;
void *g_observer_user = nullptr;

int port_error(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return kNoAccess;
        case ENOENT:
        case ENOTDIR:
        case ENOTTY:
        case ENXIO:
        case ENODEV:
        case ELOOP:
        case ENAMETOOLONG:
            return kWrongPort;
        default:
            return kFailed;
    }
}

// libmodbus reports every open failure alike; looking first gives the
// caller "no access" and "wrong port" apart.
int check_port(const char *path) {
    if (path == nullptr) return kWrongPort;
    struct stat st {};
    if (stat(path, &st) != 0) return port_error(errno);
    if (!S_ISCHR(st.st_mode)) return kWrongPort;
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return port_error(errno);
    const bool tty = isatty(fd) == 1;
    close(fd);
    return tty ? kOpen : kWrongPort;
}

bool supported_baud(int baud) {
    for (int rate : kBaudRates)
        if (rate == baud) return true;
    return false;
}

// USB adapters (FTDI) hold received bytes up to 16 ms before passing them
// on, which nearly doubles a transaction at 19200 baud. Drivers without the
// setting (a pty, most on-board ports) refuse, and nothing else changes.
void ask_low_latency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    if (serial.flags & ASYNC_LOW_LATENCY) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &serial);
}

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

// A connection the other side closed stays closed: every later call fails
// at once, and link_status tells why.
void drop_if_gone(int err) {
    if (!over_tcp() || !flowlink::peer_gone(err)) return;
    close_link();
    g_link.peer_closed = true;
}

enum class Failure {
    NoAnswer,  // silence or a frame cut short: the answer may yet come
    Rejected,  // a frame refused part way: its tail may still be on its way
    Other,     // an exception reply is whole; a failed descriptor carries nothing
};

Failure failure_of(int err) {
    if (err == ETIMEDOUT) return Failure::NoAnswer;
    if (err == EMBBADCRC || err == EMBBADDATA || err == EMBBADEXC || err == EMBUNKEXC ||
        err == EMBMDATA || err == EMBBADSLAVE)
        return Failure::Rejected;
    return Failure::Other;
}

Failure failure_of(flowlink::ReplyEnd end) {
    switch (end) {
        case flowlink::ReplyEnd::NoAnswer:
            return Failure::NoAnswer;
        case flowlink::ReplyEnd::BadCrc:
        case flowlink::ReplyEnd::Rejected:
            return Failure::Rejected;
        default:
            return Failure::Other;
    }
}

// The waits as the caller gives them, in seconds and microseconds.
flowlink::Timeouts timeouts_of(uint32_t response_s, uint32_t response_us, uint32_t byte_s,
                               uint32_t byte_us) {
    return {int64_t(response_s) * 1000000 + response_us, int64_t(byte_s) * 1000000 + byte_us};
}

// The silence that ends a frame under way. A timeout (of the response or of
// a byte) and a drained line end on at least that much of it.
int64_t quiet_gap() {
    const flowlink::Timeouts &t = g_link.timeouts;
    return t.byte_us > 0 ? std::min(t.byte_us, t.response_us) : t.response_us;
}

// After a request: a failed one may still be answered, so the line is out
// of step until a probe has been answered. The tail of a rejected frame
// passes now, within the byte waits it could still take. An exception is a
// whole answer to this request, and a failed descriptor carries nothing.
void after_request(int fd, Failure failure, const uint8_t *request, size_t len) {
    if (failure == Failure::Other) return;
    bool quiet = true;
    if (failure == Failure::Rejected) {
        const int64_t byte_us = g_link.timeouts.byte_us;
        quiet = flowlink::drain_line(fd, byte_us,
                                     std::min(kRtuFrameMax * byte_us, flowlink::kDrainLimitUs)) ==
                flowlink::Drain::Quiet;
    }
    LineState &line = g_link.line;
    line.unsettled = true;
    line.pending.set(request, len);
    line.listen = false;
    line.idle_since = flowlink::monotonic_us() - (quiet ? quiet_gap() : 0);
}

// Drops what waits on the line unread. A socket has no tcflush: it is read
// empty. False when the other side has closed the connection.
bool flush_input(int fd) {
    if (!over_tcp()) {
        tcflush(fd, TCIFLUSH);
        return true;
    }
    return flowlink::discard_input(fd);
}

struct Sync {
    flowlink::ProbeEnd end = flowlink::ProbeEnd::Answered;
    bool probed = false;  // a probe went out on this attempt
};

// Before a request: nothing meant for an earlier one may pass for its
// answer. A retry of the same request needs no probe (a late answer to it
// answers the same question); any other waits until the instrument has
// answered the probe. A failed step costs this attempt one response wait
// and the request is not sent.
Sync prepare_line(int fd, uint8_t address, const uint8_t *request, size_t len) {
    LineState &line = g_link.line;
    // What waits already is stale; an answer that comes from now on is to
    // this request, or to the same question asked before.
    if (!line.unsettled || line.pending.same(request, len)) {
        if (!flush_input(fd)) return {flowlink::ProbeEnd::LineFailed, false};
        return {};
    }
    const int64_t wait = g_link.timeouts.response_us;
    Sync sync;
    if (!line.listen) {
        // A frame under way ends before the probe talks over it.
        const flowlink::Drain drained = flowlink::drain_line(
            fd, quiet_gap(), kBusyWaits * wait, flowlink::monotonic_us, line.idle_since);
        if (drained != flowlink::Drain::Quiet) {
            line.idle_since = flowlink::monotonic_us();
            return {drained == flowlink::Drain::Noisy ? flowlink::ProbeEnd::Busy
                                                      : flowlink::ProbeEnd::LineFailed,
                    false};
        }
        uint8_t probe[flowlink::kProbeLength];
        flowlink::build_probe(address, probe);
        if (!flowlink::send_all(fd, probe, sizeof probe, wait))
            return {flowlink::ProbeEnd::LineFailed, false};
        line.pending.set(probe, sizeof probe);
        sync.probed = true;
    }
    sync.end = flowlink::await_probe_reply(fd, address, wait, kBusyWaits * wait, &g_closing);
    line.idle_since =
        flowlink::monotonic_us() - (sync.end == flowlink::ProbeEnd::NoAnswer ? quiet_gap() : 0);
    if (sync.end == flowlink::ProbeEnd::Answered) {
        line.unsettled = false;
        tcflush(fd, TCIFLUSH);
    }
    line.listen = sync.end == flowlink::ProbeEnd::NoAnswer && sync.probed;
    return sync;
}

// Tells the observer of frames given in RTU form: over Modbus TCP they
// went with the MBAP header of the last transaction instead of the CRC.
void notify(const uint8_t *request, int request_len, const uint8_t *reply, int reply_len,
            int outcome, int code) {
    if (g_link.kind != Kind::Mbap) {
        g_observer(g_observer_user, request, request_len, reply, reply_len, outcome, code);
        return;
    }
    uint8_t req[flowlink::kArchiveReplyMax + 8];
    uint8_t rep[flowlink::kArchiveReplyMax + 8];
    const size_t req_len =
        request_len > 0 ? flowlink::mbap_of_rtu(request, size_t(request_len), g_link.frame_tid, req)
                        : 0;
    const size_t rep_len =
        reply_len > 0 ? flowlink::mbap_of_rtu(reply, size_t(reply_len), g_link.frame_tid, rep) : 0;
    g_observer(g_observer_user, req, int(req_len), rep, int(rep_len), outcome, code);
}

// A Modbus TCP request that was not sent, as the observer is told of it.
void observe_unsent(flowlink::Drain line) {
    g_observer(g_observer_user, nullptr, 0, nullptr, 0,
               line == flowlink::Drain::Noisy                          ? FLOW_LINK_NOT_QUIET
               : line == flowlink::Drain::Failed && g_link.peer_closed ? FLOW_LINK_CLOSED
                                                                       : FLOW_LINK_FAILED,
               0);
}

// A request that was not sent as the line was out of step, as the observer
// is told of it: the probe when one went out.
void observe_unsynced(const Sync &sync, uint8_t address) {
    uint8_t probe[flowlink::kProbeLength];
    flowlink::build_probe(address, probe);
    int outcome = FLOW_LINK_FAILED;
    if (sync.end == flowlink::ProbeEnd::NoAnswer) outcome = FLOW_LINK_NO_ANSWER;
    if (sync.end == flowlink::ProbeEnd::Busy) outcome = FLOW_LINK_NOT_QUIET;
    if (sync.end == flowlink::ProbeEnd::LineFailed && g_link.peer_closed)
        outcome = FLOW_LINK_CLOSED;
    const bool shown = sync.probed && outcome == FLOW_LINK_NO_ANSWER;
    g_observer(g_observer_user, shown ? probe : nullptr, shown ? int(sizeof probe) : 0, nullptr, 0,
               outcome, 0);
}

// The lock for one operation, taken after any close that is waiting.
std::unique_lock<std::mutex> operation_lock() {
    while (g_closing.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_lock<std::mutex>(g_mutex);
}

// Modbus TCP needs no probe: the transaction identifier already keeps a
// late answer from passing for a later request's. After a failure the next
// request only waits for a response wait of quiet, so that a late answer
// goes by instead of spoiling that request.
flowlink::Drain settle_mbap(int fd) {
    LineState &line = g_link.line;
    if (line.unsettled) {
        const int64_t wait = g_link.timeouts.response_us;
        const flowlink::Drain drained = flowlink::drain_line(
            fd, wait, kBusyWaits * wait, flowlink::monotonic_us, line.idle_since);
        if (drained != flowlink::Drain::Quiet) {
            line.idle_since = flowlink::monotonic_us();
            return drained;
        }
        line.unsettled = false;
    }
    return flowlink::discard_input(fd) ? flowlink::Drain::Quiet : flowlink::Drain::Failed;
}

// Before a request, on any kind of line: false when it must not go out, and
// the observer has been told why.
bool sync_line(int fd, uint8_t address, const uint8_t *request, size_t len) {
    if (g_link.kind == Kind::Mbap) {
        const flowlink::Drain line = settle_mbap(fd);
        if (line == flowlink::Drain::Quiet) return true;
        if (line == flowlink::Drain::Failed) drop_if_gone(ECONNRESET);
        if (g_observer) observe_unsent(line);
        return false;
    }
    const Sync sync = prepare_line(fd, address, request, len);
    if (sync.end == flowlink::ProbeEnd::Answered) return true;
    if (sync.end == flowlink::ProbeEnd::LineFailed) drop_if_gone(ECONNRESET);
    if (g_observer) observe_unsynced(sync, address);
    return false;
}

enum class Op { ReadHolding, ReadInput, WriteOne, WriteMany };

// Frames for the traffic observer, alike on every link (libmodbus keeps its
// MBAP frames to itself): what was sent follows from the request, and a
// reply accepted from the values returned, so both are rebuilt here without
// touching the line.
struct Frame {
    uint8_t bytes[flowlink::kArchiveReplyMax] = {};
    int len = 0;
    void put(uint8_t b) { bytes[len++] = b; }
    void put16(uint16_t w) {
        put(uint8_t(w >> 8));
        put(uint8_t(w));
    }
    void seal() {
        const uint16_t crc = flowlink::crc16(bytes, size_t(len));
        put(uint8_t(crc));
        put(uint8_t(crc >> 8));
    }
};

uint8_t function_of(Op op) {
    switch (op) {
        case Op::ReadHolding:
            return 3;
        case Op::ReadInput:
            return 4;
        case Op::WriteOne:
            return 6;
        case Op::WriteMany:
            return 16;
    }
    return 0;
}

// The request frame sent for this operation.
Frame request_frame(uint8_t address, Op op, int reg, int count, const uint16_t *buf) {
    Frame request;
    request.put(address);
    request.put(function_of(op));
    request.put16(uint16_t(reg));
    if (op == Op::WriteOne) {
        request.put16(buf[0]);
    } else {
        request.put16(uint16_t(count));
        if (op == Op::WriteMany) {
            request.put(uint8_t(count * 2));
            for (int i = 0; i < count; ++i) request.put16(buf[i]);
        }
    }
    request.seal();
    return request;
}

void observe(const Frame &request, Op op, int reg, int count, const uint16_t *buf, bool ok,
             int err) {
    const uint8_t address = request.bytes[0];
    const uint8_t function = function_of(op);
    Frame reply;
    int outcome = FLOW_LINK_OK;
    int code = 0;
    if (ok) {
        reply.put(address);
        reply.put(function);
        if (op == Op::ReadHolding || op == Op::ReadInput) {
            reply.put(uint8_t(count * 2));
            for (int i = 0; i < count; ++i) reply.put16(buf[i]);
        } else {
            reply.put16(uint16_t(reg));
            reply.put16(op == Op::WriteOne ? buf[0] : uint16_t(count));
        }
        reply.seal();
    } else if (err > MODBUS_ENOBASE && err < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX) {
        outcome = FLOW_LINK_EXCEPTION;
        code = err - MODBUS_ENOBASE;
        reply.put(address);
        reply.put(uint8_t(function | 0x80));
        reply.put(uint8_t(code));
        reply.seal();
    } else if (err == ETIMEDOUT) {
        outcome = FLOW_LINK_NO_ANSWER;
    } else if (over_tcp() && flowlink::peer_gone(err)) {
        outcome = FLOW_LINK_CLOSED;
    } else if (err == EMBBADCRC) {
        outcome = FLOW_LINK_BAD_CRC;
    } else if (err == EMBBADDATA || err == EMBBADEXC || err == EMBUNKEXC || err == EMBMDATA ||
               err == EMBBADSLAVE) {
        outcome = FLOW_LINK_BAD_REPLY;
    } else {
        outcome = FLOW_LINK_FAILED;
    }
    notify(request.bytes, request.len, reply.bytes, reply.len, outcome, code);
}

int transact(Op op, int reg, int count, uint16_t *buf) {
    if (buf == nullptr || reg < 0 || reg > 0x10000 - count) return kFailed;
    const auto lock = operation_lock();
    modbus_t *ctx = g_link.ctx;
    if (!link_held()) {
        if (g_observer) g_observer(g_observer_user, nullptr, 0, nullptr, 0, FLOW_LINK_FAILED, 0);
        return kFailed;
    }
    const int fd = link_fd();
    const uint8_t address = uint8_t(g_link.address);
    const Frame request = request_frame(address, op, reg, count, buf);
    if (!sync_line(fd, address, request.bytes, size_t(request.len))) return kFailed;
    int rc = -1;
    if (g_link.kind == Kind::Mbap) g_link.frame_tid = ++g_link.tid;
    // libmodbus would take three waits and three reads for a reply that has
    // come whole; on an idle poll of many registers that is most of the work.
    if (g_link.kind != Kind::Mbap)
        rc = flowlink::rtu_register_call(fd, request.bytes, size_t(request.len), count, buf,
                                         g_link.timeouts);
    else
        switch (op) {
            case Op::ReadHolding:
                rc = modbus_read_registers(ctx, reg, count, buf);
                break;
            case Op::ReadInput:
                rc = modbus_read_input_registers(ctx, reg, count, buf);
                break;
            case Op::WriteOne:
                rc = modbus_write_register(ctx, reg, buf[0]);
                break;
            case Op::WriteMany:
                rc = modbus_write_registers(ctx, reg, count, buf);
                break;
        }
    const int err = rc < 0 ? errno : EMBMDATA;
    if (rc == count) {
        if (g_observer) observe(request, op, reg, count, buf, true, 0);
        return 0;
    }
    if (rc < 0) after_request(fd, failure_of(err), request.bytes, size_t(request.len));
    if (g_observer) observe(request, op, reg, count, buf, false, err);
    drop_if_gone(err);
    return kFailed;
}

// A request libmodbus does not know, sent as it is (RTU over a socket or a
// serial port) or in an MBAP frame; the reply in RTU form. -1 with errno.
int raw_exchange(int fd, const uint8_t *request, size_t len, uint8_t *frame, size_t capacity) {
    g_link.frame_tid = uint16_t(g_link.tid + 0x8000);
    return flowlink::mbap_exchange(fd, g_link.frame_tid, request, len, g_link.timeouts, frame,
                                   capacity);
}

int clock_register(int selector) {
    if (selector < 0 || selector > 2) return -1;
    return kClockRegisters[selector];
}

}  // namespace

extern "C" {

int build_server(int address, const char *port, int baud, char parity, uint32_t response_s,
                 uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Reopened where it was, the link stays out of step: the instrument may
    // still answer what was asked before. At another address it starts in
    // step, as answers from the old one are refused by their address.
    LineState line;
    if (g_link.ctx != nullptr && port != nullptr && g_link.port == port &&
        g_link.address == address)
        line = g_link.line;
    close_link();
    const int checked = check_port(port);
    if (checked != kOpen) return checked;
    if (!supported_baud(baud)) return kFailed;
    modbus_t *ctx = modbus_new_rtu(port, baud, parity, 8, 1);
    if (ctx == nullptr) return kFailed;
    if (modbus_set_slave(ctx, address) != 0 ||
        modbus_set_response_timeout(ctx, response_s, response_us) != 0 ||
        modbus_set_byte_timeout(ctx, byte_s, byte_us) != 0 ||
        modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE) != 0) {
        modbus_free(ctx);
        return kFailed;
    }
    if (modbus_connect(ctx) != 0) {
        const int err = errno;
        modbus_free(ctx);
        return port_error(err);
    }
    // The program opens the port a second time for its identification
    // request, so it must not be held exclusively.
    ioctl(modbus_get_socket(ctx), TIOCNXCL);
    ask_low_latency(modbus_get_socket(ctx));
    g_link.ctx = ctx;
    g_link.port = port;
    g_link.address = address;
    g_link.line = line;
    g_link.timeouts = timeouts_of(response_s, response_us, byte_s, byte_us);
    return kOpen;
}

int close_connection(void) {
    ++g_closing;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        close_link();
    }
    --g_closing;
    return 0;
}

int read_discrete_output_type(uint16_t *buf, int reg) {
    return transact(Op::ReadHolding, reg, 1, buf);
}
int read_discrete_output_type32(uint16_t *buf, int reg) {
    return transact(Op::ReadHolding, reg, 2, buf);
}
int read_reg_entry(uint16_t *buf, int reg) {
    return transact(Op::ReadHolding, reg, 2, buf);
}
int read_discrete_input(uint16_t *buf, int reg) {
    return transact(Op::ReadInput, reg, 1, buf);
}
int read_discrete_input32(uint16_t *buf, int reg) {
    return transact(Op::ReadInput, reg, 2, buf);
}
int read_reg_entry_input(uint16_t *buf, int reg) {
    return transact(Op::ReadInput, reg, 2, buf);
}
int read_discrete_input64(uint16_t *buf, int reg) {
    return transact(Op::ReadInput, reg, 4, buf);
}
int write_discrete_output_type(uint16_t *buf, int reg) {
    return transact(Op::WriteOne, reg, 1, buf);
}
int write_discrete_output_type32(uint16_t *buf, int reg) {
    return transact(Op::WriteMany, reg, 2, buf);
}
int write_reg_entry(uint16_t *buf, int reg) {
    return transact(Op::WriteMany, reg, 2, buf);
}

int read_date(uint16_t *buf, int selector) {
    const int reg = clock_register(selector);
    return reg < 0 ? -1 : transact(Op::ReadHolding, reg, 2, buf);
}
int write_date(uint16_t *buf, int selector) {
    const int reg = clock_register(selector);
    return reg < 0 ? -1 : transact(Op::WriteMany, reg, 2, buf);
}
int read_time_mode(uint16_t *buf) {
    return transact(Op::ReadHolding, kTimeModeRegister, 1, buf);
}
int write_time_mode(uint16_t *buf) {
    return transact(Op::WriteOne, kTimeModeRegister, 1, buf);
}

int read_archive(const uint8_t *archive, const uint8_t *count, const uint8_t *selector, int mode,
                 uint8_t *answer, int device_address) {
    if (archive == nullptr || count == nullptr || selector == nullptr || answer == nullptr ||
        device_address < 0 || device_address > 255)
        return -1;
    uint8_t request[flowlink::kArchiveRequestMax];
    const size_t len = flowlink::build_archive_request(uint8_t(device_address), archive, count,
                                                       selector, mode, request);
    if (len == 0) return -1;
    const auto lock = operation_lock();
    if (!link_held()) {
        if (g_observer) g_observer(g_observer_user, nullptr, 0, nullptr, 0, FLOW_LINK_FAILED, 0);
        return -1;
    }
    const int fd = link_fd();
    if (!sync_line(fd, uint8_t(device_address), request, len)) return -1;
    using flowlink::ReplyEnd;
    ReplyEnd end = ReplyEnd::LineFailed;
    int got = -1;
    int err = 0;
    const size_t capacity = flowlink::archive_answer_capacity(archive);
    if (g_link.kind == Kind::Mbap) {
        uint8_t frame[flowlink::kArchiveReplyMax];
        const int n = raw_exchange(fd, request, len, frame, sizeof frame);
        err = errno;
        size_t frame_len = 0;
        if (n < 0) {
            end = err == ETIMEDOUT                     ? ReplyEnd::NoAnswer
                  : flowlink::peer_gone(err) || n == 0 ? ReplyEnd::LineFailed
                                                       : ReplyEnd::Rejected;
        } else if (flowlink::scan_archive_reply(frame, size_t(n), uint8_t(device_address),
                                                &frame_len) == flowlink::ReplyScan::Complete &&
                   frame_len == size_t(n)) {
            end = ReplyEnd::Answered;
            got = int(std::min(size_t(n), capacity));
            std::copy_n(frame, got, answer);
        } else {
            end = ReplyEnd::Rejected;
        }
    } else {
        const bool sent = flowlink::send_all(fd, request, len, g_link.timeouts.response_us);
        err = sent ? 0 : errno;
        got = !sent
                  ? -1
                  : flowlink::receive_archive_reply(fd, uint8_t(device_address), g_link.timeouts,
                                                    answer, capacity, flowlink::monotonic_us, &end);
        if (got < 0 && end == ReplyEnd::LineFailed && over_tcp()) err = ECONNRESET;
    }
    if (got < 0) after_request(fd, failure_of(end), request, len);
    if (g_observer) {
        // The reader keeps a rejected reply to itself; its kind is told.
        int outcome = FLOW_LINK_FAILED;
        int code = 0;
        switch (end) {
            case ReplyEnd::Answered:
                if (answer[1] == flowlink::kArchiveException) {
                    outcome = FLOW_LINK_EXCEPTION;
                    code = answer[2];
                } else {
                    outcome = FLOW_LINK_OK;
                }
                break;
            case ReplyEnd::NoAnswer:
                outcome = FLOW_LINK_NO_ANSWER;
                break;
            case ReplyEnd::BadCrc:
                outcome = FLOW_LINK_BAD_CRC;
                break;
            case ReplyEnd::Rejected:
                outcome = FLOW_LINK_BAD_REPLY;
                break;
            case ReplyEnd::LineFailed:
                if (over_tcp() && flowlink::peer_gone(err)) outcome = FLOW_LINK_CLOSED;
                break;
        }
        notify(request, int(len), answer, got > 0 ? got : 0, outcome, code);
    }
    if (got < 0) drop_if_gone(err);
    return got;
}

int build_server_tcp(int framing, int address, const char *host, int tcp_port, uint32_t response_s,
                     uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // As on a serial port: a gateway reconnected to may still pass on the
    // answer to what was asked before, over the new connection.
    const std::string where = std::string(host != nullptr ? host : "") + ':' +
                              std::to_string(tcp_port) + '/' + std::to_string(framing);
    LineState line;
    if (link_held() && over_tcp() && g_link.port == where && g_link.address == address)
        line = g_link.line;
    close_link();
    if (framing != FLOW_LINK_RTU_OVER_TCP && framing != FLOW_LINK_MODBUS_TCP) return kFailed;
    if (address < 0 || address > 247) return kFailed;
    const int fd = flowlink::tcp_connect(host, tcp_port, flowlink::kConnectTimeoutUs);
    if (fd < 0) return fd;
    Link link;
    link.fd = fd;
    link.port = where;
    link.address = address;
    link.line = line;
    link.timeouts = timeouts_of(response_s, response_us, byte_s, byte_us);
    link.kind = Kind::RtuSocket;
    if (framing == FLOW_LINK_MODBUS_TCP) {
        // libmodbus's TCP backend on the socket connected above: its own
        // connect tells a name that does not resolve from a refusal no more.
        const std::string service = std::to_string(tcp_port);
        modbus_t *ctx = modbus_new_tcp_pi(host, service.c_str());
        if (ctx == nullptr || modbus_set_slave(ctx, address) != 0 ||
            modbus_set_response_timeout(ctx, response_s, response_us) != 0 ||
            modbus_set_byte_timeout(ctx, byte_s, byte_us) != 0 ||
            modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE) != 0) {
            if (ctx) modbus_free(ctx);
            close(fd);
            return kFailed;
        }
        modbus_set_socket(ctx, fd);
        link.ctx = ctx;
        link.kind = Kind::Mbap;
    }
    g_link = link;
    return kOpen;
}

int link_status(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (link_held()) return 0;
    return g_link.peer_closed ? 1 : -1;
}

int identify_device(uint8_t *answer, int capacity) {
    if (answer == nullptr || capacity <= 0) return -1;
    const auto lock = operation_lock();
    if (!link_held() || !over_tcp()) {
        if (g_observer) g_observer(g_observer_user, nullptr, 0, nullptr, 0, FLOW_LINK_FAILED, 0);
        return -1;
    }
    const int fd = link_fd();
    const uint8_t address = uint8_t(g_link.address);
    uint8_t request[4] = {address, 17, 0, 0};
    const uint16_t crc = flowlink::crc16(request, 2);
    request[2] = uint8_t(crc);
    request[3] = uint8_t(crc >> 8);
    if (!sync_line(fd, address, request, sizeof request)) return -1;
    uint8_t frame[256];
    int got = g_link.kind == Kind::Mbap
                  ? raw_exchange(fd, request, sizeof request, frame, sizeof frame)
                  : flowlink::rtu_exchange(fd, request, sizeof request, g_link.timeouts, frame,
                                           sizeof frame);
    int err = got < 0 ? errno : 0;
    // The reply must be whole: address, function, its byte count of data.
    if (got >= 0 && (got < 5 || frame[0] != address || (frame[1] & 0x7F) != 17 ||
                     (frame[1] == 17 && got != frame[2] + 5))) {
        got = -1;
        err = EMBBADDATA;
    }
    if (got < 0) after_request(fd, failure_of(err), request, sizeof request);
    if (g_observer) {
        int outcome = FLOW_LINK_OK;
        int code = 0;
        if (got >= 0 && frame[1] != 17) {
            outcome = FLOW_LINK_EXCEPTION;
            code = frame[2];
        } else if (got < 0) {
            outcome = err == ETIMEDOUT           ? FLOW_LINK_NO_ANSWER
                      : err == EMBBADCRC         ? FLOW_LINK_BAD_CRC
                      : flowlink::peer_gone(err) ? FLOW_LINK_CLOSED
                                                 : FLOW_LINK_BAD_REPLY;
        }
        notify(request, sizeof request, frame, got > 0 ? got : 0, outcome, code);
    }
    if (got < 0) {
        drop_if_gone(err);
        return -1;
    }
    const int copied = std::min(got, capacity);
    std::copy_n(frame, copied, answer);
    return copied;
}

void set_traffic_observer(flow_link_observer observer, void *user) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_observer = observer;
    g_observer_user = user;
}

}  // extern "C"
