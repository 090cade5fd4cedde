// The cancel flag of the job on this thread: the access layer makes no
// further attempt for a cancelled job; whoever runs jobs sets the flag.
#pragma once

#include <atomic>

namespace line {

bool current_job_cancelled();

// Binds `token` to this thread for the guard's life.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool> *token);
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    const std::atomic<bool> *previous_;
};

}  // namespace line
