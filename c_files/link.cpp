// Modbus RTU master on one serial link, over libmodbus. The function-65
// archive request is framed and read here, on the link's descriptor.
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
#include "line_sync.h"
#include "main.h"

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

struct Link {
    modbus_t *ctx = nullptr;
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
    if (g_link.ctx == nullptr) return;
    modbus_close(g_link.ctx);
    modbus_free(g_link.ctx);
    g_link = {};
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
        tcflush(fd, TCIFLUSH);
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

// A request that was not sent as the line was out of step, as the observer
// is told of it: the probe when one went out.
void observe_unsynced(const Sync &sync, uint8_t address) {
    uint8_t probe[flowlink::kProbeLength];
    flowlink::build_probe(address, probe);
    int outcome = FLOW_LINK_FAILED;
    if (sync.end == flowlink::ProbeEnd::NoAnswer) outcome = FLOW_LINK_NO_ANSWER;
    if (sync.end == flowlink::ProbeEnd::Busy) outcome = FLOW_LINK_NOT_QUIET;
    const bool shown = sync.probed && outcome == FLOW_LINK_NO_ANSWER;
    g_observer(g_observer_user, shown ? probe : nullptr, shown ? int(sizeof probe) : 0, nullptr, 0,
               outcome, 0);
}

// The lock for one operation, taken after any close that is waiting.
std::unique_lock<std::mutex> operation_lock() {
    while (g_closing.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_lock<std::mutex>(g_mutex);
}

enum class Op { ReadHolding, ReadInput, WriteOne, WriteMany };

// Frames for the traffic observer. libmodbus keeps its frames to itself;
// what it sent follows from the request, and a reply it accepted from the
// values it returned, so both are rebuilt here without touching the line.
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

// The request frame libmodbus sends for this operation.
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
    } else if (err == EMBBADCRC) {
        outcome = FLOW_LINK_BAD_CRC;
    } else if (err == EMBBADDATA || err == EMBBADEXC || err == EMBUNKEXC || err == EMBMDATA ||
               err == EMBBADSLAVE) {
        outcome = FLOW_LINK_BAD_REPLY;
    } else {
        outcome = FLOW_LINK_FAILED;
    }
    g_observer(g_observer_user, request.bytes, request.len, reply.bytes, reply.len, outcome, code);
}

int transact(Op op, int reg, int count, uint16_t *buf) {
    if (buf == nullptr || reg < 0 || reg > 0x10000 - count) return kFailed;
    const auto lock = operation_lock();
    modbus_t *ctx = g_link.ctx;
    if (ctx == nullptr) {
        if (g_observer) g_observer(g_observer_user, nullptr, 0, nullptr, 0, FLOW_LINK_FAILED, 0);
        return kFailed;
    }
    const int fd = modbus_get_socket(ctx);
    const uint8_t address = uint8_t(modbus_get_slave(ctx));
    const Frame request = request_frame(address, op, reg, count, buf);
    const Sync sync = prepare_line(fd, address, request.bytes, size_t(request.len));
    if (sync.end != flowlink::ProbeEnd::Answered) {
        if (g_observer) observe_unsynced(sync, address);
        return kFailed;
    }
    int rc = -1;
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
    return kFailed;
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
    g_link.timeouts.response_us = int64_t(response_s) * 1000000 + response_us;
    g_link.timeouts.byte_us = int64_t(byte_s) * 1000000 + byte_us;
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
    if (g_link.ctx == nullptr) {
        if (g_observer) g_observer(g_observer_user, nullptr, 0, nullptr, 0, FLOW_LINK_FAILED, 0);
        return -1;
    }
    const int fd = modbus_get_socket(g_link.ctx);
    const Sync sync = prepare_line(fd, uint8_t(device_address), request, len);
    if (sync.end != flowlink::ProbeEnd::Answered) {
        if (g_observer) observe_unsynced(sync, uint8_t(device_address));
        return -1;
    }
    using flowlink::ReplyEnd;
    ReplyEnd end = ReplyEnd::LineFailed;
    const bool sent = flowlink::send_all(fd, request, len, g_link.timeouts.response_us);
    const int got =
        !sent ? -1
              : flowlink::receive_archive_reply(fd, uint8_t(device_address), g_link.timeouts,
                                                answer, flowlink::archive_answer_capacity(archive),
                                                flowlink::monotonic_us, &end);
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
                break;
        }
        g_observer(g_observer_user, request, int(len), answer, got > 0 ? got : 0, outcome, code);
    }
    return got;
}

void set_traffic_observer(flow_link_observer observer, void *user) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_observer = observer;
    g_observer_user = user;
}

}  // extern "C"
