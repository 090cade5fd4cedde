// "Период опроса": the pause a poll keeps between the starts of its passes.
// 0 polls as fast as the line allows. The worker sleeps on a condition that
// a stop, a closing window or queued work wakes, so a long period never
// delays them and an idle poll costs no processor time.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QHBoxLayout;
class QSpinBox;
class QWidget;

class PollPace {
public:
    using Clock = std::chrono::steady_clock;

    void set_period_ms(int ms) { period_ms_ = ms; }
    int period_ms() const { return period_ms_.load(); }

    // Worker, after a pass that began at `pass_start`: waits out the rest of
    // the period, or until `done` is true. `done` is looked at now, at every
    // wake() and at least every tenth of a second (for what nobody wakes it
    // for, such as leaving the tab).
    void pause(Clock::time_point pass_start, const std::function<bool()> &done);
    // Any thread, after changing what `done` looks at.
    void wake();

    // The label and box, remembered under `key` between runs.
    QHBoxLayout *make_row(QWidget *parent, const QString &key);
    QSpinBox *box() const { return box_; }

private:
    std::atomic<int> period_ms_{0};
    std::mutex mutex_;
    std::condition_variable woken_;
    QSpinBox *box_ = nullptr;
};
