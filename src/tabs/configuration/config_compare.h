// Two configurations side by side, field by field.
#pragma once

#include <QString>
#include <vector>

#include "tabs/configuration/config_file.h"

namespace configuration {

struct Row {
    QString tab, group;
    int channel = 0;
    QString label;
    QString one, other;  // as shown(): a text, "не прочитано" or "нет"
    bool differs = false;
};

// The fields of `one` in its order, then those only `other` has. A field
// unread or missing on either side differs.
std::vector<Row> compare(const Snapshot &one, const Snapshot &other);

// The header fields that differ: device kind, channel count.
QStringList header_differences(const Snapshot &one, const Snapshot &other);

}  // namespace configuration
