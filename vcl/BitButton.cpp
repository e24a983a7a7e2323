/*
 * Lays out and paints a push button whose check mark is stroked by code, not loaded from an image.
 * The setters store a value, then ask for a new layout and a repaint. Painting takes its positions
 * from glyphRect and captionRect; the glyph's left edge comes from glyphLeft and the caption hangs
 * on the glyph's right edge, so the two move together. The shift of a pressed button is added only
 * while painting, so those rectangles describe the unpressed state.
 */
#include "vcl/BitButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

constexpr int defaultSpacing = 4;

// The check mark as one thick stroke, in the glyph's 18 x 18 coordinates.
QPainterPath checkMarkPath() {
    QPainterPath path;
    path.moveTo(3.0, 9.0);
    path.lineTo(7.0, 13.0);
    path.lineTo(15.0, 4.0);
    return path;
}

void strokeCheckMark(QPainter& painter, const QColor& colour, QPointF offset) {
    QPen pen(colour, 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(checkMarkPath().translated(offset));
}

// Enabled: a green mark. Disabled: the mark in the shadow colour over its highlight one
// pixel down and right, so it reads as etched into the button face.
void paintCheckMark(QPainter& painter, const QPalette& palette, bool enabled) {
    if (enabled) {
        strokeCheckMark(painter, QColor(0, 128, 0), QPointF(0, 0));
        return;
    }
    // The highlight goes first so that the shadow mark covers it where the two overlap.
    strokeCheckMark(painter, palette.color(QPalette::Light), QPointF(1, 1));
    strokeCheckMark(painter, palette.color(QPalette::Dark), QPointF(0, 0));
}

} // namespace

BitButton::BitButton(QWidget* parent) : QPushButton(parent) {}

void BitButton::setKind(Kind kind) {
    kind_ = kind;
    if (kind == Kind::Ok) {
        setDefault(true);
        if (text().isEmpty()) {
            setText(QStringLiteral("OK"));
        }
    }
    updateGeometry();
    update();
}

void BitButton::setMargin(int margin) {
    // Every value below -1 becomes -1, the one automatic setting.
    margin_ = std::max(margin, -1);
    updateGeometry();
    update();
}

void BitButton::setSpacing(int spacing) {
    spacing_ = std::max(spacing, -1);
    updateGeometry();
    update();
}

QPixmap BitButton::glyph(bool enabled, qreal devicePixelRatio) const {
    if (!hasGlyph()) {
        return {};
    }
    // Rounded up so that a fractional ratio cuts nothing off: at 1.25, 18 pixels need 22.5, so 23
    // are made.
    const int device = static_cast<int>(std::ceil(glyphExtent * devicePixelRatio));
    QPixmap pixmap(device, device);
    // With the ratio set before the painter opens, the mark can be drawn in its 18 x 18
    // coordinates at any density.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCheckMark(painter, palette(), enabled);
    return pixmap;
}

int BitButton::captionWidth() const {
    return fontMetrics().horizontalAdvance(text());
}

int BitButton::glyphLeft() const {
    if (margin_ >= 0) {
        return margin_;
    }
    // Width 100 and a caption of 30 leave 52 free: spacing 4 puts the glyph at 24, with 24 left
    // over on the right; spacing -1 puts it at 17. A button too narrow for both makes this
    // negative.
    const int free = width() - glyphExtent - captionWidth();
    if (spacing_ < 0) {
        return free / 3; // equal gaps before, between and after
    }
    return (free - spacing_) / 2;
}

QRect BitButton::glyphRect() const {
    if (!hasGlyph()) {
        return {};
    }
    return {glyphLeft(), (height() - glyphExtent) / 2, glyphExtent, glyphExtent};
}

QRect BitButton::captionRect() const {
    if (!hasGlyph()) {
        return rect();
    }
    // QRect::right() is the last column inside the rectangle, hence the 1.
    const int afterGlyph = glyphRect().right() + 1;
    if (spacing_ < 0) {
        return {afterGlyph, 0, width() - afterGlyph, height()};
    }
    // Exactly as wide as the caption, so the centred drawing in paintEvent adds no gap of its own.
    return {afterGlyph + spacing_, 0, captionWidth(), height()};
}

QSize BitButton::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    int contentWidth = captionWidth();
    int contentHeight = metrics.height();
    if (hasGlyph()) {
        // An automatic margin counts as 0 here, and a spacing below 4 counts as 4.
        contentWidth += glyphExtent + std::max(margin_, 0) + std::max(spacing_, defaultSpacing);
        contentHeight = std::max(contentHeight, glyphExtent);
    }
    return style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                     QSize(contentWidth, contentHeight), this);
}

void BitButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QPoint shift;
    if (isDown() || isChecked()) {
        shift = {style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                 style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this)};
    }
    if (hasGlyph()) {
        painter.drawPixmap(glyphRect().topLeft() + shift, glyph(isEnabled(), devicePixelRatioF()));
    }
    painter.drawItemText(captionRect().translated(shift), Qt::AlignCenter | Qt::TextShowMnemonic,
                         palette(), isEnabled(), text(), QPalette::ButtonText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        // Copies only the base part that both option types share; the rectangle is then replaced
        // by the style's focus area.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace vcl
