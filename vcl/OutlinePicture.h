#pragma once

// The three pictures an outline shows before an item's text, drawn in code so that they
// are crisp at any size and pixel ratio: an open folder (expanded, with children), a
// closed folder (collapsed, with children) and a page (no children).

#include <QIcon>
#include <QIconEngine>

namespace vcl {

class OutlinePicture : public QIconEngine {
public:
    enum class Kind { Open, Closed, Leaf };

    explicit OutlinePicture(Kind kind) : kind_(kind) {}
    static QIcon icon(Kind kind);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    Kind kind_;
};

} // namespace vcl
