// Draws the program's artwork: the 32 x 32 program icon in 16 colours and the 400 x 300
// splash picture in 256 colours, a magnifying glass over a window tree. Run by hand after
// changing a drawing, then commit the pictures it writes:
//
//     QT_QPA_PLATFORM=offscreen build/default/shell/quarrow_art shell/resources

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The sixteen colours of the classic VGA palette; index 0 of the icon is transparent instead
// of black, since an icon is drawn over whatever lies behind it.
const std::vector<QRgb> kVgaColours = {
    qRgba(0, 0, 0, 0),   qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(0, 0, 0),     qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// Compares by squared distance in red, green and blue. The search starts at 1 because index 0 is
// the transparent entry, so black becomes index 5. For (120, 120, 130) the grey at index 8 wins
// with 64 + 64 + 4 = 132. On a tie the lower index stays.
int nearestOpaque(QRgb pixel) {
    int best = 1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 1; i < static_cast<int>(kVgaColours.size()); ++i) {
        const QRgb c = kVgaColours[static_cast<std::size_t>(i)];
        const int dr = qRed(pixel) - qRed(c);
        const int dg = qGreen(pixel) - qGreen(c);
        const int db = qBlue(pixel) - qBlue(c);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// The icon has no partial transparency: alpha 127 becomes index 0 and alpha 128 a solid colour,
// which decides how the smoothed edges of the glass come out.
QImage toVgaIcon(const QImage& drawing) {
    QImage icon(drawing.size(), QImage::Format_Indexed8);
    // The table goes in before the pixels, since setPixel on an indexed image takes an index and
    // refuses one beyond the table.
    icon.setColorTable(QList<QRgb>(kVgaColours.begin(), kVgaColours.end()));
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb pixel = drawing.pixel(x, y);
            icon.setPixel(x, y, qAlpha(pixel) < 128 ? 0u : static_cast<uint>(nearestOpaque(pixel)));
        }
    }
    return icon;
}

