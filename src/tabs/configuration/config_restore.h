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
    // The write that failed, when one did: the restore stopped there.
    QString refused_label;
    // How it failed: refused, or unanswered and then what a read found.
    enum class Failure { none, refused, unanswered_taken, unanswered_not_taken, unknown };
    Failure failure = Failure::none;
    int fields_written = 0;
    // Fields written whose read-back does not hold the file's value, or
    // was not made: the sequence ended, "Отмена", a failed read.
    int unverified = 0;
    bool stopped = false;  // a write failed, cancelled, or the line fell silent
    bool silent = false;   // the first read found no answer: nothing written
};

RestoreOutcome run_restore(const Snapshot &file, const RestorePlan &plan, int count,
                           const std::function<bool()> &cancelled,
                           const std::function<void(Progress)> &step);

// The sentence of the box that ends a stopped restore.
QString stopped_text(const RestoreOutcome &outcome);

}  // namespace configuration
