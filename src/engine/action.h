// Button handlers run through run_action: a write whose value does not
// convert ends the whole action there, earlier writes stay, nothing is shown.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <utility>

#include "core/codec.h"

template <typename Fn>
void run_action(Fn &&fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const InvalidValue &) {
    }
}

// Connects a button's click to `fn` run as one action.
template <typename Fn>
QMetaObject::Connection connect_action(QAbstractButton *button, Fn fn) {
    return QObject::connect(button, &QAbstractButton::clicked, button,
                            [fn = std::move(fn)] { run_action(fn); });
}
