#pragma once

// The window tree's own menu: the commands beyond the six buttons of the main window. It
// opens on the tree's right button, on the context-menu key and on Shift+F10, and each of
// its commands also has a key of its own anywhere in the main window.
//
// The commands that need a screen (picking a window, highlighting one) are offered only
// where the installed backend has one; elsewhere they stay in the menu, disabled, with a
// tooltip that says why.

#include "win16/WindowSystem.h"

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class QWidget;

namespace vcl {
class OutlineView;
}

class TreeMenu : public QObject {
    Q_OBJECT

public:
    // The actions are added to `window`, so that their keys work wherever its focus is.
    TreeMenu(vcl::OutlineView& tree, QWidget& window);
    ~TreeMenu() override;

    QMenu& menu() { return *menu_; }

    // F3, F4, F5, Ctrl+F, Ctrl+C and Alt+Enter.
    QAction& pickWindow() { return *pick_; }
    QAction& highlight() { return *highlight_; }
    QAction& refresh() { return *refresh_; }
    QAction& search() { return *search_; }
    QAction& copy() { return *copy_; }
    QAction& properties() { return *properties_; }
    // Ctrl+E and Ctrl+Shift+E: the event log of the selected window, of the whole desktop.
    QAction& watchWindow() { return *watch_; }
    QAction& watchDesktop() { return *watchDesktop_; }
    // Checked while the tree follows the desktop; in the menu only where the desktop can be
    // followed (the live ones), absent on the simulated desktop and snapshots.
    QAction& follow() { return *follow_; }

    // Enables the screen commands as far as the backend can carry them out.
    void offerScreenCommands(const win16::ScreenCapabilities& capabilities);
    // Enables Properties where the desktop has native facts; otherwise its tooltip says why
    // it is disabled.
    void offerProperties(bool available);
    // Enables the event logs where the desktop reports what its windows do.
    void offerWatch(bool available);
    // Puts "Follow the desktop" in the menu where the desktop tells of its changes; elsewhere
    // it is not in the menu, and unchecked.
    void offerFollow(bool available);
    bool followInMenu() const;

    // Opens the menu at the mouse (`global`), or under the tree's current row when it is
    // opened from the keyboard.
    void popUpAt(QPoint global);
    void popUpAtCurrentRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Screen readers tell a menu item by its text and state only, so the menu itself says
    // why a command is disabled.
    void describeDisabled();
    QAction* addCommand(QWidget& window, const QString& text, const QKeySequence& key,
                        const char* name);

    vcl::OutlineView& tree_;
    QMenu* menu_;
    QAction* pick_;
    QAction* highlight_;
    QAction* refresh_;
    QAction* search_;
    QAction* copy_;
    QAction* properties_;
    QAction* watch_;
    QAction* watchDesktop_;
    QAction* follow_;
};
