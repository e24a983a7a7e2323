#pragma once

// Draws an outline row as the style's item delegate does, with the text laid out once
// instead of the four times the style's own drawing measures it: a repaint of the view
// after Find or Children shows rows never drawn before, and is mostly text layout. Texts
// the quick way cannot draw as the style would (too wide for the row, so cut with an
// ellipsis, or holding line breaks or tabs) are left to the style.
//
// The texts laid out are kept for the rows drawn next (at most kTextsKept of them, all
// let go when that many are kept): Find and Refresh of a desktop, following it, and
// scrolling back draw the same titles again, and shaping a text is most of drawing it.

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

#include <memory>

class QTextLayout;

namespace vcl {

class OutlineRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    ~OutlineRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static constexpr int kTextsKept = 1024;

private:
    // A text laid out in one line for a text area of `width` in `font`.
    struct LaidOut {
        QFont font;
        int width = 0;
        std::shared_ptr<QTextLayout> layout;
        bool fits = false; // the line is valid and no wider than the area
    };
    const LaidOut& laidOut(const QString& text, const QFont& font, int width,
                           Qt::LayoutDirection direction, Qt::Alignment alignment) const;

    mutable QHash<QString, LaidOut> laidOut_;
};

} // namespace vcl
