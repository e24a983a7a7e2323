/*
 * Plays one run of the program with random user actions and compares the result of each with a
 * model of the desktop. The constructor installs a simulated desktop and opens the main window;
 * run() repeats step() until the actions are used up or a problem comes back, then ends the
 * program through its Exit button. Within a step, act() draws an action by weight and notes in an
 * Expect what must follow, settle() lets the event loop catch up, and verify() compares. The lists
 * of open windows and commandsEnabled_ carry over between steps, since they decide what can be
 * drawn and what is expected next. A check returns an empty string when it holds and otherwise the
 * sentence that ends the run.
 */
#include "support/SoakSession.h"

#include "inspect/ClassStyle.h"
#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_extr.h"
#include "shell/Quarrow_abt.h"
#include "shell/Quarrow_main.h"
#include "shell/Quarrow_srch.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/Checked.h"
#include "vcl/OutlineView.h"
#include "win16/Codepage.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "winlist/TreeListing.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace testing {

namespace {

// Steps in a row that may end with the tree empty after a first Find; a step that ends with an
// entry listed starts the count again.
constexpr int kEmptyTreeActions = 40;
// How many actions a failure shows, the failing one last.
constexpr qsizetype kTracedActions = 20;

// The values index the weights array in act(), so they run from 0 without gaps and ActionCount
// stays last. A new action needs a case in weight(), whose default of 0 would keep it from being
// drawn, and one in act(), whose default closes an About box.
enum Action {
    Find,
    Children,
    Collapse,
    ClassInfo,
    About,
    ClickRow,
    ClickPoint,
    DoubleClickRow,
    DoubleClickPoint,
    Key,
    Resize,
    DestroyWindow,
    ShowClassBytes,
    ShowWindowBytes,
    CloseClassData,
    EnterClassData,
    ClickStyleBox,
    CloseExtra,
    EnterExtra,
    AboutOk,
    EnterAbout,
    MenuCommand,
    CommandKey,
    SearchFor,
    CloseSearch,
    ActionCount
};

// The error box's caption is the program's title; the icon error is a message dialog.
const QString kRangeError = QStringLiteral("Quarrow: Range check error.");
// Boxes are compared as caption, colon, space and text, the form checkBoxes() puts together, so
// both halves must match to the letter.
const QString kIndexError = QStringLiteral("Quarrow: Invalid outline index.");
const QString kBadIcon = QStringLiteral("Error: Bad Icon");
// What the clipboard holds before a Copy, so that a Copy that copies nothing is seen.
const QString kClipboardBefore = QStringLiteral("soak: nothing copied yet");

// The keys of the tree: the program's own (Enter, Space, the keypad's Enter), the control's,
// and characters that only the control's type-ahead search reads; the text is what the
// keyboard types with the key.
struct TreeKey {
    // Key_unknown stands in more than one row of the table; there only the text tells the keys
    // apart.
    Qt::Key key;
    const char* text; // UTF-8
    bool modifiable;  // also pressed with Shift or Ctrl
};
// pressKey() draws a row with equal chance. It expects a class-data window, or Find, from the rows
// whose text is a carriage return or a space, so the text of a new row also decides what is
// expected of it.
constexpr std::array kTreeKeys{
    TreeKey{Qt::Key_Return, "\r", true},
    TreeKey{Qt::Key_Enter, "\r", false},
    TreeKey{Qt::Key_Space, " ", false},
    TreeKey{Qt::Key_Up, "", true},
    TreeKey{Qt::Key_Down, "", true},
    TreeKey{Qt::Key_Left, "", true},
    TreeKey{Qt::Key_Right, "", true},
    TreeKey{Qt::Key_Home, "", true},
    TreeKey{Qt::Key_End, "", true},
    TreeKey{Qt::Key_PageUp, "", true},
    TreeKey{Qt::Key_PageDown, "", true},
    TreeKey{Qt::Key_Plus, "+", false},
    TreeKey{Qt::Key_Minus, "-", false},
    TreeKey{Qt::Key_Asterisk, "*", false},
    TreeKey{Qt::Key_A, "a", false},
    TreeKey{Qt::Key_W, "W", false},
    TreeKey{Qt::Key_BraceLeft, "{", false},
    TreeKey{Qt::Key_NumberSign, "#", false},
    TreeKey{Qt::Key_3, "3", false},
    TreeKey{Qt::Key_Eacute, "\u00e9", false},
    TreeKey{Qt::Key_unknown, "\u20ac", false},
    TreeKey{Qt::Key_unknown, "\u03a9", false},
    TreeKey{Qt::Key_Escape, "\x1b", false},
    TreeKey{Qt::Key_Backspace, "\b", false},
    TreeKey{Qt::Key_Tab, "\t", false},
};

// Throws instead of returning null. Inside act() the exception is caught by step() and becomes the
// problem text; from the constructor or a check it leaves the session as an exception.
template <typename T = QWidget> T* part(QWidget* window, const char* name) {
    // The search goes through all descendants and matches type and object name together, so a
    // widget with the right name but another type counts as missing.
    auto* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        throw std::logic_error(std::string("no widget named ") + name);
    }
    return widget;
}

// The names serve as keys of the tally of opened windows and as words in the messages of
// checkWindows().
QString kindName(SoakSession::Kind kind) {
    switch (kind) {
    case SoakSession::Kind::ClassData:
        return QStringLiteral("class-data");
    case SoakSession::Kind::Extra:
        return QStringLiteral("extra-data");
    case SoakSession::Kind::Search:
        return QStringLiteral("search");
    default:
        return QStringLiteral("About");
    }
}

// The outlines hold code page 1252 bytes, which have to be converted before they can stand in a
// Unicode message.
QString quoted(const std::string& text) {
    return QLatin1Char('"') + win16::cp1252ToUnicode(text) + QLatin1Char('"');
}

} // namespace

// desktop_ is built from model_, so model_ has to be declared before it in the class. The model
// draws from the same generator as the actions, which makes the desktop and all that is done on it
// follow from one seed. The simulated desktop gets its windows from the model, but later
// destructions happen in the simulated one alone.
SoakSession::SoakSession(std::mt19937& random, SoakTally& tally, QStringList& trace, bool print)
    : random_(random), tally_(tally), trace_(trace), print_(print), model_(random),
      desktop_(std::make_shared<win16::SimulatedDesktop>(model_.desktop())) {
    // Installed before the application and its main window exist, so that whatever they ask of the
    // window system while starting already reaches this desktop.
    win16::InstallWindowSystem(desktop_);
    app_ = std::make_unique<vcl::Application>(*qApp);
    app_->setTitle(QStringLiteral("Quarrow"));
    // checkBoxes() compares this count with the error boxes the watcher saw, so a box without a
    // signal or a signal without a box is noticed.
    QObject::connect(app_.get(), &vcl::Application::errorShown, app_.get(),
                     [this] { ++errorsShown_; });
    watcher_ = std::make_unique<BoxWatcher>();
    form_ = app_->createForm<TQuarrow_Main>();
    tree_ = part<vcl::OutlineView>(form_, "Outline1");
    // Parented to the model it checks, so that it goes with the main window.
    new QAbstractItemModelTester(&tree_->adapter(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 &tree_->adapter());
    // checkWindows() compares this set with what the application owns. Without the main window in
    // it, the first check would take that window for one the action had opened.
    owned_.insert(form_);
    form_->showNormal();
    form_->activateWindow();
    ++tally_.sessions;
    trace_ << QStringLiteral("start on a desktop of %1 windows").arg(model_.windowCount());
    if (print_) {
        qInfo("%s", qPrintable(trace_.back()));
    }
}

// The order matters: the watcher goes first, then the application, and the window system is
// removed last, so that whatever the application calls while it is being destroyed still finds the
// desktop installed.
SoakSession::~SoakSession() {
    watcher_.reset();
    app_.reset();
    win16::InstallWindowSystem(nullptr);
}

// Returns an empty string or the first problem. After a problem the Exit button is not pressed,
// and the destructor does the clearing up. The loop may also end early: if actions 11 to 50 all
// leave an empty tree, emptyFor reaches 40 and action 51 is not done, so the caller has to read
// the number of actions done from the tally.
QString SoakSession::run(int actions) {
    // Once Find lists nothing, a short while is enough to see every command fail as it
    // should; then the program is started on another desktop.
    int emptyFor = 0;
    for (int i = 0; i < actions && emptyFor < kEmptyTreeActions; ++i) {
        if (QString problem = step(); !problem.isEmpty()) {
            return problem;
        }
        // The tree is also empty before the first Find; commandsEnabled_ is still false then, so
        // those steps do not count towards the limit.
        emptyFor = commandsEnabled_ && entries().count() == 0 ? emptyFor + 1 : 0;
    }
    // This clears form_ and tree_, so a session can be run once only; another run needs a new
    // session.
    return exitProgram();
}

// Gives 0 to n - 1, and 0 without drawing a number when n is 0 or less. That 0 is no valid index
// into an empty list, so callers make sure beforehand that there is something to pick. The
// remainder is taken from the generator directly because the results of the standard distributions
// differ between libraries.
int SoakSession::pick(int n) const {
    return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<std::uint32_t>(n));
}

