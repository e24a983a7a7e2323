// The extra-data window as the user sees it: its layout, the fill, the range error in the
// standard error box, several windows open at once, and Enter closing one.

#include "inspect/Quarrow_extr.h"
#include "support/BoxWatcher.h"
#include "support/CountingDesktop.h"
#include "support/ScopedDesktop.h"
#include "support/Screenshot.h"
#include "support/Widgets.h"
#include "vcl/Application.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Windows of tests/data/extra.json.
constexpr win16::HWND kNone = 300;
// Four bytes of each kind with different contents: class words 0x4241 0x0044, window words 0x0D0A
// 0x8000. A dump of the wrong kind therefore shows.
constexpr win16::HWND kWords = 302;
// Five bytes of each kind; the dump shows two words and leaves the fifth byte out.
constexpr win16::HWND kFive = 304;
// 128 bytes of each kind, the largest count that is dumped.
constexpr win16::HWND kFull = 306;
// 129 bytes of each kind, the smallest count that raises the range error.
constexpr win16::HWND kTooMany = 308;

// Searches all levels below the window, since the memos sit inside group boxes. A missing memo
// ends the whole run: QVERIFY returns without a value and so cannot be used in a function that
// returns a pointer.
QPlainTextEdit* memo(QWidget* window, const char* name) {
    auto* found = window->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no memo %s", name);
    }
    return found;
}

// Gives the text as it was set; places where the box wraps a long line add no line break.
QString text(QWidget* window, const char* name) {
    return memo(window, name)->toPlainText();
}

// Returns null when no such button exists, which windowAsLaidOut checks.
QPushButton* closeButton(QWidget* window) {
    return window->findChild<QPushButton*>(QStringLiteral("btnClose"));
}

} // namespace

class TestExtraWindow : public QObject {
    Q_OBJECT

private:
    // Must go before desktop_, and cleanup sees to that. Left to the destructor the order would be
    // the reverse, as the member declared last is destroyed first.
    std::unique_ptr<vcl::Application> app_;
    std::optional<testing::ScopedDesktop<testing::CountingDesktop>> desktop_;

    // As the class-data window opens one: made by the application object, then filled,
    // inside the guard.
    TWnd_Extra* open(const std::string& entry, const std::string& className, win16::HWND handle,
                     const std::string& extraType) {
        // Declared outside the guarded function and set before InitExtra runs, so that a caller
        // still gets the window when the fill throws. It stays null if creating the form fails.
        TWnd_Extra* window = nullptr;
        // An exception from the fill ends here in an error box and does not reach the test, so
        // tests that expect a clean fill have to look for boxes or check the texts.
        vcl::Application::guard([&] {
            window = app_->createForm<TWnd_Extra>();
            window->InitExtra(entry, className, handle, extraType);
        });
        return window;
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        // The title becomes the caption of the error box, which the range error test compares.
        app_->setTitle(QStringLiteral("Quarrow"));
        app_->createForm<QWidget>(); // stands in for the main window
        desktop_.emplace(testing::fixtureDesktop("extra.json"));
    }
    // Runs after each data row, so every row starts with a new application object and the fixture
    // desktop.
    void cleanup() {
        app_.reset();
        desktop_.reset();
    }

    void windowAsLaidOut() {
        TWnd_Extra window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Extra Class/Window Data"));
        // The size without the frame: 424 - 8 = 416 across and 320 - 27 = 293 down.
        QCOMPARE(window.size(), QSize(416, 293)); // a 424 x 320 frame
        QCOMPARE(window.font().family(), QStringLiteral("System"));
        QCOMPARE(window.font().pointSize(), 10);
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // No system menu means no close button; Qt itself adds the system-menu hint to any
        // window with a minimize button.
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        // Without this hint Qt would add its default title bar buttons, the close button among
        // them.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QPushButton* close = closeButton(&window);
        QVERIFY(close != nullptr);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QVERIFY(close->isDefault());
        QCOMPARE(close->parentWidget()->objectName(), QStringLiteral("GroupBox2"));
        // Measured from the group box, not the window: GroupBox2 starts at y = 112, so the button
        // covers y = 248 to 273 of the window and ends above the group's bottom edge at 281.
        QCOMPARE(close->geometry(), QRect(152, 136, 73, 25));
    }

