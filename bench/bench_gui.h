// What the benchmarks that drive the window share: the GUI thread's
// longest stall and message boxes that never wait for a click.
#pragma once

#include <sys/resource.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench_common.h"
#include "engine/dialogs.h"

namespace bench {

// The GUI thread's own processor time, whatever the machine's load.
inline double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The thread's time in the system's calls and faults.
inline double thread_system_ms() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
}

// How often this thread gave up the processor of its own accord (it waited
// for events, or now and then for a lock), and how often the machine took it.
struct Switches {
    long slept = 0, taken = 0;
};
inline Switches thread_switches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {u.ru_nvcsw, u.ru_nivcsw};
}

// The window's longest stall while it lives: the GUI thread's own processor
// time from one wake-up to the next wait for events. Every loop of the
// thread (nested ones too) passes the dispatcher's aboutToBlock before it
// polls, and a turn of the loop dispatches all that is ready, a chain of
// posted events included; the first event handed out after it (an
// application event filter sees every event of the thread) tells whether
// the poll slept. A turn that found work waiting without sleeping goes on
// with the wake-up before it: input waits for both. Unless the machine took
// the processor away in the turn before: what came due meanwhile is the
// machine's delay, and counting on would make a loaded machine's figure.
// So the figure holds all the thread did while it did not wait, handlers,
// posted events and the dispatcher's own work alike, a lock waited for
// inside a handler ends nothing, and other processes' time is left out.
// Handlers' wall time missed the work outside them and counted other
// processes. Beside it the loop's longest wait: how late a timer of
// `interval_ms` fired, the machine's late wake-ups included (a virtual
// machine delays one by up to 30 ms now and then).
class StallMeter : public QObject {
public:
    explicit StallMeter(int interval_ms = 5) : interval_ms_(interval_ms) {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] {
            const double late = double(since_.nsecsElapsed()) / 1e6 - interval_ms_;
            worst_wait_ms_ = std::max(worst_wait_ms_, late);
            since_.start();
            ++ticks_;
        });
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, this, [this] { blocking(); });
        QCoreApplication::instance()->installEventFilter(this);
        since_.start();
        awake_.start();
        mark_cpu_ = block_cpu_ = thread_cpu_ms();
        block_switches_ = thread_switches();
        tick_.start(interval_ms_);
    }
    // The GUI thread's own time in its longest wake-up.
    double worst_ms() const { return worst_ms_; }
    // The loop's longest wait beyond the timer's interval.
    double worst_wait_ms() const { return worst_wait_ms_; }
    // Without ticks and wake-ups there is no figure.
    int ticks() const { return std::min(ticks_, wake_ups_); }

protected:
    bool eventFilter(QObject *, QEvent *) override {
        if (!polled_) return false;
        polled_ = false;
        const Switches now = thread_switches();
        if (now.slept != block_switches_.slept) {
            end_wake_up();
            mark_cpu_ = thread_cpu_ms();
        } else {
            if (taken_in_turn_) end_wake_up();
            mark_cpu_ = block_cpu_;
        }
        return false;
    }

private:
    void blocking() {
        const double cpu = thread_cpu_ms();
        const Switches now = thread_switches();
        if (polled_) {
            // A turn without an event: it slept, or found nothing to hand out.
            if (now.slept != block_switches_.slept) end_wake_up();
            mark_cpu_ = block_cpu_;
        }
        awake_ms_ += cpu - mark_cpu_;
        worst_ms_ = std::max(worst_ms_, awake_ms_);
        taken_in_turn_ = now.taken != block_switches_.taken;
        block_cpu_ = mark_cpu_ = cpu;
        block_switches_ = now;
        polled_ = true;
    }
    void end_wake_up() {
        if (trace_ && awake_ms_ > 5)
            std::fprintf(stderr, "wake-up: %.1f ms busy in %.1f ms\n", awake_ms_,
                         double(awake_.nsecsElapsed()) / 1e6);
        awake_ms_ = 0;
        awake_.start();
        ++wake_ups_;
    }

    const int interval_ms_;
    const bool trace_ = qEnvironmentVariableIsSet("BENCH_TRACE");
    QTimer tick_;
    QElapsedTimer since_;
    QElapsedTimer awake_;
    bool polled_ = false;         // aboutToBlock passed, no event handed out since
    bool taken_in_turn_ = false;  // the machine took the processor in the last turn
    double block_cpu_ = 0;        // at the last aboutToBlock
    Switches block_switches_;     // at the last aboutToBlock
    double mark_cpu_ = 0;         // counted into awake_ms_ up to here
    double awake_ms_ = 0;         // the wake-up under way
    double worst_ms_ = 0;
    double worst_wait_ms_ = 0;
    int ticks_ = 0;
    int wake_ups_ = 0;
};