// The outline the user sees. handles() is its twin: the item at the same index holds the window
// handle as text. Indices start at 1, and 0 means no entry.
const vcl::Outline& SoakSession::entries() const {
    return form_->outline1();
}

const vcl::Outline& SoakSession::handles() const {
    return form_->outline2();
}

// The handle behind an entry, read back as the program reads it; 0 when it is no handle.
win16::HWND SoakSession::handleAt(int index) const {
    // A missing index, a text that is no number and a number too large for a handle may each
    // throw; all of them end as 0 here, so messages and comparisons can use the result without a
    // try of their own. checkTrees() reports a 0 as a broken item.
    try {
        return vcl::checkedCast<win16::HWND>(vcl::strToInt(handles().text(index)));
    } catch (const std::exception&) {
        return 0;
    }
}

// For example "entry 4 (1234)": the index, then the handle stored at it.
QString SoakSession::entry(int index) const {
    return QStringLiteral("entry %1 (%2)").arg(index).arg(handleAt(index));
}

// The next action, its checks, and everything that the program did in between.
QString SoakSession::step() {
    Expect expect;
    // The watcher and the error count run on through the whole session. These two marks let
    // checkBoxes() look only at what this action caused.
    const std::size_t boxesBefore = watcher_->boxes().size();
    const int errorsBefore = errorsShown_;
    try {
        const QString action = act(expect);
        // Reached only when act() returns. An action that throws is neither counted nor traced, so
        // the last trace line is then the one before it; if settle() throws, the last line is the
        // action itself.
        ++tally_.actions;
        trace_ << QStringLiteral("%1: %2").arg(tally_.actions).arg(action);
        if (trace_.size() > kTracedActions) {
            trace_.removeFirst();
        }
        if (print_) {
            qInfo("%s", qPrintable(trace_.back()));
        }
        settle();
    } catch (const std::exception& e) {
        return QStringLiteral("an error escaped the program's handlers unreported: %1")
            .arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("something that is no std::exception escaped the handlers");
    }
    // Comes after settle(), because the window checks expect closed windows to be destroyed by
    // now, not just marked for it.
    return verify(expect, boxesBefore, errorsBefore);
}

// The event loop runs between two user actions: painting, timers, and the windows
// released during the action are destroyed.
void SoakSession::settle() {
    // processEvents() does not carry out deferred deletes, so the next line sends them explicitly.
    // Without it a window released by the action would still exist, and checkWindows() would
    // report it as not destroyed.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Relative chances, not percentages. With no other window open they add up to 77, so Find comes up
// 4 times in 77. A weight of 0 rules out an action that has nothing to act on, and the methods
// that pick from classData_, extras_ or the visible About boxes rely on that: they do not check
// for an empty list themselves.
int SoakSession::weight(int action) const {
    const int classData = static_cast<int>(classData_.size());
    const int extras = static_cast<int>(extras_.size());
    const int abouts = static_cast<int>(visibleAbouts().size());
    switch (action) {
    case Find:
        return 4;
    case Children:
        return 8;
    case Collapse:
        return 5;
    case ClassInfo:
        return 4;
    case About:
        return 1;
    case ClickRow:
        return 10;
    case ClickPoint:
        return 4;
    case DoubleClickRow:
        return 8;
    case DoubleClickPoint:
        return 3;
    case Key:
        return 16;
    case Resize:
        return 3;
    case DestroyWindow:
        return 3;
    case ShowClassBytes:
    case ShowWindowBytes:
        return classData > 0 ? 3 : 0;
    case CloseClassData:
        // Grows with the number of windows: 2 with one open, 6 with five. The more there are, the
        // likelier one is closed, which keeps them from piling up over a long session.
        return classData > 0 ? 1 + classData : 0;
    case EnterClassData:
    case ClickStyleBox:
        return classData > 0 ? 2 : 0;
    case CloseExtra:
        return extras > 0 ? 1 + extras : 0;
    case EnterExtra:
        return extras > 0 ? 2 : 0;
    case AboutOk:
        return abouts > 0 ? 2 + abouts : 0;
    case EnterAbout:
        return abouts > 0 ? 1 : 0;
    case MenuCommand:
        return 3;
    case CommandKey:
        return 5;
    case SearchFor:
        // Asks for visibility, not existence: closing the dialog hides it and search_ stays set,
        // but the user can only type into it while it shows.
        return searchVisible() ? 4 : 0;
    case CloseSearch:
        return searchVisible() ? 1 : 0;
    default:
        return 0;
    }
}

// Does one action and returns its description for the trace. Most of the expectation has to be
// noted before the input is sent, because the input itself can change the selection, the tree and
// the open windows from which it is worked out.
QString SoakSession::act(Expect& expect) {
    std::array<int, ActionCount> weights{};
    int total = 0;
    for (int action = 0; action < ActionCount; ++action) {
        weights[static_cast<std::size_t>(action)] = weight(action);
        total += weight(action);
    }
    int chosen = 0;
    // Walks along the weights until the roll falls inside one. With weights 4, 8 and 5 a roll of
    // 13 becomes 9, then 1, which is below 5, so Collapse is chosen. A weight of 0 is passed over,
    // since the roll is never below 0, and the walk ends inside the array because the roll starts
    // below the total.
    for (int roll = pick(total); roll >= weights[static_cast<std::size_t>(chosen)]; ++chosen) {
        roll -= weights[static_cast<std::size_t>(chosen)];
    }
    switch (chosen) {
    case Find:
        expect.runsFind = true;
        return clickCommand("btnFind");
    case Children:
    case Collapse:
        // Before the first Find both buttons are disabled and the click does nothing. After it
        // they stay enabled even over an empty tree, where the selected index 0 leads to the error
        // box. What they do to a filled tree is left to checkTrees() and checkView().
        if (commandsEnabled_ && entries().count() == 0) {
            expect.boxes << kIndexError;
        }
        return clickCommand(chosen == Children ? "btnChildren" : "btnCollapse");
    case ClassInfo:
        // A disabled button opens nothing, so nothing is expected until a Find has run.
        if (commandsEnabled_) {
            expectShowClassData(expect);
        }
        return clickCommand("btnInfo");
    case About:
        expect.opened.push_back(Kind::About);
        return clickCommand("btnAbout");
    case ClickRow:
    case DoubleClickRow:
        return clickRow(chosen == DoubleClickRow, expect);
    case ClickPoint:
    case DoubleClickPoint:
        return clickPoint(chosen == DoubleClickPoint, expect);
    case Key:
        return pressKey(expect);
    case Resize:
        return resize(expect);
    case DestroyWindow:
        return destroyWindow();
    case ShowClassBytes:
    case ShowWindowBytes:
        return showExtra(chosen == ShowClassBytes, expect);
    case CloseClassData:
    case EnterClassData:
        return closeClassData(chosen == EnterClassData, expect);
    case ClickStyleBox:
        return clickStyleBox(expect);
    case CloseExtra:
    case EnterExtra:
        return closeExtra(chosen == EnterExtra, expect);
    case MenuCommand:
    case CommandKey:
        return treeCommand(chosen == MenuCommand, expect);
    case SearchFor:
        return searchFor(expect);
    case CloseSearch:
        // Like an About box, the search dialog must be hidden but still exist afterwards;
        // checkWindows() tests both for whatever is in this list.
        expect.hidden.emplace_back(search_.data());
        return closeSearch();
    case AboutOk:
    case EnterAbout:
    default:
        return closeAbout(chosen == EnterAbout, expect);
    }
}

// The description is put together before the click, since the click may change the selected entry
// and the count it names.
QString SoakSession::clickCommand(const char* button) {
    const QString what = QStringLiteral("click %1 on %2 of %3")
                             .arg(QString::fromLatin1(button), entry(entries().selected()))
                             .arg(entries().count());
    QTest::mouseClick(part<QPushButton>(form_, button), Qt::LeftButton);
    return what;
}

// ClassInfo, Enter and Space: a class-data window for the selected entry, or Find.
void SoakSession::expectShowClassData(Expect& expect) {
    // checkView() makes sure after each step that 0 is selected only in an empty tree, so 0 here
    // means that there is no entry to show and Find runs instead.
    const int selected = entries().selected();
    if (selected == 0) {
        expect.runsFind = true;
        return;
    }
    ClassDataFacts facts;
    facts.handle = handleAt(selected);
    // Noted now because the window may be destroyed while its class-data window stays open.
    // expectExtra() needs to know what was true at this moment, and clickStyleBox() uses the style
    // kept here.
    facts.alive = desktop_->isWindow(facts.handle);
    if (facts.alive) {
        const win16::WindowClass& windowClass = model_.classOf(facts.handle);
        facts.style = windowClass.style;
        // Three cases: a class without an icon gives neither copy nor box; a good icon gives a
        // copy, which checkIcons() counts as long as the class-data window lives; a stale handle
        // gives the Bad Icon box and no copy.
        facts.copiedIcon = windowClass.icon != 0 && model_.hasIcon(windowClass.icon);
        if (windowClass.icon != 0 && !facts.copiedIcon) {
            expect.boxes << kBadIcon;
        }
    }
    // The window is expected in all cases, also for a handle whose window is gone. Each ClassData
    // entry in opened has its facts at the same place in the order of classData, and
    // checkWindows() pairs them that way, so the two are always added together.
    expect.opened.push_back(Kind::ClassData);
    expect.classData.push_back(facts);
}

// The rows the user can reach by scrolling: those of expanded parents.
QString SoakSession::clickRow(bool twice, Expect& expect) {
    std::vector<QModelIndex> rows;
    for (QModelIndex row = tree_->model()->index(0, 0); row.isValid();
         row = tree_->indexBelow(row)) {
        rows.push_back(row);
    }
    // With no row to click, or no visible area, the action turns into a click anywhere, which may
    // in turn become a resize of the main window.
    if (rows.empty() || tree_->viewport()->rect().isEmpty()) {
        return clickPoint(twice, expect);
    }
    const QModelIndex row = rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))];
    tree_->scrollTo(row);
    QPoint at = tree_->visualRect(row).center();
    // Even after scrollTo() the centre of the row can lie outside a viewport that is very small. A
    // click there would miss the tree, so none is sent; the step still counts, and its checks
    // still run.
    if (!tree_->viewport()->rect().contains(at)) {
        return QStringLiteral("no click: the row is out of sight in a tree of %1 x %2")
            .arg(tree_->viewport()->width())
            .arg(tree_->viewport()->height());
    }
    const int index = tree_->adapter().outline().indexOf(vcl::OutlineModelAdapter::itemOf(row));
    // Now and then on the row's plus or minus box, just left of its picture.
    const bool onBox = pick(4) == 0;
    if (onBox) {
        // The row's rectangle starts to the right of its plus or minus box, and half an
        // indentation back is the middle of that box: with a left edge of 40 and an indentation of
        // 20 the click goes to x = 30.
        at.setX(tree_->visualRect(row).left() - tree_->indentation() / 2);
    }
    return clickTree(at, twice, expect) + QString::fromLatin1(onBox ? " on the box of " : " on ") +
           entry(index);
}

