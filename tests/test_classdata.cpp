// The class-data window, driven as a user drives it: what it shows for a class, that its
// boxes are a display, its Show and Close buttons, Enter, the icon it copies and the
// errors it reports.

#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_extr.h"
#include "support/BoxWatcher.h"
#include "support/CountingDesktop.h"
#include "support/ScopedDesktop.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/Exception.h"
#include "vcl/Outline.h"
#include "win16/PictureImage.h"
#include "win16/simulated/IconImage.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// desktopOf() registers kModule and kIcon in the simulated desktop and leaves kStaleIcon out. A
// class built by windowClass() with its defaults therefore finds both its module file and its
// icon, while one given kStaleIcon names a handle with nothing behind it.
constexpr win16::HINSTANCE kModule = 0x0A16;
constexpr win16::HICON kIcon = 0x0C40;
constexpr win16::HICON kStaleIcon = 0x0C48; // named by a class, but no such icon
const char* const kModuleFile = "C:\\WINDOWS\\SYSTEM\\NOTEPAD.EXE";

// The order matters. checkedBoxes() reports names in this order, so expected lists must be written
// in it too, and boxesAreSetInTheirOwnOrder() compares the order in which a window sets its boxes
// with this very list.
const QStringList kBoxes{"cbBAClient",    "cbBAWindow", "cbClassDC", "cbDblclks",
                         "cbHredraw",     "cbNoclose",  "cbOwndc",   "cbParentdc",
                         "cbGlobalClass", "cbSavebits", "cbVredraw"};

// Draws the one picture the tests use for an icon: a blue square over pixels 4 to 27 with a yellow
// one over 10 to 21, on a transparent ground. Each pixel is either fully clear or fully opaque, so
// the picture survives conversion between alpha formats and can be compared exactly.
QImage drawnIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(4, 4, 24, 24, QColor(0, 0, 128));
    painter.fillRect(10, 10, 12, 12, Qt::yellow);
    return image;
}

// The module is fixed and the icon defaults to kIcon, so that a test spells out just the words it
// is about: style, class extra bytes, window extra bytes. Pass 0 as the icon for a class that has
// none.
win16::WindowClass windowClass(const std::string& name, win16::WORD style, win16::WORD clsExtra,
                               win16::WORD wndExtra, win16::HICON icon = kIcon) {
    win16::WindowClass c;
    c.name = name;
    c.module = kModule;
    c.icon = icon;
    c.style = style;
    c.clsExtra = clsExtra;
    c.wndExtra = wndExtra;
    return c;
}

// One top-level window per class, handles 0x1000, 0x1002, ...
win16::Desktop desktopOf(const std::vector<win16::WindowClass>& classes) {
    // A window is tied to its class by name alone, so the classes of one desktop need different
    // names. Class number n in the list gets the window that handleOf(n) computes; the start value
    // and the step here and there must change together.
    win16::Desktop desktop;
    desktop.modules.push_back({kModule, kModuleFile});
    desktop.icons.push_back(win16::iconOfImage(kIcon, win16::pictureOfImage(drawnIcon())));
    desktop.classes = classes;
    win16::HWND handle = 0x1000;
    for (const auto& c : classes) {
        win16::Window window;
        window.handle = handle;
        window.className = c.name;
        window.title = c.name + " window";
        desktop.windows.push_back(window);
        // The sum is computed as an int, hence the cast back to the handle type.
        handle = static_cast<win16::HWND>(handle + 2);
    }
    return desktop;
}

// Mirrors the numbering in desktopOf(): class 0 has 0x1000, class 1 has 0x1002, which is 4098 in
// the decimal text openFor() puts in the handle tree.
win16::HWND handleOf(int classNumber) {
    return static_cast<win16::HWND>(0x1000 + 2 * classNumber);
}

// Searches the whole tree below the window, not just its direct children, but not the window
// itself. An object with the right name and another type counts as missing. Throwing instead of
// returning null lets callers use the result at once.
template <typename T> T* part(QWidget* window, const QString& name) {
    auto* widget = window->findChild<T*>(name);
    if (widget == nullptr) {
        throw std::runtime_error("no " + name.toStdString() + " in the window");
    }
    return widget;
}

// Reads a field that is a QLineEdit, where label() below reads one that is a QLabel. Asking for
// the wrong kind throws in part(), so each use also pins the type of the control.
QString memo(QWidget* window, const QString& name) {
    return part<QLineEdit>(window, name)->text();
}

QString label(QWidget* window, const QString& name) {
    return part<QLabel>(window, name)->text();
}

// What an extra-data window shows in one of its boxes.
QString extraBox(QWidget* extra, const QString& name) {
    return part<QPlainTextEdit>(extra, name)->toPlainText();
}

// The result follows kBoxes, not the layout or the order in which boxes were set. A style of
// 0x000B gives cbDblclks, cbHredraw, cbVredraw in that order, and QCOMPARE with a list in another
// order fails.
QStringList checkedBoxes(QWidget* window) {
    QStringList checked;
    for (const QString& name : kBoxes) {
        if (part<QCheckBox>(window, name)->isChecked()) {
            checked << name;
        }
    }
    return checked;
}

// The check boxes of the windows made while it watches, in the order they change. A box
// is heard from the first event it gets as a check box, before its window fills it.
class ToggleOrder : public QObject {
public:
    QStringList toggled;

    // Meant to be installed on the application object, where it sees the events of all its
    // objects. The set lets the first event of a box make the connection and later ones pass, so a
    // toggle is recorded once. Returning false hands the event on, so watching changes nothing.
    bool eventFilter(QObject* watched, QEvent*) override {
        auto* box = qobject_cast<QCheckBox*>(watched);
        if (box != nullptr && heard_.insert(box).second) {
            // The name is read when the box toggles, not when the connection is made, because the
            // first event may come before the box has been given its object name. With this as
            // context the connection ends when the watcher is destroyed.
            connect(box, &QCheckBox::toggled, this, [this, box] { toggled << box->objectName(); });
        }
        return false;
    }

private:
    std::set<QObject*> heard_;
};

} // namespace

// Where a control shows something: a label of a text left-aligned, as far as its text
// goes; anything else, all of it.
QRect shownRect(const QWidget* control) {
    const auto* label = qobject_cast<const QLabel*>(control);
    // A label without text, such as one holding a picture, counts with its whole geometry, as do
    // labels aligned otherwise, whose text need not begin at the left edge.
    if (label == nullptr || label->text().isEmpty() || (label->alignment() & Qt::AlignLeft) == 0) {
        return control->geometry();
    }
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text().trimmed());
    QRect shown = control->geometry();
    // A QLabel's indent is -1 until it is set, which the final 1 cancels: text 60 pixels wide with
    // no margin in a label of 80 gives 60 + 0 - 1 + 1 = 60. The minimum keeps text that is too
    // long within the control. Trailing blanks were trimmed above, so they do not count as shown.
    shown.setWidth(std::min(shown.width(), textWidth + label->margin() + label->indent() + 1));
    return shown;
}

