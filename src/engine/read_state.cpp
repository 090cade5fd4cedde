#include "engine/read_state.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace read_state {

namespace {

const QColor grey{0x80, 0x80, 0x80};

struct Listener {
    QPointer<QObject> owner;
    std::function<void()> call;
};

std::vector<Listener> &listeners() {
    static std::vector<Listener> all;
    return all;
}

}  // namespace

void mark(QWidget *widget, State state) {
    if (!widget) return;
    // Set once per change: a poll marks its cells on every pass.
    const char *key = "read_state";
    const QVariant was = widget->property(key);
    if (was.isValid() && was.toInt() == int(state)) return;
    widget->setProperty(key, int(state));
    const QString tip = state == State::unread      ? unread_tip
                        : state == State::no_answer ? no_answer_tip
                                                    : QString();
    if (widget->toolTip() != tip) widget->setToolTip(tip);
    // An empty palette gives the widget back what it inherits.
    QPalette palette;
    if (state != State::read) {
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, grey);
    }
    widget->setPalette(palette);
}

void on_new_link(QObject *owner, std::function<void()> call) {
    auto &all = listeners();
    std::erase_if(all, [](const Listener &l) { return l.owner.isNull(); });
    all.push_back({owner, std::move(call)});
}

void link_renewed() {
    // A call may add listeners (a panel rebuilt): walk a copy.
    const std::vector<Listener> now = listeners();
    for (const Listener &l : now)
        if (!l.owner.isNull()) l.call();
}

}  // namespace read_state
