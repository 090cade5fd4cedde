/*
 * Turns typed register reads and writes into calls on the loaded link library. They pick a
 * LinkLibrary member and end in transact(), which takes link_mutex, makes the call, records the
 * attempt and decides whether to try again. Reads then join or decode the words; writes encode the
 * value first. Attempts are limited by config::number_of_retries, the job's cancel flag and
 * link_lost(), which is also where a broken link reaches config::return_code. The path set by
 * watch_port() is shared state with a mutex of its own.
 */
#include "line/access.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string>

#include "core/checks.h"
#include "line/cancel.h"
#include "line/config.h"
#include "line/traffic_log.h"

// Not recursive: code that holds it must not call a read or write from here, since transact()
// would wait for a ticket that never comes up.
FairMutex link_mutex;

namespace {

using RegisterCall = int (*)(uint16_t *, int);
using Operation = RegisterCall LinkLibrary::*;

// Maps the member pointer to its entry in the traffic log by comparing it with the known
// operations. Whatever matches none is logged as write_reg_entry, so an operation newly passed to
// transact() needs its own line here.
traffic::Op traffic_op(Operation op) {
    using traffic::Op;
    if (op == &LinkLibrary::read_discrete_output_type) return Op::read_discrete_output_type;
    if (op == &LinkLibrary::read_discrete_output_type32) return Op::read_discrete_output_type32;
    if (op == &LinkLibrary::read_reg_entry) return Op::read_reg_entry;
    if (op == &LinkLibrary::read_discrete_input) return Op::read_discrete_input;
    if (op == &LinkLibrary::read_discrete_input32) return Op::read_discrete_input32;
    if (op == &LinkLibrary::read_reg_entry_input) return Op::read_reg_entry_input;
    if (op == &LinkLibrary::read_discrete_input64) return Op::read_discrete_input64;
    if (op == &LinkLibrary::write_discrete_output_type) return Op::write_discrete_output_type;
    if (op == &LinkLibrary::write_discrete_output_type32) return Op::write_discrete_output_type32;
    return Op::write_reg_entry;
}

// Counts the first attempt too: a setting of 3 gives up to three calls, and 0 or less still gives
// one.
int attempts() {
    return std::max(1, config::number_of_retries.load());
}

// Runs `op` until it returns 0, at most `tries` times, each call with a fresh
// copy of `initial` (zeros for reads, the encoded value for writes). A
// library that is not loaded counts as a failed attempt; a cancelled job
// makes no further attempt.
template <size_t N>
std::optional<std::array<uint16_t, N>> transact(Operation op, int address, int tries,
                                                const std::array<uint16_t, N> &initial = {}) {
    const int reg = register_number(address);
    for (int i = 0; i < tries && !line::current_job_cancelled(); ++i) {
        std::array<uint16_t, N> buf = initial;
        int result = -1;
        {
            // Taken per attempt, so other waiters on the ticket lock get their turn between two
            // attempts. The recorder is built under it and destroyed before it is released.
            std::lock_guard lock(link_mutex);
            traffic::Recorder record(traffic_op(op), address, i + 1);
            if (const RegisterCall call = config::c_program.*op) result = call(buf.data(), reg);
            record.done(result, buf);
        }
        if (result == 0) return buf;
        // Another attempt would only find the link closed.
        if (link_lost()) break;
    }
    return std::nullopt;
}

std::optional<uint16_t> read_one(Operation op, int address, int tries) {
    const auto buf = transact<1>(op, address, tries);
    if (!buf) return std::nullopt;
    return (*buf)[0];
}

std::optional<int32_t> read_two(Operation op, int address) {
    const auto buf = transact<2>(op, address, attempts());
    if (!buf) return std::nullopt;
    // The cast gives the joined bits their sign: two words of 0xFFFF read as -1.
    return int32_t(join_words((*buf)[0], (*buf)[1]));
}

QString read_text(Operation op, int address, Format format) {
    const auto buf = transact<2>(op, address, attempts());
    if (!buf) return error_marker;
    return decode_entry((*buf)[0], (*buf)[1], format);
}

// A value that did not convert ends the action before anything is sent.
bool write_value(const std::optional<TypedValue> &value, const QString &text, int address) {
    if (!value) throw InvalidValue("value does not convert: " + text.toStdString());
    return write_words(write_op(value->type), address, encode(*value));
}

}  // namespace

namespace {

// Separate from link_mutex because link_lost() runs both with that lock held (archive reads) and
// without it (transact).
std::mutex watched_mutex;
QByteArray watched_port;

// A device node gone, or one that no longer has a device behind it.
bool port_gone() {
    QByteArray path;
    {
        // Copied out so that stat() runs without the mutex.
        std::lock_guard guard(watched_mutex);
        path = watched_port;
    }
    if (path.isEmpty()) return false;
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR || errno == ENXIO || errno == ENODEV;
}

}  // namespace

