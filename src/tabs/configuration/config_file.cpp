#include "tabs/configuration/config_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/archive_export.h"

namespace configuration {

namespace {

const char *state_name(State s) {
    switch (s) {
        case State::read:
            return "read";
        case State::unlisted:
            return "unlisted";
        case State::failed:
            break;
    }
    return "failed";
}

std::optional<State> state_of(const QString &name) {
    for (State s : {State::read, State::failed, State::unlisted})
        if (name == QLatin1String(state_name(s))) return s;
    return std::nullopt;
}

QString word_text(uint16_t w) {
    return QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
}

int line_of(const QByteArray &bytes, int offset) {
    return int(bytes.left(offset).count('\n')) + 1;
}

// The name of entry `index` in messages: its label and where it belongs.
QString entry_name(const QJsonObject &o, qsizetype index) {
    const QString label = o.value(QStringLiteral("label")).toString();
    if (label.isEmpty()) return QStringLiteral("Поле №%1").arg(index + 1);
    const int channel = o.value(QStringLiteral("channel")).toInt();
    QString name = QStringLiteral("Поле \"%1\"").arg(label);
    if (channel > 0) name += QStringLiteral(", канал %1").arg(channel);
    return name + QStringLiteral(" (%1)").arg(o.value(QStringLiteral("tab")).toString());
}

QString key_error(const QString &where, const char *key) {
    return QStringLiteral("%1: нет ключа \"%2\" или его значение не того типа.")
        .arg(where, QLatin1String(key));
}

}  // namespace

const Entry *Snapshot::find(const Entry &like) const {
    for (const Entry &e : entries)
        if (e.same_field(like)) return &e;
    return nullptr;
}

QByteArray to_json(const Snapshot &s) {
    QJsonArray fields;
    for (const Entry &e : s.entries) {
        QJsonArray words;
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
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Parsed from_json(const QByteArray &bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {{},
                QStringLiteral("Файл не читается как JSON: строка %1: %2.")
                    .arg(line_of(bytes, error.offset))
                    .arg(error.errorString())};
    const QJsonObject root = doc.object();
    if (!doc.isObject() ||
        root.value(QStringLiteral("format")).toString() != QLatin1String(format_tag))
        return {{}, QStringLiteral("Файл не является файлом конфигурации прибора.")};
    const QString file = QStringLiteral("Файл");
    const QJsonValue version = root.value(QStringLiteral("format_version"));
    if (!version.isDouble()) return {{}, key_error(file, "format_version")};
    Snapshot s;
    s.version = version.toInt();
    if (s.version > format_version || s.version < 1)
        return {{},
                QStringLiteral("Версия формата файла %1 новее, чем читает программа (%2).")
                    .arg(s.version)
                    .arg(format_version)};
    for (const char *key : {"identification", "device_kind", "read_at", "program_version"})
        if (!root.value(QLatin1String(key)).isString()) return {{}, key_error(file, key)};
    for (const char *key : {"device_kind_code", "channels"})
        if (!root.value(QLatin1String(key)).isDouble()) return {{}, key_error(file, key)};
    if (!root.value(QStringLiteral("fields")).isArray()) return {{}, key_error(file, "fields")};
    s.identification = root.value(QStringLiteral("identification")).toString();
    s.device_kind = root.value(QStringLiteral("device_kind")).toString();
    s.device_kind_code = root.value(QStringLiteral("device_kind_code")).toInt();
    s.channels = root.value(QStringLiteral("channels")).toInt();
    s.read_at =
        QDateTime::fromString(root.value(QStringLiteral("read_at")).toString(), Qt::ISODate);
    s.program_version = root.value(QStringLiteral("program_version")).toString();

    const QJsonArray fields = root.value(QStringLiteral("fields")).toArray();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QJsonObject o = fields[i].toObject();
        const QString where = entry_name(o, i);
        if (!fields[i].isObject()) return {{}, key_error(where, "fields")};
        for (const char *key : {"tab", "group", "label", "format", "state", "text"})
            if (!o.value(QLatin1String(key)).isString()) return {{}, key_error(where, key)};
        for (const char *key : {"channel", "address"})
            if (!o.value(QLatin1String(key)).isDouble()) return {{}, key_error(where, key)};
        if (!o.value(QStringLiteral("words")).isArray()) return {{}, key_error(where, "words")};
        Entry e;
        e.tab = o.value(QStringLiteral("tab")).toString();
        e.group = o.value(QStringLiteral("group")).toString();
        e.label = o.value(QStringLiteral("label")).toString();
        e.format = o.value(QStringLiteral("format")).toString();
        e.text = o.value(QStringLiteral("text")).toString();
        e.channel = o.value(QStringLiteral("channel")).toInt();
        e.address = o.value(QStringLiteral("address")).toInt();
        const auto state = state_of(o.value(QStringLiteral("state")).toString());
        if (!state) return {{}, key_error(where, "state")};
        e.state = *state;
        for (const QJsonValue w : o.value(QStringLiteral("words")).toArray()) {
            bool ok = false;
            const uint v = w.toString().toUInt(&ok, 16);
            if (!w.isString() || !ok || v > 0xFFFF) return {{}, key_error(where, "words")};
            e.words.push_back(uint16_t(v));
        }
        if (s.find(e)) return {{}, QStringLiteral("%1: поле указано в файле дважды.").arg(where)};
        s.entries.push_back(std::move(e));
    }
    return {std::move(s), {}};
}

QString shown(const Entry *e) {
    if (!e) return QStringLiteral("нет");
    switch (e->state) {
        case State::read:
            return e->text;
        case State::unlisted:
            return QStringLiteral("вне списка (%1)").arg(e->text);
        case State::failed:
            break;
    }
    return QStringLiteral("не прочитано");
}

bool save(const QString &path, const Snapshot &snapshot, QString *why) {
    return save_export(path, to_json(snapshot), why);
}

}  // namespace configuration
