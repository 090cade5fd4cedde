// What the benchmarks that drive the window share: the event loop's
// longest stall and message boxes that never wait for a click.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "engine/dialogs.h"

namespace bench {

// Lateness of a 5 ms timer while it lives: the longest time the event loop
// did not turn.
class StallMeter {
public:
    StallMeter() {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            if (since_.isValid())
                worst_ms_ = std::max(worst_ms_, double(since_.nsecsElapsed()) / 1e6 - 5);
            since_.start();
        });
        tick_.start(5);
    }
    double worst_ms() const { return worst_ms_; }

private:
    QTimer tick_;
    QElapsedTimer since_;
    double worst_ms_ = 0;
};

// Message boxes answered instead of shown, so a failure ends the run
// instead of waiting for a click; each is printed.
inline int &boxes_shown() {
    static int count = 0;
    return count;
}
inline void answer_boxes() {
    dialogs::set_answerer([](const dialogs::Shown &box) {
        ++boxes_shown();
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(box.title),
                     qPrintable(QString(box.text).replace('\n', ' ')));
        return true;
    });
}

}  // namespace bench