// Anywhere in the tree: a row, its box or lines, or the empty space below the rows.
QString SoakSession::clickPoint(bool twice, Expect& expect) {
    const QRect area = tree_->viewport()->rect();
    // An earlier resize can have left the tree without any area. No point could be picked in it,
    // so the step makes the window larger and clicks nothing.
    if (area.isEmpty()) {
        // The user makes room for the tree first.
        const QSize size = ordinarySize();
        form_->resize(size);
        return QStringLiteral("resize to %1 x %2 to reach the tree")
            .arg(size.width())
            .arg(size.height());
    }
    const QPoint at(pick(area.width()), pick(area.height()));
    return clickTree(at, twice, expect) + QStringLiteral(" at %1, %2 with %3 entries")
                                              .arg(at.x())
                                              .arg(at.y())
                                              .arg(entries().count());
}

// Mostly with the left button; now and then with another, or with Ctrl or Shift held.
QString SoakSession::clickTree(QPoint at, bool twice, Expect& expect) {
    // Of ten rolls, 0 to 7 give the left button, 8 the right and 9 the middle one. The modifier is
    // rolled on its own: 0 to 6 none, 7 and 8 Ctrl, 9 Shift.
    const int buttonRoll = pick(10);
    const Qt::MouseButton button = buttonRoll < 8    ? Qt::LeftButton
                                   : buttonRoll == 8 ? Qt::RightButton
                                                     : Qt::MiddleButton;
    const int modifierRoll = pick(10);
    const Qt::KeyboardModifiers modifiers = modifierRoll < 7   ? Qt::NoModifier
                                            : modifierRoll < 9 ? Qt::ControlModifier
                                                               : Qt::ShiftModifier;
    // In an empty tree a double-click runs Find, but only one with the left button; a modifier
    // makes no difference. In a filled tree no window or box may come of it, and the general
    // checks cover what it does to the entries.
    if (twice && button == Qt::LeftButton && entries().count() == 0) {
        expect.runsFind = true;
    }
    const QString what = QStringLiteral("%1%2%3").arg(modifiers == Qt::ControlModifier ? "Ctrl+"
                                                      : modifiers == Qt::ShiftModifier ? "Shift+"
                                                                                       : "",
                                                      button == Qt::LeftButton    ? ""
                                                      : button == Qt::RightButton ? "right "
                                                                                  : "middle ",
                                                      twice ? "double-click" : "click");
    QTest::mouseClick(tree_->viewport(), button, modifiers, at);
    if (twice) {
        QTest::mouseDClick(tree_->viewport(), button, modifiers, at);
    }
    return what;
}

QString SoakSession::pressKey(Expect& expect) {
    const TreeKey& key = kTreeKeys[static_cast<std::size_t>(pick(kTreeKeys.size()))];
    static constexpr std::array<Qt::KeyboardModifier, 3> choices{Qt::NoModifier, Qt::ShiftModifier,
                                                                 Qt::ControlModifier};
    // A modifiable key is pressed plain, with Shift or with Ctrl, each with the same chance. The
    // keypad's Enter carries the keypad modifier instead, as it does on a real keyboard.
    Qt::KeyboardModifiers modifiers =
        key.modifiable ? choices[static_cast<std::size_t>(pick(choices.size()))] : Qt::NoModifier;
    if (key.key == Qt::Key_Enter) {
        modifiers = Qt::KeypadModifier;
    }
    const QString text = QString::fromUtf8(key.text);
    // Tested by the text, so that Return, the keypad's Enter and Space are all covered, whatever
    // modifier is held. Unlike the ClassInfo button, the keys are not disabled before the first
    // Find: on an empty tree they run it, so there is no test of commandsEnabled_ here.
    if (text == QLatin1String("\r") || text == QLatin1String(" ")) {
        expectShowClassData(expect);
    }
    const QString what = QStringLiteral("key %1%2 on %3 of %4")
                             .arg(modifiers.testFlag(Qt::ShiftModifier)     ? "Shift+"
                                  : modifiers.testFlag(Qt::ControlModifier) ? "Ctrl+"
                                                                            : "",
                                  QKeySequence(key.key).toString())
                             .arg(entry(entries().selected()))
                             .arg(entries().count());
    // Sent with its text given explicitly, because a row with Key_unknown has no character that
    // could be worked out from the key code.
    QTest::sendKeyEvent(QTest::Click, tree_, key.key, text, modifiers);
    return what;
}

