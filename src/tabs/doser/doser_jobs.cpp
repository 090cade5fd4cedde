/*
 * Does the doser tab's transactions on the worker and posts the values and reports to the GUI
 * thread. poll() repeats a cycle of handed-over writes, end checks, reads and a pause, while
 * write_all() and read_doser() also serve single operations. DoserPoll is the meeting point of the
 * threads: the GUI queues work and sets stop, and the worker takes the queue and finally closes
 * it.
 */
#include "tabs/doser/doser_jobs.h"

#include "engine/poller.h"
#include "line/config.h"
#include "line/traffic_text.h"
#include "tabs/doser/doser_map.h"

using namespace doser;

namespace {

constexpr int doser_tab_index = 2;

// The value is shown by a posted call holding a copy, while the caller gets it at once to decide
// how to go on.
ReadValue read_field(Form &form, const Post &post, int id, int doser) {
    const ReadValue v = read_register(doser_fields[id].reg, doser);
    Form *shown_in = &form;
    post([shown_in, id, v] { shown_in->show_read(id, v); });
    return v;
}

}  // namespace

bool DoserPoll::interject(Interjection work) {
    {
        // The closed check and the push share one lock, so accepted work is in the queue before a
        // closing take() can empty it.
        std::lock_guard guard(mutex_);
        if (closed_) return false;
        pending_.push_back(std::move(work));
    }
    // Outside our lock: the pause asks has_pending() under the pace's lock.
    if (pace) pace->wake();
    return true;
}

bool DoserPoll::has_pending() {
    std::lock_guard guard(mutex_);
    return !pending_.empty();
}

std::deque<DoserPoll::Interjection> DoserPoll::take(bool close) {
    std::lock_guard guard(mutex_);
    // Once closed, the queue stays closed. The work is handed out to run after the lock is
    // released, so interject() needn't wait for a transaction.
    closed_ = closed_ || close;
    return std::exchange(pending_, {});
}

namespace doser_jobs {

void write_all(const std::vector<PlannedWrite> &writes, std::atomic<bool> &failed,
               const Post &post) {
    const int f = run_writes(writes);
    // A negative result means that no write failed.
    if (f >= 0) failed = true;
    post([writes, f] { report_writes(writes, f); });
}

void read_doser(Form &form, const Post &post, int doser) {
    for (int id : poll_reads) read_field(form, post, id, doser);
    const ReadValue chosen = read_field(form, post, choice, doser);
    // A failed choice read, or a number other than 0, leaves the set dose unread.
    if (chosen.ok && chosen.number == 0) read_field(form, post, set_dose, doser);
}

QString poll(const JobRunner::Context &context, DoserPoll &poll, Form &form,
             const std::atomic<int> &selected) {
    const Post post = [&context](std::function<void()> call) { context.post(std::move(call)); };
    const auto run = [&post](std::deque<DoserPoll::Interjection> work) {
        for (auto &w : work) w(post);
    };
    const QString tab = traffic::tab_title(doser_tab_index);
    // Ended by itself: the writes handed over still go out (and are
    // reported if they fail), without the final read.
    const auto give_up = [&](QString why) {
        config::flag_doser_read = 0;
        run(poll.take(true));
        return why;
    };
    // Each condition here is one that the top of the loop acts on, so a cut pause leads straight
    // to its handling.
    const auto waits_no_longer = [&] {
        return context.cancelled() || poll.stop.load() ||
               config::tab_num.load() != doser_tab_index || poll.has_pending();
    };
    for (auto began = PollPace::Clock::now();; began = PollPace::Clock::now()) {
        if (context.cancelled()) {
            // A cancelled job discards the waiting writes without sending them.
            poll.take(true);
            return {};
        }
        // Runs before the stop test, so writes queued ahead of a stop go out before the final
        // read.
        run(poll.take(false));
        // Leaving the tab ends the poll without a final read.
        if (config::tab_num.load() != doser_tab_index) {
            run(poll.take(true));
            return {};
        }
        config::flag_doser_read = 1;
        if (poll.stop.load()) {
            config::flag_doser_read = 0;
            // Catches writes added since the take above and refuses later ones, which interject()
            // then reports as false.
            run(poll.take(true));
            // The final read is of the doser selected now.
            const int doser = selected.load();
            // With the dose list selected there is no final read.
            if (doser >= 1 && doser <= doser_count) read_doser(form, post, doser);
            return {};
        }
        for (int id : poll_reads) {
            if (!config::link_open()) return give_up(poll_note::link_closed(tab));
            if (read_field(form, post, id, poll.doser).ok) continue;
            // Leaves only the read loop; the cancel also cuts the pause, and the next pass
            // returns.
            if (context.cancelled()) break;
            // Tested again after the failed read, so a link that closed meanwhile is reported as
            // closed and not as a read failure.
            if (!config::link_open()) return give_up(poll_note::link_closed(tab));
            // With keep_going() the miss is counted and marked on the field, and the cycle goes on
            // to the next one; otherwise the first failed read ends the poll.
            if (PollFaults *faults = poll.faults; faults && faults->keep_going()) {
                faults->count();
                post([shown_in = &form, id, faults] {
                    shown_in->value(id).missed();
                    faults->show_count();
                });
                continue;
            }
            const int address = doser_fields[id].reg.address(poll.doser);
            return give_up(poll_note::read_failed(tab, address, poll_note::failure_kind(address)));
        }
        config::flag_doser_read = 0;
        if (poll.pace) poll.pace->pause(began, waits_no_longer);
    }
}

}  // namespace doser_jobs
