// What the benchmarks that drive the window share: the event loop's
// longest stall and message boxes that never wait for a click.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench_common.h"
#include "engine/dialogs.h"

namespace bench {

// The wall time the GUI thread has spent in event handlers: the program at
// work. bench::Application counts it.
inline int64_t &work_ns() {
    static int64_t ns = 0;
    return ns;
}
inline bool &work_counted() {
    static bool counted = false;
    return counted;
}

// Lateness of a timer while it lives: the longest time the event loop did
// not turn because the program was at work in it. A gap is counted up to the
// handlers' time within it; the rest of a gap is the machine's (a wake-up
// that came late while the loop was idle: on a virtual machine up to 30 ms
// now and then), kept apart as worst_wall_ms(). Beside them the GUI thread's
// own processor time in its longest busy gap: on a loaded machine the
// handlers' time also holds the time other processes had the processor, the
// busy time only the program's own work.
class StallMeter {
public:
    explicit StallMeter(int interval_ms = 5) : interval_ms_(interval_ms) {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const double cpu = thread_cpu_ms();
            const double gap = double(since_.nsecsElapsed()) / 1e6 - interval_ms_;
            const double work = double(work_ns() - work_at_) / 1e6;
            worst_ms_ = std::max(worst_ms_, std::min(gap, work));
            worst_wall_ms_ = std::max(worst_wall_ms_, gap);
            worst_busy_ms_ = std::max(worst_busy_ms_, cpu - cpu_at_);
            if (trace_ && gap > 10)
                std::fprintf(stderr, "gap of %.1f ms, %.1f ms of it in handlers\n", gap, work);
            since_.start();
            cpu_at_ = cpu;
            work_at_ = work_ns();
            ++ticks_;
        });
        // Without the application's count every gap would pass for idle.
        counted_ = work_counted();
        // The first tick measures from here.
        since_.start();
        cpu_at_ = thread_cpu_ms();
        work_at_ = work_ns();
        tick_.start(interval_ms_);
    }
    double worst_ms() const { return worst_ms_; }
    double worst_wall_ms() const { return worst_wall_ms_; }
    double worst_busy_ms() const { return worst_busy_ms_; }
    // How often it fired: without a tick there is no figure.
    int ticks() const { return counted_ ? ticks_ : 0; }

    static double thread_cpu_ms() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

private:
    const int interval_ms_;
    const bool trace_ = qEnvironmentVariableIsSet("BENCH_TRACE");
    bool counted_ = false;
    QTimer tick_;
    QElapsedTimer since_;
    double worst_ms_ = 0;
    double worst_wall_ms_ = 0;
    double worst_busy_ms_ = 0;
    double cpu_at_ = 0;
    int64_t work_at_ = 0;
    int ticks_ = 0;
};

// Counts the time of every event handler for StallMeter. With BENCH_TRACE
// set, every event whose handler kept the GUI thread busy over 2 ms is
// printed with its receiver: where a stall comes from.
class Application : public QApplication {
public:
    Application(int &argc, char **argv) : QApplication(argc, argv) { work_counted() = true; }
    bool notify(QObject *receiver, QEvent *event) override {
        if (trace_ && depth_ > 0 && event->type() == QEvent::Paint) {
            // Which widget's paint takes the time of a repaint.
            const char *name = receiver->metaObject()->className();
            const double cpu = StallMeter::thread_cpu_ms();
            const bool handled = QApplication::notify(receiver, event);
            const double busy = StallMeter::thread_cpu_ms() - cpu;
            if (busy > 0.5) std::fprintf(stderr, "  paint of %s: %.1f ms busy\n", name, busy);
            return handled;
        }
        if (depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer took;
        took.start();
        const double cpu = trace_ ? StallMeter::thread_cpu_ms() : 0;
        // The receiver may be gone once its event is handled.
        const int type = int(event->type());
        const char *name = receiver->metaObject()->className();
        const char *parent =
            receiver->parent() ? receiver->parent()->metaObject()->className() : "-";
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const int64_t ns = took.nsecsElapsed();
        work_ns() += ns;
        if (!trace_) return handled;
        const double busy = StallMeter::thread_cpu_ms() - cpu;
        if (busy > 2)
            std::fprintf(stderr, "event %d to %s in %s: %.1f ms, %.1f ms busy\n", type, name,
                         parent, double(ns) / 1e6, busy);
        return handled;
    }

private:
    const bool trace_ = qEnvironmentVariableIsSet("BENCH_TRACE");
    int depth_ = 0;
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