// Ordinary sizes mostly, sometimes smaller than the tree's margins or wider or higher than
// a 16-bit size holds.
QSize SoakSession::ordinarySize() const {
    // 150 to 1049 wide and 150 to 849 high, well within 16 bits, so a caller need not expect an
    // error box. The braces fix the order of the two draws: the width comes first.
    return {150 + pick(900), 150 + pick(700)};
}

// Of ten kinds, 0 and 1 give a tiny size, down to 0 by 0, 2 a huge one and 3 minimizes and
// restores; the rest keep the ordinary size drawn at the start.
QString SoakSession::resize(Expect& expect) {
    QSize size = ordinarySize();
    const int kind = pick(10);
    // A window already beyond 32767 in either direction is not minimized; kind 3 then falls
    // through to an ordinary resize.
    if (kind == 3 && form_->width() <= 32767 && form_->height() <= 32767) {
        form_->showMinimized();
        // The minimizing is processed before the restore, so that the program goes through both
        // states.
        settle();
        form_->showNormal();
        return QStringLiteral("minimize and restore");
    }
    if (kind < 2) {
        size = QSize(pick(60), pick(140));
    } else if (kind == 2) {
        // Half of the huge sizes are 32767 or 32768, the last value that fits in a signed 16-bit
        // number and the first that does not. The others lie between 32000 and 39999, on both
        // sides of that limit.
        const int huge = pick(2) == 0 ? 32767 + pick(2) : 32000 + pick(8000);
        // Only one side becomes huge and the other stays ordinary, so a size of this kind is too
        // large in one direction at most.
        pick(2) == 0 ? size.setWidth(huge) : size.setHeight(huge);
    }
    // One box is expected for the whole resize: 32767 passes, 32768 brings up the range error.
    if (size.width() > 32767 || size.height() > 32767) {
        expect.boxes << kRangeError;
    }
    form_->resize(size);
    return QStringLiteral("resize to %1 x %2").arg(size.width()).arg(size.height());
}

// Another program closes a window: often one the tree lists, sometimes any other.
QString SoakSession::destroyWindow() {
    // Stays 0 on a desktop without windows; the call below is made all the same.
    win16::HWND handle = 0;
    // With entries listed, half of the draws take one of their windows. The others take any handle
    // of the model, which keeps destroyed windows too, so the same window can come up again and is
    // then reported as already gone.
    if (entries().count() > 0 && pick(2) == 0) {
        handle = handleAt(1 + pick(entries().count()));
    } else if (model_.windowCount() > 0) {
        handle = model_.handles()[static_cast<std::size_t>(pick(model_.windowCount()))];
    }
    // Nothing is put into the Expect: the tree goes on listing a window that is gone until Find or
    // Refresh runs, and checkTrees() compares its entries with the model, where the window still
    // exists.
    const bool destroyed = desktop_->destroyWindow(handle);
    tally_.destroyedWindows += destroyed ? 1 : 0;
    return QStringLiteral("window %1 %2").arg(handle).arg(destroyed ? "destroyed" : "already gone");
}

// Show opens a window unless the count the class-data window shows is 0; the window
// reads the count afresh and reports one above what a dump holds.
void SoakSession::expectExtra(const ClassDataWindow& window, bool classBytes, Expect& expect) {
    const ClassDataFacts& facts = window.facts;
    // Two moments matter here. Whether the window was alive when its class-data window opened
    // decides if there is a count to show; whether it is alive now, asked further down, decides if
    // a large count can still cause an error.
    if (!facts.alive) {
        return;
    }
    const win16::WindowClass& windowClass = model_.classOf(facts.handle);
    const win16::WORD count = classBytes ? windowClass.clsExtra : windowClass.wndExtra;
    if (count == 0) {
        return;
    }
    expect.opened.push_back(Kind::Extra);
    // A count of 128 passes and 129 gives the range error. The extra-data window is expected in
    // both cases, because the error does not keep it from opening. For a window destroyed
    // meanwhile no box is expected, however large the count was.
    if (desktop_->isWindow(facts.handle) && count > 128) {
        expect.boxes << kRangeError;
    }
}

QString SoakSession::showExtra(bool classBytes, Expect& expect) {
    // The reference stays valid to the end of the method: classData_ is changed only by
    // checkWindows(), after the action.
    const ClassDataWindow& window =
        classData_[static_cast<std::size_t>(pick(static_cast<int>(classData_.size())))];
    expectExtra(window, classBytes, expect);
    QTest::mouseClick(part<QPushButton>(window.window, classBytes ? "btnClassX" : "btnWinX"),
                      Qt::LeftButton);
    return QStringLiteral("Show %1 bytes of the class-data window of %2")
        .arg(classBytes ? "class" : "window")
        .arg(window.facts.handle);
}

// Enter presses Close, or the Show button that has the focus.
QString SoakSession::closeClassData(bool byEnter, Expect& expect) {
    const ClassDataWindow& window =
        classData_[static_cast<std::size_t>(pick(static_cast<int>(classData_.size())))];
    // A window without a focus widget gets the key itself. The name of the focus widget is read
    // before the key is sent, since the key may close the window.
    QWidget* focus = window.window->focusWidget();
    QWidget* target = byEnter && focus != nullptr ? focus : window.window.data();
    const QString focusName = focus != nullptr ? focus->objectName() : QStringLiteral("none");
    // On either Show button Enter does what a click on it does, so an extra-data window is
    // expected and the class-data window stays. With the focus anywhere else Enter must close it,
    // as the Close button does.
    if (byEnter && (focusName == "btnClassX" || focusName == "btnWinX")) {
        expectExtra(window, focusName == "btnClassX", expect);
    } else {
        // The window is stored twice on purpose. The first becomes null when the window is
        // destroyed, which is the proof checkWindows() asks for; the second keeps the bare
        // address, by which the window is then taken out of the owned set.
        expect.released.push_back({window.window.data(), window.window.data()});
    }
    if (byEnter) {
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        QTest::mouseClick(part<QPushButton>(window.window, "btnExit"), Qt::LeftButton);
    }
    return QStringLiteral("%1 in the class-data window of %2 (focus %3)")
        .arg(byEnter ? "Enter" : "Close")
        .arg(window.facts.handle)
        .arg(focusName);
}

QString SoakSession::clickStyleBox(Expect& expect) {
    const ClassDataWindow& window =
        classData_[static_cast<std::size_t>(pick(static_cast<int>(classData_.size())))];
    const std::size_t row = static_cast<std::size_t>(pick(inspect::kStyleTable.size()));
    // A string of its own gives part() the terminated name it needs.
    const std::string name(inspect::kStyleTable[row].box);
    auto* box = part<QCheckBox>(window.window, name.c_str());
    expect.styleBox = box;
    // The same row is used in the table and in the flags, so both must keep one order. The style
    // is the one noted when the window opened, and the click must leave the box showing that
    // value, ticked or not.
    expect.styleBoxChecked = inspect::styleFlags(window.facts.style)[row];
    // The point is near the left edge, where the check mark is; the middle of a wide box can lie
    // beyond its text, where a click does nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
    return QStringLiteral("click %1 in the class-data window of %2")
        .arg(QString::fromStdString(name))
        .arg(window.facts.handle);
}

QString SoakSession::closeExtra(bool byEnter, Expect& expect) {
    TWnd_Extra* window = extras_[static_cast<std::size_t>(pick(static_cast<int>(extras_.size())))];
    // Enter and Close have the same result here whichever widget has the focus: the window is
    // destroyed, not hidden.
    expect.released.push_back({window, window});
    if (byEnter) {
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window, Qt::Key_Return);
    } else {
        QTest::mouseClick(part<QPushButton>(window, "btnClose"), Qt::LeftButton);
    }
    return QStringLiteral("%1 in an extra-data window").arg(byEnter ? "Enter" : "Close");
}

QString SoakSession::closeAbout(bool byEnter, Expect& expect) {
    // OK only hides an About box, so abouts_ goes on holding boxes the user no longer sees. The
    // choice is made among the visible ones, and weight() makes sure there is one.
    const std::vector<QWidget*> shown = visibleAbouts();
    QWidget* about = shown[static_cast<std::size_t>(pick(static_cast<int>(shown.size())))];
    expect.hidden.emplace_back(about);
    if (byEnter) {
        QWidget* focus = about->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : about, Qt::Key_Return);
    } else {
        QTest::mouseClick(part<QPushButton>(about, "OKButton"), Qt::LeftButton);
    }
    return QStringLiteral("%1 in an About box").arg(byEnter ? "Enter" : "OK");
}

