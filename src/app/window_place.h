// The main window's size and place between runs: it opens at the start size
// where the screen has room for it, else at what the screen has, and where
// the engineer left it while that place is still on a screen.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace window_place {

inline constexpr QSize start_size{1250, 760};

// `wanted` no larger than `available` with `frame` around it; an empty
// `wanted` is the start size.
QSize fitted(QSize wanted, const QRect &available, const QMargins &frame = {});

void recall(QWidget *window);
// Once shown, when the window manager's frame is known: the window and its
// frame within the screen's free area, so the status line is not below it.
void keep_on_screen(QWidget *window);
void remember(const QWidget *window);

}  // namespace window_place
