#include "vcl/OutlineRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace vcl {

namespace {

// No control characters, and none of the line breaks that item data turns newlines into.
bool isPlainLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// The pen the style's item drawing gives the text.
QColor textColour(const QStyleOptionViewItem& row) {
    QPalette::ColorGroup group =
        row.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(row.state & QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    return row.palette.color(group, row.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                       : QPalette::Text);
}

// As the style's item drawing frames the row that has the focus.
void drawFocusFrame(QPainter& painter, const QStyleOptionViewItem& row, const QStyle& style) {
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(row);
    frame.rect = style.subElementRect(QStyle::SE_ItemViewItemFocusRect, &row, row.widget);
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const QPalette::ColorGroup group =
        row.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    frame.backgroundColor = row.palette.color(
        group, row.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style.drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, row.widget);
}

} // namespace

OutlineRowDelegate::~OutlineRowDelegate() = default;

const OutlineRowDelegate::LaidOut& OutlineRowDelegate::laidOut(const QString& text,
                                                               const QFont& font, int width,
                                                               Qt::LayoutDirection direction,
                                                               Qt::Alignment alignment) const {
    const auto kept = laidOut_.constFind(text);
    if (kept != laidOut_.cend() && kept->width == width && kept->font == font) {
        return *kept;
    }
    if (laidOut_.size() >= kTextsKept) {
        laidOut_.clear();
    }
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(direction);
    textOption.setAlignment(QStyle::visualAlignment(direction, alignment));
    layout->setTextOption(textOption);
    // Kept shaped: a layout otherwise throws its glyphs away when laid out, and drawing it
    // shapes the text again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    const bool fits = line.isValid() && line.naturalTextWidth() <= width;
    return *laidOut_.insert(text, LaidOut{font, width, std::move(layout), fits});
}

void OutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const QWidget* widget = row.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QString text = row.text;
    if ((row.features & QStyleOptionViewItem::WrapText) != 0 || row.direction != Qt::LeftToRight ||
        !isPlainLine(text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The style lays out and draws all but the text, which it would measure again and
    // again; the text area is the style's, less the margins its text drawing takes off.
    row.text.clear();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget)
                               .adjusted(margin, 0, -margin, 0);
    const LaidOut& laid =
        laidOut(text, row.font, textRect.width(), row.direction, row.displayAlignment);
    if (!laid.fits) {
        QStyledItemDelegate::paint(painter, option, index); // cut with an ellipsis
        return;
    }
    // Held while drawing: nothing below lays out another text, but the layout outlives any
    // change to the kept ones all the same.
    const std::shared_ptr<QTextLayout> layout = laid.layout;

    // The style draws the focus frame last, over the text.
    const bool focus = row.state & QStyle::State_HasFocus;
    row.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
    painter->save();
    painter->setClipRect(row.rect);
    painter->setPen(textColour(row));
    // Where the style puts a laid-out text: the line's box aligned in the text area.
    const QSize lineBox(textRect.width(), static_cast<int>(layout->lineAt(0).height()));
    const QRect placed =
        QStyle::alignedRect(row.direction, row.displayAlignment, lineBox, textRect);
    layout->draw(painter, QPointF(textRect.x(), placed.top()));
    if (focus) {
        row.state |= QStyle::State_HasFocus;
        drawFocusFrame(*painter, row, *style);
    }
    painter->restore();
}

} // namespace vcl