    // The right edges line up: 8 + 393 and 296 + 105 both give 401. Changing the width of one
    // group means changing the others with it.
    void groupsAsLaidOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("title");
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(8, 0, 393, 49) << "Window Title";
        QTest::newRow("GroupBox4") << "GroupBox4" << QRect(8, 56, 281, 49) << "Class Name";
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(296, 56, 105, 49) << "Extra Type";
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(8, 112, 393, 169) << "Extra Data";
    }
    void groupsAsLaidOut() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, title);
        TWnd_Extra window;
        auto* group = window.findChild<QGroupBox*>(name);
        QVERIFY(group != nullptr);
        // The geometry is relative to the parent, so the numbers are window coordinates only while
        // the group is a direct child.
        QCOMPARE(group->parentWidget(), &window);
        QCOMPARE(group->geometry(), geometry);
        QCOMPARE(group->title(), title);
    }

    void memosAsLaidOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("initialText");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("lblWinName")
            << "lblWinName"
            << "GroupBox3" << QRect(8, 16, 377, 25) << "lblWinName" << false;
        QTest::newRow("lblClsName")
            << "lblClsName"
            << "GroupBox4" << QRect(8, 16, 265, 25) << "lblClsName" << false;
        // The initial text is two lines long, with the last letter on a line of its own.
        QTest::newRow("lblExtraType")
            << "lblExtraType"
            << "GroupBox1" << QRect(8, 16, 89, 25) << "lblExtraTyp\ne" << false;
        // The initial texts of Memo1 and Memo2 are also what the range error test expects to find
        // after a failed fill, so a change here belongs there too.
        QTest::newRow("Memo1") << "Memo1"
                               << "GroupBox2" << QRect(16, 24, 361, 49) << "Memo1   As Text"
                               << true;
        QTest::newRow("Memo2") << "Memo2"
                               << "GroupBox2" << QRect(16, 80, 361, 49) << "Memo2   As Hex" << true;
    }
    void memosAsLaidOut() {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(QRect, geometry);
        QFETCH(QString, initialText);
        QFETCH(bool, scrolls);
        TWnd_Extra window;
        QPlainTextEdit* box = memo(&window, name.toLatin1().constData());
        QCOMPARE(box->parentWidget()->objectName(), group);
        QCOMPARE(box->geometry(), geometry);
        QCOMPARE(box->toPlainText(), initialText);
        // The boxes that scroll are tab stops, so that the keyboard can scroll them; a
        // click gives none of them the focus.
        QCOMPARE(box->focusPolicy(), scrolls ? Qt::TabFocus : Qt::NoFocus);
        // The viewport is disabled while the box itself is not: mouse clicks do nothing, yet the
        // box can still take the keyboard focus.
        QVERIFY(!box->viewport()->isEnabled());
        QCOMPARE(box->verticalScrollBarPolicy(),
                 scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // lblExtraType is the one box that is not read-only. With no focus from Tab or a click,
        // the user still gets no cursor into it.
        QCOMPARE(box->isReadOnly(), name != QStringLiteral("lblExtraType"));
        // Screen readers still read what the box shows.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Value), initialText);
    }

    void aClickTakesNoFocusAndSelectsNothing() {
        TWnd_Extra* window = open("Words", "Words", kWords, "Class");
        window->activateWindow();
        // The application has no focus widget until one of its windows is active, so the focus
        // checks below have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), closeButton(window));
        // A double click would select the word under it in an ordinary text box, which makes it a
        // stronger test than a single click.
        QTest::mouseDClick(memo(window, "Memo2")->viewport(), Qt::LeftButton);
        QVERIFY(!memo(window, "Memo2")->textCursor().hasSelection());
        QCOMPARE(QApplication::focusWidget(), closeButton(window));
    }

    // Without a mouse: Tab goes from Close to the two lines and back; in a line the
    // arrow and page keys scroll it, select nothing and change nothing; Enter there
    // still closes the window.
    void theKeyboardScrollsTheLongLines() {
        // Held in a QPointer because the Return at the end destroys the window, and the pointer
        // then turns null.
        QPointer<TWnd_Extra> window = open("128 bytes", "Full", kFull, "Class");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // There are three tab stops, so three presses of Tab starting from Close end on Close
        // again.
        QCOMPARE(testing::tabThrough(3), QStringList({"Memo1", "Memo2", "btnClose"}));

        // One frame serves both boxes; it moves to whichever has the focus.
        auto* frame = window->findChild<QFocusFrame*>();
        QVERIFY(frame != nullptr);
        QVERIFY(!frame->isVisible()); // on Close, which shows its focus itself
        for (const char* name : {"Memo1", "Memo2"}) {
            QPlainTextEdit* box = memo(window, name);
            // Gives the reason that a real Tab would give; the boxes accept focus by Tab and not
            // by click.
            box->setFocus(Qt::TabFocusReason);
            QCOMPARE(frame->widget(), box);
            QVERIFY(frame->isVisible());
            const QString shown = box->toPlainText();
            QScrollBar* bar = box->verticalScrollBar();
            QCOMPARE(bar->value(), 0);
            // The order matters: a page down leaves the top, a page up returns to 0, and from
            // there a single Down must give exactly 1, as the bar counts lines.
            QTest::keyClick(box, Qt::Key_PageDown);
            QVERIFY2(bar->value() > 0, name);
            QTest::keyClick(box, Qt::Key_PageUp);
            QCOMPARE(bar->value(), 0);
            QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(bar->value(), 1);
            // In an editable box these keys would select to the end, select everything, type a
            // letter and delete. Afterwards there must be no selection and the same text.
            QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, "x");
            QTest::keyClick(box, Qt::Key_Delete);
            QVERIFY2(!box->textCursor().hasSelection(), name);
            QCOMPARE(box->toPlainText(), shown);
        }
        // The focus is still in Memo2 after the loop, so this Return arrives in a text box and not
        // on the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The window is destroyed later, from the event loop, so the check has to keep processing
        // events until the pointer is null.
        QTRY_VERIFY(!window);
    }

    // Ctrl+C copies both lines as shown, wherever the focus is.
    void copyPutsBothLinesOnTheClipboard_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("on Close") << "btnClose";
        QTest::newRow("on a line") << "Memo2";
    }
    void copyPutsBothLinesOnTheClipboard() {
        QFETCH(QString, focus);
        QPointer<TWnd_Extra> window = open("Words", "Words", kWords, "Class");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* focused = window->findChild<QWidget*>(focus);
        focused->setFocus(Qt::TabFocusReason);
        // A known earlier text, so that a copy that did nothing cannot pass on what a previous row
        // left behind.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier);
        // Each line ends in a line break, and the space after the last hex word is copied too.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("As Text: BA D\nAs Hex: $4241 $0044 \n"));
        // Copying must not close the window.
        QVERIFY(window);
    }

    // Creating the form also shows it, which is why no other test calls show.
    void showsItselfOnCreation() {
        auto* window = app_->createForm<TWnd_Extra>();
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
    }

    void fillShowsTitleClassTypeAndBothLines_data() {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("extraType");
        QTest::addColumn<QString>("shownType");
        QTest::addColumn<QString>("textLine");
        QTest::addColumn<QString>("hexLine");
        QTest::newRow("class bytes, worked example") << int{kWords} << "Class"
                                                     << "Class"
                                                     << "As Text: BA D"
                                                     << "As Hex: $4241 $0044 ";
        QTest::newRow("window bytes of the same window") << int{kWords} << "Window"
                                                         << "Window"
                                                         << "As Text:   € "
                                                         << "As Hex: $0D0A $8000 ";
        QTest::newRow("any other type is the window's") << int{kWords} << "class"
                                                        << "Window"
                                                        << "As Text:   € "
                                                        << "As Hex: $0D0A $8000 ";
        QTest::newRow("five class bytes") << int{kFive} << "Class"
                                          << "Class"
                                          << "As Text: BADC"
                                          << "As Hex: $4241 $4443 ";
        QTest::newRow("five window bytes") << int{kFive} << "Window"
                                           << "Window"
                                           << "As Text: KJML"
                                           << "As Hex: $4B4A $4D4C ";
        QTest::newRow("no extra bytes") << int{kNone} << "Class"
                                        << "Class"
                                        << "As Text: "
                                        << "As Hex: ";
        // The high half in the code page; the bytes it leaves undefined (0x81, 0x8D, 0x8F,
        // 0x90, 0x9D) stay the control characters of their value, which the font draws as
        // its empty box, so every byte still stands for one character.
        QTest::newRow("128 class bytes 0x20..0x9F, DEL as a space")
            << int{kFull} << "Class"
            << "Class"
            << QStringLiteral(
                   "As Text: ! #\"%$'&)(+*-,/.1032547698;:=<?>A@CBEDGFIHKJMLONQPSRUTWVYX[Z]\\_^"
                   "a`cbedgfihkjmlonqpsrutwvyx{z}| ~\u0081\u20ac\u0192\u201a\u2026\u201e"
                   "\u2021\u2020\u2030\u02c6\u2039\u0160\u008d\u0152\u008f\u017d\u2018\u0090"
                   "\u201c\u2019\u2022\u201d\u2014\u2013\u2122\u02dc\u203a\u0161\u009d\u0153"
                   "\u0178\u017e")
            << QStringLiteral(
                   "As Hex: $2120 $2322 $2524 $2726 $2928 $2B2A $2D2C $2F2E $3130 $3332 $3534 "
                   "$3736 $3938 $3B3A $3D3C $3F3E $4140 $4342 $4544 $4746 $4948 $4B4A $4D4C "
                   "$4F4E $5150 $5352 $5554 $5756 $5958 $5B5A $5D5C $5F5E $6160 $6362 $6564 "
                   "$6766 $6968 $6B6A $6D6C $6F6E $7170 $7372 $7574 $7776 $7978 $7B7A $7D7C "
                   "$7F7E $8180 $8382 $8584 $8786 $8988 $8B8A $8D8C $8F8E $9190 $9392 $9594 "
                   "$9796 $9998 $9B9A $9D9C $9F9E ");
        QTest::newRow("64 window words 0x8000")
            << int{kFull} << "Window"
            << "Window" << QStringLiteral("As Text: ") + QStringLiteral("€ ").repeated(64)
            << QStringLiteral("As Hex: ") + QStringLiteral("$8000 ").repeated(64);
    }
    void fillShowsTitleClassTypeAndBothLines() {
        QFETCH(int, handle);
        QFETCH(QString, extraType);
        QFETCH(QString, shownType);
        QFETCH(QString, textLine);
        QFETCH(QString, hexLine);
        testing::BoxWatcher watcher;
        TWnd_Extra* window = open("Fixture window", "Fixture", static_cast<win16::HWND>(handle),
                                  extraType.toStdString());
        QVERIFY(watcher.boxes().empty());
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("Fixture window"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("Fixture"));
        QCOMPARE(text(window, "lblExtraType"), shownType);
        QCOMPARE(text(window, "Memo1"), textLine);
        QCOMPARE(text(window, "Memo2"), hexLine);
    }

    void byteCountIsReadAfreshFromTheClass() {
        // Four bytes in memory, as in the fixture, but the class now says it has two.
        desktop_.emplace(
            testing::desktopWithExtraBytes(kWords, {2, 0, QByteArray::fromHex("41424400"), {}}));
        TWnd_Extra* window = open("Words", "Words", kWords, "Class");
        // One read of the count, then 2 / 2 = 1 word. Nothing is read at offset 2, although bytes
        // were set there.
        QCOMPARE((*desktop_)->wordReads(), (QStringList{"GetClassWord -20", "GetClassWord 0"}));
        QCOMPARE(text(window, "Memo2"), QStringLiteral("As Hex: $4241 "));
    }

    void titleAndClassNameShowTheirCodePageCharacters() {
        // Bytes 0x80, 0x93 and 0x94 are control characters in Latin-1 but the euro sign and curly
        // quotes in Windows-1252, so they tell the two decodings apart. A hex escape swallows
        // every hex digit after it, so mind the letter that follows when changing these strings.
        TWnd_Extra* window = open("Caf\xe9 \x80 \x93quoted\x94", "Cl\xe4sse", kWords, "Class");
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("Café € “quoted”"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("Clässe"));
    }

    // On a desktop whose texts are UTF-8 the title and class name follow it.
    void titleAndClassNameFollowTheDesktopsCodePage() {
        desktop_.emplace(testing::fixtureDesktop("utf8.json"));
        // The strings spell out UTF-8 bytes. The last four of the title form a single character
        // outside the 16-bit range, so a decoder working byte by byte would show here.
        TWnd_Extra* window =
            open("\xce\xa7\xcf\x89\xcf\x81\xce\xaf\xcf\x82 \xf0\x9f\x8e\x89",
                 "\xce\xa3\xce\xb7\xce\xbc\xce\xb5\xce\xaf\xcf\x89\xce\xbc\xce\xb1", 100, "Window");
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("Χωρίς 🎉"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("Σημείωμα"));
        // The hex line is built from the words alone, so the desktop's code page has no effect on
        // it.
        QCOMPARE(text(window, "Memo2"), QStringLiteral("As Hex: $0D0A "));
    }

    void longDumpShowsEveryWordAndScrolls() {
        TWnd_Extra* window = open("128 bytes", "Full", kFull, "Class");
        const QString hex = text(window, "Memo2");
        QCOMPARE(hex.size(), 8 + 64 * 6);
        QVERIFY(hex.startsWith(QStringLiteral("As Hex: $2120 $2322 ")));
        QVERIFY(hex.endsWith(QStringLiteral("$9D9C $9F9E ")));
        // One character per byte after the prefix of 9: 137 in all. A byte dropped or widened in
        // decoding would change the length.
        QCOMPARE(text(window, "Memo1").size(), 9 + 128);
        for (const char* name : {"Memo1", "Memo2"}) {
            QPlainTextEdit* box = memo(window, name);
            QScrollBar* bar = box->verticalScrollBar();
            // A maximum above 0 means the wrapped text is taller than the box.
            QVERIFY2(bar->maximum() > 0, name);
            QVERIFY2(bar->isEnabled(), name);
            const QPoint centre = box->viewport()->rect().center();
            // An angle of -120 is one notch of the wheel towards the user. The event goes to the
            // viewport, which must pass it on to the scroll bar although it is disabled.
            QWheelEvent wheel(centre, box->viewport()->mapToGlobal(centre), {}, {0, -120},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box->viewport(), &wheel);
            QVERIFY2(bar->value() > 0, name);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
            // Screen readers get the whole text, not just the lines scrolled into view.
            QCOMPARE(accessible->text(QAccessible::Value), box->toPlainText());
        }
    }

    void rangeErrorLeavesTheWindowOpenWithItsInitialData_data() {
        QTest::addColumn<QString>("extraType");
        QTest::newRow("class, 129 bytes") << "Class";
        QTest::newRow("window, 129 bytes") << "Window";
    }
    void rangeErrorLeavesTheWindowOpenWithItsInitialData() {
        QFETCH(QString, extraType);
        testing::BoxWatcher watcher;
        TWnd_Extra* window = open("129 bytes", "TooMany", kTooMany, extraType.toStdString());
        // Exactly one box: the error must not be reported a second time on its way out.
        QCOMPARE(watcher.boxes().size(), 1u);
        const testing::SeenBox& box = watcher.boxes().front();
        // The exception's own message is "Range check error"; the full stop is added for the box.
        QCOMPARE(box.text, QStringLiteral("Range check error."));
        QCOMPARE(box.caption, QStringLiteral("Quarrow"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        // Still owned by the application, and listed once.
        QVERIFY(std::ranges::count(app_->ownedWindows(), window) == 1);
        // Title, class name and type are filled before the dump is read, so they hold the new
        // values while Memo1 and Memo2 keep their initial texts. Reading the words earlier in the
        // fill would break this.
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("129 bytes"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("TooMany"));
        QCOMPARE(text(window, "lblExtraType"), extraType);
        QCOMPARE(text(window, "Memo1"), QStringLiteral("Memo1   As Text"));
        QCOMPARE(text(window, "Memo2"), QStringLiteral("Memo2   As Hex"));
        // Taken before the click, as the plain pointer would dangle once the window is gone.
        QPointer<TWnd_Extra> watched = window;
        closeButton(window)->click(); // and it closes as any other
        QTRY_VERIFY(!watched);
    }

    void severalWindowsStayIndependentOfEachOtherAndOfTheirOpener() {
        QPointer<QWidget> opener = app_->createForm<QWidget>(); // the class-data window
        // The first two windows look at the same handle with different types, so any data they
        // shared would show as the same dump in both.
        QPointer<TWnd_Extra> classBytes = open("Words", "Words", kWords, "Class");
        QPointer<TWnd_Extra> windowBytes = open("Words", "Words", kWords, "Window");
        QPointer<TWnd_Extra> other = open("Five bytes", "Five", kFive, "Window");
        // The opener goes first. If the others were its children, or kept using it, they would not
        // outlive this.
        app_->release(opener);
        QTRY_VERIFY(!opener);
        for (TWnd_Extra* window : {classBytes.data(), windowBytes.data(), other.data()}) {
            QVERIFY(window != nullptr && window->isVisible());
        }
        QCOMPARE(text(classBytes, "Memo2"), QStringLiteral("As Hex: $4241 $0044 "));
        QCOMPARE(text(windowBytes, "Memo2"), QStringLiteral("As Hex: $0D0A $8000 "));
        QCOMPARE(text(other, "lblWinName"), QStringLiteral("Five bytes"));

        // Closes one of the pair on the same handle; its partner and the window on another handle
        // must both keep their contents.
        closeButton(windowBytes)->click();
        QTRY_VERIFY(!windowBytes);
        QVERIFY(classBytes && classBytes->isVisible());
        QVERIFY(other && other->isVisible());
        QCOMPARE(text(classBytes, "lblExtraType"), QStringLiteral("Class"));
        QCOMPARE(text(classBytes, "Memo1"), QStringLiteral("As Text: BA D"));
        QCOMPARE(text(other, "Memo2"), QStringLiteral("As Hex: $4B4A $4D4C "));
    }

    void enterClosesTheWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("toTheWindow");
        QTest::newRow("Return, Close focused") << int{Qt::Key_Return} << false;
        QTest::newRow("keypad Enter, Close focused") << int{Qt::Key_Enter} << false;
        QTest::newRow("Return, nothing focused") << int{Qt::Key_Return} << true;
        QTest::newRow("keypad Enter, nothing focused") << int{Qt::Key_Enter} << true;
    }
    void enterClosesTheWindow() {
        QFETCH(int, key);
        QFETCH(bool, toTheWindow);
        QPointer<TWnd_Extra> window = open("Words", "Words", kWords, "Class");
        // A second window stays open throughout, to show that the key closes the window it was
        // sent to and no other.
        QPointer<TWnd_Extra> another = open("Words", "Words", kWords, "Window");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // With the focus cleared the button cannot handle the key itself; the event goes to the
        // window, which must still close.
        if (toTheWindow) {
            closeButton(window)->clearFocus();
        }
        QWidget* receiver = toTheWindow ? window.data() : QApplication::focusWidget();
        QCOMPARE(receiver->window(), window.data());
        // A real Enter on the keypad carries this modifier, so the window must accept it, whereas
        // Control with Return leaves the window open.
        const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(receiver, static_cast<Qt::Key>(key), modifiers);
        QVERIFY(window); // released: destroyed once the key has been handled
        // Release takes the window off the owned list at once, while the object lives on until the
        // event loop runs.
        QVERIFY(std::ranges::count(app_->ownedWindows(), window.data()) == 0);
        QTRY_VERIFY(!window);
        QVERIFY(another && another->isVisible());
    }

    void otherKeysLeaveTheWindowOpen() {
        QPointer<TWnd_Extra> window = open("Words", "Words", kWords, "Class");
        // Escape closes an ordinary dialog, but not this window.
        QTest::keyClick(window.data(), Qt::Key_Escape);
        QTest::keyClick(window.data(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(window.data(), Qt::Key_A);
        // Gives a delayed destruction time to happen; without the wait the next check would pass
        // even if a key had released the window.
        QTest::qWait(20);
        QVERIFY(window && window->isVisible());
    }

    void programManagerClassBytesOfTheBuiltInDesktop() {
        desktop_.emplace(win16::builtinDesktop()); // 40 class bytes, the last four never set
        TWnd_Extra* window = open("Program Manager", "Progman", 6700, "Class");
        QCOMPARE(text(window, "Memo1"), QStringLiteral("As Text: PROGMAN.INI     \u20ac   , "
                                                       "\u00ff\u00ff  GROUPS   \u00e9    "));
        QCOMPARE(
            text(window, "Memo2"),
            QStringLiteral("As Hex: $5052 $4F47 $4D41 $4E2E $494E $4900 $0000 $0D0A $8000 "
                           "$0003 $2C1A $FFFF $007F $4752 $4F55 $5053 $0000 $00E9 $0000 $0000 "));
        testing::saveScreenshotIfAsked(window, QStringLiteral("extra-data-client-area.png"));
    }
};

// Creates the full QApplication that widgets need and that init wraps through qApp.
QTEST_MAIN(TestExtraWindow)
#include "test_extrawindow.moc"