void watch_port(const QByteArray &path) {
    std::lock_guard guard(watched_mutex);
    watched_port = path;
}

bool link_lost() {
    const auto status = config::c_program.link_status;
    if (status && status() == 1) {
        config::return_code = config::closed_by_peer;
        return true;
    }
    // Only an open link (0) turns into port_gone. With any other code the exchange fails, the code
    // stays as it is and the answer is false.
    int open = 0;
    return port_gone() && config::return_code.compare_exchange_strong(open, config::port_gone);
}

// Drops the leading digit and counts from zero: 300010 % 100000 - 1 = 9. Holding and input
// registers give the same numbers, so the chosen operation alone tells them apart.
int register_number(int address) {
    return address % 100000 - 1;
}

std::optional<uint16_t> read_discrete(int address) {
    return read_one(&LinkLibrary::read_discrete_output_type, address, attempts());
}

// open_and_probe() loops around this and reopens the link each time, so retries here would
// multiply: 3 rounds stay at most 3 reads, whatever number_of_retries says.
std::optional<uint16_t> read_discrete_connect(int address) {
    return read_one(&LinkLibrary::read_discrete_output_type, address, 1);
}

std::optional<uint16_t> read_16(int address) {
    return read_discrete(address);
}

std::optional<uint16_t> read_discrete_input(int address) {
    return read_one(&LinkLibrary::read_discrete_input, address, attempts());
}

std::optional<uint16_t> read_16_input(int address) {
    return read_discrete_input(address);
}

std::optional<int32_t> read_discrete32(int address) {
    return read_two(&LinkLibrary::read_discrete_output_type32, address);
}

std::optional<int32_t> read_discrete32_input(int address) {
    return read_two(&LinkLibrary::read_discrete_input32, address);
}

QString read_entry(int address, Format format) {
    return read_text(&LinkLibrary::read_reg_entry, address, format);
}

QString read_entry_input(int address, Format format) {
    return read_text(&LinkLibrary::read_reg_entry_input, address, format);
}

std::optional<std::array<uint16_t, 2>> read_entry_words(int address, bool input) {
    return transact<2>(input ? &LinkLibrary::read_reg_entry_input : &LinkLibrary::read_reg_entry,
                       address, attempts());
}

QString read_entry4_input(int address, Format format) {
    // All four words come from one call, so the whole part and the fraction belong to the same
    // reading.
    const auto buf = transact<4>(&LinkLibrary::read_discrete_input64, address, attempts());
    if (!buf) return error_marker;
    const auto &w = *buf;
    return whole_and_fraction(int32_t(join_words(w[0], w[1])), decode_entry(w[2], w[3], format));
}

bool write_discrete(const QString &value, int address) {
    return write_value(to_value(value, ValueType::any16), value, address);
}

bool write_discrete(long long value, int address) {
    // The cast keeps the low 16 bits: -1 goes out as 65535. write_words() sends just the first
    // word for this operation, so the second is filler.
    return write_words(WriteOp::discrete, address, {uint16_t(value), 0});
}

bool write_discrete_16(const QString &value, int address) {
    return write_discrete(value, address);
}

bool write_discrete_32(const QString &value, int address) {
    return write_value(to_value(value, ValueType::any32), value, address);
}

bool write_discrete_32(long long value, int address) {
    return write_words(WriteOp::discrete_32, address, encode({ValueType::any32, value}));
}

bool write_entry(const QString &value, int address) {
    return write_value(to_value(value, ValueType::single), value, address);
}

bool write_entry(double value, int address) {
    return write_value(to_value(value), QString::number(value), address);
}

WriteOp write_op(ValueType type) {
    switch (type) {
        case ValueType::s32:
        case ValueType::any32:
            return WriteOp::discrete_32;
        case ValueType::single:
            return WriteOp::entry;
        case ValueType::u16:
        case ValueType::any16:
            break;
    }
    return WriteOp::discrete;
}

// True only when a call returned 0; a job cancelled before its first attempt gives false with
// nothing sent.
bool write_words(WriteOp op, int address, std::array<uint16_t, 2> words) {
    switch (op) {
        case WriteOp::discrete:
            return transact<1>(&LinkLibrary::write_discrete_output_type, address, attempts(),
                               {words[0]})
                .has_value();
        case WriteOp::discrete_32:
            return transact<2>(&LinkLibrary::write_discrete_output_type32, address, attempts(),
                               words)
                .has_value();
        case WriteOp::entry:
            return transact<2>(&LinkLibrary::write_reg_entry, address, attempts(), words)
                .has_value();
    }
    return false;
}
