#pragma once

// The main window: six command buttons over the window tree. It owns the two trees of the
// window list (the visible entry tree Outline1 and the hidden handle tree Outline2), keeps
// the visible one sized to the window, and ends the program on Exit. The tree's own menu
// holds the commands beyond the buttons (Refresh, Search, Copy and those on screen).

#include "vcl/Outline.h"
#include "win16/WindowSystem.h"
#include "winlist/WindowList.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class TQuarrow_Search;
class TreeMenu;

namespace Ui {
class TQuarrow_Main;
}

class TQuarrow_Main : public QWidget {
    Q_OBJECT

public:
    // Created minimized and not yet shown; start-up shows it as an icon.
    explicit TQuarrow_Main(QWidget* parent = nullptr);
    ~TQuarrow_Main() override;

    // How Refresh brings the desktop up to date before it lists the windows again (a
    // snapshot is read again from its file and installed); it raises, leaving the installed
    // desktop as it was, when that fails. None: the installed desktop is listed as it is.
    void setDesktopSource(std::function<void()> reinstall);

    // The entry tree (visible) and the handle tree (hidden), item i of one describing the
    // same window as item i of the other.
    const vcl::Outline& outline1() const;
    const vcl::Outline& outline2() const;

    // Event handlers, named after the control and the event; each runs inside the
    // application's guard.
    void btnFindClick();
    void btnChildrenClick();
    void btnCollapseClick();
    void btnInfoClick();
    void btnAboutClick();
    void btnExitClick();
    void Outline1DblClick();
    void Outline1KeyPress(char key);
    void FormResize();

    // The commands of the tree's menu, each on its own key as well.
    void actRefreshExecute();
    void actSearchExecute();
    void actCopyExecute();
    void actPickExecute();
    void actHighlightExecute();
    void actPropertiesExecute();
    void actWatchExecute();        // Ctrl+E: the event log of the selected window
    void actWatchDesktopExecute(); // Ctrl+Shift+E: the event log of the whole desktop
    void actFollowExecute();       // "Follow the desktop" checked or unchecked

    // Follows the desktop as it changes, where the installed one can be followed (the
    // program turns it on for the live desktops): once the tree has been filled, the changes
    // the desktop tells of are gathered until it has been quiet for kFollowQuietMs (at most
    // kFollowMostWaitMs after the first), and then the tree is refreshed as by Refresh, once
    // for all of them. Not while a modal box is shown; an error of that Refresh is shown in
    // the error box and stops following.
    static constexpr int kFollowQuietMs = 50;
    static constexpr int kFollowMostWaitMs = 500;
    void setFollowing(bool on);
    bool following() const;
    // Refreshes made by following, since the window was made.
    int followedRefreshes() const { return followedRefreshes_; }

    // Opens a class-data window for the selected entry; on an empty tree runs Find.
    void ShowClassData();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectHandlers();
    // The end of a pick on screen: the window's entry selected, or the error raised.
    void windowPicked(const win16::PickResult& result);
    void enableCommands();
    // The commands that depend on the installed backend, enabled as far as it carries them.
    void offerBackendCommands();
    // Whether the installed backend has native facts: asked once a backend, as the answer is
    // its own for good and a live one asks its server (every Find offers the commands again).
    bool backendHasNativeFacts();
    // A change told by the followed desktop: noted, and the refresh timed.
    void desktopChanged();
    void followStep();
    void stopFollowing();

    std::unique_ptr<Ui::TQuarrow_Main> ui_;
    std::unique_ptr<winlist::WindowList> windowList_;
    TreeMenu* treeMenu_ = nullptr;
    QPointer<TQuarrow_Search> search_; // one, shown again by each search command
    std::function<void()> reinstallDesktop_;
    std::weak_ptr<win16::WindowSystem> followed_;     // the desktop told to report its changes
    std::weak_ptr<win16::WindowSystem> factsAskedOf_; // the backend hasNativeFacts_ is of
    bool hasNativeFacts_ = false;
    QTimer followTimer_;
    std::chrono::steady_clock::time_point firstChange_;
    std::chrono::steady_clock::time_point lastChange_;
    bool listed_ = false; // a Find has filled the tree
    int followedRefreshes_ = 0;
};
