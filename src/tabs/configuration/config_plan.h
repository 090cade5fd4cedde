// A file checked against the tabs' tables, and the restore it allows: the
// tabs' own write sequences, every value converted before anything is sent.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "engine/registers.h"
#include "tabs/configuration/config_fields.h"
#include "tabs/configuration/config_file.h"

namespace configuration {

// The unit and field a file's entry names by tab, channel and address,
// among the fields each unit reads for an instrument with every channel.
struct Located {
    Unit unit;
    int id = 0;
};
std::optional<Located> locate(const Entry &entry);

// Every field of the file known to the tabs with the group, label and
// format of its address, on a channel the file's header has, and every
// value that came through taken by its field's conversion and bounds, as
// the tabs' own writes take them. Empty when all is well, else one message
// naming the field.
QString validate(const Snapshot &file);

struct PlannedSequence {
    Unit unit;
    std::vector<PlannedWrite> writes;
    std::vector<int> entries;  // the file's entry of each write
};

struct RestorePlan {
    std::vector<PlannedSequence> sequences;  // in the order they go out
    // Per entry of the file: why no sequence writes it (empty: one may).
    std::vector<QString> never;
};

// For a file that validates, into an instrument of `count` channels.
RestorePlan plan_restore(const Snapshot &file, int count);

// The device kind (400079) the plan writes, if it writes one.
std::optional<int> kind_written(const RestorePlan &plan);

}  // namespace configuration
