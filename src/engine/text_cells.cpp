/*
 * Paints item view cells with a few direct painter calls and gives a view's scroll bars a flat
 * style sheet. draw_plainly() installs both on a view; from then on the view calls paint() for its
 * cells.
 */
#include "engine/text_cells.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {
// The style's own text margin in an item view cell.
constexpr int margin = 4;

// Solid fills only: no gradient, border or rounded corner.
constexpr char flat_scroll_bars[] =
    "QScrollBar { background: palette(window); margin: 0; }"
    "QScrollBar:vertical { width: 14px; }"
    "QScrollBar:horizontal { height: 14px; }"
    "QScrollBar::handle { background: palette(mid); min-height: 24px; min-width: 24px; }"
    "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";
}  // namespace

void TextCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    // Only the display text is asked for, so icons, check boxes and colours a model offers through
    // other roles do not appear.
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    // The group follows the window's activity, so a selection takes the palette's inactive colours
    // when the window is not active.
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics &metrics = option.fontMetrics;
    // The width is measured first and the text cut only when it does not fit: a cell 100 wide
    // leaves 92 between the margins.
    const QString shown = metrics.horizontalAdvance(text) > area.width()
                              ? metrics.elidedText(text, Qt::ElideRight, area.width())
                              : text;
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // The keyboard's cell: one cell of the view, drawn by the style.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the base part of the option, such as rectangle, state and palette; the focus
        // option is a different subclass, so the base operator is named explicitly.
        focus.QStyleOption::operator=(option);
        // An option may come without a widget; the application's style then draws the frame.
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

void draw_plainly(QAbstractItemView *view) {
    // The view does not take ownership of a delegate set on it, so it is made the parent and
    // deletes the delegate with itself.
    view->setItemDelegate(new TextCellDelegate(view));
    view->verticalScrollBar()->setStyleSheet(QString::fromLatin1(flat_scroll_bars));
    view->horizontalScrollBar()->setStyleSheet(QString::fromLatin1(flat_scroll_bars));
}