// The style's check boxes and their captions.
constexpr std::pair<const char*, const char*> kStyleBoxes[] = {
    {"cbBAClient", "CS_BYTEALIGNCLIENT"},
    {"cbBAWindow", "CS_BYTEALIGNWINDOW"},
    {"cbClassDC", "CS_CLASSDC"},
    {"cbDblclks", "CS_DBLCLKS"},
    {"cbHredraw", "CS_HREDRAW"},
    {"cbNoclose", "CS_NOCLOSE"},
    {"cbOwndc", "CS_OWNDC"},
    {"cbParentdc", "CS_PARENTDC"},
    {"cbGlobalClass", "CS_GLOBALCLASS"},
    {"cbSavebits", "CS_SAVEBITS"},
    {"cbVredraw", "CS_VREDRAW"},
};

// Each test installs a desktop first, then selects an entry and creates the window, since the
// window queries the desktop while it is being made. Anything that must catch an early effect,
// such as a BoxWatcher or an armed failure, has to be in place between those two steps. init() and
// cleanup() run around each data row as well, so rows share no application or desktop.
class TestClassData : public QObject {
    Q_OBJECT

private:
    // Keeps the list of windows that windowCount() and newestExtra() read. It is made anew in
    // init() and dropped first in cleanup().
    std::unique_ptr<vcl::Application> app_;
    // Empty until a test calls install(). desktop() dereferences it without a check, so calling
    // that before install() is undefined behaviour.
    std::optional<testing::ScopedDesktop<testing::CountingDesktop>> desktop_;
    // The two trees run in parallel: an item of the first holds the text of an entry, and the item
    // at the same place in the second holds that window's handle as decimal text.
    vcl::Outline outline1_;
    vcl::Outline outline2_;

    // Emplacing ends the previous scoped desktop, if there is one, before the new one is built.
    // The reference returned lets a test arm the desktop in the same statement, as with
    // dropIconPictures() or failClassWordAt(), before a window is opened on it. It is valid until
    // the next install() or cleanup().
    testing::CountingDesktop& install(win16::Desktop desktop) {
        desktop_.emplace(std::move(desktop));
        return **desktop_;
    }
    testing::CountingDesktop& install(const std::vector<win16::WindowClass>& classes) {
        return install(desktopOf(classes));
    }
    testing::CountingDesktop& desktop() { return **desktop_; }

    // The main window's trees, with the entry for the window of class number
    // `classNumber` selected among others.
    void selectEntry(const std::string& entryText, const std::string& handleText) {
        // Both trees are cleared and refilled together so that their items stay paired; a window
        // opened earlier in the same test was created from these same two objects.
        outline1_.clear();
        outline2_.clear();
        outline1_.add("Program Manager");
        outline2_.add("4");
        outline1_.add(entryText);
        outline2_.add(handleText);
        outline1_.add("Clock");
        outline2_.add("8");
        // Items count from 1 here, so 2 is the entry added second, with a neighbour on either
        // side. A window that took the first or last item instead would show Program Manager or
        // Clock, or query handle 4 or 8. Both trees need the same selection, or text and handle
        // would belong to different windows.
        outline1_.setSelected(2);
        outline2_.setSelected(2);
    }
    // openFor(1) selects the text "Entry 1" with the handle text "4098" and creates the form on
    // them. By the time it returns the window has been filled and any error box has been reported.
    // The pointer dangles once the window is closed and deleted, so tests that close it hold a
    // QPointer or do not use it again.
    TClassData* openFor(int classNumber) {
        selectEntry("Entry " + std::to_string(classNumber), std::to_string(handleOf(classNumber)));
        return app_->createForm<TClassData>(outline1_, outline2_);
    }
    // Counts the main form made in init() as well: one class-data window makes 2. Most tests
    // therefore take a count before the action and compare the difference.
    std::size_t windowCount() const { return app_->ownedWindows().size(); }
    // Relies on the application listing its windows in the order they were made. The list has at
    // least the main form in it, so back() has something to return; if the newest window is of
    // another type, the exception stops the test before it reads boxes that are not there.
    TWnd_Extra* newestExtra() const {
        auto* extra = qobject_cast<TWnd_Extra*>(app_->ownedWindows().back());
        if (extra == nullptr) {
            throw std::runtime_error("the newest window is no extra-data window");
        }
        return extra;
    }
    // A clicked window is deleted later, from the event loop, not within click(). The QPointer
    // turns null at that moment, and QTRY_VERIFY keeps the loop running until it does. After this
    // call the caller's own pointer to the window must not be used.
    void closeWith(QWidget* window, QPushButton* button) {
        QPointer<QWidget> watched = window;
        button->click();
        QTRY_VERIFY(!watched);
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        // This title comes back as the caption of the box for an error while filling, which is how
        // errorWhileFillingIsShownAndTheWindowOpensWithWhatWasFilled() tells it from the box
        // captioned "Error".
        app_->setTitle(QStringLiteral("Quarrow"));
        // The main form, as in the program: the class-data windows come after it.
        app_->createForm<QWidget>();
    }
    // The application goes first so that its windows are gone while the desktop still stands: a
    // window gives back its icon copy to the desktop as it is destroyed. In the reverse order that
    // call would find the test's desktop gone.
    void cleanup() {
        app_.reset();
        desktop_.reset();
    }

