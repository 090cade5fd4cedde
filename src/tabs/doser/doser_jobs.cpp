// The doser tab's line work: the poll worker and the operations that stop
// it, all jobs of the tab's one worker.
#include <QTimer>

#include "core/messages.h"
#include "engine/dialogs.h"
#include "engine/form.h"
#include "line/config.h"
#include "tabs/doser/doser.h"
#include "tabs/doser/doser_map.h"

using namespace doser;

namespace {

constexpr int doser_tab_index = 2;
constexpr int execute_pause_ms = 1000;

// Sends `writes`; a refused one is reported and marks the operation failed.
void write_all(const std::vector<PlannedWrite> &writes, std::atomic<bool> &failed,
               const Post &post) {
    const int f = run_writes(writes);
    if (f >= 0) failed = true;
    post([writes, f] { report_writes(writes, f); });
}

}  // namespace

bool DoserPoll::interject(Interjection work) {
    std::lock_guard guard(mutex_);
    if (closed_) return false;
    pending_.push_back(std::move(work));
    return true;
}

std::deque<DoserPoll::Interjection> DoserPoll::take(bool close) {
    std::lock_guard guard(mutex_);
    closed_ = closed_ || close;
    return std::exchange(pending_, {});
}

// ---- job side ------------------------------------------------------------

ReadValue Tab3::read_field(const Post &post, int id, int doser) {
    const ReadValue v = read_register(doser_fields[id].reg, doser);
    Form *form = form_.get();
    post([form, id, v] { form->show_read(id, v); });
    return v;
}

void Tab3::read_doser(const Post &post, int doser) {
    for (int id : poll_reads) read_field(post, id, doser);
    const ReadValue chosen = read_field(post, choice, doser);
    if (chosen.ok && chosen.number == 0) read_field(post, set_dose, doser);
}

void Tab3::startread_tread(const JobRunner::Context &context, DoserPoll &poll) {
    const Post post = [&context](std::function<void()> call) { context.post(std::move(call)); };
    const auto run = [&post](std::deque<DoserPoll::Interjection> work) {
        for (auto &w : work) w(post);
    };
    for (;;) {
        if (context.cancelled()) {
            poll.take(true);
            return;
        }
        run(poll.take(false));
        // Leaving the tab ends the poll without a final read.
        if (config::tab_num.load() != doser_tab_index) {
            run(poll.take(true));
            return;
        }
        config::flag_doser_read = 1;
        if (poll.stop.load()) {
            config::flag_doser_read = 0;
            run(poll.take(true));
            // The final read is of the doser selected now.
            const int selected = tab_id_.load();
            if (selected >= 1 && selected <= doser_count) read_doser(post, selected);
            return;
        }
        for (int id : poll_reads) read_field(post, id, poll.doser);
        config::flag_doser_read = 0;
    }
}

// ---- GUI side ------------------------------------------------------------

void Tab3::start_poll(int doser) {
    if (polling()) return;
    auto poll = std::make_shared<DoserPoll>(doser);
    poll_ = poll;
    config::flag_stop_read = 0;
    jobs_.submit([this, poll](const JobRunner::Context &c) { startread_tread(c, *poll); },
                 [this, poll] {
                     if (poll_ == poll) poll_.reset();
                     update_buttons();
                 });
    update_buttons();
}

void Tab3::request_stop() {
    if (poll_) poll_->stop = true;
    config::flag_stop_read = 1;
    update_buttons();
}

void Tab3::operate(Operation op) {
    begin_op();
    auto failed = std::make_shared<std::atomic<bool>>(false);
    bool interjected = false;
    // Writes that go out before the poll ends run between two of its cycles.
    if (!op.stop_first && polling() && !op.writes.empty()) {
        interjected = poll_->interject(
            [writes = op.writes, failed](const Post &post) { write_all(writes, *failed, post); });
    }
    request_stop();
    form_->run(
        [this, op, failed, interjected](const Session &s) {
            const Post post = [&s](std::function<void()> call) { s.post(std::move(call)); };
            if (!interjected && !op.writes.empty()) write_all(op.writes, *failed, post);
            if (failed->load() || s.cancelled()) return;
            if (op.read_after) read_doser(post, op.doser);
        },
        op.doser,
        [this, op, failed] {
            end_op();
            if (!failed->load() && op.poll_after) start_poll(op.doser);
        });
}

void Tab3::readdose() {
    operate({tab_id_.load(), true, {}, true, false});
}

void Tab3::executedose() {
    const int doser = tab_id_.load();
    const QString chosen = form_->value(rule).get();
    int command = start;
    for (int i = 0; i < int(std::size(rule_dose_list)); ++i)
        if (chosen == QString::fromUtf8(rule_dose_list[i])) command = i;
    // The pause runs as a timer: the window goes on meanwhile.
    begin_op();
    QTimer::singleShot(execute_pause_ms, Qt::PreciseTimer, this, [this, doser, command] {
        end_op();
        execute_command(doser, command);
    });
}

void Tab3::execute_command(int doser, int command) {
    const PlannedWrite w = plan_write(doser_fields[rule], {ValueType::u16, command}, doser);
    switch (command) {
        case cancel:
            // Doser 1 stops its poll first; the others write first.
            operate({doser, doser == 1, {w}, true, false});
            break;
        case start:
            if (doser == 1 && !polling())
                operate({doser, true, {w}, false, true});
            else
                operate({doser, false, {w}, true, true});
            break;
        default:
            operate({doser, false, {w}, true, false});
            break;
    }
}

void Tab3::startread() {
    const int doser = tab_id_.load();
    if (doser <= doser_count) start_poll(doser);
}

void Tab3::stopread() {
    request_stop();
}

void Tab3::choicedosestand() {
    const int doser = tab_id_.load();
    const auto v = convert(doser_fields[choice], form_->value(choice).get()).value;
    if (!v) return;
    operate({doser, true, {plan_write(doser_fields[choice], *v, doser)}, true, false});
}

void Tab3::writedose() {
    const int doser = tab_id_.load();
    const auto v = convert(doser_fields[set_dose], form_->value(set_dose).get()).value;
    if (!v) {
        request_stop();
        dialogs::error(msg::error_title,
                       msg::bad_field(QString::fromUtf8(doser_fields[set_dose].label)));
        return;
    }
    operate({doser, true, {plan_write(doser_fields[set_dose], *v, doser)}, true, false});
}

void Tab3::click_read_dose() {
    begin_op();
    form_->read({std::begin(preset_doses), std::end(preset_doses)}, 1, [this] { end_op(); });
}

void Tab3::click_write_dose() {
    begin_op();
    if (!form_->write(preset_doses, 1, [this] { end_op(); })) end_op();
}
