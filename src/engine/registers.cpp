/*
 * Reads register rows into values and turns a field's text back into words to send.
 * read_register() stamps each value with its address and link generation, and Origin compares such
 * a stamp with the current link before a text may go back. Writing runs in steps: convert() checks
 * the text, plan_write() encodes the value, and run_writes() sends the list in order.
 */
#include "engine/registers.h"

#include "core/checks.h"
#include "line/config.h"

namespace {

// A missing number becomes a failed value whose text is the error marker, so the 0 in its number
// means something only while ok is set.
ReadValue from_number(const std::optional<long long> &v) {
    if (!v) return {false, 0, error_marker};
    return {true, *v, QString::number(*v)};
}

// Text reads report failure through the marker itself; number stays 0 even on success.
ReadValue from_text(const QString &text) {
    return {text != error_marker, 0, text};
}

template <typename T>
std::optional<long long> widen(const std::optional<T> &v) {
    return v ? std::optional<long long>(*v) : std::nullopt;
}

ReadValue read_value(const Register &reg, int a, Format f) {
    switch (reg.read) {
        case Read::none:
            break;
        case Read::discrete:
            return from_number(widen(read_discrete(a)));
        case Read::discrete_input:
            return from_number(widen(read_discrete_input(a)));
        case Read::discrete32:
            return from_number(widen(read_discrete32(a)));
        case Read::discrete32_input:
            return from_number(widen(read_discrete32_input(a)));
        case Read::entry:
            return from_text(read_entry(a, f));
        case Read::entry_input:
            return from_text(read_entry_input(a, f));
        case Read::entry4_input:
            return from_text(read_entry4_input(a, f));
    }
    // Read::none ends here, so a register that is not read looks the same as one whose read
    // failed.
    return from_number(std::nullopt);
}

}  // namespace

ReadValue read_register(const Register &reg, int channel, std::optional<Format> format) {
    const int a = reg.address(channel);
    // Taken before the transaction: a connect under way makes it stale.
    const int generation = config::link_generation.load();
    ReadValue v = read_value(reg, a, format.value_or(reg.format));
    v.address = a;
    v.generation = generation;
    return v;
}

Origin Origin::reading(const Register &reg, int channel) {
    return {read, config::link_generation.load(), reg.address(channel)};
}

bool Origin::sendable(const Register &reg, int channel) const {
    if (kind == chosen) return true;
    // With channel1 100 and stride 2, a text read for channel 1 (address 100) is refused for
    // channel 2 (address 102), and after a new link it is refused for both.
    return kind == read && generation == config::link_generation.load() &&
           address == reg.address(channel);
}

std::optional<QString> shown_text(const FieldDef &field, const ReadValue &value) {
    if (field.list.empty()) return value.text;
    // The number is checked before it indexes the list: three texts accept 0 to 2.
    if (!value.ok || value.number < 0 || value.number >= qsizetype(field.list.size()))
        return std::nullopt;
    return QString::fromUtf8(field.list[size_t(value.number)]);
}

Converted convert(const FieldDef &field, const QString &text) {
    if (!field.list.empty()) {
        // The position of the match is the value, so reordering a list changes what is written; of
        // two equal texts the first wins.
        for (size_t i = 0; i < field.list.size(); ++i)
            if (text == QString::fromUtf8(field.list[i]))
                return {TypedValue{ValueType::u16, (long long)i}};
        return {std::nullopt, true};
    }
    if (field.reg.write == Write::none) return {};
    // The field's bounds speak first, so that any integer outside them, one
    // beyond the register's range too, is named with the bounds.
    if (const auto v = to_int(text); field.bounded() && v && (*v < field.low || *v > field.high))
        return {std::nullopt, false, true};
    return {to_value(text, value_type(field.reg.write))};
}

PlannedWrite plan_write(const FieldDef &field, const TypedValue &value, int channel) {
    return {field.label, write_op(value.type), field.reg.address(channel), encode(value)};
}

int run_writes(std::span<const PlannedWrite> writes) {
    const config::WritingScope writing;
    for (size_t i = 0; i < writes.size(); ++i) {
        const PlannedWrite &w = writes[i];
        // Writes before the failed one have already gone out and are not undone.
        if (!write_words(w.op, w.address, w.words)) return int(i);
    }
    return -1;
}
