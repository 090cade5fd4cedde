/*
 * Circles and texts are kept in two lists and redrawn from them at every paint event, circles
 * first so that words lie on top. Items are never removed, so an index stays valid for the
 * canvas's life.
 */
#include "engine/lamp_canvas.h"

#include <QFontMetricsF>
#include <QPainter>

LampCanvas::LampCanvas(int width, int height, QWidget *parent) : QWidget(parent) {
    setFixedSize(width, height);
}

int LampCanvas::add_circle(const QRectF &box, const QColor &fill) {
    circles_.push_back({box, fill});
    update(box.toAlignedRect());
    return int(circles_.size()) - 1;
}

int LampCanvas::add_text(const QPointF &centre, const QString &text, const QFont &font) {
    texts_.push_back({centre, text, font});
    update();
    return int(texts_.size()) - 1;
}

void LampCanvas::set_fill(int circle, const QColor &fill) {
    // at() throws on an index that was never handed out; a negative one turns into a huge size_t
    // and throws too.
    Circle &c = circles_.at(size_t(circle));
    if (c.fill == fill) return;  // polling repaints only what changed
    c.fill = fill;
    // The outline is centred on the box's edge and spills past it: a box from 10 to 30 repaints 9
    // to 31.
    update(c.box.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void LampCanvas::set_text(int text, const QString &value) {
    Text &t = texts_.at(size_t(text));
    if (t.text == value) return;
    t.text = value;
    update();
}

void LampCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    for (const Circle &c : circles_) {
        painter.setBrush(c.fill);
        painter.drawEllipse(c.box);
    }
    // The widget's text colour: an unread lamp's words are greyed too.
    painter.setPen(palette().color(QPalette::WindowText));
    for (const Text &t : texts_) {
        painter.setFont(t.font);
        const QFontMetricsF metrics(t.font);
        QRectF box = metrics.boundingRect(t.text);
        box.moveCenter(t.centre);
        painter.drawText(box, Qt::AlignCenter, t.text);
    }
}
