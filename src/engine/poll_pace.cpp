/*
 * The period box feeds an atomic that pause() reads afresh on each turn, so a new value takes
 * effect during a wait already under way.
 */
#include "engine/poll_pace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>

#include "engine/remembered.h"

namespace {
constexpr int max_period_ms = 60000;
constexpr auto longest_nap = std::chrono::milliseconds(100);
}  // namespace

// With a period of 1000 ms and a pass that took 300, this waits the remaining 700 in naps of at
// most 100. A pass longer than the period, or a period of 0, returns at once.
void PollPace::pause(Clock::time_point pass_start, const std::function<bool()> &done) {
    std::unique_lock guard(mutex_);
    for (;;) {
        // Tested with the mutex held, which is what lets wake() close the gap before the wait.
        if (done()) return;
        // A period changed meanwhile counts from the same start.
        const auto until = pass_start + std::chrono::milliseconds(period_ms_.load());
        const auto now = Clock::now();
        if (now >= until) return;
        woken_.wait_until(guard, std::min(until, now + longest_nap));
    }
}

void PollPace::wake() {
    // Taken so that a wake between the worker's look at `done` and its wait
    // is not lost.
    { std::lock_guard guard(mutex_); }
    woken_.notify_all();
}

QHBoxLayout *PollPace::make_row(QWidget *parent, const QString &key) {
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Период опроса"), parent);
    box_ = new QSpinBox(parent);
    box_->setRange(0, max_period_ms);
    box_->setSingleStep(100);
    box_->setSuffix(QStringLiteral(" мс"));
    box_->setSpecialValueText(QStringLiteral("без паузы"));
    const QString tip = QStringLiteral(
        "Время от начала одного опроса до начала следующего, мс.\n0 — без паузы, так часто, "
        "как позволяет линия.");
    label->setToolTip(tip);
    box_->setToolTip(tip);
    label->setBuddy(box_);
    box_->setValue(remembered::integer(key, 0, 0, max_period_ms));
    // The signal isn't connected yet, so the restored value has to be passed on by hand.
    set_period_ms(box_->value());
    QObject::connect(box_, &QSpinBox::valueChanged, box_, [this, key](int ms) {
        set_period_ms(ms);
        remembered::set(key, ms);
        wake();
    });
    row->addWidget(label);
    row->addWidget(box_);
    return row;
}
