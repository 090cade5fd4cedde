/*
 * Turns a Snapshot into JSON and back, and finds entries by tab, channel and address. from_json
 * checks in stages, from size and syntax through the root keys and header values to the single
 * entries, and stops at the first error without returning a partial snapshot. The lines named in
 * its messages come from scan_layout, which takes the raw bytes because QJsonDocument keeps no
 * positions. Index and the check for repeated fields share key_of, so a parsed snapshot holds no
 * two entries that an Index would merge.
 */
#include "tabs/configuration/config_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "core/archive_export.h"
#include "tabs/configuration/config_scan.h"
#include "tabs/shared_lists.h"

namespace configuration {

namespace {

// These words are what files hold, and state_of reads them back through this function, so changing
// one makes files already saved unreadable.
const char *state_name(State s) {
    switch (s) {
        case State::read:
            return "read";
        case State::unlisted:
            return "unlisted";
        case State::unusable:
            return "unusable";
        case State::failed:
            break;
    }
    return "failed";
}

// A new State must join this list as well, or a file that holds it is refused over its "state"
// key.
std::optional<State> state_of(const QString &name) {
    for (State s : {State::read, State::failed, State::unlisted, State::unusable})
        if (name == QLatin1String(state_name(s))) return s;
    return std::nullopt;
}

// Pads to four upper-case hex digits: 10 becomes "000A".
QString word_text(uint16_t w) {
    return QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
}

// Counts the newlines before `offset`, so an offset within the first line gives 1.
int line_of(const QByteArray &bytes, int offset) {
    return int(bytes.left(offset).count('\n')) + 1;
}

// The separator keeps the parts from running together, as channel 1 with address 23 and channel 12
// with address 3 would. Group, label and format are left out: entries that differ only in those
// name the same field.
QString key_of(const QString &tab, int channel, int address) {
    return tab + QChar(0x1F) + QString::number(channel) + QChar(0x1F) + QString::number(address);
}

// Must cover each root key to_json writes; one missing here would make the program refuse its own
// files. The same holds for entry_keys and the entries.
constexpr const char *root_keys[] = {"format",         "format_version", "program_version",
                                     "identification", "device_kind",    "device_kind_code",
                                     "channels",       "read_at",        "fields"};
constexpr const char *entry_keys[] = {"tab",    "group", "channel", "label", "address",
                                      "format", "state", "words",   "text"};

// QJsonObject sorts its keys, so of several unknown ones the first by that order is named, not the
// first in the file.
template <size_t N>
QString unknown_key(const QJsonObject &o, const char *const (&known)[N]) {
    for (const QString &key : o.keys())
        if (std::none_of(std::begin(known), std::end(known),
                         [&](const char *k) { return key == QLatin1String(k); }))
            return key;
    return {};
}

// An integer within [low, high]: a fraction, or a number JSON holds but an
// int does not (2^32, 1e23), is none.
std::optional<int> integer(const QJsonValue &v, int low, int high) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range test comes before the conversion, so int(d) cannot overflow. 3.0 passes as 3,
    // while 3.5 fails the floor test.
    if (!(d >= low && d <= high) || d != std::floor(d)) return std::nullopt;
    return int(d);
}

// The name of entry `index` in messages: its label, where it belongs and
// its line.
QString entry_name(const QJsonObject &o, qsizetype index, int line) {
    // Runs before entry_of has checked the entry, so a value may be missing or of another type.
    // toString() then gives an empty string, and an entry without a label is named by its
    // position, counted from 1.
    const QString label = o.value(QStringLiteral("label")).toString();
    QString name;
    if (label.isEmpty()) {
        name = QStringLiteral("Поле №%1").arg(index + 1);
    } else {
        // Channel 0, the whole instrument, is outside this range on purpose, so that the message
        // names no channel for it.
        const auto channel = integer(o.value(QStringLiteral("channel")), 1, 4);
        name = QStringLiteral("Поле \"%1\"").arg(label);
        if (channel) name += QStringLiteral(", канал %1").arg(*channel);
        name += QStringLiteral(" (%1)").arg(o.value(QStringLiteral("tab")).toString());
    }
    return line > 0 ? name + QStringLiteral(", строка %1").arg(line) : name;
}

// Both texts go in with a single arg() call, so a "%2" inside a label from the file is not taken
// for a placeholder.
QString key_error(const QString &where, const char *key) {
    return QStringLiteral("%1: нет ключа \"%2\" или его значение не того типа.")
        .arg(where, QLatin1String(key));
}

QString integer_error(const QString &where, const char *key, int low, int high) {
    return QStringLiteral("%1: значение ключа \"%2\" не целое число от %3 до %4.")
        .arg(where, QLatin1String(key))
        .arg(low)
        .arg(high);
}

struct Failed {
    QString error;
};

// One entry of "fields", or why it is none.
std::variant<Entry, Failed> entry_of(const QJsonValue &value, const QString &where) {
    if (!value.isObject()) return Failed{key_error(where, "fields")};
    const QJsonObject o = value.toObject();
    // Unknown keys are looked for before missing ones, so a misspelt "lable" is reported itself
    // and not as a missing "label".
    if (const QString key = unknown_key(o, entry_keys); !key.isEmpty())
        return Failed{QStringLiteral("%1: неизвестный ключ \"%2\".").arg(where, key)};
    // With the types settled here, the toString() calls below cannot quietly turn a missing key
    // into an empty text.
    for (const char *key : {"tab", "group", "label", "format", "state", "text"})
        if (!o.value(QLatin1String(key)).isString()) return Failed{key_error(where, key)};
    if (!o.value(QStringLiteral("words")).isArray()) return Failed{key_error(where, "words")};
    Entry e;
    const auto channel = integer(o.value(QStringLiteral("channel")), 0, 4);
    if (!channel) return Failed{integer_error(where, "channel", 0, 4)};
    const auto address = integer(o.value(QStringLiteral("address")), 300001, 465536);
    if (!address) return Failed{integer_error(where, "address", 300001, 465536)};
    e.channel = *channel;
    e.address = *address;
    e.tab = o.value(QStringLiteral("tab")).toString();
    e.group = o.value(QStringLiteral("group")).toString();
    e.label = o.value(QStringLiteral("label")).toString();
    e.format = o.value(QStringLiteral("format")).toString();
    e.text = o.value(QStringLiteral("text")).toString();
    const auto state = state_of(o.value(QStringLiteral("state")).toString());
    if (!state) return Failed{key_error(where, "state")};
    e.state = *state;
    const QJsonArray words = o.value(QStringLiteral("words")).toArray();
    // None, one or two words are accepted; an empty array is valid.
    if (words.size() > 2) return Failed{key_error(where, "words")};
    for (const QJsonValue w : words) {
        bool ok = false;
        const uint v = w.toString().toUInt(&ok, 16);
        // A value that is no string reaches toUInt as an empty text and fails. "12345" parses, as
        // toUInt takes 32 bits, so the limit must be tested before the cast to uint16_t would cut
        // it to 2345.
        if (!w.isString() || !ok || v > 0xFFFF) return Failed{key_error(where, "words")};
        e.words.push_back(uint16_t(v));
    }
    return e;
}

}  // namespace

