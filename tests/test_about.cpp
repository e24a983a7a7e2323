// The About box over the real main window: opened by its About button, or made as that
// button makes it, through the application object.

#include "quarrow_version.h"
#include "shell/Quarrow_abt.h"
#include "shell/Quarrow_main.h"
#include "shell/ShellResources.h"
#include "support/ScopedDesktop.h"
#include "support/Screenshot.h"
#include "vcl/Application.h"
#include "vcl/BitButton.h"
#include "vcl/OutlineView.h"
#include "win16/WindowSystem.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Looks the button up by type and object name together, so the result is null when either differs.
// Callers that click it use the result without a check.
vcl::BitButton* okButton(QWidget* box) {
    return box->findChild<vcl::BitButton*>(QStringLiteral("OKButton"));
}

// A click that goes through the window system, which holds it back from a window that a
// modal one blocks.
void clickThroughWindowSystem(QWidget* widget, QPoint at) {
    // The event is given to the native window in window coordinates, hence mapTo, and Qt then
    // finds the child under the point. The window must have been shown first, since windowHandle()
    // is null until a native window exists.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

void clickThroughWindowSystem(QWidget* widget) {
    clickThroughWindowSystem(widget, widget->rect().center());
}

// Hidden boxes are counted too, since the list comes from what the application owns and not from
// what is on screen. The order of ownedWindows() is kept, and pressAbout relies on it to find the
// newest box last.
std::vector<TQuarrow_About*> aboutBoxes(const vcl::Application& app) {
    std::vector<TQuarrow_About*> boxes;
    for (QWidget* window : app.ownedWindows()) {
        if (auto* box = qobject_cast<TQuarrow_About*>(window)) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private:
    // Owns the main form and the boxes, so resetting it destroys them. A test may reset it before
    // cleanup does.
    std::unique_ptr<vcl::Application> app_;
    // Optional so that init can build it after the application object and cleanup can drop it at a
    // chosen moment.
    std::optional<testing::ScopedDesktop<>> desktop_;
    // A guarded pointer: it turns null when the application destroys the form, which the exit
    // tests check.
    QPointer<TQuarrow_Main> mainForm_;

    template <typename T = QWidget> T* mainChild(const char* name) const {
        return mainForm_->findChild<T*>(QString::fromLatin1(name));
    }

    // A box that stays inactive is still returned, with a warning in the log, so the test goes on
    // and fails at its own check.
    static TQuarrow_About* onceActive(TQuarrow_About* box) {
        if (!QTest::qWaitForWindowActive(box)) {
            qWarning("the About box did not become active");
        }
        return box;
    }

    // A box made as btnAboutClick makes it, shown and active.
    TQuarrow_About* openBox() { return onceActive(app_->createForm<TQuarrow_About>()); }

    // Presses About: the one new box it opened, shown and active; null if not exactly one.
    TQuarrow_About* pressAbout() {
        // Counted before the click because earlier boxes, even hidden ones, stay in the list. With
        // one box already there, before is 1 and exactly 2 must follow; 1 or 3 gives null.
        const auto before = aboutBoxes(*app_).size();
        QTest::mouseClick(mainChild<QPushButton>("btnAbout"), Qt::LeftButton);
        const auto boxes = aboutBoxes(*app_);
        return boxes.size() == before + 1 ? onceActive(boxes.back()) : nullptr;
    }

    // Runs the message loop as the program does. False if it had not ended after a few
    // seconds (Exit was held back); the loop is then ended here.
    bool runUntilTheProgramEnds() {
        // Only the watchdog clears this flag. The exit status can't tell the two endings apart,
        // because quit() also ends the loop with status 0.
        bool ended = true;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The lambda holds a reference to a local, which works because the timer is a local too
        // and is destroyed when the function returns.
        connect(&watchdog, &QTimer::timeout, qApp, [&ended] {
            ended = false;
            QCoreApplication::quit();
        });
        // The timer can fire only while the loop inside run() handles events, so starting it
        // beforehand loses nothing.
        watchdog.start(5000);
        const int status = app_->run();
        return ended && status == 0;
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        QApplication::setWindowIcon(programIcon());
        desktop_.emplace(testing::fixtureDesktop("mainwin-tree.json"));
        // The first form, as at start-up, so the boxes are not the main form.
        mainForm_ = app_->createForm<TQuarrow_Main>();
        mainForm_->showNormal();
        mainForm_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainForm_));
    }
    void cleanup() {
        app_.reset();
        desktop_.reset();
    }

    void boxIsAFixedDialogWithNoCloseButton() {
        auto* box = openBox();
        QCOMPARE(box->windowTitle(), QStringLiteral("About"));
        QVERIFY(box->isVisible());
        QVERIFY(box->isWindow());
        QCOMPARE(box->size(), QSize(298, 214));
        // Minimum and maximum both equal to the size leave the window no room to be resized.
        QCOMPARE(box->minimumSize(), QSize(298, 214));
        QCOMPARE(box->maximumSize(), QSize(298, 214));
        const Qt::WindowFlags flags = box->windowFlags();
        // The mask keeps just the window-type bits, so this tells a plain Qt::Window from a
        // Qt::Dialog, whose bits include those of Qt::Window.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        // Without this hint Qt adds the default title-bar buttons for the window type, and the
        // absent flags below would not stay absent.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        for (const Qt::WindowType absent :
             {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
              Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
            // The flag is printed in hexadecimal, so a failure inside the loop says which one was
            // set.
            QVERIFY2(!flags.testFlag(absent), qPrintable(QString::number(absent, 16)));
        }
        QCOMPARE(box->font().family(), QStringLiteral("System"));
        QCOMPARE(box->font().pointSize(), 10);
    }

    void controlsAsLaidOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<QColor>("colour"); // invalid: the window-text colour
        const QString sans = QStringLiteral("MS Sans Serif");
        const QString panel = QStringLiteral("Panel1");
        const QString box = QStringLiteral("TQuarrow_About");
        QTest::newRow("ProductName")
            << "ProductName" << panel << QRect(80, 16, 163, 20) << sans << 12 << QColor(Qt::red);
        QTest::newRow("Version") << "Version" << panel << QRect(144, 48, 78, 16) << sans << 10
                                 << QColor(Qt::red);
        QTest::newRow("Comments") << "Comments" << panel << QRect(48, 72, 193, 17) << sans << 8
                                  << QColor(Qt::blue);
        QTest::newRow("Label1") << "Label1" << panel << QRect(16, 104, 249, 13) << sans << 8
                                << QColor(Qt::black);
        QTest::newRow("Label2") << "Label2" << panel << QRect(56, 120, 167, 13) << sans << 8
                                << QColor();
        QTest::newRow("Label3") << "Label3" << panel << QRect(56, 136, 177, 15) << "Arial" << 9
                                << QColor();
        // The button's parent is the box, so its place is in box coordinates: its top, 178, lies
        // below the panel, which ends at 8 + 161 = 169. The label rows are relative to Panel1.
        QTest::newRow("OKButton") << "OKButton" << box << QRect(111, 178, 77, 27) << sans << 8
                                  << QColor(Qt::black);
    }
    void controlsAsLaidOut() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        QFETCH(QColor, colour);
        auto* box = openBox();
        auto* widget = box->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->font().family(), family);
        QCOMPARE(widget->font().pointSize(), pointSize);
        QVERIFY(widget->font().bold());
        // A push button draws its text in the ButtonText colour and a label in WindowText, so the
        // role follows the kind of widget.
        const QPalette::ColorRole role =
            qobject_cast<QPushButton*>(widget) ? QPalette::ButtonText : QPalette::WindowText;
        // Rows with an invalid colour expect whatever the box's own palette gives, so they hold
        // under any colour scheme; the others expect a fixed colour.
        const QColor expected = colour.isValid() ? colour : box->palette().color(role);
        QCOMPARE(widget->palette().color(role), expected);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // One line each, wholly visible in its place.
            QVERIFY(!label->text().isEmpty());
            // Measured with the label's own font. For Comments, which has word wrap on, fitting in
            // the width also means that the text doesn't wrap onto a second line.
            const QFontMetrics metrics(label->font());
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= geometry.width(),
                     qPrintable(label->text()));
        }
    }

    void texts() {
        auto* box = openBox();
        const auto text = [box](const char* name) {
            return box->findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        // This label shows the same name that init gives the application as its title.
        QCOMPARE(text("ProductName"), QStringLiteral("Quarrow"));
        // Written once, in the build; --version shows the same.
        QCOMPARE(text("Version"), QStringLiteral("Version " QUARROW_VERSION));
        QVERIFY(box->findChild<QLabel*>(QStringLiteral("Comments"))->wordWrap());
        QCOMPARE(okButton(box)->text(), QStringLiteral("OK"));
    }

    void okIsTheDefaultBitmapButton() {
        auto* box = openBox();
        auto* ok = okButton(box);
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->kind(), vcl::BitButton::Kind::Ok);
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->margin(), 2);
        QCOMPARE(ok->spacing(), -1);
        // The glyph starts at the margin, x = 2, and is centred in the button's height of 27: (27
        // - 18) / 2 = 4.5, rounded down to 4.
        QCOMPARE(ok->glyphRect(), QRect(2, 4, 18, 18));
    }

    void panelHasLoweredOuterAndRaisedInnerBevel() {
        auto* box = openBox();
        auto* panel = box->findChild<QFrame*>(QStringLiteral("Panel1"));
        QCOMPARE(panel->geometry(), QRect(8, 8, 281, 161));
        // The bevels are checked in drawn pixels. The panel is 281 by 161, so at a scale of 1
        // right is 280 and bottom is 160.
        const QImage image = panel->grab().toImage();
        const QRgb shadow = panel->palette().color(QPalette::Dark).rgb();
        const QRgb highlight = panel->palette().color(QPalette::Light).rgb();
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        // The sample points keep away from the corners, where the edges of a ring meet. The
        // largest, 150, must stay below the panel's height because it also serves as a y
        // coordinate.
        for (const int along : {5, 100, 150}) {
            // Outer ring lowered: shadow above and left, highlight below and right.
            QCOMPARE(image.pixel(along, 0), shadow);
            QCOMPARE(image.pixel(0, along), shadow);
            QCOMPARE(image.pixel(along, bottom), highlight);
            QCOMPARE(image.pixel(right, along), highlight);
            // Inner ring raised: the other way round.
            QCOMPARE(image.pixel(along, 1), highlight);
            QCOMPARE(image.pixel(1, along), highlight);
            QCOMPARE(image.pixel(along, bottom - 1), shadow);
            QCOMPARE(image.pixel(right - 1, along), shadow);
        }
    }

    void programIconIsTheApplicationsIconStretchedTo32() {
        // The icon is swapped only while the box opens and put back before any check can leave the
        // function. The red pixels below therefore show that the box keeps the icon it had on
        // opening.
        const QIcon saved = QApplication::windowIcon();
        QPixmap small(16, 16);
        small.fill(Qt::red);
        QApplication::setWindowIcon(QIcon(small));
        auto* box = openBox();
        QApplication::setWindowIcon(saved);
        auto* icon = box->findChild<QLabel*>(QStringLiteral("ProgramIcon"));
        QCOMPARE(icon->geometry(), QRect(24, 16, 32, 32));
        // QIcon doesn't enlarge a 16-pixel pixmap, so the label has to stretch it. Red in all four
        // corners then shows that the whole 32 by 32 square is filled.
        QVERIFY(icon->hasScaledContents());
        const QImage shown = icon->grab().toImage();
        for (const QPoint at : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)}) {
            QCOMPARE(shown.pixel(at), QColor(Qt::red).rgb());
        }
    }

    void showsTheProgramsOwnIcon() {
        auto* box = pressAbout();
        QVERIFY(box != nullptr);
        // Both images are converted to one format, because QImage's comparison treats different
        // formats as unequal.
        const QImage program = QApplication::windowIcon()
                                   .pixmap(QSize(32, 32))
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!program.isNull());
        const QImage shown = box->findChild<QLabel*>(QStringLiteral("ProgramIcon"))
                                 ->pixmap()
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown, program);
        testing::saveScreenshotIfAsked(box, QStringLiteral("about-box.png"));
    }

    void eachBoxOpensCentredWithTheFocusOnOk() {
        const QPoint centre = mainForm_->screen()->availableGeometry().center();
        auto* first = openBox();
        auto* second = openBox();
        for (auto* box : {first, second}) {
            const QPoint at = box->frameGeometry().center();
            // Allows for rounding of the centres: one pixel off in both directions sums to 2 and
            // passes, while 2 and 1 sum to 3 and fail.
            QVERIFY2((at - centre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("centre %1,%2").arg(at.x()).arg(at.y())));
            // The box's own focusWidget() also answers for an inactive window, so the first box
            // can be checked although the second one now has the focus.
            QCOMPARE(box->focusWidget(), okButton(box));
        }
        QCOMPARE(QApplication::activeWindow(), second);
        QCOMPARE(QApplication::focusWidget(), okButton(second));
    }

    void whileABoxIsOpenTheMainWindowsButtonsAndTreeStillWork() {
        auto* box = pressAbout();
        QVERIFY(box != nullptr);
        QVERIFY(!box->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // Clicks go through the window system here because one sent straight to the widget would
        // arrive even if the box blocked the main window.
        clickThroughWindowSystem(mainChild<QPushButton>("btnFind"));
        QCOMPARE(mainForm_->outline1().count(), 5);
        QVERIFY(mainChild<QPushButton>("btnChildren")->isEnabled());

        // Pick the third entry in the tree, then list its children.
        auto* tree = mainChild<vcl::OutlineView>("Outline1");
        // Model rows count from 0 and outline entries from 1, so row 2 is entry 3. This holds
        // while no entry above it is expanded.
        const QModelIndex third = tree->model()->index(2, 0);
        // visualRect() is in viewport coordinates, so the viewport is clicked and not the tree
        // itself.
        clickThroughWindowSystem(tree->viewport(), tree->visualRect(third).center());
        QCOMPARE(mainForm_->outline1().selected(), 3);
        clickThroughWindowSystem(mainChild<QPushButton>("btnChildren"));
        // The two children of entry 3 join the 5 entries already listed.
        QCOMPARE(mainForm_->outline1().count(), 7);
        QVERIFY(mainForm_->outline1().expanded(3));

        clickThroughWindowSystem(mainChild<QPushButton>("btnAbout"));
        QCOMPARE(aboutBoxes(*app_).size(), 2u);
        QVERIFY(box->isVisible());
    }

    void twoPressesOfAboutGiveTwoBoxesAndOkHidesOnlyItsOwn() {
        QPointer<TQuarrow_About> first = pressAbout();
        QPointer<TQuarrow_About> second = pressAbout();
        QVERIFY(first && second && first != second);
        QVERIFY(first->isVisible() && second->isVisible());
        QCOMPARE(first->frameGeometry(), second->frameGeometry()); // one over the other
        QCOMPARE(QApplication::focusWidget(), okButton(second));
        // The click is sent to the button itself, so it arrives although the second box lies
        // exactly over the first.
        QTest::mouseClick(okButton(first), Qt::LeftButton);
        QVERIFY(first && first->isHidden());
        QVERIFY(second->isVisible());
        QCOMPARE(aboutBoxes(*app_).size(), 2u); // hidden, still the program's
    }

    void exitWithBoxesOpenAndHiddenEndsTheProgramAndDestroysThem() {
        QPointer<TQuarrow_About> open = pressAbout();
        QPointer<TQuarrow_About> hidden = pressAbout();
        QVERIFY(open && hidden);
        // The second box opened last and has the focus, so Return presses its OK and hides that
        // one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(hidden->isHidden());
        // Queued to run inside the message loop, because a quit asked for before the loop starts
        // has no effect.
        QTimer::singleShot(0, mainForm_,
                           [this] { clickThroughWindowSystem(mainChild<QPushButton>("btnExit")); });
        QVERIFY(runUntilTheProgramEnds());
        QVERIFY(!open);
        QVERIFY(!hidden);
        QVERIFY(!mainForm_);
        // The application object still exists here, so the forms were destroyed as the program
        // ended and not by cleanup.
        QVERIFY(app_->ownedWindows().empty());
    }

    void okHidesItsOwnBoxOnlyAndKeepsIt() {
        QPointer<TQuarrow_About> first = openBox();
        QPointer<TQuarrow_About> second = openBox();
        QTest::mouseClick(okButton(first), Qt::LeftButton);
        QVERIFY(first);
        QVERIFY(first->isHidden());
        QVERIFY(second->isVisible());
        // Hidden, not released: the application still owns it until the program ends.
        const auto owned = app_->ownedWindows();
        QVERIFY(std::find(owned.begin(), owned.end(), first.data()) != owned.end());
        // Gives a deferred deletion time to happen: had OK called deleteLater(), the guarded
        // pointer would be null after this wait.
        QTest::qWait(20);
        QVERIFY(first);
        QTest::mouseClick(okButton(second), Qt::LeftButton);
        QVERIFY(second && second->isHidden());
    }

    void enterHidesTheBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("toOk");
        const int plain = Qt::NoModifier;
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("Return on the focused OK") << int(Qt::Key_Return) << plain << true;
        QTest::newRow("keypad Enter on the focused OK") << int(Qt::Key_Enter) << keypad << true;
        // These rows send the key to the box and not to its button, so they need the box to pass
        // Enter on to the default button.
        QTest::newRow("Return to the box") << int(Qt::Key_Return) << plain << false;
        QTest::newRow("keypad Enter to the box") << int(Qt::Key_Enter) << keypad << false;
    }
    void enterHidesTheBox() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, toOk);
        auto* other = openBox();
        // Opened second so that it is the active box and the focus widget is its OK button; the
        // other one must stay visible.
        auto* box = openBox();
        QWidget* target = toOk ? QApplication::focusWidget() : static_cast<QWidget*>(box);
        QCOMPARE(QApplication::focusWidget(), okButton(box));
        QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(box->isHidden());
        QVERIFY(other->isVisible());
    }

    void closingTheBoxHidesItAndKeepsIt() {
        QPointer<TQuarrow_About> box = openBox();
        // close() returns true when the window accepts the request. The wait below then shows that
        // closing doesn't delete the box, as Qt::WA_DeleteOnClose would.
        QVERIFY(box->close());
        QVERIFY(box->isHidden());
        QTest::qWait(20);
        QVERIFY(box);
        QVERIFY(mainForm_->isVisible());
    }

    void escapeDoesNotCloseTheBox() {
        auto* box = openBox();
        // Sent to the button and then to the box, so neither may act on Escape, which would hide
        // an ordinary QDialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(box->isVisible());
    }

    void exitDestroysOpenAndHiddenBoxes() {
        QPointer<TQuarrow_About> open = openBox();
        QPointer<TQuarrow_About> hidden = openBox();
        QTest::mouseClick(okButton(hidden), Qt::LeftButton);
        QVERIFY(hidden && hidden->isHidden());
        // Calls the handler directly, so this covers exit without the button or the window system,
        // still from inside the loop.
        QTimer::singleShot(0, mainForm_, [this] { mainForm_->btnExitClick(); });
        QVERIFY(runUntilTheProgramEnds());
        QVERIFY(!open);
        QVERIFY(!hidden);
        QVERIFY(!mainForm_);
    }

    void destroyingTheApplicationDestroysTheBoxes() {
        QPointer<TQuarrow_About> open = openBox();
        QPointer<TQuarrow_About> hidden = openBox();
        QTest::keyClick(hidden, Qt::Key_Return);
        QVERIFY(hidden->isHidden());
        // No message loop has run, so this shows that the application's destructor alone destroys
        // both visible and hidden boxes.
        app_.reset();
        QVERIFY(!open);
        QVERIFY(!hidden);
    }
};

// One QApplication serves all the tests while init wraps it in a new vcl::Application each time,
// so settings made on it, such as the window icon, last until something sets them again.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
