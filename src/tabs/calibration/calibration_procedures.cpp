// The zero, sensor and delay calibration procedures: "Старт" writes 1 to the
// channel's command register and polls the live values on the tab's job
// thread with no pause; "Стоп" asks the worker to write 0 at its next pass.
// Leaving the sub-tab or the tab, or a closed link, ends the polling without
// writing 0 unless a stop was asked for: that 0 goes out whatever happens.
#include <QPushButton>
#include <algorithm>

#include "core/messages.h"
#include "engine/channel_notebook.h"
#include "engine/dialogs.h"
#include "engine/poller.h"
#include "line/access.h"
#include "line/cancel.h"
#include "line/config.h"
#include "tabs/calibration/calibration.h"

using namespace calibration_map;

namespace {
constexpr int calibration_tab_index = 6;

// The 1 of `procedure` got no answer; a 0 was tried after it. On a line
// still out of step the 0 may not have gone out at all.
QString start_uncertain(const QString &procedure, bool stop_taken) {
    return QStringLiteral(
               "Прибор не ответил на команду запуска: \"%1\".\n"
               "Запуск не подтверждён: команда остановки %2.")
        .arg(procedure, stop_taken ? QStringLiteral("отправлена, прибор её принял")
                                   : QStringLiteral("прибором не подтверждена"));
}
}  // namespace

void Tab7::startcallibrationnull() {
    start_procedure(zero_calibration);
}
void Tab7::stopcallibrationnull() {
    stop_procedure(zero_calibration, false);
}
void Tab7::startcallibrationsensor() {
    start_procedure(sensor_calibration);
}
void Tab7::stopcallibrationsensor() {
    stop_procedure(sensor_calibration, false);
}
void Tab7::startcallibrationdelay() {
    start_procedure(delay_calibration);
}
void Tab7::stopcallibrationdelay() {
    stop_procedure(delay_calibration, false);
}

void Tab7::start_procedure(Procedure p) {
    if (!link_ready()) return;
    const ProcedureDef &s = procedures[p];
    for (Procedure q : s.stops_first)
        if (procedures[q].in_pass->load() == 1) stop_procedure(q, true);
    if (s.running->load() == 1) {
        show_buttons();
        return;
    }
    // Marked running before any worker exists, so a second click finds it.
    const int channel = notebook_calibration->channel();
    s.running->store(1);
    config::callibration_channel = channel;
    show_buttons();
    // The previous worker is still writing its 0: this one follows it.
    if (alive_[p]) {
        pending_[p] = true;
        return;
    }
    launch(p, channel);
}

void Tab7::stop_procedure(Procedure p, bool on_behalf) {
    const ProcedureDef &s = procedures[p];
    if (!on_behalf)
        for (Procedure q : s.stops_first)
            if (procedures[q].in_pass->load() == 1) stop_procedure(q, true);
    s.stop_request->store(1);
    s.running->store(0);
    pending_[p] = false;
    show_buttons();
}

void Tab7::launch(Procedure p, int channel) {
    procedures[p].stop_request->store(0);
    alive_[p] = true;
    auto outcome = std::make_shared<Outcome>(Outcome::cancelled);
    jobs_.submit(
        [this, p, channel, outcome](const JobRunner::Context &job) {
            {
                std::lock_guard guard(workers_mutex_);
                ++workers_;
            }
            *outcome = run_procedure(p, channel, job);
            {
                std::lock_guard guard(workers_mutex_);
                --workers_;
                if (closing_.load()) ended_closing_.emplace_back(p, *outcome);
            }
            workers_done_.notify_all();
        },
        [this, p, outcome] { procedure_ended(p, *outcome); });
}

void Tab7::close_down() {
    closing_ = true;
    jobs_.cancel();
    std::vector<std::pair<Procedure, Outcome>> ended;
    {
        // At most the transaction on the line and a 0 that was asked for.
        std::unique_lock guard(workers_mutex_);
        workers_done_.wait(guard, [this] { return workers_ == 0; });
        ended.swap(ended_closing_);
    }
    for (const auto &[p, outcome] : ended) report(p, outcome);
}

void Tab7::read_and_show(std::span<const int> ids, int channel, const JobRunner::Context &job) {
    for (int id : ids) {
        if (!config::link_open()) return;
        const ReadValue v = read_register(fields[id].reg, channel);
        bool post = false;
        {
            std::lock_guard guard(unshown_mutex_);
            auto it = std::find_if(unshown_.begin(), unshown_.end(),
                                   [id](const auto &u) { return u.first == id; });
            if (it != unshown_.end())
                it->second = v;
            else
                unshown_.emplace_back(id, v);
            post = !show_posted_;
            show_posted_ = true;
        }
        if (post) job.post([this] { show_unshown(); });
    }
}