// A command of the tree's menu, by its key or from the menu, with the main window active
// (the user comes back to it first).
QString SoakSession::treeCommand(bool fromMenu, Expect& expect) {
    // The two arrays belong together by position: a command added to one needs the name of its
    // action at the same place in the other.
    static constexpr std::array commands{Command::Pick, Command::Highlight, Command::Refresh,
                                         Command::Search, Command::Copy};
    static constexpr std::array<const char*, 5> names{"actPick", "actHighlight", "actRefresh",
                                                      "actSearch", "actCopy"};
    const auto chosen = static_cast<std::size_t>(pick(commands.size()));
    const Command command = commands[chosen];
    auto* action = part<QAction>(form_, names[chosen]);
    // The key is meant for the tree of the active window. Activating the window and giving the
    // tree the focus stops an earlier step in another window from deciding where it goes.
    form_->activateWindow();
    QApplication::setActiveWindow(form_);
    tree_->setFocus();
    QGuiApplication::clipboard()->setText(kClipboardBefore);
    if (!fromMenu) {
        // The key is pressed even when the action is disabled; then no effect is expected, and the
        // general checks show whether there was one.
        if (action->isEnabled()) {
            expectCommand(command, expect);
        }
        const QKeySequence key = action->shortcut();
        // Only the first combination of the shortcut is pressed, so the commands must have
        // shortcuts of a single combination.
        QTest::keyClick(tree_, key[0].key(), key[0].keyboardModifiers());
        return QStringLiteral("key %1 on %2 of %3")
            .arg(key.toString(), entry(entries().selected()))
            .arg(entries().count());
    }
    const QString how = openTreeMenu();
    auto* menu = part<QMenu>(form_, "TreeMenu");
    if (!menu->isVisible()) {
        // Set when the input could not be given as planned. verify() returns this text before it
        // looks at anything else, since the other expectations mean nothing then.
        expect.failure = QStringLiteral("the tree's menu did not open by ") + how;
        return how;
    }
    // A disabled command cannot be chosen from the menu, so the menu is closed again. One time in
    // six the user changes their mind about an enabled one as well. Neither case expects anything
    // of the program.
    if (!action->isEnabled() || pick(6) == 0) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return how + QStringLiteral(", then Esc");
    }
    // Worked out once the menu is open and before Enter, so that it describes the tree exactly as
    // the command will find it.
    expectCommand(command, expect);
    // Down until the command is reached (the disabled ones are passed over), then Enter.
    for (int presses = 0; menu->activeAction() != action && presses < 8; ++presses) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    // The eight presses are a limit that ends the loop if Down never gets to the command. Esc then
    // closes the menu, so that it does not stay open after the failed step.
    if (menu->activeAction() != action) {
        expect.failure = QStringLiteral("Down in the tree's menu never reached ") + action->text();
        QTest::keyClick(menu, Qt::Key_Escape);
        return how;
    }
    QTest::keyClick(menu, Qt::Key_Return);
    return how + QStringLiteral(", then ") + action->text() +
           QStringLiteral(" on %1 of %2").arg(entry(entries().selected())).arg(entries().count());
}

// The right button on the current row, the context-menu key or Shift+F10.
QString SoakSession::openTreeMenu() {
    switch (pick(3)) {
    case 0: {
        const QRect row = tree_->visualRect(tree_->currentIndex());
        // The current row may have no rectangle, as in an empty tree; the request then goes to a
        // point near the top left corner.
        const QPoint at = row.isValid() ? row.center() : QPoint(8, 8);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree_->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree_->viewport(), &request);
        return QStringLiteral("the tree's menu by the right button");
    }
    case 1:
        pressContextMenuKey(tree_);
        return QStringLiteral("the tree's menu by the context-menu key");
    default:
        QTest::keyClick(tree_, Qt::Key_F10, Qt::ShiftModifier);
        return QStringLiteral("the tree's menu by Shift+F10");
    }
}

void SoakSession::expectCommand(Command command, Expect& expect) {
    switch (command) {
    case Command::Refresh:
        // Has to be recorded now, because Refresh builds the tree anew and nothing of the old one
        // is left to compare with.
        expect.refresh = refreshFacts();
        break;
    case Command::Search:
        // The dialog is hidden on closing and used again, so only the first Search of a session
        // opens a new window.
        if (!search_) {
            expect.opened.push_back(Kind::Search);
        }
        break;
    case Command::Copy:
        // For an entry this is its line as the listing writes it. In an empty tree Copy must leave
        // the clipboard alone, so the text put there beforehand is expected back.
        expect.clipboard = entries().count() > 0 ? QString::fromStdString(winlist::entryLine(
                                                       entries(), handles(), entries().selected()))
                                                 : kClipboardBefore;
        break;
    default:
        break; // no screen to pick from or highlight on: nothing happens
    }
}

// A handle in decimal or hex, a piece of a title, or what no window holds.
QString SoakSession::searchFor(Expect& expect) {
    // Kept in one case out of four, on a desktop without windows, and when a piece of a title was
    // to be taken from an untitled window.
    QString text = QStringLiteral("no such window \u00a7");
    if (model_.windowCount() > 0 && pick(4) != 0) {
        // The handle may belong to a window already destroyed or not listed, so a search may well
        // end with nothing found; checkSearch() accepts either answer and tests it.
        const win16::HWND hwnd =
            model_.handles()[static_cast<std::size_t>(pick(model_.windowCount()))];
        const QString title = win16::cp1252ToUnicode(model_.titleOf(hwnd));
        switch (pick(3)) {
        case 0:
            text = QString::number(hwnd);
            break;
        case 1:
            // Filled up to four digits: handle 255 becomes 0x00ff.
            text = QStringLiteral("0x%1").arg(hwnd, 4, 16, QLatin1Char('0'));
            break;
        default:
            if (!title.isEmpty()) {
                // One to four characters from a random place, fewer at the end of the title. They
                // are put in upper case, so a title in lower case is found only if the search
                // ignores case.
                const int from = pick(static_cast<int>(title.size()));
                text = title.mid(from, 1 + pick(4)).toUpper();
            }
        }
    }
    auto* box = part<QLineEdit>(search_, "edtSearch");
    // The user comes to the dialog and clicks into its box.
    search_->activateWindow();
    QApplication::setActiveWindow(search_);
    box->setFocus(Qt::MouseFocusReason);
    // Cleared, so that what this search says is told apart from what the last one said.
    part<QLabel>(search_, "lblStatus")->clear();
    box->setText(text);
    // Holds the tree as it is before the search, for checkSearch() to prove that a search without
    // result changed nothing. An empty tree is marked, because the search then runs Find first.
    expect.search =
        SearchFacts{text, winlist::treeListing(entries(), handles()), entries().count() == 0};
    // Allows a range error without demanding it, since whether the search gets to an entry past
    // 32767 depends on what it finds.
    expect.mayFailRangeCheck = entries().count() > 32767;
    const bool byEnter = pick(2) == 0;
    if (byEnter) {
        QTest::keyClick(box, Qt::Key_Return);
    } else {
        QTest::mouseClick(part<QPushButton>(search_, "btnFindNext"), Qt::LeftButton);
    }
    return QStringLiteral("search for \"%1\" by %2 from %3 of %4")
        .arg(text, byEnter ? "Enter" : "Find Next", entry(entries().selected()))
        .arg(entries().count());
}

QString SoakSession::closeSearch() {
    // Esc goes to the edit box, where the user would be typing. Both ways must end with the dialog
    // hidden, which act() has already noted.
    if (pick(2) == 0) {
        QTest::keyClick(part<QLineEdit>(search_, "edtSearch"), Qt::Key_Escape);
        return QStringLiteral("Esc in the search dialog");
    }
    QTest::mouseClick(part<QPushButton>(search_, "btnClose"), Qt::LeftButton);
    return QStringLiteral("Close in the search dialog");
}

bool SoakSession::searchVisible() const {
    return search_ && search_->isVisible();
}

