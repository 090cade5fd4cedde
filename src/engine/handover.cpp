#include "engine/handover.h"

#include <QTimer>

Handover::Handover(int interval_ms, QObject *parent) : QObject(parent), interval_ms_(interval_ms) {}

void Handover::post(std::function<void()> call, Urgency urgency) {
    std::lock_guard guard(mailbox_mutex_);
    if (mailbox_.empty()) first_waiting_.start();
    mailbox_.push_back(std::move(call));
    const bool urgent = urgency == Urgency::now;
    urgent_ = urgent_ || urgent;
    if (wake_pending_ && !urgent) return;
    wake_pending_ = true;
    // Posted under the mailbox mutex: deliver() takes it before Qt frees the
    // event, an order ThreadSanitizer can see (Qt's own locks it cannot).
    wake();
}

void Handover::hurry() {
    std::lock_guard guard(mailbox_mutex_);
    if (mailbox_.empty()) return;
    urgent_ = true;
    // A wake already pending may be a delivery put off for the interval.
    wake_pending_ = true;
    wake();
}

void Handover::wake() {
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void Handover::deliver() {
    bool urgent = false;
    qint64 waited_ms = 0;
    {
        std::lock_guard guard(mailbox_mutex_);  // also when waiting: see post()
        urgent = urgent_;
        waited_ms = first_waiting_.isValid() ? first_waiting_.elapsed() : interval_ms_;
    }
    // A box shown by a call runs a nested event loop: what follows it waits
    // for the outer delivery to go on once the box is closed.
    if (delivering_) return;
    if (!urgent && interval_ms_ > 0) {
        qint64 wait = interval_ms_ - waited_ms;
        if (last_delivery_.isValid())
            wait = std::max(wait, interval_ms_ - last_delivery_.elapsed());
        if (wait > 0) {
            QTimer::singleShot(int(wait), this, [this] { deliver(); });
            return;
        }
    }
    last_delivery_.start();
    delivering_ = true;
    bool ran = false;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(mailbox_mutex_);
            if (mailbox_.empty()) {
                wake_pending_ = false;
                urgent_ = false;
                break;
            }
            call = std::move(mailbox_.front());
            mailbox_.pop_front();
        }
        call();
        ran = true;
    }
    delivering_ = false;
    if (ran && delivered_) delivered_();
}
