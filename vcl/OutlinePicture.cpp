#include "vcl/OutlinePicture.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace vcl {

namespace {

// Drawn on a 16 x 16 grid. Outlines run along half units, so that a one-unit pen covers
// whole pixels at every integer pixel ratio.
const QColor kFolderEdge(0x80, 0x60, 0x10);
const QColor kFolderInside(0xe0, 0xb0, 0x38);
const QColor kFolderFront(0xf8, 0xd8, 0x70);
const QColor kPageEdge(0x60, 0x60, 0x60);
const QColor kPageLines(0x70, 0x88, 0xb0);

const QPolygonF kFolderBack{{1.5, 13.5}, {1.5, 3.5},  {6.5, 3.5},
                            {7.5, 4.5},  {14.5, 4.5}, {14.5, 13.5}};
const QPolygonF kFolderFlap{{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}}; // tipped forward
const QPolygonF kPage{{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}};
const QPolygonF kPageCorner{{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}};

void drawClosedFolder(QPainter& painter) {
    painter.setPen(QPen(kFolderEdge, 1));
    painter.setBrush(kFolderFront);
    painter.drawPolygon(kFolderBack);
    painter.drawLine(QPointF(2, 6.5), QPointF(14, 6.5)); // the rim of the front
}

void drawOpenFolder(QPainter& painter) {
    painter.setPen(QPen(kFolderEdge, 1));
    painter.setBrush(kFolderInside);
    painter.drawPolygon(kFolderBack);
    painter.setBrush(kFolderFront);
    painter.drawPolygon(kFolderFlap);
}

void drawPage(QPainter& painter) {
    painter.setPen(QPen(kPageEdge, 1));
    painter.setBrush(Qt::white);
    painter.drawPolygon(kPage);
    painter.drawPolyline(kPageCorner);
    painter.setPen(QPen(kPageLines, 1));
    for (const double y : {7.5, 9.5, 11.5}) {
        painter.drawLine(QPointF(5, y), QPointF(y < 11 ? 11 : 9, y));
    }
}

} // namespace

QIcon OutlinePicture::icon(Kind kind) {
    return QIcon(new OutlinePicture(kind));
}

void OutlinePicture::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                           QIcon::State /*state*/) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, kind_ == Kind::Open); // its slanted flap
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    if (mode == QIcon::Disabled) {
        painter->setOpacity(0.4);
    }
    switch (kind_) {
    case Kind::Open:
        drawOpenFolder(*painter);
        break;
    case Kind::Closed:
        drawClosedFolder(*painter);
        break;
    case Kind::Leaf:
        drawPage(*painter);
        break;
    }
    painter->restore();
}

// Drawn at the pixel size asked for; for a high pixel ratio QIcon asks for the size in
// device pixels (through scaledPixmap, which ends here) and sets the ratio itself.
QPixmap OutlinePicture::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine* OutlinePicture::clone() const {
    return new OutlinePicture(kind_);
}

QString OutlinePicture::key() const {
    return QStringLiteral("vcl::OutlinePicture");
}

} // namespace vcl