// The windows of an entry and the entries above it, from the top.
std::vector<win16::HWND> SoakSession::pathOf(int index) const {
    // Windows are used rather than indices because an index changes whenever entries come or go
    // above it, while a path still fits after a Refresh. With entry 5 below 4 and 4 below 3 the
    // result is the handles of 3, 4 and 5, in that order.
    std::vector<win16::HWND> path;
    for (int at = index; at != 0; at = entries().parent(at)) {
        path.insert(path.begin(), handleAt(at));
    }
    return path;
}

SoakSession::RefreshFacts SoakSession::refreshFacts() const {
    RefreshFacts facts;
    for (int i = 1; i <= entries().count(); ++i) {
        // Entries with children are noted whether they are expanded or not, and the two lists stay
        // in step: expanded[k] is the state of the entry at opened[k].
        if (entries().hasChildren(i)) {
            facts.opened.push_back(pathOf(i));
            facts.expanded.push_back(entries().expanded(i));
        }
    }
    // Shown: every ancestor open.
    for (int i = 1; i <= entries().selected(); ++i) {
        bool shown = true;
        for (int at = entries().parent(i); at != 0 && shown; at = entries().parent(at)) {
            shown = entries().expanded(at);
        }
        if (shown) {
            // In tree order, so the selected entry comes last if it is shown; checkRefresh() reads
            // the list from its end.
            facts.shownToSelected.push_back(pathOf(i));
        }
    }
    return facts;
}

// Goes down from the root, one window of the path per level, and stops where no child has the next
// handle. It returns the index of the last entry found and puts the number of levels into reached:
// for a path of three whose last window is not listed, reached is 2 and the index is that of the
// second. A caller that needs the whole path must compare reached with its length.
int SoakSession::entryAlong(const std::vector<win16::HWND>& path, std::size_t* reached) const {
    vcl::Outline::ItemId item = vcl::Outline::kRoot;
    std::size_t steps = 0;
    for (const win16::HWND hwnd : path) {
        // The root is nobody's child, so it can stand for "not found" here.
        vcl::Outline::ItemId next = vcl::Outline::kRoot;
        for (int row = 0; row < entries().childCount(item); ++row) {
            const vcl::Outline::ItemId child = entries().childAt(item, row);
            if (handleAt(entries().indexOf(child)) == hwnd) {
                next = child;
                break;
            }
        }
        if (next == vcl::Outline::kRoot) {
            break;
        }
        item = next;
        ++steps;
    }
    *reached = steps;
    // 0 when not even the first window was found, or when the path is empty.
    return item == vcl::Outline::kRoot ? 0 : entries().indexOf(item);
}

// What the search dialog finds: a title or class name holding the text in any case, or a
// handle holding it in decimal, or in hex after 0x.
bool SoakSession::matches(win16::HWND hwnd, const QString& text) const {
    // Handle 1234 matches "23", for example. This needs no living window, so an entry whose window
    // is gone can still be found by its number.
    if (QString::number(hwnd).contains(text)) {
        return true;
    }
    // Handle 1234 is 04d2 in hex, so "0x4d" matches it. A bare "0x" is ruled out because nothing
    // would be left after the prefix, and an empty text is contained in every handle.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && text.size() > 2 &&
        QStringLiteral("%1")
            .arg(hwnd, 4, 16, QLatin1Char('0'))
            .contains(text.mid(2), Qt::CaseInsensitive)) {
        return true;
    }
    // A window gone has no title and no class name any more.
    return desktop_->isWindow(hwnd) &&
           (win16::cp1252ToUnicode(model_.titleOf(hwnd)).contains(text, Qt::CaseInsensitive) ||
            win16::cp1252ToUnicode(model_.classNameOf(hwnd)).contains(text, Qt::CaseInsensitive));
}

std::vector<QWidget*> SoakSession::visibleAbouts() const {
    std::vector<QWidget*> shown;
    for (const auto& about : abouts_) {
        if (about && about->isVisible()) {
            shown.push_back(about);
        }
    }
    return shown;
}

// Only the first problem is reported, but the state that later steps depend on is updated all the
// same. checkWindows() is part of that: besides comparing, it takes newly opened windows into the
// lists from which later actions pick.
QString SoakSession::verify(const Expect& expect, std::size_t boxesBefore, int errorsBefore) {
    if (!expect.failure.isEmpty()) {
        return expect.failure;
    }
    QString problem = checkBoxes(expect, boxesBefore, errorsBefore);
    if (problem.isEmpty() && QApplication::activePopupWidget() != nullptr) {
        problem = QStringLiteral("a menu is still open after the action");
    }
    if (problem.isEmpty()) {
        problem = checkWindows(expect);
    }
    if (problem.isEmpty() && expect.styleBox &&
        expect.styleBox->isChecked() != expect.styleBoxChecked) {
        problem = QStringLiteral("a clicked style box changed what it shows");
    }
    if (expect.runsFind) {
        // Set even when a problem was found already, and before checkCommands() runs further down,
        // which compares the buttons with it.
        commandsEnabled_ = true;
        if (problem.isEmpty()) {
            problem = checkTopLevel();
        }
    }
    if (expect.refresh) {
        commandsEnabled_ = true; // Refresh runs Find
        if (problem.isEmpty()) {
            problem = checkRefresh(*expect.refresh);
        }
    }
    if (expect.search) {
        // A search in an empty tree runs Find, which enables the commands as well; in a filled
        // tree they were enabled before.
        commandsEnabled_ = commandsEnabled_ || expect.search->emptyTree;
        if (problem.isEmpty()) {
            problem = checkSearch(*expect.search);
        }
    }
    if (expect.clipboard && problem.isEmpty()) {
        problem = checkClipboard(*expect.clipboard);
    }
    // These four hold after any action whatever. They run in this order and stop at the first
    // problem, so the trees are known to agree before the view is compared with them.
    for (const auto check : {&SoakSession::checkCommands, &SoakSession::checkTrees,
                             &SoakSession::checkView, &SoakSession::checkIcons}) {
        if (problem.isEmpty()) {
            problem = (this->*check)();
        }
    }
    return problem;
}

QString SoakSession::checkBoxes(const Expect& expect, std::size_t boxesBefore, int errorsBefore) {
    QStringList seen;
    int errorBoxes = 0;
    for (std::size_t i = boxesBefore; i < watcher_->boxes().size(); ++i) {
        const SeenBox& box = watcher_->boxes()[i];
        seen << box.caption + QStringLiteral(": ") + box.text;
        // Only the application's own error boxes count here. The icon error is a message dialog
        // with no errorShown signal to match, so counting it would make the two numbers differ.
        errorBoxes += box.objectName == QLatin1String("vcl_error_box") ? 1 : 0;
        // Counted before the comparison, so the summary includes unexpected boxes too.
        ++tally_.boxes[seen.back()];
    }
    // A search that opens an entry past index 32767 stops at the child walk's range check.
    const bool searchStopped =
        expect.mayFailRangeCheck && expect.boxes.isEmpty() && seen == QStringList{kRangeError};
    // The lists are compared in order, so two expected boxes must also come in the expected
    // sequence.
    if (seen != expect.boxes && !searchStopped) {
        return QStringLiteral("boxes shown: [%1], expected: [%2]")
            .arg(seen.join(QStringLiteral("; ")), expect.boxes.join(QStringLiteral("; ")));
    }
    if (errorBoxes != errorsShown_ - errorsBefore) {
        return QStringLiteral("%1 error boxes shown, but the application told of %2")
            .arg(errorBoxes)
            .arg(errorsShown_ - errorsBefore);
    }
    return {};
}

void SoakSession::forgetClosedWindows() {
    // A pointer becomes null when its window is destroyed. With those removed, the actions can
    // pick any element and use it without a test, and checkIcons() counts only windows that are
    // still open.
    std::erase_if(classData_, [](const ClassDataWindow& w) { return w.window.isNull(); });
    std::erase_if(extras_, [](const QPointer<TWnd_Extra>& w) { return w.isNull(); });
}

