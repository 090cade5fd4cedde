// Whether what a widget shows was read from the instrument under the
// current connect. Start texts, readings of an earlier connect and lamps
// never read are shown grey with a tip, so that nobody takes them for the
// instrument's word. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace read_state {

enum class State { unread, read, no_answer };

inline const QString unread_tip = QStringLiteral("не считано");
inline const QString no_answer_tip = QStringLiteral("нет ответа");

// Grey text and the tip for unread and no_answer; the widget's own look
// for read.
void mark(QWidget *widget, State state);

// Runs `call` after every connect, while `owner` lives: readings taken
// before it are no longer the instrument's.
void on_new_link(QObject *owner, std::function<void()> call);
// The connect procedure has ended (whether it opened or not).
void link_renewed();

}  // namespace read_state
