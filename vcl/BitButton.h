#pragma once

// A push button with a glyph beside its caption. The glyph sits `margin` pixels from the
// left edge (-1: glyph and caption centred together); the caption follows `spacing`
// pixels after it (-1: centred in the space right of the glyph). A disabled button shows
// the glyph's greyed image. Being a QPushButton, it keeps its caption, default-ness and
// state visible to screen readers.

#include <QPixmap>
#include <QPushButton>
#include <QRect>

namespace vcl {

class BitButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind)
    Q_PROPERTY(int margin READ margin WRITE setMargin)
    Q_PROPERTY(int spacing READ spacing WRITE setSpacing)

public:
    // Custom: no glyph. Ok: the check-mark glyph; the button becomes its window's default
    // button, pressed by Enter, and is captioned "OK" unless it has a caption already.
    enum class Kind { Custom, Ok };
    Q_ENUM(Kind)

    static constexpr int glyphExtent = 18;

    explicit BitButton(QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    int margin() const { return margin_; }
    void setMargin(int margin);
    int spacing() const { return spacing_; }
    void setSpacing(int spacing);

    // The glyph's image for the enabled or the disabled state, drawn at the given device
    // pixel ratio so that it stays crisp on dense screens; null for a button with no glyph.
    QPixmap glyph(bool enabled, qreal devicePixelRatio) const;

    // Where the glyph and the caption are drawn, in widget coordinates, unpressed.
    QRect glyphRect() const;
    QRect captionRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasGlyph() const { return kind_ != Kind::Custom; }
    int captionWidth() const;
    int glyphLeft() const;

    Kind kind_ = Kind::Custom;
    int margin_ = -1;
    int spacing_ = 4;
};

} // namespace vcl