// A small window with a title bar and a tree in it, seen through a magnifying glass.
QImage drawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Without smoothing, the window and tree keep to whole pixels in exact palette colours, which
    // toVgaIcon passes through unchanged.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The window.
    p.fillRect(1, 2, 24, 22, QColor(0, 0, 0));
    // One pixel smaller on every side than the black rectangle beneath, which is left as the
    // window's border.
    p.fillRect(2, 3, 22, 20, QColor(255, 255, 255));
    p.fillRect(2, 3, 22, 4, QColor(0, 0, 128));
    p.fillRect(20, 4, 3, 2, QColor(192, 192, 192));
    // The tree: a trunk and three branches with their entries.
    p.setPen(QColor(128, 128, 128));
    p.drawLine(5, 9, 5, 20);
    for (int y : {10, 14, 18}) {
        p.drawLine(5, y, 8, y);
        p.fillRect(9, y - 1, 10, 2, QColor(0, 0, 128));
    }
    // The glass: a rim around a pale lens, and a handle.
    p.setRenderHint(QPainter::Antialiasing, true);
    // The black ring covers radii 5.5 to 8.5. The yellow one drawn over it covers 5.25 to 6.75, so
    // black remains as the outer edge.
    p.setPen(QPen(QColor(0, 0, 0), 3));
    p.setBrush(QColor(0, 255, 255));
    p.drawEllipse(QPointF(20, 18), 7, 7);
    p.setPen(QPen(QColor(255, 255, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(20, 18), 6, 6);
    // The handle starts about 7.8 from the lens centre, within the rim, so no gap shows. Its round
    // end reaches x = 31.5 and still fits in the 32 pixels.
    p.setPen(QPen(QColor(128, 0, 0), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25.5, 23.5), QPointF(29.5, 28.5));
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.drawLine(QPointF(16.5, 15), QPointF(18.5, 13.5));
    // Painting is ended before the image is read for conversion.
    p.end();
    return toVgaIcon(image);
}

// One entry of the pictured tree; its place in the list gives its height, level its indent, and
// textWidth the length of the bar that stands for its text.
struct TreeRow {
    int level;
    int textWidth;
    bool hasChildren;
};

// Listed from the top down, a parent before its children, and hasChildren must agree with the
// levels that follow. The farthest bar ends at 36 + 17 + 76 = 129 and nine rows take 144, which
// fits the 200 x 190 frame drawSplash uses.
const std::vector<TreeRow> kTreeRows = {{0, 90, true},  {1, 70, false}, {1, 84, true},
                                        {2, 60, false}, {2, 76, false}, {1, 64, false},
                                        {0, 100, true}, {1, 58, false}, {0, 80, false}};

// The tree list inside the pictured window, drawn from its top-left corner.
void drawTreeRows(QPainter& p, QPointF origin) {
    constexpr double rowHeight = 16;
    constexpr double indent = 18;
    p.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < kTreeRows.size(); ++i) {
        const TreeRow& row = kTreeRows[i];
        // The middle of the row: row 2 lies at 2 * 16 + 8 = 40 below the origin. Box, branch and
        // bar are all placed around it.
        const double y = origin.y() + static_cast<double>(i) * rowHeight + rowHeight / 2;
        const double x = origin.x() + row.level * indent;
        p.setPen(QPen(QColor(120, 120, 130), 1, Qt::DotLine));
        // A top-level row has no parent to be joined to.
        if (row.level > 0) {
            p.drawLine(QPointF(x - indent + 5, y), QPointF(x + 2, y));
        }
        p.setPen(QPen(QColor(60, 60, 70), 1));
        p.setBrush(row.hasChildren ? QColor(250, 220, 90) : QColor(235, 235, 240));
        p.drawRect(QRectF(x + 2, y - 5, 10, 10));
        if (row.hasChildren) {
            p.drawLine(QPointF(x + 4, y), QPointF(x + 10, y));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 40, 110));
        p.drawRoundedRect(QRectF(x + 17, y - 3, row.textWidth, 6), 3, 3);
    }
    // The trunks, from each parent down to its last child.
    p.setPen(QPen(QColor(120, 120, 130), 1, Qt::DotLine));
    // Worked out by hand from kTreeRows, so a change to the rows needs new numbers here. This
    // trunk runs from the bottom of row 0's box, 8 + 5 = 13, to the middle of row 5, 88; x = 7 is
    // the middle of a top-level box.
    p.drawLine(QPointF(origin.x() + 7, origin.y() + 13), QPointF(origin.x() + 7, origin.y() + 88));
    p.drawLine(QPointF(origin.x() + 25, origin.y() + 61),
               QPointF(origin.x() + 25, origin.y() + 72));
    // From the bottom of row 6's box, 104 + 5 = 109, to the middle of row 7, 120.
    p.drawLine(QPointF(origin.x() + 7, origin.y() + 109),
               QPointF(origin.x() + 7, origin.y() + 120));
}

