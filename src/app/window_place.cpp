/*
 * Carries a window's size, position and maximised state through the remembered settings. recall()
 * runs before the window is shown, with a guessed frame, and leaves two properties on the window:
 * the size wanted and the size it got. keep_on_screen() runs once the real frame is known, reads
 * those properties and corrects size and place; without recall() before it, it does nothing.
 * remember() writes what the next recall() reads.
 */
#include "app/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "engine/remembered.h"

namespace window_place {

namespace {
const QString key_x = QStringLiteral("window/x");
const QString key_y = QStringLiteral("window/y");
const QString key_width = QStringLiteral("window/width");
const QString key_height = QStringLiteral("window/height");
const QString key_maximized = QStringLiteral("window/maximized");
constexpr int far = 1 << 20, title_bar = 30;
// A usual desktop's frame, until the window manager gives the real one.
constexpr QMargins usual_frame{4, title_bar, 4, 4};
constexpr const char *wanted_key = "window_place_wanted";
constexpr const char *opened_key = "window_place_opened";
}  // namespace

// Width and height are cut separately: 1250x760 on a free area of 1280x720 with the usual frame (8
// across, 34 down) gives 1250x686. An empty `available` means no screen is known, so nothing is
// cut.
QSize fitted(QSize wanted, const QRect &available, const QMargins &frame) {
    if (wanted.isEmpty()) wanted = start_size;
    return available.isEmpty() ? wanted : wanted.boundedTo(available.size().shrunkBy(frame));
}

void keep_on_screen(QWidget *window) {
    if (window->isMaximized() || window->isFullScreen()) return;
    const QScreen *screen = window->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Only the size the window opened at: one the engineer (or anyone)
    // gave it since stays.
    const QVariant opened = window->property(opened_key);
    if (!opened.isValid() || opened.toSize() != window->size()) return;
    // The size asked for at start, now that the real frame is known.
    const QSize size = fitted(window->property(wanted_key).toSize(), available, frame);
    if (size != window->size()) window->resize(size);
    // Stored again so that a later call still knows this size as its own and not as one given by
    // hand.
    window->setProperty(opened_key, size);
    // QRect::right() is left + width - 1, hence the + 1 below. With 1280 free from 0 and a whole
    // width of 1258, x stays within 0 to 22. When the window is larger than the area, std::max
    // keeps the upper bound from falling below the lower, which std::clamp needs, and the left and
    // top edges win.
    const QSize whole = size.grownBy(frame);
    // pos() is the frame's corner.
    const QPoint at(std::clamp(window->pos().x(), available.left(),
                               std::max(available.left(), available.right() + 1 - whole.width())),
                    std::clamp(window->pos().y(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - whole.height())));
    if (at != window->pos()) window->move(at);
}

void recall(QWidget *window) {
    // `far` lies just outside the range given with it, so it can stand for "no position". The
    // sizes use 0 the same way: if either one is missing, the QSize is empty and the whole start
    // size is taken.
    const int x = remembered::integer(key_x, far, -far + 1, far - 1);
    const int y = remembered::integer(key_y, far, -far + 1, far - 1);
    const QSize size(remembered::integer(key_width, 0, 1, far),
                     remembered::integer(key_height, 0, 1, far));
    const QScreen *screen = QGuiApplication::primaryScreen();
    bool placed = false;
    if (x != far && y != far) {
        // Only while its title bar would be on a screen now.
        for (const QScreen *s : QGuiApplication::screens()) {
            // With a screen starting at y = 0, a window at y = -10 still shows part of its 30
            // pixel bar and is placed; at y = -40 the bar ends at -11 and the position is dropped.
            if (s->availableGeometry().intersects(
                    QRect(x, y, size.isEmpty() ? 100 : size.width(), title_bar))) {
                screen = s;
                placed = true;
                break;
            }
        }
    }
    window->setProperty(wanted_key, size.isEmpty() ? start_size : size);
    window->resize(fitted(size, screen ? screen->availableGeometry() : QRect(), usual_frame));
    // Read back from the window, since resize() keeps to its minimum and maximum size and may not
    // give what was asked.
    window->setProperty(opened_key, window->size());
    if (placed) window->move(x, y);
    if (remembered::integer(key_maximized, 0, 0, 1) == 1)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void remember(const QWidget *window) {
    // A maximised window comes back maximised over the size it had before.
    const bool maximized = window->isMaximized();
    const QRect normal = maximized ? window->normalGeometry() : window->geometry();
    remembered::set(key_x, window->pos().x());
    remembered::set(key_y, window->pos().y());
    // An empty normal geometry leaves the width and height saved earlier.
    if (!normal.isEmpty()) {
        remembered::set(key_width, normal.width());
        remembered::set(key_height, normal.height());
    }
    remembered::set(key_maximized, maximized ? 1 : 0);
}

}  // namespace window_place
