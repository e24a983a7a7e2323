// The extra-data window as the user sees it: its layout, the fill, the range error in the
// standard error box, several windows open at once, and Enter closing one.

#include "inspect/Quarrow_extr.h"
#include "support/BoxWatcher.h"
#include "support/ExtraBytesSystem.h"
#include "vcl/Application.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

constexpr win16::HWND kNotepad = 0x1234;
constexpr win16::HWND kButton = 0x1240;
constexpr win16::HWND kLongDump = 0x2000;
constexpr win16::HWND kTooMany = 0x2100;

QPlainTextEdit* memo(QWidget* window, const char* name) {
    auto* found = window->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no memo %s", name);
    }
    return found;
}

QString text(QWidget* window, const char* name) {
    return memo(window, name)->toPlainText();
}

QPushButton* closeButton(QWidget* window) {
    return window->findChild<QPushButton*>(QStringLiteral("btnClose"));
}

// The README's picture of the window, written only when asked for.
void saveScreenshotIfAsked(QWidget* window, const QString& fileName) {
    const QString folder = qEnvironmentVariable("QUARROW_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QVERIFY(window->grab().save(folder + QLatin1Char('/') + fileName));
    }
}

} // namespace

class TestExtraWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::Application> app_;
    std::shared_ptr<testing::ExtraBytesSystem> desktop_;

    // As the class-data window opens one: made by the application object, then filled,
    // inside the guard.
    TWnd_Extra* open(const std::string& entry, const std::string& className, win16::HWND handle,
                     const std::string& extraType) {
        TWnd_Extra* window = nullptr;
        vcl::Application::guard([&] {
            window = app_->createForm<TWnd_Extra>();
            window->InitExtra(entry, className, handle, extraType);
        });
        return window;
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        app_->createForm<QWidget>(); // stands in for the main window
        desktop_ = std::make_shared<testing::ExtraBytesSystem>();
        desktop_->add(kNotepad, {4, 6, QByteArray::fromHex("41424400"), QByteArray("123456")});
        desktop_->add(kButton, {0, 2, {}, QByteArray::fromHex("0a0d")});
        QByteArray rising;
        for (int i = 0; i < 128; ++i) {
            rising.append(static_cast<char>(i));
        }
        desktop_->add(kLongDump, {128, 128, rising, rising});
        desktop_->add(kTooMany, {129, 200, rising, rising});
        win16::InstallWindowSystem(desktop_);
    }
    void cleanup() {
        app_.reset();
        win16::InstallWindowSystem(nullptr);
    }

    void windowAsLaidOut() {
        TWnd_Extra window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Extra Class/Window Data"));
        QCOMPARE(window.size(), QSize(416, 293)); // a 424 x 320 frame
        QCOMPARE(window.font().family(), QStringLiteral("System"));
        QCOMPARE(window.font().pointSize(), 10);
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // No system menu means no close button; Qt itself adds the system-menu hint to any
        // window with a minimize button.
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QPushButton* close = closeButton(&window);
        QVERIFY(close != nullptr);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QVERIFY(close->isDefault());
        QCOMPARE(close->parentWidget()->objectName(), QStringLiteral("GroupBox2"));
        QCOMPARE(close->geometry(), QRect(152, 136, 73, 25));
    }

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
        QTest::newRow("lblExtraType")
            << "lblExtraType"
            << "GroupBox1" << QRect(8, 16, 89, 25) << "lblExtraTyp\ne" << false;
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
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        QVERIFY(!box->viewport()->isEnabled());
        QCOMPARE(box->verticalScrollBarPolicy(),
                 scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->isReadOnly(), name != QStringLiteral("lblExtraType"));
        // Screen readers still read what the box shows.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Value), initialText);
    }

    void closeIsTheOnlyControlThatTakesTheFocus() {
        TWnd_Extra* window = open("Untitled - Notepad", "Notepad", kNotepad, "Class");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), closeButton(window));
        QTest::mouseDClick(memo(window, "Memo2")->viewport(), Qt::LeftButton);
        QVERIFY(!memo(window, "Memo2")->textCursor().hasSelection());
        QCOMPARE(QApplication::focusWidget(), closeButton(window));
    }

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
        QTest::newRow("class bytes, worked example") << int{kNotepad} << "Class"
                                                     << "Class"
                                                     << "As Text: BA D"
                                                     << "As Hex: $4241 $0044 ";
        QTest::newRow("window bytes of the same window") << int{kNotepad} << "Window"
                                                         << "Window"
                                                         << "As Text: 214365"
                                                         << "As Hex: $3231 $3433 $3635 ";
        QTest::newRow("any other type is the window's") << int{kNotepad} << "class"
                                                        << "Window"
                                                        << "As Text: 214365"
                                                        << "As Hex: $3231 $3433 $3635 ";
        QTest::newRow("0x0D0A") << int{kButton} << "Window"
                                << "Window"
                                << "As Text:   "
                                << "As Hex: $0D0A ";
        QTest::newRow("no class bytes") << int{kButton} << "Class"
                                        << "Class"
                                        << "As Text: "
                                        << "As Hex: ";
    }
    void fillShowsTitleClassTypeAndBothLines() {
        QFETCH(int, handle);
        QFETCH(QString, extraType);
        QFETCH(QString, shownType);
        QFETCH(QString, textLine);
        QFETCH(QString, hexLine);
        testing::BoxWatcher watcher;
        TWnd_Extra* window = open("Untitled - Notepad", "Notepad", static_cast<win16::HWND>(handle),
                                  extraType.toStdString());
        QVERIFY(watcher.boxes().empty());
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("Untitled - Notepad"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("Notepad"));
        QCOMPARE(text(window, "lblExtraType"), shownType);
        QCOMPARE(text(window, "Memo1"), textLine);
        QCOMPARE(text(window, "Memo2"), hexLine);
    }

    void byteCountIsReadAfreshFromTheClass() {
        desktop_->setClsExtra(kNotepad, 2); // the class changed since a class-data window read 4
        desktop_->clearReads();
        TWnd_Extra* window = open("Untitled - Notepad", "Notepad", kNotepad, "Class");
        QCOMPARE(desktop_->reads(), (QStringList{"GetClassWord -20", "GetClassWord 0"}));
        QCOMPARE(text(window, "Memo2"), QStringLiteral("As Hex: $4241 "));
    }

    void textsShowTheirCodePageCharacters() {
        desktop_->add(kNotepad, {6, 0, QByteArray::fromHex("0080e9fc8100"), {}});
        TWnd_Extra* window = open("Caf\xe9 \x80 \x93quoted\x94", "Cl\xe4sse", kNotepad, "Class");
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("Café € “quoted”"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("Clässe"));
        // Character 128 is the euro sign; 0x81, which the code page leaves undefined, stays
        // the control character of that value, drawn as the font's empty box.
        QCOMPARE(text(window, "Memo1"), QStringLiteral("As Text: € üé ") + QChar(0x81));
        QCOMPARE(text(window, "Memo2"), QStringLiteral("As Hex: $8000 $FCE9 $0081 "));
    }

    void longDumpShowsEveryWordAndScrolls() {
        TWnd_Extra* window = open("Long", "Long", kLongDump, "Class");
        const QString hex = text(window, "Memo2");
        QCOMPARE(hex.size(), 8 + 64 * 6);
        QVERIFY(hex.startsWith(QStringLiteral("As Hex: $0100 $0302 ")));
        QVERIFY(hex.endsWith(QStringLiteral("$7D7C $7F7E ")));
        QCOMPARE(text(window, "Memo1").size(), 9 + 128);
        for (const char* name : {"Memo1", "Memo2"}) {
            QPlainTextEdit* box = memo(window, name);
            QScrollBar* bar = box->verticalScrollBar();
            QVERIFY2(bar->maximum() > 0, name);
            QVERIFY2(bar->isEnabled(), name);
            const QPoint centre = box->viewport()->rect().center();
            QWheelEvent wheel(centre, box->viewport()->mapToGlobal(centre), {}, {0, -120},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box->viewport(), &wheel);
            QVERIFY2(bar->value() > 0, name);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
            QCOMPARE(accessible->text(QAccessible::Value), box->toPlainText());
        }
    }

    void rangeErrorLeavesTheWindowOpenWithItsInitialData_data() {
        QTest::addColumn<QString>("extraType");
        QTest::newRow("class, 129 bytes") << "Class";
        QTest::newRow("window, 200 bytes") << "Window";
    }
    void rangeErrorLeavesTheWindowOpenWithItsInitialData() {
        QFETCH(QString, extraType);
        testing::BoxWatcher watcher;
        TWnd_Extra* window = open("Too Many", "Stuffed", kTooMany, extraType.toStdString());
        QCOMPARE(watcher.boxes().size(), 1u);
        const testing::SeenBox& box = watcher.boxes().front();
        QCOMPARE(box.text, QStringLiteral("Range check error."));
        QCOMPARE(box.caption, QStringLiteral("Quarrow"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(std::ranges::count(app_->ownedWindows(), window) == 1);
        QCOMPARE(text(window, "lblWinName"), QStringLiteral("Too Many"));
        QCOMPARE(text(window, "lblClsName"), QStringLiteral("Stuffed"));
        QCOMPARE(text(window, "lblExtraType"), extraType);
        QCOMPARE(text(window, "Memo1"), QStringLiteral("Memo1   As Text"));
        QCOMPARE(text(window, "Memo2"), QStringLiteral("Memo2   As Hex"));
        QPointer<TWnd_Extra> watched = window;
        closeButton(window)->click(); // and it closes as any other
        QTRY_VERIFY(!watched);
    }

    void severalWindowsStayIndependentOfEachOtherAndOfTheirOpener() {
        QPointer<QWidget> opener = app_->createForm<QWidget>(); // the class-data window
        QPointer<TWnd_Extra> classBytes = open("Untitled - Notepad", "Notepad", kNotepad, "Class");
        QPointer<TWnd_Extra> windowBytes =
            open("Untitled - Notepad", "Notepad", kNotepad, "Window");
        QPointer<TWnd_Extra> other = open("{ ClassName: Button }", "Button", kButton, "Window");
        app_->release(opener);
        QTRY_VERIFY(!opener);
        for (TWnd_Extra* window : {classBytes.data(), windowBytes.data(), other.data()}) {
            QVERIFY(window != nullptr && window->isVisible());
        }
        QCOMPARE(text(classBytes, "Memo2"), QStringLiteral("As Hex: $4241 $0044 "));
        QCOMPARE(text(windowBytes, "Memo2"), QStringLiteral("As Hex: $3231 $3433 $3635 "));
        QCOMPARE(text(other, "lblWinName"), QStringLiteral("{ ClassName: Button }"));

        closeButton(windowBytes)->click();
        QTRY_VERIFY(!windowBytes);
        QVERIFY(classBytes && classBytes->isVisible());
        QVERIFY(other && other->isVisible());
        QCOMPARE(text(classBytes, "lblExtraType"), QStringLiteral("Class"));
        QCOMPARE(text(classBytes, "Memo1"), QStringLiteral("As Text: BA D"));
        QCOMPARE(text(other, "Memo2"), QStringLiteral("As Hex: $0D0A "));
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
        QPointer<TWnd_Extra> window = open("Untitled - Notepad", "Notepad", kNotepad, "Class");
        QPointer<TWnd_Extra> another = open("Untitled - Notepad", "Notepad", kNotepad, "Window");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (toTheWindow) {
            closeButton(window)->clearFocus();
        }
        QWidget* receiver = toTheWindow ? window.data() : QApplication::focusWidget();
        QCOMPARE(receiver->window(), window.data());
        const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(receiver, static_cast<Qt::Key>(key), modifiers);
        QVERIFY(window); // released: destroyed once the key has been handled
        QVERIFY(std::ranges::count(app_->ownedWindows(), window.data()) == 0);
        QTRY_VERIFY(!window);
        QVERIFY(another && another->isVisible());
    }

    void otherKeysLeaveTheWindowOpen() {
        QPointer<TWnd_Extra> window = open("Untitled - Notepad", "Notepad", kNotepad, "Class");
        QTest::keyClick(window.data(), Qt::Key_Escape);
        QTest::keyClick(window.data(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(window.data(), Qt::Key_A);
        QTest::qWait(20);
        QVERIFY(window && window->isVisible());
    }

    void windowBytesShowEachPairReversed() {
        const QByteArray extra =
            QByteArray::fromHex("34124e6f746570616400c8000d0a2a2e545854008000ffff556e7469746c6564");
        desktop_->add(kNotepad, {4, 32, QByteArray::fromHex("41424400"), extra});
        TWnd_Extra* window = open("Untitled - Notepad", "Notepad", kNotepad, "Window");
        QCOMPARE(text(window, "Memo1"),
                 QStringLiteral("As Text:  4oNetap d È  .*XT T €ÿÿnUitltde"));
        QCOMPARE(text(window, "Memo2"), QStringLiteral("As Hex: $1234 $6F4E $6574 $6170 $0064 "
                                                       "$00C8 $0A0D $2E2A $5854 $0054 $0080 "
                                                       "$FFFF $6E55 $6974 $6C74 $6465 "));
        saveScreenshotIfAsked(window, QStringLiteral("extra-data-window.png"));
    }
};

QTEST_MAIN(TestExtraWindow)
#include "test_extrawindow.moc"
