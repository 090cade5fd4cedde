// A mutex that serves its waiters in the order they asked (a ticket lock).
// std::mutex lets a thread that just unlocked take the lock straight back,
// so a polling loop could keep the GUI's job off the line for many
// transactions; here a waiter is passed over by nobody who came later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairMutex {
public:
    void lock() {
        std::unique_lock guard(m_);
        const uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    void unlock() {
        {
            std::lock_guard guard(m_);
            ++serving_;
        }
        turn_.notify_all();
    }
    // Succeeds only when nobody holds the lock or waits for it.
    bool try_lock() {
        std::lock_guard guard(m_);
        if (serving_ != next_) return false;
        ++next_;
        return true;
    }

    // Holders and waiters now; for tests and benchmarks.
    uint64_t queued() {
        std::lock_guard guard(m_);
        return next_ - serving_;
    }

private:
    std::mutex m_;
    std::condition_variable turn_;
    uint64_t next_ = 0;
    uint64_t serving_ = 0;
};
