/*
 * Turns register addresses and typed values into calls of the functions held in config::c_program,
 * and the 16-bit words they return back into numbers or text. The public reads and writes end up
 * in transact(), which retries a failed call and holds link_mutex while the library runs. Reads
 * report a failure through an empty optional or, for text, through error_marker. Writes encode the
 * value first and throw InvalidValue if that fails, so nothing has been sent by then.
 */
#include "access.h"

#include <algorithm>
#include <array>
#include <string>

#include "config.h"

// Taken by transact() for one library call at a time, so threads cannot overlap on the link. It is
// not recursive: a thread that already holds it would deadlock by calling a read or write below.
std::mutex link_mutex;

namespace {

using RegisterCall = int (*)(uint16_t *, int);
using Operation = RegisterCall LinkLibrary::*;

// The setting counts all tries, not the extra ones. A setting of 0 or less still gives one call,
// and 3 gives at most three.
int attempts() {
    return std::max(1, config::number_of_retries.load());
}

// Runs `op` until it returns 0, at most `tries` times, each call with a fresh
// copy of `initial` (zeros for reads, the encoded value for writes). A
// library that is not loaded counts as a failed attempt.
template <size_t N>
std::optional<std::array<uint16_t, N>> transact(Operation op, int address, int tries,
                                                const std::array<uint16_t, N> &initial = {}) {
    const int reg = register_number(address);
    for (int i = 0; i < tries; ++i) {
        // The library writes into this buffer, so a failed call may leave it half filled; starting
        // from `initial` again keeps that out of the next try.
        std::array<uint16_t, N> buf = initial;
        int result = -1;
        {
            // The lock covers the function pointer's lookup and the call, and is released between
            // tries, so another thread can have its turn while this one is failing.
            std::lock_guard lock(link_mutex);
            if (const RegisterCall call = config::c_program.*op) result = call(buf.data(), reg);
        }
        if (result == 0) return buf;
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
    // The joined 32 bits are read as signed: two words of 0xFFFF give -1.
    return int32_t(join_words((*buf)[0], (*buf)[1]));
}

QString read_text(Operation op, int address, Format format) {
    const auto buf = transact<2>(op, address, attempts());
    if (!buf) return error_marker;
    return decode_entry((*buf)[0], (*buf)[1], format);
}

[[noreturn]] void invalid(const QString &value) {
    throw InvalidValue("value does not convert: " + value.toStdString());
}

}  // namespace

// Drops the leading digit of the address and makes the rest zero-based: 40001 % 100000 - 1 is 0,
// and 300010 gives 9.
int register_number(int address) {
    return address % 100000 - 1;
}

std::optional<uint16_t> read_discrete(int address) {
    return read_one(&LinkLibrary::read_discrete_output_type, address, attempts());
}

// Tries once whatever the retry setting is, so a device that does not answer costs a single failed
// call.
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

QString read_entry4_input(int address, Format format) {
    const auto buf = transact<4>(&LinkLibrary::read_discrete_input64, address, attempts());
    if (!buf) return error_marker;
    const auto &w = *buf;
    // The first two words are the whole part as a signed integer, the last two go through
    // decode_entry() in the chosen format.
    return whole_and_fraction(int32_t(join_words(w[0], w[1])), decode_entry(w[2], w[3], format));
}

void write_discrete(const QString &value, int address) {
    const auto word = encode_16(value);
    if (!word) invalid(value);
    transact<1>(&LinkLibrary::write_discrete_output_type, address, attempts(), {*word});
}

void write_discrete(long long value, int address) {
    // Keeps the low 16 bits only: -1 goes out as 65535. Unlike the text overload, this one never
    // throws InvalidValue.
    transact<1>(&LinkLibrary::write_discrete_output_type, address, attempts(), {uint16_t(value)});
}

void write_discrete_16(const QString &value, int address) {
    write_discrete(value, address);
}

void write_discrete_32(const QString &value, int address) {
    const auto words = encode_32(value);
    if (!words) invalid(value);
    transact<2>(&LinkLibrary::write_discrete_output_type32, address, attempts(), *words);
}

void write_discrete_32(long long value, int address) {
    transact<2>(&LinkLibrary::write_discrete_output_type32, address, attempts(), encode_32(value));
}

void write_entry(const QString &value, int address) {
    const auto words = encode_float(value);
    if (!words) invalid(value);
    transact<2>(&LinkLibrary::write_reg_entry, address, attempts(), *words);
}

void write_entry(double value, int address) {
    const auto words = encode_float(value);
    if (!words) invalid(QString::number(value));
    transact<2>(&LinkLibrary::write_reg_entry, address, attempts(), *words);
}
