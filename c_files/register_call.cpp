// Register and clock operations: one request of function 3, 4, 6 or 16,
// framed as the link goes (RTU frames, or Modbus TCP).
#include <algorithm>

#include "link_state.h"
#include "link_sync.h"
#include "mbap_call.h"
#include "rtu_call.h"

namespace {

using namespace flowlink;

constexpr int kFailed = -1;

// Clock selectors 0..2: date and time, change to winter time, change to
// summer time (holding 432769, 432771, 432773).
constexpr int kClockRegisters[] = {32768, 32770, 32772};
// Registers are numbered from zero on the wire: 400065 - 400001 = 64.
constexpr int kTimeModeRegister = 64;  // holding 400065

enum class Op { ReadHolding, ReadInput, WriteOne, WriteMany };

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

// The request as it goes out in RTU form; over Modbus TCP the header takes
// the CRC's place.
struct Frame {
    // put does not check the room: the longest request built here, a write of two registers, takes
    // 13 bytes. That also fits the 16 bytes Sent keeps; a longer frame would be cut there and
    // never match its own retry.
    uint8_t bytes[32] = {};
    size_t len = 0;
    void put(uint8_t b) { bytes[len++] = b; }
    void put16(uint16_t w) {
        put(uint8_t(w >> 8));
        put(uint8_t(w));
    }
    // Goes last, as the CRC covers every byte put before it; its low byte goes first, unlike the
    // register words.
    void seal() {
        const uint16_t crc = crc16(bytes, len);
        put(uint8_t(crc));
        put(uint8_t(crc >> 8));
    }
};

// Address 1, ReadHolding, register 64 and count 1 give 01 03 00 40 00 01 and the CRC, 8 bytes.
// WriteOne carries its value where the others carry the count.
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

// Runs one operation under the lock, from the checks to the observer's outcome. buf must hold
// count elements, and count must not exceed 4, the size of values.
int transact(Op op, int reg, int count, uint16_t *buf) {
    // With count 2 the last register accepted is 65534, so that the pair ends at 65535. A call
    // refused here does not reach the observer.
    if (buf == nullptr || reg < 0 || reg > 0x10000 - count) return kFailed;
    const auto lock = operation_lock();
    bool reconnected = false;
    if (!link_ready(&reconnected)) return kFailed;
    const uint8_t address = uint8_t(g_link.address);
    const Frame request = request_frame(address, op, reg, count, buf);
    Exchange x;
    uint8_t rtu[kFrameMax];
    // The values are taken only from a reply that passed every check; a
    // read's buffer is left alone otherwise.
    uint16_t values[4] = {};
    const Attempt a =
        run_request(address, request.bytes, request.len, x, reconnected, [&](int fd) -> int {
            int n = -1;
            const uint8_t *reply = rtu;
            if (g_link.kind == Kind::Mbap) {
                // Each attempt takes the next number, 0 following 65535, so a late reply to the
                // one before is passed over.
                n = mbap_exchange(fd, ++g_link.tid, request.bytes, request.len,
                                  g_link.timeouts.response_us, x, rtu);
            } else {
                n = rtu_exchange(fd, request.bytes, request.len, g_link.timeouts, x);
                // Here x.heard is the RTU frame itself; over Modbus TCP it starts with the MBAP
                // header, hence the separate rtu buffer.
                reply = x.heard;
            }
            if (n < 0) return -1;
            return register_values(request.bytes, reply, count, values);
        });
    // run_request has told the observer already; a second call would report the operation twice.
    if (!a.sent) return kFailed;
    // A write too is done only when register_values returned count; its buf stays as the caller
    // filled it.
    if (a.n == count) {
        if (op == Op::ReadHolding || op == Op::ReadInput) std::copy_n(values, count, buf);
        observe(x, FLOW_LINK_OK);
        return 0;
    }
    // Comes before drop_if_gone, which may close the link. The descriptor is asked for again, as
    // connecting again may have replaced the first one.
    after_request(link_fd(), failure_of(a.err, x.heard_len), request.bytes, request.len);
    int code = 0;
    const int outcome = outcome_of(a.err, &code);
    observe(x, outcome, code);
    drop_if_gone(a.err, a.reconnected);
    return kFailed;
}

// On -1 the callers return before transact, so a bad selector takes no lock and sends nothing.
int clock_register(int selector) {
    if (selector < 0 || selector > 2) return -1;
    return kClockRegisters[selector];
}

}  // namespace

extern "C" {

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
// The widest read: its four registers fill values completely.
int read_discrete_input64(uint16_t *buf, int reg) {
    return transact(Op::ReadInput, reg, 4, buf);
}
int write_discrete_output_type(uint16_t *buf, int reg) {
    return transact(Op::WriteOne, reg, 1, buf);
}
// buf[0] goes to reg and buf[1] to reg + 1, in one request.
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

}  // extern "C"