// With BENCH_TRACE set, every event whose handler kept the GUI thread busy
// over 2 ms (0.2 ms with BENCH_TRACE=2) is printed with its receiver, and
// every paint over 0.5 ms: where a stall comes from.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        if (!trace_) return QApplication::notify(receiver, event);
        if (depth_ > 0 && event->type() == QEvent::Paint) {
            const char *name = receiver->metaObject()->className();
            const double cpu = thread_cpu_ms(), system = thread_system_ms();
            const bool handled = QApplication::notify(receiver, event);
            const double busy = thread_cpu_ms() - cpu;
            if (busy > 0.5)
                std::fprintf(stderr, "  paint of %s: %.1f ms busy, %.1f ms of it in the system\n",
                             name, busy, thread_system_ms() - system);
            return handled;
        }
        if (depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        const double cpu = thread_cpu_ms();
        // The receiver may be gone once its event is handled.
        const int type = int(event->type());
        const char *name = receiver->metaObject()->className();
        const char *parent =
            receiver->parent() ? receiver->parent()->metaObject()->className() : "-";
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double busy = thread_cpu_ms() - cpu;
        if (busy > (detail_ ? 0.2 : 2))
            std::fprintf(stderr, "event %d to %s in %s: %.1f ms busy\n", type, name, parent, busy);
        return handled;
    }

private:
    const bool trace_ = qEnvironmentVariableIsSet("BENCH_TRACE");
    // BENCH_TRACE=2: every event over 0.2 ms.
    const bool detail_ = qEnvironmentVariableIntValue("BENCH_TRACE") >= 2;
    int depth_ = 0;
};

// The stall's goal: a window that answers within a frame or so.
inline constexpr double stall_target_ms = 10;

// The stall figures of a benchmark's runs, printed with their goal and the
// loop's longest wait beside them. A stall above it is marked, not failed:
// a shared machine says little of it.
struct Stalls {
    std::vector<double> stall_ms, wait_ms;
    void add(const StallMeter &meter) {
        stall_ms.push_back(meter.worst_ms());
        wait_ms.push_back(meter.worst_wait_ms());
    }
    bool met() const { return !stall_ms.empty() && spread(stall_ms).max < stall_target_ms; }
    void print(const char *what) const {
        if (stall_ms.empty()) return;
        std::printf(
            "%s: longest GUI stall ms %s (target < %.0f)%s; the loop's longest wait ms %s\n", what,
            describe(spread(stall_ms), "%.1f").c_str(), stall_target_ms,
            met() ? "" : "  ABOVE TARGET", describe(spread(wait_ms), "%.1f").c_str());
    }
};

// A stall figure needs ticks to stand on.
inline bool check_stall(const StallMeter &meter, const char *what) {
    return expect(meter.ticks() > 0 && std::isfinite(meter.worst_ms()) && meter.worst_ms() >= 0,
                  "%s: no stall figure (%d ticks, %.2f ms)", what, meter.ticks(), meter.worst_ms());
}

// Runs `loop` until it quits or `ms` have passed; false (a failure) then.
inline bool exec_within(QEventLoop &loop, int ms, const char *what) {
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        late = true;
        loop.quit();
    });
    deadline.start(ms);
    loop.exec();
    return expect(!late, "%s: not done within %d ms", what, ms);
}

// Runs the event loop, idle between checks, until `done` holds or `ms`
// have passed; whether it holds. A loop of processEvents would keep the GUI
// thread busy and count in its figures.
template <class Done>
bool wait_until(Done done, int ms) {
    QElapsedTimer since;
    since.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || since.elapsed() >= ms) loop.quit();
    });
    check.start(1);
    if (!done()) loop.exec();
    return done();
}

// Message boxes answered instead of shown, so a failure ends the run
// instead of waiting for a click; each is printed.
inline int &boxes_shown() {
    static int count = 0;
    return count;
}
// The last box answered: a run that expects a box checks that it is the
// one it expects, not "Нет соединения".
inline dialogs::Shown &last_box() {
    static dialogs::Shown box{dialogs::Kind::Information, {}, {}};
    return box;
}
inline void answer_boxes() {
    dialogs::set_answerer([](const dialogs::Shown &box) {
        ++boxes_shown();
        last_box() = box;
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(box.title),
                     qPrintable(QString(box.text).replace('\n', ' ')));
        return true;
    });
}

}  // namespace bench
