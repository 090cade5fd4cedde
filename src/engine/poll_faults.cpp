/*
 * The check box writes an atomic flag that a worker can read, while failures gather in an atomic
 * counter that reaches the label only through show_count().
 */
#include "engine/poll_faults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include "engine/remembered.h"

QHBoxLayout *PollFaults::make_row(QWidget *parent, const QString &key) {
    auto *row = new QHBoxLayout;
    box_ = new QCheckBox(QStringLiteral("Продолжать опрос при сбоях"), parent);
    box_->setToolTip(
        QStringLiteral("Значение без ответа показывается серым, опрос продолжается; "
                       "сбои считаются."));
    counter_ = new QLabel(parent);
    // Restored before the signal is connected, so loading the choice doesn't write it back;
    // without a stored one it is off.
    keep_going_ = remembered::integer(key, 0, 0, 1) == 1;
    box_->setChecked(keep_going_.load());
    QObject::connect(box_, &QCheckBox::toggled, box_, [this, key](bool on) {
        keep_going_ = on;
        remembered::set(key, on ? 1 : 0);
    });
    row->addWidget(box_);
    row->addWidget(counter_);
    show_count();
    return row;
}

void PollFaults::show_count() {
    // No label exists until make_row() has run.
    if (!counter_) return;
    const int n = count_.load();
    counter_->setText(n > 0 ? QStringLiteral("сбоев: %1").arg(n) : QString());
}

void PollFaults::reset() {
    count_ = 0;
    show_count();
}