// Holds a pointer to the vector and positions in it, not copies: the vector must outlive the Index
// and stay unchanged. If two entries share a key, the later one replaces the earlier.
Index::Index(const std::vector<Entry> &entries) : entries_(&entries) {
    at_.reserve(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        at_.insert(key_of(entries[i].tab, entries[i].channel, entries[i].address), qsizetype(i));
}

const Entry *Index::find(const Entry &like) const {
    return find(like.tab, like.channel, like.address);
}

// The result points into the indexed vector and is null when no entry has the key.
const Entry *Index::find(const QString &tab, int channel, int address) const {
    const auto it = at_.constFind(key_of(tab, channel, address));
    return it == at_.constEnd() ? nullptr : &(*entries_)[size_t(*it)];
}

QByteArray to_json(const Snapshot &s) {
    QJsonArray fields;
    for (const Entry &e : s.entries) {
        QJsonArray words;
        // Words are written as hex strings, the only form entry_of accepts; a JSON number would be
        // refused on reading.
        for (uint16_t w : e.words) words.append(word_text(w));
        fields.append(QJsonObject{
            {QStringLiteral("tab"), e.tab},
            {QStringLiteral("group"), e.group},
            {QStringLiteral("channel"), e.channel},
            {QStringLiteral("label"), e.label},
            {QStringLiteral("address"), e.address},
            {QStringLiteral("format"), e.format},
            {QStringLiteral("state"), QLatin1String(state_name(e.state))},
            {QStringLiteral("words"), words},
            {QStringLiteral("text"), e.text},
        });
    }
    // QJsonObject keeps its keys sorted: the order is stable by itself.
    const QJsonObject root{
        {QStringLiteral("format"), QLatin1String(format_tag)},
        {QStringLiteral("format_version"), s.version},
        {QStringLiteral("program_version"), s.program_version},
        {QStringLiteral("identification"), s.identification},
        {QStringLiteral("device_kind"), s.device_kind},
        {QStringLiteral("device_kind_code"), s.device_kind_code},
        {QStringLiteral("channels"), s.channels},
        {QStringLiteral("read_at"), s.read_at.toString(Qt::ISODate)},
        {QStringLiteral("fields"), fields},
    };
    // Indented output gives each key its own line, which is what makes the line numbers in
    // from_json's messages useful.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Parsed from_json(const QByteArray &bytes) {
    // Comes before parsing, so an oversized file costs no parse. A file of exactly max_file_bytes
    // still passes.
    if (bytes.size() > max_file_bytes) return {{}, too_big_text(bytes.size())};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {{},
                QStringLiteral("Файл не читается как JSON: строка %1: %2.")
                    .arg(line_of(bytes, error.offset))
                    .arg(error.errorString())};
    // For a document that is no object this gives an empty one, so it may precede the isObject()
    // test.
    const QJsonObject root = doc.object();
    if (!doc.isObject() ||
        root.value(QStringLiteral("format")).toString() != QLatin1String(format_tag))
        return {{}, QStringLiteral("Файл не является файлом конфигурации прибора.")};
    // QJsonDocument does not report a repeated key, so duplicates have to be found in the raw
    // text. The scan runs only on bytes that have already parsed as JSON.
    const Layout layout = scan_layout(bytes);
    if (!layout.duplicate.isEmpty()) return {{}, layout.duplicate};
    // A key absent from the file has no line: value() gives 0, and the message then names the file
    // alone.
    const auto file = [&](const char *key) {
        const int line = layout.root_lines.value(QLatin1String(key));
        return line > 0 ? QStringLiteral("Файл, строка %1").arg(line) : QStringLiteral("Файл");
    };
    if (const QString key = unknown_key(root, root_keys); !key.isEmpty())
        return {{},
                QStringLiteral("Файл, строка %1: неизвестный ключ \"%2\".")
                    .arg(layout.root_lines.value(key))
                    .arg(key)};
    const QJsonValue version = root.value(QStringLiteral("format_version"));
    // The upper bound is the largest int and not format_version, so that version 2 gets past this
    // check and meets the clearer message about a newer format below.
    const auto v = integer(version, 1, std::numeric_limits<int>::max());
    if (!v) return {{}, integer_error(file("format_version"), "format_version", 1, format_version)};
    Snapshot s;
    s.version = *v;
    if (s.version > format_version)
        return {{},
                QStringLiteral("Версия формата файла %1 новее, чем читает программа (%2).")
                    .arg(s.version)
                    .arg(format_version)};
    for (const char *key : {"identification", "device_kind", "read_at", "program_version"})
        if (!root.value(QLatin1String(key)).isString()) return {{}, key_error(file(key), key)};
    // The kind as 400079 holds it, or -1: a kind not read.
    const int kinds = int(std::size(configuration_device_list));
    const auto kind = integer(root.value(QStringLiteral("device_kind_code")), -1, kinds - 1);
    if (!kind)
        return {{}, integer_error(file("device_kind_code"), "device_kind_code", -1, kinds - 1)};
    // The count as 300027 holds it, or -1: a count not read.
    const auto channels = integer(root.value(QStringLiteral("channels")), -1, 0xFFFF);
    if (!channels) return {{}, integer_error(file("channels"), "channels", -1, 0xFFFF)};
    if (!root.value(QStringLiteral("fields")).isArray())
        return {{}, key_error(file("fields"), "fields")};
    s.identification = root.value(QStringLiteral("identification")).toString();
    s.device_kind = root.value(QStringLiteral("device_kind")).toString();
    s.device_kind_code = *kind;
    s.channels = *channels;
    // Only the type of "read_at" was checked above: a string that is no ISO date gives an invalid
    // QDateTime, not an error.
    s.read_at =
        QDateTime::fromString(root.value(QStringLiteral("read_at")).toString(), Qt::ISODate);
    s.program_version = root.value(QStringLiteral("program_version")).toString();

    const QJsonArray fields = root.value(QStringLiteral("fields")).toArray();
    s.entries.reserve(size_t(fields.size()));
    QSet<QString> seen;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // 0 stands for an unknown line, which entry_name leaves out of the name.
        const int line = size_t(i) < layout.field_lines.size() ? layout.field_lines[size_t(i)] : 0;
        // An element that is no object becomes an empty one here, so it gets a name by position
        // and entry_of can then refuse it under that name.
        const QString where = entry_name(fields[i].toObject(), i, line);
        auto entry = entry_of(fields[i], where);
        if (auto *failed = std::get_if<Failed>(&entry)) return {{}, failed->error};
        Entry &e = std::get<Entry>(entry);
        // scan_layout looks for keys given twice, while this finds two entries for the same field.
        // Let through, the later would hide the earlier in an Index.
        const QString key = key_of(e.tab, e.channel, e.address);
        if (seen.contains(key))
            return {{}, QStringLiteral("%1: поле указано в файле дважды.").arg(where)};
        seen.insert(key);
        s.entries.push_back(std::move(e));
    }
    return {std::move(s), {}};
}

// Rounds the size up, so a file one byte over the limit, 2097153 bytes, shows as 2049 КБ and not
// as the permitted 2048.
QString too_big_text(qint64 bytes) {
    return QStringLiteral("Файл слишком велик для файла конфигурации: %1 КБ (не больше %2 КБ).")
        .arg((bytes + 1023) / 1024)
        .arg(max_file_bytes / 1024);
}

// Null means that the snapshot has no such field, as in compare's one-sided rows. A failed entry
// shows a fixed text, whatever its own `text` holds.
QString shown(const Entry *e) {
    if (!e) return QStringLiteral("нет");
    switch (e->state) {
        case State::read:
            return e->text;
        case State::unlisted:
            return QStringLiteral("вне списка (%1)").arg(e->text);
        case State::unusable:
            return QStringLiteral("не записываемое значение (%1)").arg(e->text);
        case State::failed:
            break;
    }
    return QStringLiteral("не прочитано");
}

// The whole text is built in memory before save_export gets it, and its result and `why` go
// straight to the caller.
bool save(const QString &path, const Snapshot &snapshot, QString *why) {
    return save_export(path, to_json(snapshot), why);
}

}  // namespace configuration
