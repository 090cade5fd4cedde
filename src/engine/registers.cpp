#include "engine/registers.h"

#include "core/checks.h"

namespace {

ReadValue from_number(const std::optional<long long> &v) {
    if (!v) return {false, 0, error_marker};
    return {true, *v, QString::number(*v)};
}

ReadValue from_text(const QString &text) {
    return {text != error_marker, 0, text};
}

template <typename T>
std::optional<long long> widen(const std::optional<T> &v) {
    return v ? std::optional<long long>(*v) : std::nullopt;
}

// Integer range of a register: a 16-bit field takes -32768..65535 and is
// sent as its low 16 bits; a 32-bit one likewise within 32 bits.
bool fits(long long v, Write write) {
    if (write == Write::discrete) return v >= -32768 && v <= 65535;
    return v >= -2147483648LL && v <= 4294967295LL;
}

}  // namespace

ReadValue read_register(const Register &reg, int channel, std::optional<Format> format) {
    const int a = reg.address(channel);
    const Format f = format.value_or(reg.format);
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
    return from_number(std::nullopt);
}

std::optional<QString> shown_text(const FieldDef &field, const ReadValue &value) {
    if (field.list.empty()) return value.text;
    if (!value.ok || value.number < 0 || value.number >= qsizetype(field.list.size()))
        return std::nullopt;
    return QString::fromUtf8(field.list[size_t(value.number)]);
}

std::optional<PlannedWrite> plan_write(const FieldDef &field, const QString &text, int channel,
                                       bool *skip) {
    *skip = false;
    const Register &r = field.reg;
    PlannedWrite w{field.label, WriteOp::discrete, r.address(channel), {0, 0}};
    if (!field.list.empty()) {
        for (size_t i = 0; i < field.list.size(); ++i) {
            if (text == QString::fromUtf8(field.list[i])) {
                w.words = {uint16_t(i), 0};
                return w;
            }
        }
        *skip = true;
        return std::nullopt;
    }
    switch (r.write) {
        case Write::none:
            break;
        case Write::discrete:
        case Write::discrete_32: {
            if (!is_int(text)) return std::nullopt;
            const long long v = *to_int(text);
            if (!fits(v, r.write)) return std::nullopt;
            if (r.write == Write::discrete) {
                w.words = {uint16_t(v), 0};
            } else {
                w.op = WriteOp::discrete_32;
                w.words = encode_32(v);
            }
            return w;
        }
        case Write::entry: {
            const auto words = encode_float(text);
            if (!words) return std::nullopt;
            w.op = WriteOp::entry;
            w.words = *words;
            return w;
        }
    }
    return std::nullopt;
}

int run_writes(std::span<const PlannedWrite> writes) {
    for (size_t i = 0; i < writes.size(); ++i) {
        const PlannedWrite &w = writes[i];
        if (!write_words(w.op, w.address, w.words)) return int(i);
    }
    return -1;
}
