// The data boxes of the class-data and extra-data windows as a user reads them: drawn as a
// disabled edit field, on the field's own background with grey text of at least 4.5 : 1
// contrast, alike in every box of both windows; and the two dumps showing whole lines at
// every scroll position, with scroll bars that show where the view is. CTest runs it at
// scale 1 and at scale 2.

#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_extr.h"
#include "support/ScopedDesktop.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/DisabledEdit.h"
#include "vcl/Outline.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Windows of tests/data/extra.json.
constexpr win16::HWND kWords = 302;
constexpr win16::HWND kFull = 306;

// What a box shows on screen: its background where no text is, and its darkest pixel
// where the text is, read from the box drawn at the screen's scale.
struct Drawn {
    QColor background;
    QColor ink;
};

Drawn drawnColours(QWidget* box, const QRect& textArea) {
    const QImage image = box->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect area(textArea.topLeft() * scale, textArea.size() * scale);
    Drawn drawn{image.pixelColor(area.bottomRight()), image.pixelColor(area.bottomRight())};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightnessF() < drawn.ink.lightnessF()) {
                drawn.ink = pixel;
            }
        }
    }
    return drawn;
}

// The lines of a memo's text as the view places them, in the text area's coordinates.
std::vector<QRect> lineRects(QPlainTextEdit* memo) {
    std::vector<QRect> rects;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + layout->lineAt(i).textStart());
            rects.push_back(memo->cursorRect(cursor));
        }
    }
    return rects;
}

// The slider of a vertical scroll bar where the style draws it.
QRect sliderRect(QScrollBar* bar, QStyle::SubControl part = QStyle::SC_ScrollBarSlider) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.subControls = QStyle::SC_All;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.sliderPosition = bar->value();
    option.sliderValue = bar->value();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace

