// Cells drawn as plain text: the long tables (archive records, the traffic
// log) repaint their visible rows whenever rows are added, and the style's
// full item painting made each repaint cost tens of milliseconds of the
// window's time.
#pragma once

#include <QStyledItemDelegate>

class TextCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The display text, cut with an ellipsis where the cell is too narrow,
    // on the selection's colours when selected.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
