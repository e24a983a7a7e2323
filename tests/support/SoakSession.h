#pragma once

// One run of the program in the soak test: a random desktop, the real main window on it,
// random user actions until Exit. Before each action the session says what the action
// must do (the windows it opens or closes, the boxes it shows, whether it lists the
// desktop); after it, that and the invariants of the whole program are checked.

#include "support/BoxWatcher.h"
#include "support/RandomDesktop.h"
#include "win16/win16.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

class QCheckBox;
class QWidget;
class TClassData;
class TQuarrow_About;
class TQuarrow_Search;
class TQuarrow_Main;
class TWnd_Extra;

namespace vcl {
class Application;
class Outline;
class OutlineView;
} // namespace vcl

namespace win16 {
class SimulatedDesktop;
}

namespace testing {

// What the soak did and saw, for its summary.
struct SoakTally {
    int sessions = 0;
    int actions = 0;
    int destroyedWindows = 0;
    std::map<QString, int> opened; // by kind of window
    std::map<QString, int> boxes;  // by caption and text
};

class SoakSession {
public:
    SoakSession(std::mt19937& random, SoakTally& tally, QStringList& trace, bool print);
    ~SoakSession();
    SoakSession(const SoakSession&) = delete;
    SoakSession& operator=(const SoakSession&) = delete;

    // Runs this many actions, then Exit. Empty when every check held, otherwise the first
    // thing that went wrong.
    QString run(int actions);

    // The windows an action can open.
    enum class Kind { ClassData, Extra, About, Search };

private:
    // What a class-data window read when it opened.
    struct ClassDataFacts {
        win16::HWND handle = 0;
        bool alive = false;
        bool copiedIcon = false;
        win16::WORD style = 0;
    };
    struct ClassDataWindow {
        QPointer<TClassData> window;
        ClassDataFacts facts;
    };

    // A window the action closes: gone from the program, and destroyed.
    struct Released {
        QWidget* address = nullptr;
        QPointer<QWidget> window;
    };

    // What Refresh must keep: the entries opened, by the windows from the top down, and the
    // entries shown from the top down to the selected one (the last), which the selection
    // falls back on.
    struct RefreshFacts {
        std::vector<std::vector<win16::HWND>> opened;
        std::vector<bool> expanded;
        std::vector<std::vector<win16::HWND>> shownToSelected;
    };
    // A search typed in the dialog, and the tree before it.
    struct SearchFacts {
        QString text;
        std::string listing;
        bool emptyTree = false;
    };

    // What the next action must do.
    struct Expect {
        std::vector<Kind> opened;
        std::vector<ClassDataFacts> classData; // one per ClassData in opened, in order
        std::vector<Released> released;
        std::vector<QPointer<QWidget>> hidden;
        QStringList boxes; // "caption: text", in order
        bool runsFind = false;
        QPointer<QCheckBox> styleBox; // clicked: shows its flag all the same
        bool styleBoxChecked = false;
        std::optional<RefreshFacts> refresh;
        std::optional<QString> clipboard; // what Copy leaves on the clipboard
        std::optional<SearchFacts> search;
        bool mayFailRangeCheck = false; // a search may open an entry past index 32767
        QString failure;                // the action could not be done as it should
    };

    // The commands of the tree's menu, in its order.
    enum class Command { Pick, Highlight, Refresh, Search, Copy };

    QString step();
    QString act(Expect& expect);
    QString exitProgram();
    void settle();
    int weight(int action) const;

    // Actions; each says what it must do, does it and tells what it did.
    QString clickCommand(const char* button);
    QString clickRow(bool twice, Expect& expect);
    QString clickPoint(bool twice, Expect& expect);
    QString clickTree(QPoint at, bool twice, Expect& expect);
    QString pressKey(Expect& expect);
    QString resize(Expect& expect);
    QSize ordinarySize() const;
    QString destroyWindow();
    QString showExtra(bool classBytes, Expect& expect);
    QString closeClassData(bool byEnter, Expect& expect);
    QString clickStyleBox(Expect& expect);
    QString closeExtra(bool byEnter, Expect& expect);
    QString closeAbout(bool byEnter, Expect& expect);
    QString treeCommand(bool fromMenu, Expect& expect);
    QString openTreeMenu();
    QString searchFor(Expect& expect);
    QString closeSearch();

    void expectCommand(Command command, Expect& expect);
    RefreshFacts refreshFacts() const;
    std::vector<win16::HWND> pathOf(int index) const;
    // The entry reached from the top by these windows, as far as they are still listed.
    int entryAlong(const std::vector<win16::HWND>& path, std::size_t* reached) const;
    bool matches(win16::HWND hwnd, const QString& text) const;
    bool searchVisible() const;

    void expectShowClassData(Expect& expect);
    void expectExtra(const ClassDataWindow& window, bool classBytes, Expect& expect);

    // Checks after every action.
    QString verify(const Expect& expect, std::size_t boxesBefore, int errorsBefore);
    QString checkBoxes(const Expect& expect, std::size_t boxesBefore, int errorsBefore);
    QString checkWindows(const Expect& expect);
    QString checkTopLevel() const;
    QString checkTrees() const;
    QString checkView() const;
    QString checkCommands() const;
    QString checkIcons() const;
    QString checkRefresh(const RefreshFacts& facts) const;
    QString checkTopLevelEntries() const;
    QString checkSearch(const SearchFacts& facts) const;
    QString checkClipboard(const QString& expected) const;

    int pick(int n) const;
    const vcl::Outline& entries() const;
    const vcl::Outline& handles() const;
    win16::HWND handleAt(int index) const;
    QString entry(int index) const;
    std::vector<QWidget*> visibleAbouts() const;
    void forgetClosedWindows();

    std::mt19937& random_;
    SoakTally& tally_;
    QStringList& trace_;
    bool print_;
    RandomDesktop model_;
    std::shared_ptr<win16::SimulatedDesktop> desktop_;
    std::unique_ptr<vcl::Application> app_;
    std::unique_ptr<BoxWatcher> watcher_;
    TQuarrow_Main* form_ = nullptr;
    vcl::OutlineView* tree_ = nullptr;
    int errorsShown_ = 0;
    bool commandsEnabled_ = false;

    std::set<QWidget*> owned_; // the windows the program must own
    std::vector<ClassDataWindow> classData_;
    std::vector<QPointer<TWnd_Extra>> extras_;
    std::vector<QPointer<TQuarrow_About>> abouts_;
    QPointer<TQuarrow_Search> search_;
};

} // namespace testing