void Tab7::show_unshown() {
    std::vector<std::pair<int, ReadValue>> values;
    {
        std::lock_guard guard(unshown_mutex_);
        values.swap(unshown_);
        show_posted_ = false;
    }
    for (const auto &[id, v] : values) form_->show_read(id, v);
}

// Worker thread: touches no widget.
Tab7::Outcome Tab7::run_procedure(Procedure p, int channel, const JobRunner::Context &job) {
    const ProcedureDef &s = procedures[p];
    const int command = s.command.address(channel);
    const uint64_t before = traffic::log().last_seq();
    if (!write_discrete(1LL, command)) {
        // An exception answer refuses the 1; without an answer it may have
        // been taken, so the procedure is stopped at once.
        const auto failure = poll_note::last_failure(command, before);
        const bool unsent = !failure || (failure->request_len == 0 && !config::link_open());
        if (unsent || failure->result == traffic::Result::exception) return Outcome::start_failed;
        return write_stop(p, channel, job) == Outcome::stopped
                   ? Outcome::start_uncertain
                   : Outcome::start_uncertain_stop_failed;
    }
    read_and_show(s.after_start, channel, job);
    for (;;) {
        // A stop asked for goes out before anything else ends the loop.
        if (s.stop_request->load() == 1) return write_stop(p, channel, job);
        if (job.cancelled()) return Outcome::cancelled;
        if (!config::link_open()) return Outcome::link_closed;
        if (!s.pass_after_subtab_check) s.in_pass->store(1);
        if (selected_subtab_.load() != channel) {
            s.in_pass->store(0);
            return Outcome::left;
        }
        if (s.pass_after_subtab_check) s.in_pass->store(1);
        if (config::tab_num.load() != calibration_tab_index) {
            s.in_pass->store(0);
            return Outcome::left;
        }
        std::lock_guard pass(lock);
        if (s.stop_request->load() == 1) return write_stop(p, channel, job);
        read_and_show(s.each_pass, channel, job);
        s.in_pass->store(0);
    }
}

Tab7::Outcome Tab7::write_stop(Procedure p, int channel, const JobRunner::Context &job) {
    const ProcedureDef &s = procedures[p];
    bool ok = false;
    {
        // Also for a job cancelled by the closing window: the instrument
        // must not go on calibrating unseen.
        const line::CancelScope always(nullptr);
        ok = write_discrete(0LL, s.command.address(channel));
    }
    if (!job.cancelled()) read_and_show(s.after_stop, channel, job);
    s.in_pass->store(0);
    return ok ? Outcome::stopped : Outcome::stop_failed;
}

void Tab7::procedure_ended(Procedure p, Outcome outcome) {
    // close_down has reported what ended while the window closed.
    if (closing_.load()) return;
    const ProcedureDef &s = procedures[p];
    alive_[p] = false;
    switch (outcome) {
        case Outcome::left:
            stop_procedure(p, false);
            break;
        case Outcome::link_closed:
            s.running->store(0);
            pending_[p] = false;
            emit line_failure(poll_note::link_closed(QString::fromUtf8(s.title)));
            break;
        case Outcome::start_failed:
        case Outcome::start_uncertain:
        case Outcome::start_uncertain_stop_failed:
            s.running->store(0);
            pending_[p] = false;
            show_buttons();
            break;
        case Outcome::stop_failed:
        case Outcome::stopped:
        case Outcome::cancelled:
            break;
    }
    report(p, outcome);
    if (pending_[p]) {
        pending_[p] = false;
        const int channel = config::callibration_channel.load();
        if (s.running->load() == 1 && notebook_calibration->channel() == channel &&
            config::tab_num.load() == calibration_tab_index) {
            launch(p, channel);
        } else {
            s.running->store(0);
        }
    }
    show_buttons();
}

void Tab7::report(Procedure p, Outcome outcome) {
    const QString title = QString::fromUtf8(procedures[p].title);
    switch (outcome) {
        case Outcome::start_failed:
            dialogs::error(msg::write_error_title, msg::command_refused(title, true));
            break;
        case Outcome::start_uncertain:
        case Outcome::start_uncertain_stop_failed:
            dialogs::error(msg::write_error_title,
                           start_uncertain(title, outcome == Outcome::start_uncertain));
            break;
        case Outcome::stop_failed:
            dialogs::error(msg::write_error_title, msg::command_refused(title, false));
            break;
        default:
            break;
    }
}

void Tab7::show_buttons() {
    if (!panel_ || !start_[0]) return;
    int running = -1;
    if (config::callibration_channel.load() == notebook_calibration->channel())
        for (int p = 0; p < procedure_count && running < 0; ++p)
            if (procedures[p].running->load() == 1) running = p;
    const bool idle = running < 0 && !form_->busy();
    for (QPushButton *b : panel_->findChildren<QPushButton *>()) b->setEnabled(idle);
    for (int p = 0; p < procedure_count; ++p)
        if (stop_[p]) stop_[p]->setEnabled(running == p);
}
