// The doser tab's line work, run as jobs of the tab's one worker: the poll
// and the reads and writes of its operations. It knows the form it shows
// values in, not the tab: what the tab must learn comes back as results.
#pragma once

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/form.h"
#include "engine/job_runner.h"
#include "engine/poll_faults.h"
#include "engine/poll_pace.h"

// Hands a call to the GUI thread (a job's post).
using Post = std::function<void(std::function<void()>)>;

// One run of the poll worker. Writes that must go out before the poll's
// final read are handed to it and run between two cycles.
class DoserPoll {
public:
    using Interjection = std::function<void(const Post &)>;
    DoserPoll(int doser, PollPace *pace, PollFaults *faults = nullptr)
        : doser(doser), pace(pace), faults(faults) {}
    const int doser;
    PollPace *const pace;      // the tab's, which outlives the job
    PollFaults *const faults;  // the same
    std::atomic<bool> stop{false};
    // False once the worker has passed its last chance to run it.
    bool interject(Interjection work);
    // The interjections handed over so far; `close` refuses any later one.
    std::deque<Interjection> take(bool close);
    bool has_pending();

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::deque<Interjection> pending_;
};

namespace doser_jobs {

// Sends `writes`; a refused one is reported and marks the operation failed.
void write_all(const std::vector<PlannedWrite> &writes, std::atomic<bool> &failed,
               const Post &post);
// The reads of "Прочитать" for `doser`, each shown in `form`.
void read_doser(Form &form, const Post &post, int doser);
// Polls until a stop (then one final read of the doser `selected` names),
// the tab is left, a read fails or the link closes. Returns why it ended by
// itself, for the status bar; empty otherwise.
QString poll(const JobRunner::Context &context, DoserPoll &poll, Form &form,
             const std::atomic<int> &selected);

}  // namespace doser_jobs