    void windowShowsTheSelectedEntryAndItsClass() {
        // The second class is the one opened, so a window that took the first class would fail.
        // Its 40000 class extra bytes lie above 32767: read as a signed 16-bit word they would
        // show as -25536.
        install({windowClass("Notepad", 0x000B, 4, 2), windowClass("Edit", 0x4000, 40000, 0)});
        auto* window = openFor(1);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("Window Class Data"));
        QCOMPARE(memo(window, "lblWinName"), QStringLiteral("Entry 1"));
        QCOMPARE(memo(window, "lblClsName"), QStringLiteral("Edit"));
        QCOMPARE(checkedBoxes(window), QStringList{"cbGlobalClass"});
        // Unsigned decimals, no padding.
        QCOMPARE(label(window, "lblCB"), QStringLiteral("40000"));
        QCOMPARE(label(window, "lblWB"), QStringLiteral("0"));
        QCOMPARE(memo(window, "lblModName"), QString::fromLatin1(kModuleFile));
    }

    void fixtureWindowsShowTheirClass_data() {
        // Each row must stream its values in the order and with the types of these columns. The
        // handles are those of small.json, not the ones desktopOf() deals out.
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("clsExtra");
        QTest::addColumn<QString>("wndExtra");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("badIcon");
        const QString small = QStringLiteral("C:\\WINDOWS\\SMALL.EXE");
        const QString user = QStringLiteral("C:\\WINDOWS\\SYSTEM\\USER.EXE");
        const QStringList redraw{"cbDblclks", "cbHredraw", "cbVredraw"};
        QTest::newRow("class with icon") << 100 << "Small" << redraw << "4"
                                         << "2" << small << true << false;
        // Expects the same values as handle 100. The handle text 40000 fits an unsigned 16-bit
        // word but not a signed one, so it must neither be refused nor turn negative.
        QTest::newRow("handle above 32767") << 40000 << "Small" << redraw << "4"
                                            << "2" << small << true << false;
        QTest::newRow("class without icon")
            << 102 << "Button"
            << QStringList{"cbDblclks", "cbHredraw", "cbParentdc", "cbGlobalClass", "cbVredraw"}
            << "0"
            << "6" << user << false << false;
        QTest::newRow("class named in another case")
            << 104 << "Button"
            << QStringList{"cbDblclks", "cbHredraw", "cbParentdc", "cbGlobalClass", "cbVredraw"}
            << "0"
            << "6" << user << false << false;
        // The picture is expected although the icon is bad, because the program's own icon stays
        // in place. The module name is expected empty, not the initial "Module Name Not
        // Available", because the query ran and returned nothing.
        QTest::newRow("stale module and icon") << 106 << "Odd" << kBoxes << "8"
                                               << "0" << QString() << true << true;
        QTest::newRow("dialog") << 202 << "#32770" << QStringList{"cbDblclks", "cbSavebits"} << "0"
                                << "0" << user << false << false;
    }
    void fixtureWindowsShowTheirClass() {
        QFETCH(int, handle);
        QFETCH(QString, className);
        QFETCH(QStringList, checked);
        QFETCH(QString, clsExtra);
        QFETCH(QString, wndExtra);
        QFETCH(QString, module);
        QFETCH(bool, picture);
        QFETCH(bool, badIcon);
        install(testing::fixtureDesktop("small.json"));
        // The application needs an icon of its own for the stale row: without one the picture left
        // in place could be empty too, and the test could not tell a kept picture from a cleared
        // one.
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(drawnIcon())));
        // Has to exist before the form is created, because a bad icon is reported during creation.
        testing::BoxWatcher watcher;
        selectEntry("Entry", std::to_string(handle));
        auto* window = app_->createForm<TClassData>(outline1_, outline2_);
        // The application icon outlives a single row, so it is taken back before the first
        // QCOMPARE, which returns from the function when it fails and would otherwise leave the
        // icon set for later tests.
        QApplication::setWindowIcon(QIcon());
        QCOMPARE(memo(window, "lblClsName"), className);
        QCOMPARE(checkedBoxes(window), checked);
        QCOMPARE(label(window, "lblCB"), clsExtra);
        QCOMPARE(label(window, "lblWB"), wndExtra);
        QCOMPARE(memo(window, "lblModName"), module);
        // A stale icon leaves the program's own picture; no icon leaves an empty one.
        QCOMPARE(!part<QLabel>(window, "Image1")->pixmap().isNull(), picture);
        // A copy is alive just when the class's icon was copied: one for a picture that came from
        // the class, none for a class without an icon and none for a stale handle, whose picture
        // is the program's.
        QCOMPARE(desktop().liveIconCopies(), (picture && !badIcon) ? 1u : 0u);
        // Where no box is expected, the event loop runs for 20 ms so that a late one would still
        // be counted. An expected box has already been seen by now, so that row need not wait.
        QTest::qWait(badIcon ? 0 : 20);
        QCOMPARE(watcher.boxes().size(), badIcon ? 1u : 0u);
        if (badIcon) {
            QCOMPARE(watcher.boxes().front().text, QStringLiteral("Bad Icon"));
        }
    }

    void windowHasOnlyMinimizeAndMaximizeAndTheLaidOutClientSize() {
        install({windowClass("Notepad", 0, 0, 0)});
        auto* window = openFor(0);
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::Window);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowMaximizeButtonHint);
        // Qt adds the system-menu hint to any title-bar button; without the close hint
        // the window manager offers no way to close the window.
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        // QWidget::size() leaves out the window frame, so this pins the client area whatever frame
        // the platform draws.
        QCOMPARE(window->size(), QSize(415, 386)); // 423 x 413 with a sizeable frame
    }

    // The captions a user reads, in the boxes they stand in.
    void controlsHaveTheirCaptions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");
        QTest::newRow("GroupBox3") << "GroupBox3"
                                   << "TClassData"
                                   << "Window Title";
        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "TClassData"
                                   << "Class Data for selected window";
        QTest::newRow("GroupBox4") << "GroupBox4"
                                   << "GroupBox1"
                                   << "Class Name";
        QTest::newRow("GroupBox8") << "GroupBox8"
                                   << "GroupBox1"
                                   << "Icon";
        QTest::newRow("GroupBox2") << "GroupBox2"
                                   << "GroupBox1"
                                   << "Style";
        QTest::newRow("GroupBox5") << "GroupBox5"
                                   << "GroupBox1"
                                   << "Class Extra Data";
        QTest::newRow("GroupBox6") << "GroupBox6"
                                   << "GroupBox1"
                                   << "Window Extra Data";
        QTest::newRow("GroupBox7") << "GroupBox7"
                                   << "GroupBox1"
                                   << "Program Module Name";
        // The empty text means that no text is compared for this label: it holds a picture, and
        // just its name and parent are checked.
        QTest::newRow("Image1") << "Image1"
                                << "GroupBox8"
                                << "";
        QTest::newRow("btnExit") << "btnExit"
                                 << "Panel1"
                                 << "Close";
        // The two trailing blanks belong to the caption and are compared with it.
        QTest::newRow("Label1") << "Label1"
                                << "GroupBox5"
                                << "# of bytes:  ";
        QTest::newRow("btnClassX") << "btnClassX"
                                   << "GroupBox5"
                                   << "Show";
        QTest::newRow("Label2") << "Label2"
                                << "GroupBox6"
                                << "# of bytes:  ";
        QTest::newRow("btnWinX") << "btnWinX"
                                 << "GroupBox6"
                                 << "Show";
        // One row per style box, named after the box. The same table gives
        // theLayoutHoldsTogether() the boxes to measure.
        for (const auto& [name, caption] : kStyleBoxes) {
            QTest::newRow(name) << name << "GroupBox2" << caption;
        }
    }
    void controlsHaveTheirCaptions() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, text);
        install({windowClass("Notepad", 0, 0, 0)});
        auto* window = openFor(0);
        auto* widget = part<QWidget>(window, name);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // The order of the casts sorts the controls by how their text is read: a group box has a
        // title, while push buttons and check boxes both answer as QAbstractButton. Labels come
        // last, and one whose row has an empty text passes without a comparison.
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QCOMPARE(group->title(), text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(button->text(), text);
        } else if (auto* textLabel = qobject_cast<QLabel*>(widget); textLabel && !text.isEmpty()) {
            QCOMPARE(textLabel->text(), text);
        }
    }

    // What a user sees of the layout: every control inside its box and inside the window, no
    // two controls of one box over each other, and the boxes where the window's design puts
    // them: the title above the class data, the class name, icon and Close in one row, the
    // style box across, the two extra-data boxes side by side and alike, the module below.
    void theLayoutHoldsTogether() {
        install({windowClass("Notepad", 0, 0, 0)});
        auto* window = openFor(0);
        std::map<QWidget*, std::vector<QWidget*>> byParent;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const QString name = control->objectName();
            // Leaves out what the design does not place: unnamed widgets, the helpers Qt names
            // with a "qt_" prefix, and controls that would stay hidden if the window were shown.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
                !control->isVisibleTo(window)) {
                continue;
            }
            // Two coordinate systems are in use. The position is mapped to the window for the
            // first check, while geometry() is already relative to the parent and serves for the
            // second.
            const QRect onWindow(control->mapTo(window, QPoint(0, 0)), control->size());
            QVERIFY2(window->rect().contains(onWindow), qPrintable(name));
            QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
                     qPrintable(name));
            byParent[control->parentWidget()].push_back(control);
        }
        // Guards the loops below, which would pass without checking anything if the filter above
        // had dropped the controls.
        QVERIFY(byParent.size() >= 6);
        for (const auto& [parent, controls] : byParent) {
            // Each pair within one parent is compared once, a with the controls after it. Controls
            // of different parents are not compared, since their rectangles are relative to
            // different origins.
            for (std::size_t a = 0; a < controls.size(); ++a) {
                for (std::size_t b = a + 1; b < controls.size(); ++b) {
                    // Check boxes 17 pixels high stand at steps of 16: neighbours share
                    // their edge row, and no more.
                    const QRect both = shownRect(controls[a]) & shownRect(controls[b]);
                    // A box 17 high at row 20 covers rows 20 to 36 and its neighbour starts at 36,
                    // so they share a rectangle of height 1, which is allowed; a height of 2 in
                    // common would fail unless the shared part were just 1 wide.
                    QVERIFY2(both.isEmpty() || both.height() == 1 || both.width() == 1,
                             qPrintable(controls[a]->objectName() + " and " +
                                        controls[b]->objectName()));
                }
            }
        }
        // Gives geometry relative to the control's parent, so the comparisons below make sense
        // between siblings, as with GroupBox3 and GroupBox1 in the window or GroupBox5 and
        // GroupBox6 in GroupBox1.
        const auto box = [&](const char* name) { return part<QWidget>(window, name)->geometry(); };
        // QRect::bottom() is the last row inside the rectangle, so a box on rows 0 to 9 followed
        // by one starting at row 10 passes: touching is allowed, sharing a row is not. right()
        // below works the same way for columns.
        QVERIFY(box("GroupBox3").bottom() < box("GroupBox1").top());
        QCOMPARE(box("GroupBox3").width(), box("GroupBox1").width());
        QVERIFY(box("GroupBox4").right() < box("GroupBox8").left());
        QVERIFY(box("GroupBox8").right() < box("Panel1").left());
        QVERIFY(box("GroupBox4").bottom() < box("GroupBox2").top());
        // Multiplying before dividing keeps the integer arithmetic exact enough: for a width of
        // 400 the style box must be wider than 360.
        QVERIFY(box("GroupBox2").width() > box("GroupBox1").width() * 9 / 10);
        QCOMPARE(box("GroupBox5").size(), box("GroupBox6").size());
        QCOMPARE(box("GroupBox5").top(), box("GroupBox6").top());
        QVERIFY(box("GroupBox2").bottom() < box("GroupBox5").top());
        QVERIFY(box("GroupBox5").right() < box("GroupBox6").left());
        QCOMPARE(box("GroupBox7").width(), box("GroupBox2").width());
        QVERIFY(box("GroupBox5").bottom() < box("GroupBox7").top());
        // The style boxes stand in two columns, each box as wide as its caption needs.
        std::set<int> columns;
        for (const auto& [name, caption] : kStyleBoxes) {
            auto* checkBox = part<QCheckBox>(window, name);
            columns.insert(checkBox->x());
            // Allows the preferred width to exceed the real one by up to 8 pixels, since it
            // depends on the font and style in use.
            QVERIFY2(checkBox->sizeHint().width() <= checkBox->width() + 8, name);
        }
        QCOMPARE(columns.size(), std::size_t{2});
    }

    void initialTextsStandUntilFilled() {
        // A handle text that is no 16-bit handle stops the filling at once.
        install({windowClass("Notepad", 0x000B, 4, 2)});
        testing::BoxWatcher watcher;
        // 70000 is above 65535, the largest 16-bit value. Even the title keeps its initial text
        // below, so the handle is converted before the first field is written.
        selectEntry("Notepad", "70000");
        auto* window = app_->createForm<TClassData>(outline1_, outline2_);
        QCOMPARE(memo(window, "lblWinName"), QStringLiteral("lblWinName"));
        QCOMPARE(memo(window, "lblClsName"), QStringLiteral("lblClsName"));
        QCOMPARE(label(window, "lblCB"), QStringLiteral(" 22 "));
        QCOMPARE(label(window, "lblWB"), QStringLiteral(" 22 "));
        QCOMPARE(memo(window, "lblModName"), QStringLiteral("Module Name Not Available"));
        QCOMPARE(checkedBoxes(window), QStringList{});
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Range check error."));
        QVERIFY(window->isVisible());
    }

    void displaysLookAsDesigned() {
        install({windowClass("Notepad", 0, 0, 0)});
        auto* window = openFor(0);
        for (const char* name : {"lblWinName", "lblClsName", "lblModName"}) {
            auto* display = part<QLineEdit>(window, name);
            // The fields are disabled, not just read-only, and take no focus by Tab or by click.
            QVERIFY2(!display->isEnabled(), name);
            QCOMPARE(display->focusPolicy(), Qt::NoFocus);
        }
        for (const char* name : {"lblCB", "lblWB"}) {
            auto* count = part<QLabel>(window, name);
            // A label paints its own background just when this is set; the white in the palette
            // would not show without it.
            QVERIFY(count->autoFillBackground());
            QCOMPARE(count->palette().color(QPalette::Window), QColor(Qt::white));
        }
        auto* panel = part<QFrame>(window, "Panel1");
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        QVERIFY(panel->autoFillBackground());
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(0, 0, 128));
        for (const QString& name : kBoxes) {
            // Just the Tab stop is ruled out. A click still gives a box the focus, which
            // clickingABoxChangesNothing() and the Enter tests rely on.
            QVERIFY(!(part<QCheckBox>(window, name)->focusPolicy() & Qt::TabFocus));
        }
        for (const char* name : {"btnClassX", "btnWinX"}) {
            QVERIFY(part<QPushButton>(window, name)->font().bold());
        }
        // Being the default button is what makes Enter close the window while a check box or the
        // window itself has the focus.
        QVERIFY(part<QPushButton>(window, "btnExit")->isDefault());
        QVERIFY(part<QPushButton>(window, "btnExit")->font().bold());
    }

    // The boxes are set in their own order as the window fills.
    void boxesAreSetInTheirOwnOrder() {
        // With all bits set each box goes from clear to checked and so emits toggled; a box left
        // clear would be missing from the recorded order.
        install({windowClass("Notepad", 0xFFFF, 0, 0)});
        ToggleOrder order;
        // Goes in before the window is made, as the boxes are created and set inside openFor(). It
        // is removed straight afterwards, while the recorded list stays readable in the local
        // object.
        qApp->installEventFilter(&order);
        openFor(0);
        qApp->removeEventFilter(&order);
        QCOMPARE(order.toggled, kBoxes);
    }

    void boxesShowTheClassStyle_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("checked");
        // 0x000B is 0x0008 + 0x0002 + 0x0001: double clicks, horizontal redraw and vertical
        // redraw.
        QTest::newRow("0x000B") << 0x000B << QStringList{"cbDblclks", "cbHredraw", "cbVredraw"};
        // These five bits together make 0x8514, the part of the word for which the window has no
        // box. The other eleven bits have one box each, so 0xFFFF below checks the whole of
        // kBoxes.
        QTest::newRow("only unshown bits")
            << (0x0004 | 0x0010 | 0x0100 | 0x0400 | 0x8000) << QStringList{};
        QTest::newRow("no styles") << 0 << QStringList{};
        QTest::newRow("every bit") << 0xFFFF << kBoxes;
        QTest::newRow("byte alignment and save bits")
            << (0x1000 | 0x2000 | 0x0800) << QStringList{"cbBAClient", "cbBAWindow", "cbSavebits"};
    }
    void boxesShowTheClassStyle() {
        QFETCH(int, style);
        QFETCH(QStringList, checked);
        install({windowClass("Styled", static_cast<win16::WORD>(style), 0, 0)});
        QCOMPARE(checkedBoxes(openFor(0)), checked);
    }

    void classWithoutStylesAfterOneWithStylesShowsAllClear() {
        // The order of opening is the point: the window on style 0 comes after one with all boxes
        // checked and must not take over its state, and the older window must keep its own checks.
        install({windowClass("Styled", 0xFFFF, 0, 0), windowClass("Plain", 0, 0, 0)});
        auto* styled = openFor(0);
        auto* plain = openFor(1);
        QCOMPARE(checkedBoxes(plain), QStringList{});
        QCOMPARE(checkedBoxes(styled), kBoxes);
    }

    void clickingABoxChangesNothing_data() {
        QTest::addColumn<QString>("box");
        for (const QString& name : kBoxes) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void clickingABoxChangesNothing() {
        QFETCH(QString, box);
        install({windowClass("Notepad", 0x000B, 0, 0)});
        auto* window = openFor(0);
        // The focus check further down needs an active window, because QApplication::focusWidget()
        // is null while no window of the application is active.
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QStringList before = checkedBoxes(window);
        auto* clicked = part<QCheckBox>(window, box);
        // Counting toggles shows that the box did react and was set back. Comparing the checked
        // boxes alone would also pass for a click that missed or a box that ignored it.
        QSignalSpy toggles(clicked, &QCheckBox::toggled);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(toggles.count(), 2); // the click, then the handler setting it back
        QCOMPARE(checkedBoxes(window), before);
        // The keyboard's way of toggling a focused box is no different.
        QCOMPARE(QApplication::focusWidget(), clicked);
        QTest::keyClick(clicked, Qt::Key_Space);
        // The spy keeps counting from the click: two toggles then, two more for the key.
        QCOMPARE(toggles.count(), 4);
        QCOMPARE(checkedBoxes(window), before);
    }

    void showDoesNothingForACountOfZero_data() {
        QTest::addColumn<int>("clsExtra");
        QTest::addColumn<int>("wndExtra");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        // The two rows that must open nothing give the other count a value, so a button that
        // looked at the wrong count would open a window and fail the row.
        QTest::newRow("class, none") << 0 << 6 << "btnClassX" << false;
        QTest::newRow("window, none") << 4 << 0 << "btnWinX" << false;
        QTest::newRow("class, four") << 4 << 0 << "btnClassX" << true;
        QTest::newRow("window, six") << 0 << 6 << "btnWinX" << true;
    }
    void showDoesNothingForACountOfZero() {
        QFETCH(int, clsExtra);
        QFETCH(int, wndExtra);
        QFETCH(QString, button);
        QFETCH(bool, opens);
        install({windowClass("Notepad", 0, static_cast<win16::WORD>(clsExtra),
                             static_cast<win16::WORD>(wndExtra))});
        auto* window = openFor(0);
        // Taken after openFor(), so the class-data window is already in the count and the
        // difference is the extra-data window alone.
        const std::size_t before = windowCount();
        part<QPushButton>(window, button)->click();
        QCOMPARE(windowCount(), before + (opens ? 1 : 0));
        if (opens) {
            auto* extra = newestExtra();
            QVERIFY(extra->isVisible());
            QCOMPARE(extraBox(extra, "lblWinName"), QStringLiteral("Entry 0"));
            QCOMPARE(extraBox(extra, "lblClsName"), QStringLiteral("Notepad"));
            QCOMPARE(extraBox(extra, "lblExtraType"),
                     button == "btnClassX" ? QStringLiteral("Class") : QStringLiteral("Window"));
        }
        QVERIFY(window->isVisible());
    }

    // The box's OK gives the keyboard to the new extra-data window, which asked for it,
    // not back to the class-data window: the next Enter closes the extra-data window.
    void showOnMoreBytesThanTheDumpHoldsReportsItAndStillOpens() {
        install({windowClass("Notepad", 0, 129, 0)});
        auto* window = openFor(0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        testing::BoxWatcher watcher;
        const std::size_t before = windowCount();
        part<QPushButton>(window, "btnClassX")->click();
        QCOMPARE(windowCount(), before + 1);
        // Held as a QPointer because the Enter sent further down deletes this window, and the test
        // watches for the pointer to turn null.
        const QPointer<QWidget> extra = newestExtra();
        QVERIFY(extra->isVisible());
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Range check error."));
        QVERIFY(window->isVisible());
        // Activation arrives through the event loop, so the check is retried. It must hold before
        // the key is sent, because focusWidget() belongs to the active window.
        QTRY_COMPARE(QApplication::activeWindow(), extra.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!extra);
        QVERIFY(window->isVisible());
    }

    void twoWindowsKeepTheirOwnData() {
        // The counts are crossed: the first class has class extra bytes and no window extra bytes,
        // the second the other way round. A window that used the other's counts would open
        // something where nothing is expected.
        install({windowClass("Styled", 0x000B, 4, 0), windowClass("Other", 0x4000, 0, 2)});
        auto* older = openFor(0);
        auto* newer = openFor(1);
        QCOMPARE(memo(older, "lblClsName"), QStringLiteral("Styled"));
        QCOMPARE(memo(newer, "lblClsName"), QStringLiteral("Other"));

        // A click in one leaves both showing their own class.
        QTest::mouseClick(part<QCheckBox>(older, "cbGlobalClass"), Qt::LeftButton, {},
                          QPoint(6, 8));
        QTest::mouseClick(part<QCheckBox>(newer, "cbVredraw"), Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(checkedBoxes(older), (QStringList{"cbDblclks", "cbHredraw", "cbVredraw"}));
        QCOMPARE(checkedBoxes(newer), QStringList{"cbGlobalClass"});

        // Show acts on each window's own counts.
        const std::size_t before = windowCount();
        // Both clicks are on the button whose count is 0 in its own window, hence the unchanged
        // count.
        part<QPushButton>(older, "btnWinX")->click();
        part<QPushButton>(newer, "btnClassX")->click();
        QCOMPARE(windowCount(), before);
        part<QPushButton>(older, "btnClassX")->click();
        QCOMPARE(windowCount(), before + 1);
        QPointer<TWnd_Extra> olderExtra = newestExtra();
        QCOMPARE(extraBox(olderExtra, "lblWinName"), QStringLiteral("Entry 0"));
        QCOMPARE(extraBox(olderExtra, "lblClsName"), QStringLiteral("Styled"));
        part<QPushButton>(newer, "btnWinX")->click();
        QCOMPARE(windowCount(), before + 2);
        QCOMPARE(extraBox(newestExtra(), "lblWinName"), QStringLiteral("Entry 1"));
        QCOMPARE(extraBox(newestExtra(), "lblClsName"), QStringLiteral("Other"));
        QCOMPARE(extraBox(newestExtra(), "lblExtraType"), QStringLiteral("Window"));

        // Close in the older one closes the older one only; its extra-data window stays.
        QPointer<QWidget> newerAlive = newer;
        closeWith(older, part<QPushButton>(older, "btnExit"));
        QVERIFY(newerAlive && newer->isVisible());
        QCOMPARE(memo(newer, "lblClsName"), QStringLiteral("Other"));
        QVERIFY(olderExtra && olderExtra->isVisible());
        // Before the Show buttons there were 3 windows: the main form and two class-data windows.
        // Two extra-data windows made it 5 and closing the older one leaves 4, which is before +
        // 1.
        QCOMPARE(windowCount(), before + 1);
    }

    void enterPressesCloseUnlessAShowButtonHasTheFocus_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("clsExtra");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("opened");
        QTest::newRow("Close has the focus") << "btnExit" << 4 << true << 0;
        QTest::newRow("a check box has the focus") << "cbDblclks" << 4 << true << 0;
        QTest::newRow("the window has the focus") << "TClassData" << 4 << true << 0;
        QTest::newRow("Show with bytes") << "btnClassX" << 4 << false << 1;
        QTest::newRow("Show without bytes") << "btnClassX" << 0 << false << 0;
        // The class count is 0 in this row, but the test gives the class 2 window extra bytes
        // throughout, so this button has something to open.
        QTest::newRow("the other Show") << "btnWinX" << 0 << false << 1;
    }
    void enterPressesCloseUnlessAShowButtonHasTheFocus() {
        QFETCH(QString, focus);
        QFETCH(int, clsExtra);
        QFETCH(bool, closes);
        QFETCH(int, opened);
        install({windowClass("Notepad", 0x000B, static_cast<win16::WORD>(clsExtra), 2)});
        QPointer<TClassData> window = openFor(0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), part<QWidget>(window, "btnExit"));
        // findChild() searches below the window, not the window itself, so the row that focuses
        // the window has to be picked out by name.
        QWidget* target = focus == "TClassData" ? window.data() : part<QWidget>(window, focus);
        if (qobject_cast<QCheckBox*>(target) != nullptr) {
            // A box is no tab stop; a click gives it the focus and changes nothing.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, 8));
        } else {
            // As a click would, without pressing the button.
            target->setFocus(Qt::MouseFocusReason);
        }
        QCOMPARE(QApplication::focusWidget(), target);
        const std::size_t before = windowCount();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (closes) {
            QTRY_VERIFY(!window);
            QCOMPARE(windowCount(), before - 1);
        } else {
            // Deletion after a close is deferred, so the loop runs briefly first; without that a
            // window wrongly closed could still look alive in the next check.
            QTest::qWait(20);
            QVERIFY(window && window->isVisible());
            QCOMPARE(windowCount(), before + static_cast<std::size_t>(opened));
        }
    }

    // Enter held down on a Show button repeats into the extra-data window it opened, the
    // active one by then: that one window opens and stays, and so does this one.
    void aHeldEnterOnShowOpensOneExtraWindowThatStaysOpen_data() {
        QTest::addColumn<bool>("marked");
        QTest::newRow("repeats marked") << true;
        QTest::newRow("repeats unmarked") << false;
    }
    void aHeldEnterOnShowOpensOneExtraWindowThatStaysOpen() {
        QFETCH(bool, marked);
        install({windowClass("Notepad", 0, 4, 2)});
        QPointer<TClassData> window = openFor(0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        part<QWidget>(window, "btnClassX")->setFocus(Qt::TabFocusReason);
        const std::size_t before = windowCount();

        // Both rows must end alike, so the result may not depend on the repeats being marked as
        // repeats.
        testing::holdKey(Qt::Key_Return, 5, marked);
        QTest::qWait(20); // a window the repeats closed would be gone by now
        QCOMPARE(windowCount(), before + 1);
        QPointer<TWnd_Extra> extra = newestExtra();
        QVERIFY(extra && extra->isVisible());
        QCOMPARE(QApplication::activeWindow(), extra.data());
        QVERIFY(window && window->isVisible());
    }

    // Without a mouse: Tab goes from Close to the two Show buttons and back, Space on
    // a Show button with bytes opens them, and Enter on Close closes the window.
    void theKeyboardReachesBothShowButtons() {
        install({windowClass("Notepad", 0, 4, 2)});
        QPointer<TClassData> window = openFor(0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The focus starts on Close, so three steps go round the whole ring and end where they
        // began. The check boxes and the disabled fields do not appear in it.
        QCOMPARE(testing::tabThrough(3), QStringList({"btnClassX", "btnWinX", "btnExit"}));

        const std::size_t before = windowCount();
        for (const char* name : {"btnClassX", "btnWinX"}) {
            // An extra-data window opened in the previous round has become the active one, so the
            // class-data window must be brought back before its second button can receive the key.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            part<QWidget>(window, name)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
        QCOMPARE(windowCount(), before + 2);
        // The window buttons are pressed in the order class, window, so the newest extra-data
        // window is the one for the window's bytes.
        QCOMPARE(part<QPlainTextEdit>(newestExtra(), "lblExtraType")->toPlainText(),
                 QStringLiteral("Window"));

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        part<QWidget>(window, "btnExit")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!window);
    }

    // Ctrl+C anywhere in the window copies what it shows, one field a line; an untitled
    // window's title is its own, empty, not the class name its entry shows in its place.
    void copyPutsEveryShownFieldOnTheClipboard_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("copied");
        QTest::newRow("styles, on Close")
            << "Entry" << 100 << "btnExit"
            << "Window Title: Entry\nClass Name: Small\n"
               "Style: CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW\nClass Extra Bytes: 4\n"
               "Window Extra Bytes: 2\nProgram Module Name: C:\\WINDOWS\\SMALL.EXE\n";
        // The styles come in the order of the boxes, joined by " | ". The empty module name still
        // leaves its caption and the blank after the colon, so each field keeps its line.
        QTest::newRow("every style, stale module, on a Show button")
            << "Entry" << 106 << "btnClassX"
            << "Window Title: Entry\nClass Name: Odd\n"
               "Style: CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW | CS_CLASSDC | CS_DBLCLKS | "
               "CS_HREDRAW | CS_NOCLOSE | CS_OWNDC | CS_PARENTDC | CS_GLOBALCLASS | "
               "CS_SAVEBITS | CS_VREDRAW\nClass Extra Bytes: 8\nWindow Extra Bytes: 0\n"
               "Program Module Name: \n";
        // The entry text stands in for a missing title in the trees. The copied title line must be
        // empty all the same, so it cannot be taken from the entry.
        QTest::newRow("an untitled window")
            << "{ ClassName: Button }" << 204 << "btnExit"
            << "Window Title: \nClass Name: Button\nStyle: CS_DBLCLKS | CS_HREDRAW | "
               "CS_PARENTDC | CS_GLOBALCLASS | CS_VREDRAW\nClass Extra Bytes: 0\n"
               "Window Extra Bytes: 6\nProgram Module Name: C:\\WINDOWS\\SYSTEM\\USER.EXE\n";
    }
    void copyPutsEveryShownFieldOnTheClipboard() {
        QFETCH(QString, entry);
        QFETCH(int, handle);
        QFETCH(QString, focus);
        QFETCH(QString, copied);
        install(testing::fixtureDesktop("small.json"));
        testing::BoxWatcher watcher; // the stale icon's "Bad Icon"
        selectEntry(entry.toStdString(), std::to_string(handle));
        auto* window = app_->createForm<TClassData>(outline1_, outline2_);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The clipboard outlives a row. Putting a known text there first means that a copy that
        // did nothing is found out, even if an earlier row left something plausible behind.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto* focused = part<QPushButton>(window, focus);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        // The two windows are the main form and this one: no extra-data window was opened and the
        // class-data window was not closed.
        QCOMPARE(windowCount(), std::size_t(2)); // Ctrl+C pressed no button
    }

    void copyOfAClassWithoutStylesSaysSo() {
        install({windowClass("Plain", 0, 0, 0)});
        auto* window = openFor(0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        // The line breaks on both sides make this match a whole line, so "(none)" has to be all
        // that follows the caption.
        QVERIFY2(QGuiApplication::clipboard()->text().contains(QStringLiteral("\nStyle: (none)\n")),
                 qPrintable(QGuiApplication::clipboard()->text()));
    }

    void classIconIsCopiedShownAndTheCopyDestroyedWithTheWindow() {
        install({windowClass("Notepad", 0, 0, 0, kIcon)});
        testing::BoxWatcher watcher;
        const std::size_t copiesBefore = desktop().liveIconCopies();
        auto* window = openFor(0);
        auto* image = part<QLabel>(window, "Image1");
        QCOMPARE(desktop().liveIconCopies(), copiesBefore + 1);
        // A pixmap may be stored in another format than it was made from, so the image is brought
        // back to the format of drawnIcon() before the exact comparison.
        QCOMPARE(image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), drawnIcon());
        QCOMPARE(image->size(), QSize(32, 32));
        closeWith(window, part<QPushButton>(window, "btnExit"));
        QCOMPARE(desktop().liveIconCopies(), copiesBefore);
        // The window may destroy its copy but not the class's own icon, which belongs to the class
        // and is still needed by other windows that show it.
        QCOMPARE(desktop().classIconDestroyRequests(), 0u);
        QVERIFY(watcher.boxes().empty());
    }

    void classWithoutIconShowsAnEmptyPictureAndNoDialog() {
        // The last argument is the icon, and 0 means that the class has none. That is a normal
        // case and differs from a handle that leads nowhere: no copy is made and no error is
        // raised.
        install({windowClass("NoIcon", 0x000B, 0, 0, 0)});
        testing::BoxWatcher watcher;
        auto* window = openFor(0);
        QVERIFY(part<QLabel>(window, "Image1")->pixmap().isNull());
        QCOMPARE(desktop().liveIconCopies(), 0u);
        QTest::qWait(20);
        QVERIFY(watcher.boxes().empty());
    }

    void staleIconIsReportedAsBadIconAndTheWindowKeepsItsData() {
        install({windowClass("Stale", 0x000B, 4, 2, kStaleIcon)});
        // As in fixtureWindowsShowTheirClass(), this gives the program a picture that can be seen
        // to stay, and it is withdrawn before the first check can leave the function.
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(drawnIcon())));
        testing::BoxWatcher watcher;
        auto* window = openFor(0);
        QApplication::setWindowIcon(QIcon());
        QCOMPARE(watcher.boxes().size(), 1u);
        const auto& box = watcher.boxes().front();
        QCOMPARE(box.caption, QStringLiteral("Error"));
        QCOMPARE(box.text, QStringLiteral("Bad Icon"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(window->isVisible());
        QCOMPARE(memo(window, "lblClsName"), QStringLiteral("Stale"));
        QCOMPARE(checkedBoxes(window), (QStringList{"cbDblclks", "cbHredraw", "cbVredraw"}));
        QCOMPARE(label(window, "lblCB"), QStringLiteral("4"));
        QCOMPARE(memo(window, "lblModName"), QString::fromLatin1(kModuleFile));
        // The picture is still the program's own icon, as laid out.
        QVERIFY(!part<QLabel>(window, "Image1")->pixmap().isNull());
        // The copy itself failed, so there is nothing to give back. In
        // copyWithoutAPictureIsABadIconAndIsStillDestroyed() the same message comes with one live
        // copy.
        QCOMPARE(desktop().liveIconCopies(), 0u);
    }

    void copyWithoutAPictureIsABadIconAndIsStillDestroyed() {
        // The pictures are dropped after the desktop is installed and before the window opens.
        // Copying the icon then still yields a handle, but one without an image, so the error
        // comes a step later than for a stale handle and the copy must still be destroyed on
        // closing.
        install({windowClass("Notepad", 0, 0, 0)}).dropIconPictures();
        testing::BoxWatcher watcher;
        auto* window = openFor(0);
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Bad Icon"));
        QCOMPARE(desktop().liveIconCopies(), 1u);
        closeWith(window, part<QPushButton>(window, "btnExit"));
        QCOMPARE(desktop().liveIconCopies(), 0u);
        QCOMPARE(desktop().classIconDestroyRequests(), 0u);
    }

    void errorWhileFillingIsShownAndTheWindowOpensWithWhatWasFilled() {
        // The failure is set on the query for the class extra bytes, which splits the fields:
        // title, class name and style boxes are already filled, while the counts, the module name
        // and the icon copy are not reached. A change in the order of filling shows up in the
        // checks below.
        install({windowClass("Notepad", 0x000B, 4, 2)}).failClassWordAt(win16::GCW_CBCLSEXTRA);
        testing::BoxWatcher watcher;
        auto* window = openFor(0);
        QCOMPARE(watcher.boxes().size(), 1u);
        const auto& box = watcher.boxes().front();
        QCOMPARE(box.caption, QStringLiteral("Quarrow"));
        QCOMPARE(box.text, QStringLiteral("The window system stopped answering."));
        QCOMPARE(box.objectName, QStringLiteral("vcl_error_box"));
        QVERIFY(window->isVisible());
        QCOMPARE(memo(window, "lblWinName"), QStringLiteral("Entry 0"));
        QCOMPARE(memo(window, "lblClsName"), QStringLiteral("Notepad"));
        QCOMPARE(checkedBoxes(window), (QStringList{"cbDblclks", "cbHredraw", "cbVredraw"}));
        QCOMPARE(label(window, "lblCB"), QStringLiteral(" 22 "));
        QCOMPARE(memo(window, "lblModName"), QStringLiteral("Module Name Not Available"));
        QCOMPARE(desktop().liveIconCopies(), 0u);
        // Its buttons still work.
        closeWith(window, part<QPushButton>(window, "btnExit"));
    }

    void vanishedWindowShowsWhatTheQueriesReturn() {
        install({windowClass("Notepad", 0x000B, 4, 2)});
        testing::BoxWatcher watcher;
        // 4660 is 0x1234, a proper 16-bit handle, so no range error is raised as it is for 70000.
        // The desktop has just the window 0x1000, and its answers for the unknown one are shown as
        // they come: empty names, zero counts, no styles and no icon.
        selectEntry("Gone", "4660"); // a handle the desktop does not know
        auto* window = app_->createForm<TClassData>(outline1_, outline2_);
        QCOMPARE(memo(window, "lblWinName"), QStringLiteral("Gone"));
        QCOMPARE(memo(window, "lblClsName"), QString());
        QCOMPARE(checkedBoxes(window), QStringList{});
        QCOMPARE(label(window, "lblCB"), QStringLiteral("0"));
        QCOMPARE(label(window, "lblWB"), QStringLiteral("0"));
        QCOMPARE(memo(window, "lblModName"), QString());
        QVERIFY(part<QLabel>(window, "Image1")->pixmap().isNull());
        QTest::qWait(20);
        QVERIFY(watcher.boxes().empty());
    }

    void fiveHundredWindowsOpenedAndClosedLeaveTheClassIconAnswering() {
        install({windowClass("Notepad", 0x000B, 4, 2, kIcon)});
        const std::size_t copiesBefore = desktop().liveIconCopies();
        const std::size_t windowsBefore = windowCount();
        for (int i = 0; i < 500; ++i) {
            auto* window = openFor(0);
            part<QPushButton>(window, "btnExit")->click();
            // The loop never returns to the event loop, so closed windows would pile up until the
            // end. Deferred deletions are carried out by hand after rounds 49, 99 and so on up to
            // 499, which keeps at most 50 waiting.
            if (i % 50 == 49) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        // Clears what the loop left over, so the counts below hold even if the number of rounds
        // stops being a multiple of 50.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windowCount(), windowsBefore);
        QCOMPARE(desktop().liveIconCopies(), copiesBefore);
        QCOMPARE(desktop().classIconDestroyRequests(), 0u);
        // The class's icon still answers: it can be copied and drawn.
        const win16::HICON copy = win16::CopyIcon(0, kIcon);
        QVERIFY(copy != 0);
        QCOMPARE(
            win16::imageOfPicture(desktop().iconImage(copy)).convertToFormat(QImage::Format_ARGB32),
            drawnIcon());
        // The test owns this copy and gives it back; the result tells whether the handle was still
        // a live one.
        QVERIFY(win16::DestroyIcon(copy));
    }
};

// Supplies main() with the application object that init() wraps, and runs the private slots as
// tests. The include after it brings in the meta-object code, needed in this place because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestClassData)
#include "test_classdata.moc"