// The program owns the windows it had, plus those the action opened, less those closed.
QString SoakSession::checkWindows(const Expect& expect) {
    std::set<QWidget*> remaining = owned_;
    for (const Released& released : expect.released) {
        if (released.window) {
            return QStringLiteral("a closed window was not destroyed");
        }
        // Taken out before the search for new windows. A window opened in the same step may get
        // the address of a destroyed one and would otherwise pass for the old window.
        remaining.erase(released.address);
    }
    for (const auto& hidden : expect.hidden) {
        // Covers About boxes and the search dialog alike: hidden, but not destroyed.
        if (!hidden || hidden->isVisible()) {
            return QStringLiteral("OK did not hide its About box, or destroyed it");
        }
    }
    const std::vector<QWidget*> owned = app_->ownedWindows();
    const std::set<QWidget*> ownedSet(owned.begin(), owned.end());
    const auto lost =
        std::ranges::count_if(remaining, [&](QWidget* w) { return !ownedSet.contains(w); });
    if (lost > 0) {
        return QStringLiteral("the program gave up %1 windows that no one closed").arg(lost);
    }
    std::vector<QWidget*> opened;
    // Keeps the order in which the application lists its windows; the loop below pairs them with
    // the expected kinds by position.
    std::ranges::copy_if(owned, std::back_inserter(opened),
                         [&](QWidget* w) { return !remaining.contains(w); });
    // The numbers must agree before the loop below, which uses one index for both lists.
    if (opened.size() != expect.opened.size()) {
        QStringList kinds;
        for (QWidget* window : opened) {
            kinds << QString::fromLatin1(window->metaObject()->className());
        }
        return QStringLiteral("%1 windows opened (%2), expected %3")
            .arg(opened.size())
            .arg(kinds.join(QStringLiteral(", ")))
            .arg(expect.opened.size());
    }
    forgetClosedWindows();
    std::size_t nextFacts = 0;
    for (std::size_t i = 0; i < opened.size(); ++i) {
        const Kind kind = expect.opened[i];
        QWidget* window = opened[i];
        ++tally_.opened[kindName(kind)];
        // The type of the window and the expected kind must agree, or the chain ends in the
        // message. nextFacts moves on only for a class-data window, so it stays in step with the
        // facts however the kinds are mixed.
        if (auto* classData = qobject_cast<TClassData*>(window);
            classData && kind == Kind::ClassData) {
            classData_.push_back({classData, expect.classData.at(nextFacts++)});
        } else if (auto* extra = qobject_cast<TWnd_Extra*>(window); extra && kind == Kind::Extra) {
            extras_.emplace_back(extra);
        } else if (auto* about = qobject_cast<TQuarrow_About*>(window);
                   about && kind == Kind::About) {
            abouts_.emplace_back(about);
        } else if (auto* search = qobject_cast<TQuarrow_Search*>(window);
                   search && kind == Kind::Search) {
            search_ = search;
        } else {
            return QStringLiteral("a %1 opened where a %2 window was expected")
                .arg(QString::fromLatin1(window->metaObject()->className()), kindName(kind));
        }
    }
    // Done only when everything fitted. An early return leaves the old set, which does no harm, as
    // the session ends with the first problem.
    owned_ = ownedSet;
    return {};
}

// Every window that Find lists, in the window manager's order, and nothing below them.
QString SoakSession::checkTopLevel() const {
    std::vector<win16::HWND> listed;
    // The model's handles are in tree order, so those that pass the test stand in the order Find
    // must use. Destroyed windows are left out, and so are those the model says are not listed.
    for (const win16::HWND hwnd : model_.handles()) {
        if (model_.parentOf(hwnd) == 0 && desktop_->isWindow(hwnd) &&
            model_.listedText(hwnd, true)) {
            listed.push_back(hwnd);
        }
    }
    // The count takes in entries at every level, so if it matches and each entry is at level 1,
    // nothing is listed below them.
    if (static_cast<std::size_t>(entries().count()) != listed.size()) {
        return QStringLiteral("Find listed %1 entries of %2 listable top-level windows")
            .arg(entries().count())
            .arg(listed.size());
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (entries().level(index) != 1 || handleAt(index) != listed[i]) {
            return QStringLiteral("Find listed %1 where window %2 comes")
                .arg(entry(index))
                .arg(listed[i]);
        }
    }
    return {};
}

// Item i of both trees describes the window the handle text names, listed where the walks
// can list it: a top-level window at the top, a descendant of the parent entry's window below.
QString SoakSession::checkTrees() const {
    const vcl::Outline& a = entries();
    const vcl::Outline& b = handles();
    if (a.count() != b.count()) {
        return QStringLiteral("Outline1 has %1 items, Outline2 %2").arg(a.count()).arg(b.count());
    }
    // One element more than there are entries, so that the index from 1 can be used directly. A
    // parent comes before its children in the outline's order, so its handle is already filled in
    // when a child looks it up.
    std::vector<win16::HWND> handlesByIndex(static_cast<std::size_t>(a.count()) + 1, 0);
    for (int i = 1; i <= a.count(); ++i) {
        if (a.level(i) != b.level(i) || a.parent(i) != b.parent(i) ||
            a.hasChildren(i) != b.hasChildren(i)) {
            return QStringLiteral("the trees differ at index %1: level %2/%3, parent %4/%5, "
                                  "children %6/%7")
                .arg(i)
                .arg(a.level(i))
                .arg(b.level(i))
                .arg(a.parent(i))
                .arg(b.parent(i))
                .arg(a.hasChildren(i))
                .arg(b.hasChildren(i));
        }
        // Only Outline1 is opened and closed; its twin must keep every item collapsed.
        if (b.expanded(i)) {
            return QStringLiteral("Outline2 has item %1 expanded").arg(i);
        }
        const std::string text = b.text(i);
        const win16::HWND hwnd = handleAt(i);
        // The number is turned back into text and compared, so a handle written in another way,
        // with a leading zero for instance, is a mistake even though it reads as the right number.
        if (hwnd == 0 || std::to_string(hwnd) != text || !model_.knows(hwnd)) {
            return QStringLiteral("item %1 of Outline2 holds %2, which names no window of the "
                                  "desktop")
                .arg(i)
                .arg(quoted(text));
        }
        handlesByIndex[static_cast<std::size_t>(i)] = hwnd;
        const bool topLevel = a.level(i) == 1;
        // The model knows destroyed windows as well, so an entry is held to the text its window
        // had when it was listed. The level matters because a window may be listed by different
        // rules at the top and below.
        const auto listedText = model_.listedText(hwnd, topLevel);
        if (!listedText || a.text(i) != *listedText) {
            return QStringLiteral(
                       "item %1 of Outline1 holds %2 for window %3, which is listed as %4")
                .arg(i)
                .arg(quoted(a.text(i)))
                .arg(hwnd)
                .arg(listedText ? quoted(*listedText) : QStringLiteral("nothing"));
        }
        const win16::HWND parent =
            topLevel ? 0 : handlesByIndex[static_cast<std::size_t>(a.parent(i))];
        // Below the top it is enough that the parent entry's window is somewhere above this one;
        // it need not be the direct parent.
        if (topLevel ? model_.parentOf(hwnd) != 0 : !model_.isAncestor(parent, hwnd)) {
            return QStringLiteral(
                       "window %1 is listed at index %2 below %3, which does not hold it")
                .arg(hwnd)
                .arg(i)
                .arg(parent);
        }
    }
    return {};
}

// The selected index names an item, or 0 in an empty tree; the view shows it current and
// every entry with children open exactly when the outline has it expanded.
QString SoakSession::checkView() const {
    const int count = entries().count();
    const int selected = entries().selected();
    // An empty tree must have 0 selected, any other an index from 1 to the count.
    if (count == 0 ? selected != 0 : selected < 1 || selected > count) {
        return QStringLiteral("selected index %1 in a tree of %2").arg(selected).arg(count);
    }
    if (tree_->currentIndex() != tree_->adapter().modelIndexAt(selected)) {
        return QStringLiteral("the tree shows row %1 current, but entry %2 is selected")
            .arg(tree_->adapter().outline().indexOf(
                vcl::OutlineModelAdapter::itemOf(tree_->currentIndex())))
            .arg(selected);
    }
    for (int i = 1; i <= count; ++i) {
        // Entries without children are left out, since being open or closed shows nothing there.
        if (entries().hasChildren(i) &&
            tree_->isExpanded(tree_->adapter().modelIndexAt(i)) != entries().expanded(i)) {
            return QStringLiteral("the tree shows %1 %2, but the outline has it %3")
                .arg(entry(i), entries().expanded(i) ? "closed" : "open",
                     entries().expanded(i) ? "expanded" : "collapsed");
        }
    }
    return {};
}

