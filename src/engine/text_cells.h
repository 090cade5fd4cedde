// Cells drawn as plain text: the long tables (archive records, the traffic
// log) repaint their visible rows whenever rows are added, and the style's
// full item painting made each repaint cost tens of milliseconds of the
// window's time.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

class TextCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The display text, cut with an ellipsis where the cell is too narrow,
    // on the selection's colours when selected.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// A view whose rows keep coming: cells through TextCellDelegate and flat
// scroll bars. The style shades a scroll bar with gradients, which Qt's
// raster engine fills on its thread pool while the window waits; waking
// those threads cost up to 25 ms a repaint on a virtual machine.
void draw_plainly(QAbstractItemView *view);
