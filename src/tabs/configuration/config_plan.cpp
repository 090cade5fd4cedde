/*
 * Ties each entry of a settings file to the field that owns its tab, channel and address, and
 * turns a file into the register writes a restore sends. validate looks every entry up through
 * locate and returns the first mismatch as a message. For a file that passes, plan_restore walks
 * the units of the target instrument, converts the values of each write sequence and keeps a
 * sequence only when all its fields can go. Entries left out get their reason in the plan, so
 * run_restore can report them without working it out again.
 */
#include "tabs/configuration/config_plan.h"

#include <QHash>
#include <algorithm>
#include <set>

#include "tabs/configuration/config_read.h"
#include "tabs/system_settings/system_settings_map.h"

namespace configuration {

namespace {

QString where(const Entry &e) {
    QString name = QStringLiteral("Поле \"%1\"").arg(e.label);
    // Channel 0 stands for a field of the whole instrument, so no channel is named for it.
    if (e.channel > 0) name += QStringLiteral(", канал %1").arg(e.channel);
    return name + QStringLiteral(" (%1, %2)").arg(e.tab, e.group);
}

bool in_list(const FieldDef &f, const QString &t) {
    return std::any_of(f.list.begin(), f.list.end(),
                       [&](const char *item) { return t == QString::fromUtf8(item); });
}

// Why the value of `e` does not go to its field; empty when it does.
QString refusal(const Entry &e, const Unit &u, int id) {
    const FieldDef &f = u.field(id);
    const QString head = where(e) + QStringLiteral(": значение \"%1\" ").arg(e.text);
    // The list is checked before the write kind: a field that is not written but has a list is
    // still held to its texts, while one without a list passes with any text.
    if (!f.list.empty()) {
        if (in_list(f, e.text)) return {};
        return head + QStringLiteral("не из списка вкладки.");
    }
    if (f.reg.write == Write::none) return {};
    const Converted c = convert(f, e.text);
    // Bounds are tested ahead of the missing value, so an out-of-range number gets the message
    // that names the limits.
    if (c.out_of_bounds)
        return head + QStringLiteral("вне пределов %1 - %2.").arg(f.low).arg(f.high);
    if (!c.value) return head + QStringLiteral("не подходит для поля.");
    return {};
}

// The 0x1F between the parts keeps keys apart: without it channel 1 with address 23 and channel 12
// with address 3 would both end in 123.
QString owner_key(const QString &tab, int channel, int address) {
    return tab + QChar(0x1F) + QString::number(channel) + QChar(0x1F) + QString::number(address);
}

// The settings a block reads in any of its orders. A block whose order
// depends on values begins with the few fields that decide it: every
// combination of their list texts gives the orders there are.
std::vector<int> own_fields(const Block &b) {
    const std::vector<int> first = b.reads({});
    std::set<int> ids(first.begin(), first.end());
    // A longer first order is taken as it stands; expanding it would multiply the combinations
    // with every listed field.
    if (first.size() <= 3) {
        std::vector<Known> all{{}};
        for (int id : first) {
            const FieldDef &f = b.fields[size_t(id)];
            std::vector<Known> next;
            for (const Known &k : all) {
                // Keeping k without this field covers an order asked for while the value is
                // unknown. Two fields with lists of 2 and 3 texts give (2 + 1) * (3 + 1) = 12
                // combinations.
                next.push_back(k);
                for (const char *item : f.list) {
                    Known more = k;
                    more[id] = QString::fromUtf8(item);
                    next.push_back(std::move(more));
                }
            }
            all = std::move(next);
        }
        for (const Known &k : all)
            for (int id : b.reads(k)) ids.insert(id);
    }
    std::vector<int> out;
    for (int id : ids)
        if (is_setting(b.fields[size_t(id)])) out.push_back(id);
    return out;
}

QString not_written(const QString &why) {
    return QStringLiteral("не записано: ") + why;
}

}  // namespace

std::optional<Located> locate(const Entry &e) {
    // Built once, on the first call, for four channels, so an entry is recognised even when the
    // instrument at hand has fewer. If two fields share a key, the one inserted last is found.
    static const QHash<QString, Located> owners = [] {
        QHash<QString, Located> out;
        for (const Unit &u : units(4))
            for (int id : own_fields(*u.block))
                out.insert(owner_key(QString::fromUtf8(u.block->tab), u.channel, u.address(id)),
                           Located{u, id});
        return out;
    }();
    const auto it = owners.constFind(owner_key(e.tab, e.channel, e.address));
    if (it == owners.constEnd()) return std::nullopt;
    return *it;
}

QString validate(const Snapshot &file) {
    const std::vector<int> present = channels_of(file.channels);
    // The lookup comes first because the later checks need the located field; group, label and
    // format are not part of the key and are compared here.
    for (const Entry &e : file.entries) {
        const auto at = locate(e);
        if (!at)
            return where(e) +
                   QStringLiteral(": такого поля на вкладках нет (адрес %1).").arg(e.address);
        const FieldDef &f = at->unit.field(at->id);
        if (e.group != at->unit.title())
            return where(e) + QStringLiteral(": поле с адресом %1 из группы \"%2\".")
                                  .arg(e.address)
                                  .arg(at->unit.title());
        if (e.label != QString::fromUtf8(f.label))
            return where(e) + QStringLiteral(": поле с адресом %1 называется \"%2\".")
                                  .arg(e.address)
                                  .arg(QString::fromUtf8(f.label));
        if (e.format != format_name(f))
            return where(e) + QStringLiteral(": формат \"%1\", а у поля с адресом %2 \"%3\".")
                                  .arg(e.format)
                                  .arg(e.address)
                                  .arg(format_name(f));
        if (e.channel > 0 && std::find(present.begin(), present.end(), e.channel) == present.end())
            return where(e) + QStringLiteral(": канала %1 нет в приборе файла (каналов %2).")
                                  .arg(e.channel)
                                  .arg(present.size());
        // Entries in other states carry nothing a restore sends, so their text is not judged;
        // plan_restore gives them a reason instead.
        if (e.state != State::read) continue;
        if (QString why = refusal(e, at->unit, at->id); !why.isEmpty()) return why;
    }
    return {};
}

std::optional<int> kind_written(const RestorePlan &plan) {
    // The first write to that address decides. A blocked sequence is not in the plan, so its value
    // is not seen here.
    for (const PlannedSequence &seq : plan.sequences)
        for (const PlannedWrite &w : seq.writes)
            if (w.address == system_settings::configuration_device_reg.channel1) return w.words[0];
    return std::nullopt;
}

RestorePlan plan_restore(const Snapshot &file, int count) {
    RestorePlan plan;
    plan.never.assign(file.entries.size(), {});
    std::vector<bool> covered(file.entries.size(), false);
    const Index index(file.entries);
    // Gives the entry's position in file.entries, the numbering shared by never, covered and
    // seq.entries, or -1 when the file has no such entry. The subtraction needs the index to point
    // into that same vector.
    const auto index_of = [&](const Unit &u, int id) -> int {
        const Entry *e = index.find(QString::fromUtf8(u.block->tab), u.channel, u.address(id));
        return e ? int(e - file.entries.data()) : -1;
    };
    for (const Unit &u : units(count)) {
        // The file's values, not the instrument's, decide which write sequences the block gives.
        const Known known = known_of(u, file.entries);
        for (const std::vector<int> &ids : u.block->writes(known, u.unit)) {
            PlannedSequence seq{u, {}, {}};
            QString blocked;
            for (int id : ids) {
                const int i = index_of(u, id);
                // The loop goes on after a block, so a later field that is kept out, missing or
                // unusable replaces the reason given for the whole sequence.
                if (std::find(u.block->kept_out.begin(), u.block->kept_out.end(), id) !=
                    u.block->kept_out.end())
                    blocked = QStringLiteral(
                        "адрес и скорость меняют связь с прибором, они записываются на "
                        "вкладке \"Сист. настр.\"");
                else if (i >= 0 && file.entries[size_t(i)].state == State::unusable)
                    blocked = QStringLiteral("значение поля \"%1\" в файле не записывается")
                                  .arg(QString::fromUtf8(u.field(id).label));
                else if (i < 0 || file.entries[size_t(i)].state != State::read)
                    blocked = QStringLiteral("в файле нет значения поля \"%1\" из той же группы")
                                  .arg(QString::fromUtf8(u.field(id).label));
                if (i >= 0) seq.entries.push_back(i);
                // After a block nothing more is converted and writes may be shorter than entries,
                // but such a sequence is dropped below. In a kept one every field went into both
                // lists, so writes[j] belongs to entries[j], which run_restore relies on.
                if (!blocked.isEmpty() || i < 0) continue;
                const auto v = convert(u.field(id), file.entries[size_t(i)].text).value;
                if (v)
                    seq.writes.push_back(plan_write(u.field(id), *v, u.unit));
                else
                    blocked = QStringLiteral("значение не подходит для поля");
            }
            // One blocked field holds back its whole sequence, so all its entries get the same
            // reason.
            for (int i : seq.entries) {
                covered[size_t(i)] = true;
                if (!blocked.isEmpty()) plan.never[size_t(i)] = not_written(blocked);
            }
            if (blocked.isEmpty()) plan.sequences.push_back(std::move(seq));
        }
    }
    const std::vector<int> present = channels_of(count);
    // What remains belongs to no sequence. The channel is tested first, so an entry on a channel
    // the instrument lacks gets that reason whatever its state.
    for (size_t i = 0; i < file.entries.size(); ++i) {
        const Entry &e = file.entries[i];
        if (covered[i]) continue;
        if (e.channel > 0 && std::find(present.begin(), present.end(), e.channel) == present.end())
            plan.never[i] = not_written(QStringLiteral("в приборе нет канала %1").arg(e.channel));
        else if (e.state == State::unusable)
            plan.never[i] = not_written(QStringLiteral("значение в файле не записывается"));
        else if (e.state != State::read)
            plan.never[i] = not_written(QStringLiteral("в файле поле не прочитано"));
        else
            plan.never[i] = not_written(QStringLiteral("вкладка не записывает это поле"));
    }
    return plan;
}

}  // namespace configuration
