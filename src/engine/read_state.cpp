#include "engine/read_state.h"

#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace read_state {

namespace {

const QColor grey{0x80, 0x80, 0x80};

class Notifier : public QObject {
    Q_OBJECT
signals:
    void renewed();
};

Notifier &notifier() {
    static Notifier n;
    return n;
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
    QObject::connect(&notifier(), &Notifier::renewed, owner, std::move(call));
}

void link_renewed() {
    emit notifier().renewed();
}

}  // namespace read_state

#include "read_state.moc"
