/*
 * Each job carries a shared token that serves as its cancel flag. submit() queues the job and a
 * single worker takes jobs from the front, runs them outside the mutex and hands results and then
 * `done` to the GUI thread. The mutex guards the queue, the running token and key, and the closing
 * flag, so replacing or cancelling finds a job either queued or running.
 */
#include "engine/job_runner.h"

#include "line/cancel.h"
#include "line/config.h"
#include "line/traffic_log.h"

void JobRunner::Context::post(std::function<void()> call) const {
    // The token is tested at delivery, so a result already posted is still dropped if its job is
    // cancelled before the GUI thread gets to it.
    runner_->handover_.post([token = token_, call = std::move(call)] {
        if (!token->load()) call();
    });
}

JobRunner::JobRunner() = default;

JobRunner::~JobRunner() {
    {
        std::lock_guard guard(mutex_);
        closing_ = true;
        for (Job &job : queue_) *job.token = true;
        queue_.clear();
        if (running_token_) *running_token_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void JobRunner::submit(Work work, std::function<void()> done, int replaces) {
    auto token = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard guard(mutex_);
        if (replaces != 0) {
            for (auto it = queue_.begin(); it != queue_.end();) {
                if (it->key != replaces) {
                    ++it;
                    continue;
                }
                *it->token = true;
                // Posted without a token test, so `done` runs although the job never will.
                if (it->done) handover_.post(std::move(it->done));
                it = queue_.erase(it);
                --pending_;
            }
            // Only flagged here: run() still posts its `done` and lowers `pending_`.
            if (running_token_ && running_key_ == replaces) *running_token_ = true;
        }
        // A job is the shown tab's unless its runner serves one tab only.
        const int origin = origin_tab_ >= 0 ? origin_tab_ : config::tab_num.load();
        queue_.push_back({std::move(work), std::move(done), replaces, std::move(token), origin});
        ++pending_;
        if (!worker_.joinable()) worker_ = std::thread(&JobRunner::run, this);
    }
    wake_.notify_one();
}

void JobRunner::cancel(int key) {
    std::lock_guard guard(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (key != 0 && it->key != key) {
            ++it;
            continue;
        }
        *it->token = true;
        if (it->done) handover_.post(std::move(it->done));
        it = queue_.erase(it);
        --pending_;
    }
    if (running_token_ && (key == 0 || running_key_ == key)) *running_token_ = true;
}

void JobRunner::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(mutex_);
            wake_.wait(guard, [&] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so cancel() has no gap in which the job is in
            // neither place.
            running_token_ = job.token;
            running_key_ = job.key;
        }
        if (!job.token->load()) {
            const line::CancelScope cancel(job.token.get());
            const traffic::Origin origin(job.origin);
            job.work(Context(this, job.token));
        }
        {
            std::lock_guard guard(mutex_);
            running_token_.reset();
            running_key_ = 0;
            // A closing runner leaves here without posting `done`.
            if (closing_) return;
            // `done` follows every result the job posted.
            if (job.done) handover_.post(std::move(job.done));
            --pending_;
        }
    }
}
