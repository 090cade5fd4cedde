// "Считать всё" on a job thread: every unit's settings in its tab's order.
#pragma once

#include <functional>
#include <vector>

#include "tabs/configuration/config_fields.h"
#include "tabs/configuration/config_file.h"

namespace configuration {

// One field of a unit as read now.
Entry read_field(const Unit &unit, int id);

// What a unit's entries say of its fields, for the block's choice of order.
Known known_of(const Unit &unit, const std::vector<Entry> &entries);

struct Progress {
    int done = 0;
    int total = 0;  // grows when a type read decides what follows it
};

// Reads `units` in order; `step` runs after each field. Stops before the
// next transaction once `cancelled` says so; false then.
bool read_units(const std::vector<Unit> &units, std::vector<Entry> &out,
                const std::function<bool()> &cancelled, const std::function<void(Progress)> &step);

}  // namespace configuration
