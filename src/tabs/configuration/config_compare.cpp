/*
 * Pairs the entries of two snapshots by tab, channel and address through an Index of each side,
 * and makes a row of each pair or unmatched entry. The indexes point into the snapshots' vectors,
 * so these must not change meanwhile.
 */
#include "tabs/configuration/config_compare.h"

#include <QStringList>

namespace configuration {

namespace {

Row row_of(const Entry &e, const Entry *one, const Entry *other) {
    Row r{e.tab, e.group, e.channel, e.label, shown(one), shown(other), true};
    // The null tests come first because the rest dereferences both. Two failed reads differ too:
    // nothing shows their values are equal.
    r.differs = !one || !other || one->state != State::read || other->state != State::read ||
                one->text != other->text;
    return r;
}

}  // namespace

std::vector<Row> compare(const Snapshot &one, const Snapshot &other) {
    std::vector<Row> rows;
    rows.reserve(one.entries.size());
    const Index in_one(one.entries), in_other(other.entries);
    for (const Entry &e : one.entries) rows.push_back(row_of(e, &e, in_other.find(e)));
    for (const Entry &e : other.entries)
        if (!in_one.find(e)) rows.push_back(row_of(e, nullptr, &e));
    return rows;
}

QStringList header_differences(const Snapshot &one, const Snapshot &other) {
    QStringList out;
    if (one.device_kind != other.device_kind)
        out << QStringLiteral("Тип прибора: %1 / %2").arg(one.device_kind, other.device_kind);
    if (one.channels != other.channels)
        out << QStringLiteral("Число каналов: %1 / %2").arg(one.channels).arg(other.channels);
    return out;
}

}  // namespace configuration
