/*
 * Reads settings fields from the instrument into entries that hold both the text shown and the
 * register words behind it. read_units asks each block for its order, reads field by field through
 * read_field and asks again as values become known, since a value can add fields. known_of
 * rebuilds the same knowledge from entries already at hand, for planning writes. A run of
 * unanswered fields ends the read early.
 */
#include "tabs/configuration/config_read.h"

#include "line/access.h"
#include "line/traffic_log.h"

namespace configuration {

namespace {

// words stays empty after an unanswered read and for register kinds that go through read_register,
// so a comparison by words cannot match those.
struct Raw {
    ReadValue value;
    std::vector<uint16_t> words;
};

// What read_register gives, with the words it came from.
Raw read_raw(const Register &reg, int unit) {
    const int a = reg.address(unit);
    switch (reg.read) {
        case Read::discrete: {
            const auto v = read_discrete(a);
            if (!v) break;
            return {{true, *v, QString::number(*v)}, {*v}};
        }
        case Read::discrete32: {
            const auto v = read_discrete32(a);
            if (!v) break;
            const uint32_t p = uint32_t(*v);
            // High word first: 70000 becomes 1 and 4464.
            return {{true, *v, QString::number(*v)}, {uint16_t(p >> 16), uint16_t(p & 0xFFFF)}};
        }
        case Read::entry: {
            const auto w = read_entry_words(a, false);
            if (!w) break;
            const QString t = decode_entry((*w)[0], (*w)[1], reg.format);
            // The words are kept even when they decode to the error marker; only ok tells that
            // there is no value.
            return {{t != error_marker, 0, t}, {(*w)[0], (*w)[1]}};
        }
        default:
            return {read_register(reg, unit), {}};
    }
    return {{false, 0, error_marker}, {}};
}

}  // namespace

bool unanswered() {
    // Looks at the last transaction alone, so it has to be called before any other traffic on the
    // thread.
    switch (traffic::last_result()) {
        case traffic::Result::no_answer:
        case traffic::Result::line_busy:
        case traffic::Result::failed:
            return true;
        default:
            return false;
    }
}

Entry read_field(const Unit &unit, int id) {
    const FieldDef &f = unit.field(id);
    Entry e;
    e.tab = QString::fromUtf8(unit.block->tab);
    e.group = unit.title();
    e.channel = unit.channel;
    e.label = QString::fromUtf8(f.label);
    e.address = unit.address(id);
    e.format = format_name(f);
    const Raw raw = read_raw(f.reg, unit.unit);
    e.words = raw.words;
    if (!raw.value.ok) {
        e.state = State::failed;
    } else if (const auto t = shown_text(f, raw.value)) {
        // What a file holds as read a restore must be able to write back.
        const bool writable = f.reg.write == Write::none || convert(f, *t).value.has_value();
        e.state = writable ? State::read : State::unusable;
        e.text = *t;
    } else {
        // The value was read but has no text for this field, so the bare number is kept for
        // display.
        e.state = State::unlisted;
        e.text = QString::number(raw.value.number);
    }
    return e;
}

Known known_of(const Unit &unit, const std::vector<Entry> &entries) {
    Known known;
    const QString tab = QString::fromUtf8(unit.block->tab);
    for (const Entry &e : entries) {
        if (e.state != State::read || e.channel != unit.channel || e.tab != tab) continue;
        // Entries carry no field id, so the address leads back to it; every field at that address
        // gets the text.
        for (size_t id = 0; id < unit.block->fields.size(); ++id)
            if (unit.address(int(id)) == e.address) known[int(id)] = e.text;
    }
    return known;
}

ReadEnd read_units(const std::vector<Unit> &units, std::vector<Entry> &out,
                   const std::function<bool()> &cancelled,
                   const std::function<void(Progress)> &step) {
    Progress p;
    // Declared outside the loop over units, so a silent run counts on from one unit into the next.
    int silent = 0;
    for (const Unit &u : units) p.total += int(u.block->reads({}).size());
    for (const Unit &u : units) {
        Known known;
        std::vector<int> order = u.block->reads(known);
        for (size_t i = 0; i < order.size(); ++i) {
            if (cancelled()) return ReadEnd::cancelled;
            const int id = order[i];
            Entry e = read_field(u, id);
            if (e.state == State::read) known[id] = e.text;
            // An answered refusal also resets the count: only fields without any answer add up.
            silent = e.state == State::failed && unanswered() ? silent + 1 : 0;
            out.push_back(std::move(e));
            ++p.done;
            // A type just read may lengthen the order; what is read stays
            // in place at its head.
            const std::vector<int> next = u.block->reads(known);
            // Only a longer order is adopted. Going from 5 fields to 8 adds 3 to the total, before
            // step reports it.
            if (next.size() > order.size()) {
                p.total += int(next.size() - order.size());
                order = next;
            }
            step(p);
            // The entries read so far, failed ones included, stay in out.
            if (silent >= silent_limit) return ReadEnd::silent;
        }
    }
    return ReadEnd::complete;
}

QString silent_text() {
    return QStringLiteral("Прибор не отвечает: %1 запроса подряд без ответа. Чтение остановлено.")
        .arg(silent_limit);
}

}  // namespace configuration
