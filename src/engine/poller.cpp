/*
 * Repeats a tab's read pass on a worker thread until a stop, a change of tab, a closing window or
 * a failed pass ends it. start() launches the worker, run() alternates passes with pauses, and
 * finished() gives the buttons back on the GUI thread. `flag_stop_read` asks the worker to leave
 * and `flag_read` says one is polling; start() and the worker settle both under `state_mutex_`, so
 * a quick stop and start neither loses the poll nor doubles it.
 */
#include "engine/poller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "core/messages.h"
#include "engine/form.h"
#include "line/cancel.h"
#include "line/config.h"
#include "line/traffic_log.h"
#include "line/traffic_text.h"

namespace poll_note {

std::optional<traffic::Entry> last_failure(int address, uint64_t after_seq) {
    // The failed attempts are among the latest entries; other workers may
    // have added a few since.
    constexpr uint64_t look_back = 256;
    const uint64_t last = traffic::log().last_seq();
    // The comparison keeps the unsigned subtraction from wrapping: a last entry of 1000 gives 744,
    // one of 100 gives 0, and a later `after_seq` wins over both.
    const uint64_t from = std::max(after_seq, last > look_back ? last - look_back : 0);
    const auto entries = traffic::log().since(from, look_back);
    const int tab = traffic::current_origin();
    // Newest first, and only this thread's own tab, so another tab's failure at the same address
    // isn't taken for this one.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (e->address == address && e->tab == tab && traffic::is_failure(e->result)) return *e;
    return std::nullopt;
}

QString failure_kind(int address) {
    const auto e = last_failure(address);
    return e ? traffic::result_text(*e) : QStringLiteral("сбой");
}

QString read_failed(const QString &what, int address, const QString &kind) {
    return QStringLiteral("%1: опрос остановлен, чтение регистра %2: %3")
        .arg(what)
        .arg(address)
        .arg(kind);
}

QString link_closed(const QString &what) {
    if (config::return_code.load() == config::port_gone)
        return QStringLiteral("%1: опрос остановлен, %2").arg(what, msg::port_gone);
    return QStringLiteral("%1: опрос остановлен, соединение закрыто").arg(what);
}

}  // namespace poll_note

namespace {
// Values reach the screen at most this often: a fast line would otherwise
// have the window repaint for every read.
constexpr int show_interval_ms = 40;
}  // namespace

Poller::Poller(int tab_index, Pass pass)
    : tab_index_(tab_index), pass_(std::move(pass)), handover_(show_interval_ms) {}

Poller::~Poller() {
    close_down();
}

QHBoxLayout *Poller::make_buttons(QWidget *tab) {
    start_ = new QPushButton(QStringLiteral("Старт чтения"), tab);
    stop_ = new QPushButton(QStringLiteral("Стоп чтения"), tab);
    auto *row = new QHBoxLayout;
    row->addWidget(start_);
    row->addWidget(stop_);
    row->addSpacing(20);
    row->addLayout(pace_.make_row(tab, QStringLiteral("poll/period_ms_%1").arg(tab_index_)));
    row->addSpacing(20);
    row->addLayout(faults_.make_row(tab, QStringLiteral("poll/keep_going_%1").arg(tab_index_)));
    row->addStretch();
    start_->setEnabled(true);
    stop_->setEnabled(false);
    connect(start_, &QPushButton::clicked, this, &Poller::start);
    connect(stop_, &QPushButton::clicked, this, &Poller::stop);
    return row;
}

void Poller::start() {
    if (closing_.load() || !link_ready()) return;
    stop_->setEnabled(true);
    start_->setEnabled(false);
    {
        // A worker still finishing its last pass after a stop sees the
        // cleared request at its next test and simply goes on.
        std::lock_guard guard(state_mutex_);
        flag_stop_read = 0;
        // The old worker is still polling and carries on; a second one must not be launched.
        if (flag_read.load() != 0) return;
        flag_read = 1;
    }
    if (worker_.joinable()) worker_.join();  // it has cleared flag_read: it is leaving
    faults_.reset();
    worker_ = std::thread(&Poller::run, this);
    emit started();
}

// Counts on the worker at once, but leaves the label to the GUI thread.
void Poller::missed() {
    faults_.count();
    post([this] { faults_.show_count(); });
}

void Poller::stop() {
    // Only a request: the worker finishes its pass and leaves at its next keep_polling(), while
    // the wake cuts a pause short.
    flag_stop_read = 1;
    pace_.wake();
    start_->setEnabled(true);
    stop_->setEnabled(false);
}

// Setting `closing_` also trips the cancel scope that run() opened on it. A second call does no
// harm, since the worker is no longer joinable.
void Poller::close_down() {
    closing_ = true;
    flag_stop_read = 1;
    pace_.wake();
    if (worker_.joinable()) worker_.join();
}

void Poller::post(std::function<void()> show) {
    handover_.post(std::move(show), Handover::Urgency::routine);
}

bool Poller::may_read() const {
    return !closing_.load() && config::link_open();
}

// Deciding to leave and clearing `flag_read` are one step under the mutex. Were they apart,
// start() could see a worker still polling that had already made up its mind to go.
bool Poller::keep_polling() {
    std::lock_guard guard(state_mutex_);
    if (config::tab_num.load() == tab_index_ && flag_stop_read.load() == 0) return true;
    flag_read = 0;
    return false;
}

void Poller::run() {
    const traffic::Origin origin(tab_index_);
    const line::CancelScope cancel(&closing_);
    bool read_ok = true;
    // An address left from an earlier run would put the wrong register in the message.
    failed_address_ = 0;
    // A closed link ends the pause, but keep_polling() doesn't test for it, so the next pass
    // decides whether the poll ends.
    const auto waits_no_longer = [this] {
        return flag_stop_read.load() != 0 || closing_.load() ||
               config::tab_num.load() != tab_index_ || !config::link_open();
    };
    while (read_ok) {
        const auto began = PollPace::Clock::now();
        {
            // Held for a whole pass and released before the pause. The stop and tab tests come
            // after it, as either may have changed while waiting for the lock.
            std::lock_guard guard(lock);
            if (!keep_polling()) break;
            read_ok = pass_();
        }
        if (read_ok) pace_.pause(began, waits_no_longer);
    }
    QString why;
    if (!read_ok) {
        {
            std::lock_guard guard(state_mutex_);
            // A failed pass leaves the loop without keep_polling() clearing this; left set, it
            // would make the next start() return without a worker.
            flag_read = 0;
        }
        // A closing window has nobody to tell.
        const QString tab = traffic::tab_title(tab_index_);
        // A closed link is named ahead of the register whose read it may have broken.
        if (!closing_.load() && !config::link_open())
            why = poll_note::link_closed(tab);
        else if (!closing_.load() && failed_address_ != 0)
            why = poll_note::read_failed(tab, failed_address_,
                                         poll_note::failure_kind(failed_address_));
    }
    // At once, after everything handed over before it.
    handover_.post([this, why] { finished(why); });
}

void Poller::finished(const QString &why) {
    // Sent before the test below, so the reason is reported even when a new worker is already
    // running.
    if (!why.isEmpty()) emit failed(why);
    // Start may have launched a new worker since this one ended.
    if (flag_read.load() != 0) return;
    start_->setEnabled(true);
    stop_->setEnabled(false);
    emit ended();
}
