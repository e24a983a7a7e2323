#pragma once

// Draws an outline row as the style's item delegate does, with the text laid out once
// instead of the four times the style's own drawing measures it: a repaint of the view
// after Find or Children shows rows never drawn before, and is mostly text layout. Texts
// the quick way cannot draw as the style would (too wide for the row, so cut with an
// ellipsis, or holding line breaks or tabs) are left to the style.

#include <QStyledItemDelegate>

namespace vcl {

class OutlineRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace vcl
