// "Считать всё" on a job thread: every unit's settings in its tab's order.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "tabs/configuration/config_fields.h"
#include "tabs/configuration/config_file.h"

namespace configuration {

// Whether this thread's last transaction went unanswered (or was never
// sent), rather than answered with a refusal.
bool unanswered();

// One field of a unit as read now.
Entry read_field(const Unit &unit, int id);

// What a unit's entries say of its fields, for the block's choice of order.
Known known_of(const Unit &unit, const std::vector<Entry> &entries);

struct Progress {
    int done = 0;
    int total = 0;  // grows when a type read decides what follows it
};

enum class ReadEnd { complete, cancelled, silent };

// Fields in a row without any answer after which a read gives up: a dead
// line would otherwise take a response wait for every field.
inline constexpr int silent_limit = 3;

// Reads `units` in order; `step` runs after each field. Stops before the
// next transaction once `cancelled` says so, and after silent_limit fields
// in a row went unanswered.
ReadEnd read_units(const std::vector<Unit> &units, std::vector<Entry> &out,
                   const std::function<bool()> &cancelled,
                   const std::function<void(Progress)> &step);

// The sentence that ends a read stopped by a silent line.
QString silent_text();

}  // namespace configuration
