// Register maps as data: each quantity of a tab is one row naming its
// channel-1 address, the stride to the next channel, how it is read and
// written, and its format. One small engine reads and writes such rows.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/codec.h"
#include "line/access.h"

enum class Read : uint8_t {
    none,
    discrete,          // 1 holding, unsigned
    discrete_input,    // 1 input, unsigned
    discrete32,        // 2 holding, signed
    discrete32_input,  // 2 input, signed
    entry,             // 2 holding, text by format
    entry_input,       // 2 input, text by format
    entry4_input,      // 4 input, whole-and-fraction text
};

enum class Write : uint8_t { none, discrete, discrete_32, entry };

struct Register {
    int channel1;
    int stride;  // registers between one channel's address and the next
    Read read;
    Write write;
    Format format = format_int4;

    constexpr int address(int channel = 1) const { return channel1 + stride * (channel - 1); }
};

// A value as read: the number of a one- or two-register integer (when ok)
// and the text a field shows for it ("error" when the read failed).
struct ReadValue {
    bool ok = false;
    long long number = 0;
    QString text;
    // The register read and the connect it was read under.
    int address = 0;
    int generation = 0;
};

// `format` replaces the register's own format where one channel differs.
ReadValue read_register(const Register &reg, int channel = 1,
                        std::optional<Format> format = std::nullopt);

// Where a field's text came from. Only what this instrument gave since the
// connect, or what the engineer entered, may be written back.
struct Origin {
    enum Kind : uint8_t { none, read, chosen };
    Kind kind = none;
    int generation = 0;  // of a reading: the connect it belongs to
    int address = 0;     // of a reading: the register it came from

    static Origin picked() { return {chosen}; }
    // A successful read; a failed one gives nothing.
    static Origin of(const ReadValue &v) {
        return v.ok ? Origin{read, v.generation, v.address} : Origin{};
    }
    // A reading of `reg` about to be made outside read_register (worker).
    static Origin reading(const Register &reg, int channel = 1);
    // Whether the text may go to `reg` of `channel` now.
    bool sendable(const Register &reg, int channel) const;
};

// One quantity of a form: the label that names it in messages, its register
// and, for an index-coded quantity, the texts whose positions are the values.
struct FieldDef {
    const char *label;
    Register reg;
    std::span<const char *const> list = {};
    // Narrower bounds than the register's own, where a value the register
    // takes would leave the instrument unusable; low == high: none.
    int low = 0, high = 0;
    bool bounded() const { return low != high; }
};

// What a field shows after a read: the list text of an index-coded value
// within its list (nothing for any other result, "error" included: the
// field keeps its text), else the value's text.
std::optional<QString> shown_text(const FieldDef &field, const ReadValue &value);

// The type of what a register takes: 16-bit holdings read back unsigned,
// 32-bit ones signed (see Read), entries are singles.
constexpr ValueType value_type(Write write) {
    switch (write) {
        case Write::discrete_32:
            return ValueType::s32;
        case Write::entry:
            return ValueType::single;
        case Write::none:
        case Write::discrete:
            break;
    }
    return ValueType::u16;
}

// A field's text converted once for its register, before anything is sent:
// the value it writes, or none with the reason.
struct Converted {
    std::optional<TypedValue> value;
    // An index-coded text that matches no list entry: nothing written, no
    // error either.
    bool skip = false;
    // An integer outside the field's own narrower bounds.
    bool out_of_bounds = false;
};

// Refused (neither value nor skip): empty, not a number, a decimal comma,
// outside the register type's range, a real the instrument cannot hold.
Converted convert(const FieldDef &field, const QString &text);

// One write, converted on the GUI thread before anything is sent.
struct PlannedWrite {
    const char *label;
    WriteOp op;
    int address;
    std::array<uint16_t, 2> words;
};

PlannedWrite plan_write(const FieldDef &field, const TypedValue &value, int channel);

// Runs the writes in order on a job thread; the index of the first that
// failed after all attempts, or -1 when all went through. A cancelled job
// stops at the next write and counts it as failed.
int run_writes(std::span<const PlannedWrite> writes);
