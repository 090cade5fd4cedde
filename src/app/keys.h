// The keyboard: mnemonics on the main buttons, F5 reads the current page,
// Ctrl+S saves where the page saves. Both keys press the page's own button,
// so they do nothing that button would not do.
#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QTabWidget;
class QWidget;

namespace keys {

// Every visible button of `window` gets a mnemonic of its own, the bar's
// and the current page's together; F5 and Ctrl+S.
void install(QWidget *window, QTabWidget *notebook);
// Gives the letters out again: a button's text changed while it was shown.
void refresh(QWidget *window);

// The visible, enabled button of `page` that F5 (read) or Ctrl+S (save)
// presses, or null.
QAbstractButton *read_button(QWidget *page);
QAbstractButton *save_button(QWidget *page);

// What the status line's abbreviations stand for.
QString stats_tooltip();

}  // namespace keys