class TestMemoLook : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::Application> app_;
    std::optional<testing::ScopedDesktop<>> desktop_;
    vcl::Outline outline1_;
    vcl::Outline outline2_;

    TWnd_Extra* openExtra(win16::HWND handle) {
        auto* window = app_->createForm<TWnd_Extra>();
        window->InitExtra("128 bytes", "Full", handle, "Class");
        return window;
    }
    TClassData* openClassData() {
        outline1_.add("128 bytes");
        outline2_.add(std::to_string(kFull));
        outline1_.setSelected(1);
        return app_->createForm<TClassData>(outline1_, outline2_);
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->createForm<QWidget>(); // stands in for the main window
        desktop_.emplace(testing::fixtureDesktop("extra.json"));
    }
    void cleanup() {
        app_.reset();
        outline1_.clear();
        outline2_.clear();
        desktop_.reset();
    }

    void contrastRatioOfKnownColours_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("alike") << QColor(0x336699) << QColor(0x336699) << 1.0;
        // The window manager's grey text, too faint on white; the faintest grey that is not.
        QTest::newRow("#808080 on white") << QColor(0x808080) << QColor(Qt::white) << 3.95;
        QTest::newRow("#767676 on white") << QColor(0x767676) << QColor(Qt::white) << 4.54;
    }
    void contrastRatioOfKnownColours() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(vcl::contrastRatio(a, b) - ratio) < 0.005,
                 qPrintable(QString::number(vcl::contrastRatio(a, b))));
    }

    // Whatever the desktop's colours, the grey reads: on the edit field's background, with
    // the enabled text colour as the last resort when nothing fainter reaches 4.5 : 1.
    void disabledGreyReadsInAnyPalette_data() {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("faint");
        QTest::addColumn<QColor>("expected"); // invalid: any readable grey
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black) << QColor(0xbebebe)
                               << QColor();
        QTest::newRow("dark") << QColor(0x1e1e1e) << QColor(0xf0f0f0) << QColor(0x505050)
                              << QColor();
        QTest::newRow("faint grey already readable")
            << QColor(Qt::white) << QColor(Qt::black) << QColor(0x505050) << QColor(0x505050);
        QTest::newRow("text itself faint")
            << QColor(Qt::white) << QColor(0x999999) << QColor(0xcccccc) << QColor(0x999999);
    }
    void disabledGreyReadsInAnyPalette() {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QFETCH(QColor, faint);
        QFETCH(QColor, expected);
        QPalette edit;
        edit.setColor(QPalette::Base, base);
        edit.setColor(QPalette::Text, text);
        edit.setColor(QPalette::Disabled, QPalette::Base, QColor(0xefefef));
        edit.setColor(QPalette::Disabled, QPalette::Text, faint);
        const QPalette drawn = vcl::disabledEditPalette(edit);
        const QColor grey = drawn.color(QPalette::Disabled, QPalette::Text);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(drawn.color(group, QPalette::Base), base);
            QCOMPARE(drawn.color(group, QPalette::Text), grey);
        }
        if (expected.isValid()) {
            QCOMPARE(grey, expected);
        } else {
            QVERIFY(vcl::contrastRatio(grey, base) >= 4.5);
            // Still a disabled grey, fainter than enabled text.
            QVERIFY(vcl::contrastRatio(grey, base) < vcl::contrastRatio(text, base) - 3);
        }
    }

    void everyBoxReadsAsADisabledEditField() {
        QLineEdit enabledField;
        const QColor fieldBackground =
            enabledField.palette().color(QPalette::Active, QPalette::Base);
        const QColor enabledText = enabledField.palette().color(QPalette::Active, QPalette::Text);

        std::vector<std::pair<QWidget*, QRect>> boxes; // each box with its text area
        TClassData* classData = openClassData();
        for (const char* name : {"lblWinName", "lblClsName", "lblModName"}) {
            auto* box = testing::namedChild<QLineEdit>(classData, name);
            QVERIFY2(!box->isEnabled(), name);
            boxes.emplace_back(box, box->contentsRect().adjusted(2, 2, -2, -2));
        }
        TWnd_Extra* extra = openExtra(kFull);
        for (const char* name : {"lblWinName", "lblClsName", "lblExtraType", "Memo1", "Memo2"}) {
            auto* box = testing::namedChild<QPlainTextEdit>(extra, name);
            QVERIFY2(!box->viewport()->isEnabled(), name);
            boxes.emplace_back(box, box->viewport()->geometry());
        }

        std::optional<Drawn> first;
        for (const auto& [box, textArea] : boxes) {
            const QString where = box->window()->windowTitle() + " " + box->objectName();
            const Drawn drawn = drawnColours(box, textArea);
            QVERIFY2(drawn.background == fieldBackground,
                     qPrintable(where + " on " + drawn.background.name()));
            const double contrast = vcl::contrastRatio(drawn.ink, drawn.background);
            QVERIFY2(contrast >= 4.5, qPrintable(where + QString(" at %1 : 1").arg(contrast)));
            QVERIFY2(drawn.ink != enabledText, qPrintable(where + " not grey"));
            if (!first) {
                first = drawn;
            }
            QVERIFY2(drawn.ink == first->ink && drawn.background == first->background,
                     qPrintable(where + " differs from the first box"));
        }
    }

    void dumpsShowWholeLinesAtEveryScrollPosition_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("text line") << "Memo1";
        QTest::newRow("hex line") << "Memo2";
    }
    void dumpsShowWholeLinesAtEveryScrollPosition() {
        QFETCH(QString, name);
        TWnd_Extra* window = openExtra(kFull);
        auto* memo = testing::namedChild<QPlainTextEdit>(window, name.toLatin1().constData());
        QCOMPARE(memo->height(), 49);
        const QRect textArea = memo->viewport()->rect();
        QScrollBar* bar = memo->verticalScrollBar();
        QVERIFY(bar->maximum() > 0); // 128 bytes need more lines than a box shows
        for (int value = bar->minimum(); value <= bar->maximum(); ++value) {
            bar->setValue(value);
            int whole = 0;
            for (const QRect& line : lineRects(memo)) {
                // A pixel of rounding either way; a line cut by more is seen cut.
                const QRect inked = line.adjusted(0, 1, 0, -1);
                const QRect shown = inked & textArea;
                QVERIFY2(shown.isEmpty() || shown == inked,
                         qPrintable(QString("at %1 a line at %2..%3 is cut by the box's %4 px")
                                        .arg(value)
                                        .arg(line.top())
                                        .arg(line.bottom())
                                        .arg(textArea.height())));
                whole += shown.isEmpty() ? 0 : 1;
            }
            QVERIFY2(whole >= 2, qPrintable(QString("%1 lines at %2").arg(whole).arg(value)));
        }
        // At the end the last line is in view, at the bottom: no empty line below it.
        const QRect last = lineRects(memo).back().adjusted(0, 1, 0, -1);
        QVERIFY(textArea.contains(last));
        QVERIFY2(textArea.bottom() - last.bottom() < last.height(),
                 qPrintable(QString("an empty line below the last at %1").arg(last.bottom())));
    }

    // A dump of three lines fills the box's three: there is nothing to scroll, and the
    // scroll bar says so.
    void aDumpThatFitsLeavesNothingToScroll() {
        desktop_.emplace(win16::builtinDesktop());
        auto* window = app_->createForm<TWnd_Extra>();
        window->InitExtra("Program Manager", "Progman", 6700, "Class"); // 40 class bytes
        auto* memo = testing::namedChild<QPlainTextEdit>(window, "Memo2");
        const std::vector<QRect> lines = lineRects(memo);
        QVERIFY(lines.size() > 1);
        QVERIFY(memo->viewport()->rect().contains(lines.back().adjusted(0, 1, 0, -1)));
        QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    }

    void dumpScrollBarsShowWhereTheViewIs() {
        TWnd_Extra* window = openExtra(kFull);
        QScrollBar* bar = testing::namedChild<QPlainTextEdit>(window, "Memo2")->verticalScrollBar();
        const QRect groove = sliderRect(bar, QStyle::SC_ScrollBarGroove);
        QVERIFY(bar->maximum() >= 3);
        int lastTop = -1;
        for (int value = bar->minimum(); value <= bar->maximum(); ++value) {
            bar->setValue(value);
            const QRect slider = sliderRect(bar);
            QVERIFY2(slider.height() < groove.height() / 2, qPrintable(QString::number(value)));
            QVERIFY2(slider.top() > lastTop, qPrintable(QString("slider stays at %1").arg(value)));
            lastTop = slider.top();
            if (value == bar->minimum()) {
                QCOMPARE(slider.top(), groove.top());
            }
            if (value == bar->maximum()) {
                QCOMPARE(slider.bottom(), groove.bottom());
            }
        }
        // A dump that the box holds whole leaves nothing to scroll.
        TWnd_Extra* shortDump = openExtra(kWords);
        QCOMPARE(
            testing::namedChild<QPlainTextEdit>(shortDump, "Memo2")->verticalScrollBar()->maximum(),
            0);
    }
};

QTEST_MAIN(TestMemoLook)
#include "test_memo_look.moc"