// Called twice for the splash, once at plain size and once enlarged inside the lens, so everything
// is placed relative to the frame. The translucent shadow comes first and the frame covers all but
// its right and bottom edges.
void drawPicturedWindow(QPainter& p, const QRectF& frame) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(frame.translated(4, 4), QColor(0, 0, 0, 90));
    p.fillRect(frame, QColor(192, 192, 192));
    // Taking off the frame's height and adding 22 puts the bottom edge 19 below the frame's top,
    // so the title bar is 16 high whatever the frame's height.
    p.fillRect(frame.adjusted(3, 3, -3, -3 - frame.height() + 22), QColor(0, 0, 128));
    p.setPen(QColor(255, 255, 255));
    QFont caption(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text the same height whatever the screen's resolution.
    caption.setPixelSize(11);
    caption.setBold(true);
    p.setFont(caption);
    p.drawText(frame.adjusted(8, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Windows"));
    p.fillRect(frame.adjusted(3, 25, -3, -3), QColor(255, 255, 255));
    drawTreeRows(p, frame.topLeft() + QPointF(10, 30));
}

// Takes the same frame as the window already drawn, so that the lens shows the part lying under
// it.
void drawMagnifier(QPainter& p, const QRectF& windowFrame, QPointF centre, double radius) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // The handle first, so that the rim covers its end.
    const QPointF handleStart = centre + QPointF(radius * 0.7, radius * 0.7);
    // For centre (100, 164) and radius 50 the handle runs from (135, 199), about 49.5 from the
    // centre, to (191, 255).
    const QPointF handleEnd = handleStart + QPointF(56, 56);
    p.setPen(QPen(QColor(90, 40, 20), 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart, handleEnd);
    // A thinner, lighter stripe, shifted at right angles to the handle to look like a reflection.
    p.setPen(QPen(QColor(170, 90, 45), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart + QPointF(-2, 2), handleEnd + QPointF(-2, 2));
    // What the lens shows: the pictured window, enlarged about the lens centre.
    QPainterPath lens;
    lens.addEllipse(centre, radius, radius);
    p.save();
    // Set before the scaling, which would otherwise enlarge the clip as well, from radius 50 to
    // 85. The save and restore around it keep both from the shine and the rim.
    p.setClipPath(lens);
    // Moves the centre to the origin, scales, and moves it back, so the centre stays put and a
    // point 10 to its right appears 17 to its right. The lens therefore shows a circle of radius
    // 50 / 1.7, about 29.
    p.translate(centre);
    p.scale(1.7, 1.7);
    p.translate(-centre);
    drawPicturedWindow(p, windowFrame);
    p.restore();
    QRadialGradient shine(centre - QPointF(radius / 2, radius / 2), radius * 1.4);
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(0.5, QColor(200, 230, 255, 30));
    shine.setColorAt(1, QColor(120, 170, 220, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(centre, radius, radius);
    // Without this the two rim circles would fill the lens with the shine again.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 50), 9));
    p.drawEllipse(centre, radius, radius);
    // The light ring covers radii 47.5 to 50.5 inside the dark one's 45.5 to 54.5, leaving a dark
    // line on both sides.
    p.setPen(QPen(QColor(200, 200, 210), 3));
    p.drawEllipse(centre, radius - 1, radius - 1);
}

// The word is drawn as a path, so it can take a gradient and an outline. It is centred by the
// bounds of its letter shapes, which start at an arbitrary origin.
void drawTitle(QPainter& p, const QRectF& area) {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(52);
    font.setBold(true);
    font.setItalic(true);
    QPainterPath word;
    word.addText(0, 0, font, QStringLiteral("Quarrow"));
    const QRectF bounds = word.boundingRect();
    word.translate(area.center() - bounds.center());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(word.translated(3, 3), QColor(0, 0, 0, 120));
    QLinearGradient gold(0, area.top(), 0, area.bottom());
    gold.setColorAt(0, QColor(255, 240, 150));
    gold.setColorAt(1, QColor(220, 140, 20));
    p.setPen(QPen(QColor(80, 40, 0), 1.5));
    p.setBrush(gold);
    p.drawPath(word);
}

void drawSubtitle(QPainter& p, const QRectF& area) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(220, 235, 255));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("the windows of a desktop and their classes, as a tree"));
}

QImage drawSplash() {
    // Painted in full colour, because QPainter cannot draw on an indexed image; the reduction to
    // 256 colours comes last.
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0, 60, 110));
    sky.setColorAt(1, QColor(0, 130, 140));
    p.fillRect(image.rect(), sky);
    const QRectF windowFrame(20, 92, 200, 190);
    drawPicturedWindow(p, windowFrame);
    drawMagnifier(p, windowFrame, QPointF(100, 164), 50);
    drawTitle(p, QRectF(0, 14, 400, 66));
    drawSubtitle(p, QRectF(240, 104, 150, 90));
    p.end();
    // Dithering spreads the rounding error over neighbouring pixels, so the gradients do not break
    // into bands.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

// Expects an indexed image, as both drawings are: colorCount() is the size of the colour table, 16
// for the icon, and would be 0 for a full-colour image.
bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "quarrow_art: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %d x %d, %lld colours\n", qPrintable(path), image.width(), image.height(),
                static_cast<long long>(image.colorCount()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before the drawing starts, since fonts need it.
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // If the icon cannot be written, the splash is neither drawn nor saved and the exit status is
    // 1. The folder must already exist, as filePath just joins the names.
    const bool ok = save(drawIcon(), out.filePath(QStringLiteral("quarrow.png"))) &&
                    save(drawSplash(), out.filePath(QStringLiteral("splash.png")));
    return ok ? 0 : 1;
}
