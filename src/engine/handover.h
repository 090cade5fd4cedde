// Hands work from worker threads to the GUI thread: post() queues a call,
// the GUI thread runs the queued calls in posting order. Every worker of the
// program goes through this one class.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class Handover : public QObject {
    Q_OBJECT

public:
    // With a non-zero interval, calls posted as routine wait until that many
    // milliseconds have passed since the last delivery and since the first
    // of them was posted, so a fast worker does not make the GUI thread
    // repaint for every value, and a burst (a polling pass) is shown in one
    // repaint rather than its first value in one of its own.
    explicit Handover(int interval_ms = 0, QObject *parent = nullptr);

    enum class Urgency { routine, now };
    // Any thread.
    void post(std::function<void()> call, Urgency urgency = Urgency::now);
    // Any thread: what waits is delivered without waiting for the interval.
    void hurry();
    // GUI thread: runs after each delivery that ran at least one call.
    void on_delivered(std::function<void()> hook) { delivered_ = std::move(hook); }

private slots:
    // Invoked by name: the queued call is then made inside Qt, where
    // ThreadSanitizer does not follow a functor of ours across threads
    // without seeing the event queue's lock.
    void deliver();

private:
    void wake();

    const int interval_ms_;
    std::function<void()> delivered_;

    // Calls travel under our own mutex rather than inside Qt's event queue,
    // so the hand-over is one that ThreadSanitizer can see, and a burst of
    // posts costs one wake-up.
    std::mutex mailbox_mutex_;
    std::deque<std::function<void()>> mailbox_;
    bool wake_pending_ = false;
    bool urgent_ = false;
    QElapsedTimer first_waiting_;  // since the first call waiting
    // GUI thread only.
    QElapsedTimer last_delivery_;
    bool delivering_ = false;
};
