// A drawing surface of filled circles and text items: the lamps of the
// measurements and status tabs. Coordinates are the canvas's own pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

namespace lamp {
inline const QColor grey{0xBE, 0xBE, 0xBE};
inline const QColor red{0xFF, 0x00, 0x00};
inline const QColor green{0x00, 0xFF, 0x00};
}  // namespace lamp

class LampCanvas : public QWidget {
public:
    struct Circle {
        QRectF box;  // bounding box of the circle
        QColor fill;
    };
    struct Text {
        QPointF centre;  // the text is centred on this point
        QString text;
        QFont font;
    };

    LampCanvas(int width, int height, QWidget *parent = nullptr);

    // Both return the item's index, in order of creation.
    int add_circle(const QRectF &box, const QColor &fill);
    int add_text(const QPointF &centre, const QString &text, const QFont &font);
    void set_fill(int circle, const QColor &fill);
    void set_text(int text, const QString &value);

    const std::vector<Circle> &circles() const { return circles_; }
    const std::vector<Text> &texts() const { return texts_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<Circle> circles_;
    std::vector<Text> texts_;
};
