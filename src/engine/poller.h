// The polling worker of a live tab: at most one thread, started and stopped
// by the tab's two buttons, ending on a stop request, when its tab is left,
// or when a pass reports a failed read.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/handover.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

class Poller : public QObject {
    Q_OBJECT
public:
    // One pass, run on the worker thread with `lock` held; false ends the
    // worker. It must not touch widgets: it hands its results to post().
    using Pass = std::function<bool()>;

    Poller(int tab_index, Pass pass);
    // Stops and joins the worker: a tab never outlives its thread.
    ~Poller() override;

    // Builds the tab's top row, "Старт чтения" and "Стоп чтения", whose
    // states follow the worker; Start is enabled.
    QHBoxLayout *make_buttons(QWidget *tab);
    QPushButton *start_button() const { return start_; }
    QPushButton *stop_button() const { return stop_; }
    void start();
    void stop();

    // Worker side: runs `show` on the GUI thread, in posting order.
    void post(std::function<void()> show);

    std::atomic<int> flag_read{0};
    std::atomic<int> flag_stop_read{0};
    std::mutex lock;

signals:
    // The worker has ended and the buttons are idle again.
    void ended();

private:
    void run();
    // Worker, at the start of a pass: false (and flag_read cleared) when the
    // tab was left or a stop was requested. Start takes the same mutex, so a
    // press either reaches this worker or finds it gone, never neither.
    bool keep_polling();
    void finished();

    const int tab_index_;
    const Pass pass_;
    QPushButton *start_ = nullptr;
    QPushButton *stop_ = nullptr;
    std::thread worker_;
    std::mutex state_mutex_;
    Handover handover_;
};