// The top-level entries are the listable top-level windows still there, in order.
QString SoakSession::checkTopLevelEntries() const {
    std::vector<win16::HWND> listed;
    for (const win16::HWND hwnd : model_.handles()) {
        if (model_.parentOf(hwnd) == 0 && desktop_->isWindow(hwnd) &&
            model_.listedText(hwnd, true)) {
            listed.push_back(hwnd);
        }
    }
    const vcl::Outline& tree = entries();
    // Counts the children of the root only, where checkTopLevel() counts all entries: Refresh
    // opens entries again, so there may be others below them.
    if (static_cast<std::size_t>(tree.childCount(vcl::Outline::kRoot)) != listed.size()) {
        return QStringLiteral("Refresh listed %1 top-level entries of %2 listable windows")
            .arg(tree.childCount(vcl::Outline::kRoot))
            .arg(listed.size());
    }
    for (std::size_t row = 0; row < listed.size(); ++row) {
        // The row has to be turned into an index through the item. With three entries below the
        // third top-level one, the fourth is at row 3 but has index 7.
        const int index = tree.indexOf(tree.childAt(vcl::Outline::kRoot, static_cast<int>(row)));
        if (handleAt(index) != listed[row]) {
            return QStringLiteral("Refresh listed %1 where window %2 comes")
                .arg(entry(index))
                .arg(listed[row]);
        }
    }
    return {};
}

// Every entry opened before whose windows are all still there is open again as it was, no
// other entry is opened, and the selected entry is the one of the same windows, or the
// nearest entry shown above it that is still there, or the first.
QString SoakSession::checkRefresh(const RefreshFacts& facts) const {
    if (QString problem = checkTopLevelEntries(); !problem.isEmpty()) {
        return problem;
    }
    const auto alive = [this](const std::vector<win16::HWND>& path) {
        return std::ranges::all_of(path, [this](win16::HWND h) { return desktop_->isWindow(h); });
    };
    std::set<std::vector<win16::HWND>> opened;
    for (std::size_t k = 0; k < facts.opened.size(); ++k) {
        const std::vector<win16::HWND>& path = facts.opened[k];
        // Added even when a window of the path is gone, since the set is used below to ask what
        // was open before, not what still must be.
        opened.insert(path);
        // With any window of the path destroyed, the entry need not come back.
        if (!alive(path)) {
            continue;
        }
        std::size_t reached = 0;
        const int index = entryAlong(path, &reached);
        if (reached != path.size()) {
            return QStringLiteral("Refresh lost the opened entry of window %1").arg(path.back());
        }
        // The children may have been destroyed since; an entry that has none now has no state to
        // compare.
        if (entries().hasChildren(index) && entries().expanded(index) != facts.expanded[k]) {
            return QStringLiteral("Refresh left %1 %2, it was %3")
                .arg(entry(index), entries().expanded(index) ? "open" : "closed",
                     facts.expanded[k] ? "open" : "closed");
        }
    }
    // Having children in the tree means having been opened, so an entry with children whose path
    // was not noted before was opened by Refresh itself.
    for (int i = 1; i <= entries().count(); ++i) {
        if (entries().hasChildren(i) && !opened.contains(pathOf(i))) {
            return QStringLiteral("Refresh opened %1, which was not open").arg(entry(i));
        }
    }
    // The selected entry's windows, or else the nearest entry shown above it that is there.
    int expected = entries().count() > 0 ? 1 : 0;
    // Starts with the selected entry and goes upwards through the entries that were shown. If the
    // last of three is gone and the second is still there, the second must be selected. When none
    // is found the first entry is expected, or 0 in an empty tree.
    for (auto was = facts.shownToSelected.rbegin(); was != facts.shownToSelected.rend(); ++was) {
        std::size_t reached = 0;
        const int index = entryAlong(*was, &reached);
        if (reached == was->size()) {
            expected = index;
            break;
        }
    }
    if (entries().selected() != expected) {
        return QStringLiteral("Refresh selected %1 instead of %2")
            .arg(entry(entries().selected()), entry(expected));
    }
    return {};
}

// Found: the selected entry's window holds the text. Not found: the tree is as it was
// (or as Find made it on an empty tree).
QString SoakSession::checkSearch(const SearchFacts& facts) const {
    const QString status = part<QLabel>(search_, "lblStatus")->text();
    if (status.startsWith(QLatin1String("Found: "))) {
        const win16::HWND hwnd = handleAt(entries().selected());
        if (!matches(hwnd, facts.text)) {
            return QStringLiteral("the search for \"%1\" selected %2, which does not hold it")
                .arg(facts.text, entry(entries().selected()));
        }
        return {};
    }
    if (status == QStringLiteral("\"%1\" not found.").arg(facts.text)) {
        // The search ran Find first, so the tree has changed rightly and must now be a fresh list
        // of the top-level windows.
        if (facts.emptyTree) {
            return checkTopLevel();
        }
        if (winlist::treeListing(entries(), handles()) != facts.listing) {
            return QStringLiteral("a search that found nothing changed the tree");
        }
        return {};
    }
    // Stopped by the range check: its box was seen, and the line says nothing new.
    if (status.isEmpty() && !watcher_->boxes().empty() &&
        watcher_->boxes().back().text == QStringLiteral("Range check error.")) {
        return {};
    }
    return QStringLiteral("the search for \"%1\" says \"%2\"").arg(facts.text, status);
}

QString SoakSession::checkClipboard(const QString& expected) const {
    const QString copied = QGuiApplication::clipboard()->text();
    if (copied != expected) {
        return QStringLiteral("Copy left \"%1\" on the clipboard, not \"%2\"")
            .arg(copied, expected);
    }
    return {};
}

// ClassInfo, Children and Collapse are enabled by the first Find, and for good.
QString SoakSession::checkCommands() const {
    for (const char* name : {"btnInfo", "btnChildren", "btnCollapse"}) {
        if (part<QPushButton>(form_, name)->isEnabled() != commandsEnabled_) {
            return QStringLiteral("%1 is %2")
                .arg(QString::fromLatin1(name), commandsEnabled_ ? "disabled" : "enabled");
        }
    }
    return {};
}

// Class icons belong to the window class, and the program may destroy only the copies it made. As
// many copies must live as there are open class-data windows that made one: with two open, one of
// them over a stale icon, that is 1.
QString SoakSession::checkIcons() const {
    if (desktop_->classIconDestroyRequests() != 0) {
        return QStringLiteral("the program asked to destroy a class icon");
    }
    const auto copies = std::ranges::count_if(
        classData_, [](const ClassDataWindow& w) { return w.facts.copiedIcon; });
    if (desktop_->liveIconCopies() != static_cast<std::size_t>(copies)) {
        return QStringLiteral("%1 icon copies live for %2 class-data windows that copied one")
            .arg(desktop_->liveIconCopies())
            .arg(copies);
    }
    return {};
}

// Exit, as the user ends the program: every window goes, and every copied icon with it.
QString SoakSession::exitProgram() {
    // Remembered before the exit, because afterwards the application's list no longer tells
    // whether the windows were destroyed or merely given up.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* window : app_->ownedWindows()) {
        windows.emplace_back(window);
    }
    // run() does not return until the program ends, so the click has to be queued beforehand and
    // is made from inside the event loop.
    QTimer::singleShot(0, form_, [this] {
        QTest::mouseClick(part<QPushButton>(form_, "btnExit"), Qt::LeftButton);
    });
    const int status = app_->run();
    // The main window is gone with the program, so neither pointer may be used from here on.
    form_ = nullptr;
    tree_ = nullptr;
    trace_ << QStringLiteral("Exit");
    if (status != 0) {
        return QStringLiteral("the program ended with status %1").arg(status);
    }
    // Both are needed: the application must own nothing, and each window it had must really have
    // been destroyed.
    if (!app_->ownedWindows().empty() ||
        std::ranges::any_of(windows, [](const QPointer<QWidget>& w) { return !w.isNull(); })) {
        return QStringLiteral("a window outlived Exit");
    }
    if (desktop_->liveIconCopies() != 0 || desktop_->classIconDestroyRequests() != 0) {
        return QStringLiteral("after Exit %1 icon copies live, %2 class icons asked to go")
            .arg(desktop_->liveIconCopies())
            .arg(desktop_->classIconDestroyRequests());
    }
    return {};
}

} // namespace testing
