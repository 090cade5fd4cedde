/*
 * Walks the bytes of a JSON text once, keeping a stack with one level per open object or array,
 * and counts newlines on the way. Each string is jumped over whole, and one standing where a key
 * is due is checked against the keys its object already has. The scan stops at the first
 * duplicate, so the line lists are then incomplete.
 */
#include "tabs/configuration/config_scan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace configuration {

namespace {

struct Level {
    bool object = false;
    bool expect_key = false;
    QString name;  // the key it stands under in its parent object
    QSet<QString> keys;
};

// A key's text without its escapes: "a\u0062" and "ab" are one key.
QString key_text(const QByteArray &raw) {
    if (!raw.contains('\\')) return QString::fromUtf8(raw);
    const QJsonDocument d = QJsonDocument::fromJson("[\"" + raw + "\"]");
    return d.array().at(0).toString();
}

}  // namespace

Layout scan_layout(const QByteArray &b) {
    Layout out;
    std::vector<Level> stack;
    QString last_key;
    int line = 1;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char ch = b[i];
        if (ch == '\n') {
            ++line;
        } else if (ch == '{' || ch == '[') {
            Level level{ch == '{', ch == '{', {}, {}};
            if (!stack.empty() && stack.back().object) level.name = last_key;
            // Two open levels, the root object and an array under its "fields" key, mean this
            // brace opens an entry.
            if (ch == '{' && stack.size() == 2 && stack[0].object && !stack[1].object &&
                stack[1].name == QLatin1String("fields"))
                out.field_lines.push_back(line);
            stack.push_back(std::move(level));
        } else if (ch == '}' || ch == ']') {
            if (!stack.empty()) stack.pop_back();
        } else if (ch == ',') {
            if (!stack.empty() && stack.back().object) stack.back().expect_key = true;
        } else if (ch == '"') {
            const qsizetype start = i + 1;
            // Skipping the character after a backslash keeps \" from ending the string.
            for (++i; i < b.size() && b[i] != '"'; ++i)
                if (b[i] == '\\') ++i;
            // After a key, strings are values until the next comma: in {"a":"b","c":1} only a and
            // c pass.
            if (stack.empty() || !stack.back().object || !stack.back().expect_key) continue;
            Level &top = stack.back();
            top.expect_key = false;
            last_key = key_text(b.mid(start, i - start));
            if (top.keys.contains(last_key)) {
                out.duplicate =
                    QStringLiteral("Строка %1: ключ \"%2\" указан дважды.").arg(line).arg(last_key);
                return out;
            }
            top.keys.insert(last_key);
            if (stack.size() == 1) out.root_lines.insert(last_key, line);
        }
    }
    return out;
}

}  // namespace configuration
