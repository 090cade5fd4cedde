// Runs a tab's device jobs one after another on its own worker thread, so
// no call into the device link library is made on the GUI thread. Results
// reach widgets only through the runner's hand-over; those of a cancelled
// job are dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/handover.h"

class JobRunner {
public:
    // What a job sees of itself on the worker.
    class Context {
    public:
        bool cancelled() const { return token_->load(); }
        // Runs `call` on the GUI thread, unless the job is cancelled by then.
        void post(std::function<void()> call) const;

    private:
        friend class JobRunner;
        Context(JobRunner *runner, std::shared_ptr<std::atomic<bool>> token)
            : runner_(runner), token_(std::move(token)) {}
        JobRunner *runner_;
        std::shared_ptr<std::atomic<bool>> token_;
    };
    using Work = std::function<void(const Context &)>;

    JobRunner();
    // Drops the queued jobs, cancels the running one and waits for it, which
    // is at most the transaction it is in.
    ~JobRunner();
    JobRunner(const JobRunner &) = delete;
    JobRunner &operator=(const JobRunner &) = delete;

    // GUI thread. Queues `work`; `done` runs on the GUI thread after it, also
    // when the job was cancelled or replaced (to give the buttons back), but
    // not when the runner is being destroyed. A non-zero `replaces` key marks
    // an automatic read: a newer job with the same key drops a queued one and
    // cancels a running one.
    void submit(Work work, std::function<void()> done = {}, int replaces = 0);
    // Cancels every job of `key` (0: every job), queued or running.
    void cancel(int key = 0);
    // A job is queued or running.
    bool busy() const { return pending_.load() > 0; }
    // GUI thread: the main tab the traffic log names for this runner's
    // jobs; by default the tab shown when a job is submitted.
    void set_origin_tab(int tab) { origin_tab_ = tab; }

private:
    struct Job {
        Work work;
        std::function<void()> done;
        int key;
        std::shared_ptr<std::atomic<bool>> token;
        int origin = -1;
    };
    void run();

    Handover handover_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::shared_ptr<std::atomic<bool>> running_token_;
    int running_key_ = 0;
    bool closing_ = false;
    std::atomic<int> pending_{0};
    int origin_tab_ = -1;
    std::thread worker_;
};
