// The bitmap button: where its glyph and caption sit, what it paints enabled and disabled,
// and that screen readers still see an ordinary push button.

#include "vcl/BitButton.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <functional>

namespace {

// The alpha limit leaves out the faint outer edge of the mark. A pixel of 0,128,0 counts when
// opaque; white does not, as its red and blue are too high.
bool isGreen(QRgb pixel) {
    return qAlpha(pixel) > 128 && qGreen(pixel) > 90 && qRed(pixel) < 90 && qBlue(pixel) < 90;
}

// Alpha is not looked at, so a transparent black pixel would count too; it is meant for a picture
// of the whole button, not for a glyph alone.
bool isDark(QRgb pixel) {
    return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// The smallest rectangle holding every pixel of `area` that matches.
QRect boundsOf(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& matches) {
    // Starts out null, and uniting a null rectangle with a pixel gives that pixel. Without a match
    // it stays empty, which callers must check before using its edges.
    QRect bounds;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (matches(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

int countOf(const QImage& image, const std::function<bool(QRgb)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += matches(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Share of the drawn pixels that are only partly covered: the soft edge of the strokes.
double edgeShare(const QPixmap& glyph) {
    const QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    const int drawn = countOf(image, [](QRgb p) { return qAlpha(p) > 0; });
    const int edge = countOf(image, [](QRgb p) { return qAlpha(p) > 0 && qAlpha(p) < 255; });
    // A glyph with nothing drawn counts as all edge. That avoids dividing by zero and makes a
    // blank dense glyph fail the comparison instead of passing it with 0.
    return drawn == 0 ? 1.0 : static_cast<double>(edge) / drawn;
}

// An OK button as the About box lays it out.
void layOutAsOk(vcl::BitButton& button) {
    // Font and size are fixed because the caption's width, and with it the positions under test,
    // depends on them.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    button.setFont(font);
    button.setKind(vcl::BitButton::Kind::Ok);
    button.setMargin(2);
    button.setSpacing(-1);
    button.setGeometry(0, 0, 77, 27);
}

} // namespace

// The geometry tests compare the rectangles the button reports, and the painting tests grab the
// button and look for green and dark pixels within those rectangles. Most start from `layOutAsOk`,
// so its 77 by 27 size and margin of 2 stand behind the numbers below.
class TestBitButton : public QObject {
    Q_OBJECT

private slots:
    void okKindIsTheDefaultButtonCaptionedOk() {
        vcl::BitButton button;
        // Checked before `setKind` as well, to show that the kind brings the default state and the
        // glyph.
        QVERIFY(!button.isDefault());
        QVERIFY(button.glyph(true, 1.0).isNull());
        button.setKind(vcl::BitButton::Kind::Ok);
        QVERIFY(button.isDefault());
        QCOMPARE(button.text(), QStringLiteral("OK"));
        QVERIFY(!button.glyph(true, 1.0).isNull());

        // A caption set before the kind is kept; "OK" only fills an empty one.
        vcl::BitButton captioned;
        captioned.setText(QStringLiteral("&Done"));
        captioned.setKind(vcl::BitButton::Kind::Ok);
        QCOMPARE(captioned.text(), QStringLiteral("&Done"));
    }

    // The caption starts after margin, glyph width 18 and spacing, a spacing of -1 adding nothing:
    // 2 + 18 = 20, 0 + 18 = 18 and 5 + 18 + 3 = 26.
    void glyphAndCaptionFollowMarginAndSpacing_data() {
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("glyphLeft");
        QTest::addColumn<int>("captionLeft");
        QTest::addColumn<bool>("toRightEdge");
        // Spacing -1 gives the caption the whole space right of the glyph, to be centred.
        QTest::newRow("margin 2, centred caption") << 2 << -1 << 2 << 20 << true;
        QTest::newRow("margin 0, centred caption") << 0 << -1 << 0 << 18 << true;
        QTest::newRow("margin 5, spacing 3") << 5 << 3 << 5 << 26 << false;
    }
    void glyphAndCaptionFollowMarginAndSpacing() {
        QFETCH(int, margin);
        QFETCH(int, spacing);
        QFETCH(int, glyphLeft);
        QFETCH(int, captionLeft);
        QFETCH(bool, toRightEdge);
        vcl::BitButton button;
        layOutAsOk(button);
        button.setMargin(margin);
        button.setSpacing(spacing);
        // The glyph is centred vertically: (27 - 18) / 2 is 4.5, cut to 4.
        QCOMPARE(button.glyphRect(), QRect(glyphLeft, 4, 18, 18));
        const QRect caption = button.captionRect();
        QCOMPARE(caption.left(), captionLeft);
        QCOMPARE(caption.height(), 27);
        if (toRightEdge) {
            // The last column of a button 77 wide is 76.
            QCOMPARE(caption.right(), 76);
        } else {
            // With a spacing given, the rectangle is only as wide as the caption's text.
            QCOMPARE(caption.width(), button.fontMetrics().horizontalAdvance(button.text()));
        }
    }

    void marginMinusOneCentresGlyphAndCaptionTogether_data() {
        QTest::addColumn<int>("spacing");
        QTest::newRow("spacing 4") << 4;
        QTest::newRow("spacing -1: equal gaps") << -1;
    }
    void marginMinusOneCentresGlyphAndCaptionTogether() {
        QFETCH(int, spacing);
        vcl::BitButton button;
        layOutAsOk(button);
        // Wider than the usual 77, so that there is clear space to share out around glyph and
        // caption.
        button.setGeometry(0, 0, 120, 27);
        button.setMargin(-1);
        button.setSpacing(spacing);
        const int textWidth = button.fontMetrics().horizontalAdvance(button.text());
        const int before = button.glyphRect().left();
        // With spacing -1 the caption's rectangle is wider than its text, so the text's left edge
        // is worked out from the centre. Otherwise the rectangle fits the text and its own left
        // edge serves.
        const int textLeft = spacing < 0 ? button.captionRect().center().x() - textWidth / 2
                                         : button.captionRect().left();
        const int after = button.width() - (textLeft + textWidth);
        // Halving whole pixels may shift either side a little, so the gaps may differ by up to 2.
        QVERIFY2(qAbs(before - after) <= 2,
                 qPrintable(QStringLiteral("gaps %1 and %2").arg(before).arg(after)));
        if (spacing < 0) {
            // right() is the glyph's last column, so one more is taken off: with the glyph ending
            // at 27 and text starting at 30, columns 28 and 29 are free, 30 - 27 - 1 = 2.
            const int between = textLeft - button.glyphRect().right() - 1;
            QVERIFY(qAbs(between - before) <= 2);
        }
    }

    void paintsGlyphAtTheMarginAndCentresTheCaptionRightOfIt() {
        vcl::BitButton button;
        layOutAsOk(button);
        const QImage image = button.grab().toImage();
        const QRect glyph = boundsOf(image, image.rect(), isGreen);
        // An empty rectangle would make the position checks below meaningless, so a missing mark
        // fails here first.
        QVERIFY(!glyph.isEmpty());
        QVERIFY2(button.glyphRect().contains(glyph),
                 qPrintable(QStringLiteral("green at %1,%2").arg(glyph.left()).arg(glyph.right())));
        QVERIFY(glyph.left() <= 5); // the mark starts near the margin, not centred

        // Dark caption pixels right of the glyph, inside the bevel.
        const QRect inside(button.glyphRect().right() + 1, 4, 77 - 20 - 4, 27 - 8);
        const QRect caption = boundsOf(image, inside, isDark);
        QVERIFY(!caption.isEmpty());
        // The 1 turns the last dark column into the right-hand edge, so that both ends are edges
        // and the mean is the true middle.
        const double centre = (caption.left() + caption.right() + 1) / 2.0;
        // The middle of the space from the glyph to the button's edge: the glyph covers columns 2
        // to 19, so (20 + 77) / 2 = 48.5.
        const double expected = (button.glyphRect().right() + 1 + 77) / 2.0;
        QVERIFY2(
            qAbs(centre - expected) <= 1.5,
            qPrintable(QStringLiteral("caption centred at %1, not %2").arg(centre).arg(expected)));
    }

    void disabledButtonShowsTheGreyedGlyph() {
        vcl::BitButton button;
        layOutAsOk(button);
        button.setEnabled(false);
        const QImage image = button.grab().toImage();
        // No green may be left anywhere once the button is disabled.
        QCOMPARE(countOf(image, isGreen), 0);

        const QImage greyed = button.glyph(false, 1.0).toImage();
        QCOMPARE(countOf(greyed, isGreen), 0);
        const QColor shadow = button.palette().color(QPalette::Dark);
        const QColor highlight = button.palette().color(QPalette::Light);
        // Builds a matcher for one colour, which it holds by copy. Each channel may be off by up
        // to 23, so a value of 128 accepts 105 to 151; pixels with alpha of 160 or less are left
        // out.
        const auto near = [](const QColor& colour) {
            return [colour](QRgb p) {
                const QColor seen = QColor::fromRgba(p);
                return seen.alpha() > 160 && qAbs(seen.red() - colour.red()) < 24 &&
                       qAbs(seen.green() - colour.green()) < 24 &&
                       qAbs(seen.blue() - colour.blue()) < 24;
            };
        };
        const QImage unpremultiplied = greyed.convertToFormat(QImage::Format_ARGB32);
        // Both the shadow and the highlight colour have to appear in the greyed glyph; a flat grey
        // version would fail one of the two counts.
        QVERIFY(countOf(unpremultiplied, near(shadow)) > 20);
        QVERIFY(countOf(unpremultiplied, near(highlight)) > 5);
        // And the greyed image is what is painted.
        QVERIFY(countOf(image.copy(button.glyphRect()), near(shadow)) > 20);
    }

    void glyphIsDrawnAtTheScreensPixelDensity() {
        vcl::BitButton button;
        button.setKind(vcl::BitButton::Kind::Ok);
        for (const bool enabled : {true, false}) {
            const QPixmap normal = button.glyph(enabled, 1.0);
            // At double density the area of a mark grows about fourfold but its outline only
            // twofold, so the share of soft edge pixels should roughly halve. Copying each pixel
            // into four would leave the share unchanged; the limit of 0.75 lies between the two.
            const QPixmap dense = button.glyph(enabled, 2.0);
            QCOMPARE(normal.size(), QSize(18, 18));
            QCOMPARE(dense.size(), QSize(36, 36));
            // The 36 pixels divided by the ratio 2 give the same 18 units on screen, so the layout
            // does not depend on the density.
            QCOMPARE(dense.deviceIndependentSize(), QSizeF(18, 18));
            // Drawn anew, not enlarged: its soft edge is a smaller share of the mark.
            QVERIFY(edgeShare(dense) < 0.75 * edgeShare(normal));
        }
    }

    void screenReadersSeeAPushButtonCalledOk() {
        QWidget window;
        // The window owns the button and deletes it, so it is not freed here.
        auto* button = new vcl::BitButton(&window);
        layOutAsOk(*button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Qt keeps and owns the interface; the test must not delete it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face != nullptr);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("OK"));
        QVERIFY(face->state().defaultButton);
        QVERIFY(!face->state().disabled);
        button->setEnabled(false);
        // The same interface is asked again, which shows that it reports the button's current
        // state and not a copy from the time of the query.
        QVERIFY(face->state().disabled);
    }
};

// Widgets need a QApplication, which this main function creates.
QTEST_MAIN(TestBitButton)
#include "test_bitbutton.moc"
