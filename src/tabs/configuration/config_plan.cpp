#include "tabs/configuration/config_plan.h"

#include <algorithm>

#include "tabs/configuration/config_read.h"

namespace configuration {

namespace {

QString where(const Entry &e) {
    QString name = QStringLiteral("Поле \"%1\"").arg(e.label);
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
    if (!f.list.empty()) {
        if (in_list(f, e.text)) return {};
        return head + QStringLiteral("не из списка вкладки.");
    }
    if (f.reg.write == Write::none) return {};
    const Converted c = convert(f, e.text);
    if (c.out_of_bounds)
        return head + QStringLiteral("вне пределов %1 - %2.").arg(f.low).arg(f.high);
    if (!c.value) return head + QStringLiteral("не подходит для поля.");
    return {};
}

QString not_written(const QString &why) {
    return QStringLiteral("не записано: ") + why;
}

}  // namespace

std::optional<Located> locate(const Entry &e) {
    for (const Unit &u : units(4)) {
        if (u.channel != e.channel || e.tab != QString::fromUtf8(u.block->tab)) continue;
        for (size_t id = 0; id < u.block->fields.size(); ++id)
            if (is_setting(u.field(int(id))) && u.address(int(id)) == e.address)
                return Located{u, int(id)};
    }
    return std::nullopt;
}

QString validate(const Snapshot &file) {
    for (const Entry &e : file.entries) {
        const auto at = locate(e);
        if (!at)
            return where(e) +
                   QStringLiteral(": такого поля на вкладках нет (адрес %1).").arg(e.address);
        if (e.state != State::read) continue;
        if (QString why = refusal(e, at->unit, at->id); !why.isEmpty()) return why;
    }
    return {};
}

RestorePlan plan_restore(const Snapshot &file, int count) {
    RestorePlan plan;
    plan.never.assign(file.entries.size(), {});
    std::vector<bool> covered(file.entries.size(), false);
    const auto index_of = [&](const Unit &u, int id) -> int {
        Entry like;
        like.tab = QString::fromUtf8(u.block->tab);
        like.channel = u.channel;
        like.address = u.address(id);
        const Entry *e = file.find(like);
        return e ? int(e - file.entries.data()) : -1;
    };
    for (const Unit &u : units(count)) {
        const Known known = known_of(u, file.entries);
        for (const std::vector<int> &ids : u.block->writes(known, u.unit)) {
            PlannedSequence seq{u, {}, {}};
            QString blocked;
            for (int id : ids) {
                const int i = index_of(u, id);
                if (std::find(u.block->kept_out.begin(), u.block->kept_out.end(), id) !=
                    u.block->kept_out.end())
                    blocked = QStringLiteral(
                        "адрес и скорость меняют связь с прибором, они записываются на "
                        "вкладке \"Сист. настр.\"");
                else if (i < 0 || file.entries[size_t(i)].state != State::read)
                    blocked = QStringLiteral("в файле нет значения поля \"%1\" из той же группы")
                                  .arg(QString::fromUtf8(u.field(id).label));
                if (i >= 0) seq.entries.push_back(i);
                if (!blocked.isEmpty() || i < 0) continue;
                const auto v = convert(u.field(id), file.entries[size_t(i)].text).value;
                if (v)
                    seq.writes.push_back(plan_write(u.field(id), *v, u.unit));
                else
                    blocked = QStringLiteral("значение не подходит для поля");
            }
            for (int i : seq.entries) {
                covered[size_t(i)] = true;
                if (!blocked.isEmpty()) plan.never[size_t(i)] = not_written(blocked);
            }
            if (blocked.isEmpty()) plan.sequences.push_back(std::move(seq));
        }
    }
    const std::vector<int> present = channels_of(count);
    for (size_t i = 0; i < file.entries.size(); ++i) {
        const Entry &e = file.entries[i];
        if (covered[i]) continue;
        if (e.channel > 0 && std::find(present.begin(), present.end(), e.channel) == present.end())
            plan.never[i] = not_written(QStringLiteral("в приборе нет канала %1").arg(e.channel));
        else if (e.state != State::read)
            plan.never[i] = not_written(QStringLiteral("в файле поле не прочитано"));
        else
            plan.never[i] = not_written(QStringLiteral("вкладка не записывает это поле"));
    }
    return plan;
}

}  // namespace configuration
