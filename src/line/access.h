// Register access layer: one library call per attempt, under the link mutex.
// Addresses are six-digit: 4xxxxx holding, 3xxxxx input registers.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "core/codec.h"
#include "line/fair_mutex.h"

// Serialises every call into the device link library, serving callers in
// the order they asked.
extern FairMutex link_mutex;

// The text a failed read shows.
inline const QString error_marker = QStringLiteral("error");

// The other side closed a TCP link during the last transaction, or the
// serial port's device is gone: from now on the link counts as closed
// (config::return_code is closed_by_peer or port_gone).
bool link_lost();
// The serial port the open link uses (empty: none, or over TCP), looked at
// after a failed call: the library only sees its descriptor fail.
void watch_port(const QByteArray &path);

// Zero-based register number of a six-digit address: 400001 -> 0.
int register_number(int address);

// Failures come back as std::nullopt (shown as error_marker by text_of).
std::optional<uint16_t> read_discrete(int address);
std::optional<uint16_t> read_discrete_connect(int address);  // a single attempt
std::optional<uint16_t> read_16(int address);
std::optional<uint16_t> read_discrete_input(int address);
std::optional<uint16_t> read_16_input(int address);
std::optional<int32_t> read_discrete32(int address);
std::optional<int32_t> read_discrete32_input(int address);
QString read_entry(int address, Format format);
QString read_entry_input(int address, Format format);
QString read_entry4_input(int address, Format format);
// An entry's two registers as read (high word first), for a copy of the
// settings that keeps the words beside the text.
std::optional<std::array<uint16_t, 2>> read_entry_words(int address, bool input);

// Writes return whether the instrument took the value. A text is converted
// by to_value (checks.h) for a register of either reading; one that does not
// convert throws InvalidValue before anything is sent.
bool write_discrete(const QString &value, int address);
bool write_discrete(long long value, int address);
bool write_discrete_16(const QString &value, int address);
bool write_discrete_32(const QString &value, int address);
bool write_discrete_32(long long value, int address);
bool write_entry(const QString &value, int address);
bool write_entry(double value, int address);

// A value already converted to its register words (high word first).
enum class WriteOp { discrete, discrete_32, entry };
WriteOp write_op(ValueType type);
bool write_words(WriteOp op, int address, std::array<uint16_t, 2> words);

template <typename T>
QString text_of(const std::optional<T> &v) {
    return v ? QString::number(*v) : error_marker;
}
