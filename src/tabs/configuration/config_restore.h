// "Записать в прибор" on a job thread: the instrument read, the sequences
// whose values differ written in order, the instrument read back.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "tabs/configuration/config_plan.h"
#include "tabs/configuration/config_read.h"

namespace configuration {

struct RestoreOutcome {
    std::vector<QString> status;  // per entry of the file
    int sequences_written = 0;
    // The write the instrument refused, when one did: the restore stopped.
    QString refused_label;
    int fields_written = 0;
    bool stopped = false;  // refused or cancelled
};

RestoreOutcome run_restore(const Snapshot &file, const RestorePlan &plan, int count,
                           const std::function<bool()> &cancelled,
                           const std::function<void(Progress)> &step);

// The sentence of the box that ends a stopped restore.
QString stopped_text(const RestoreOutcome &outcome);

}  // namespace configuration
