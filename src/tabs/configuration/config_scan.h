// What QJsonDocument forgets of a configuration file: a key given twice in
// one object (it keeps the last), and where the root's keys and the
// entries of its "fields" array stand, for messages that name the line.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

namespace configuration {

struct Layout {
    // The first key given twice, as a message naming its line; empty if none.
    QString duplicate;
    QHash<QString, int> root_lines;  // line of each key of the root object
    std::vector<int> field_lines;    // line where each entry of "fields" opens
};

// For a text QJsonDocument has parsed without error.
Layout scan_layout(const QByteArray &json);

}  // namespace configuration
