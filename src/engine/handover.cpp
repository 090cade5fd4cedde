#include "engine/handover.h"

#include <QTimer>

Handover::Handover(int interval_ms, QObject *parent) : QObject(parent), interval_ms_(interval_ms) {}

void Handover::post(std::function<void()> call, Urgency urgency) {
    std::lock_guard guard(mailbox_mutex_);
    mailbox_.push_back(std::move(call));
    const bool urgent = urgency == Urgency::now;
    urgent_ = urgent_ || urgent;
    if (wake_pending_ && !urgent) return;
    wake_pending_ = true;
    // Posted under the mailbox mutex: deliver() takes it before Qt frees the
    // event, an order ThreadSanitizer can see (Qt's own locks it cannot).
    wake();
}

void Handover::wake() {
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void Handover::deliver() {
    bool urgent = false;
    {
        std::lock_guard guard(mailbox_mutex_);  // also when waiting: see post()
        urgent = urgent_;
    }
    // A box shown by a call runs a nested event loop: what follows it waits
    // for the outer delivery to go on once the box is closed.
    if (delivering_) return;
    if (!urgent && interval_ms_ > 0 && last_delivery_.isValid() &&
        last_delivery_.elapsed() < interval_ms_) {
        QTimer::singleShot(interval_ms_ - int(last_delivery_.elapsed()), this,
                           [this] { deliver(); });
        return;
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
