/*
 * Builds one popup menu over a set of actions that are also registered on the main window, so a
 * menu entry and its shortcut share the same enabled state and tooltip. The offer calls turn what
 * the desktop can do into those states and tooltips, and those for commands that stay in the menu
 * disabled then rebuild the menu's spoken description. An event filter on the tree and its
 * viewport turns context-menu requests into a popup. Carrying out a command is left to whoever
 * connects to the actions.
 */
#include "shell/TreeMenu.h"

#include "vcl/OutlineView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>
#include <QStringList>

namespace {

// Why a command that needs a screen is not offered: the backend has no screen that Quarrow
// can see (the simulated desktop, a snapshot, a desktop reached through an agent), or it has
// one but cannot do this on it.
QString unavailable(const win16::ScreenCapabilities& capabilities, const char* noScreen,
                    const char* cannot) {
    // The backend's own reason wins over both general ones. It is put inside a sentence that gets
    // its full stop here, so it should come without one.
    if (!capabilities.why.empty()) {
        return QStringLiteral("Not available: ") + QString::fromStdString(capabilities.why) +
               QLatin1Char('.');
    }
    if (capabilities.hasScreen) {
        return QStringLiteral("Not available: ") + QString::fromUtf8(cannot) + QLatin1Char('.');
    }
    // The phrase lands in the middle of the sentence: "to pick from" gives "on no screen that
    // Quarrow can see to pick from (the built-in desktop...".
    return QStringLiteral("Not available: the windows listed are on no screen that Quarrow can "
                          "see %1 (the built-in desktop and snapshot files are simulated).")
        .arg(QString::fromUtf8(noScreen));
}

} // namespace

TreeMenu::TreeMenu(vcl::OutlineView& tree, QWidget& window)
    : QObject(&window), tree_(tree), menu_(new QMenu(&window)) {
    menu_->setObjectName(QStringLiteral("TreeMenu"));
    menu_->setAccessibleName(QStringLiteral("Window List menu"));
    // A disabled command says why in its tooltip.
    menu_->setToolTipsVisible(true);
    pick_ = addCommand(window, QStringLiteral("Pick a window on screen"), Qt::Key_F3, "actPick");
    highlight_ =
        addCommand(window, QStringLiteral("Highlight on screen"), Qt::Key_F4, "actHighlight");
    menu_->addSeparator();
    refresh_ = addCommand(window, QStringLiteral("Refresh"), Qt::Key_F5, "actRefresh");
    // In the menu only while offered (offerFollow).
    follow_ = new QAction(QStringLiteral("Follow the desktop"), &window);
    // Made without addCommand, so it has no shortcut and is not in the menu yet; the window owns
    // it even while the menu does not list it.
    follow_->setObjectName(QStringLiteral("actFollow"));
    follow_->setCheckable(true);
    follow_->setToolTip(QStringLiteral("Keep the tree up to date as windows appear, go and are "
                                       "renamed, keeping open entries and the selected one"));
    search_ = addCommand(window, QStringLiteral("Search windows\u2026"),
                         QKeySequence(Qt::CTRL | Qt::Key_F), "actSearch");
    copy_ =
        addCommand(window, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), "actCopy");
    menu_->addSeparator();
    properties_ = addCommand(window, QStringLiteral("Properties\u2026"),
                             QKeySequence(Qt::ALT | Qt::Key_Return), "actProperties");
    // Replaces the single shortcut set by addCommand: Qt tells the main Return key from the
    // keypad's Enter, and both should work.
    properties_->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    watch_ = addCommand(window, QStringLiteral("Watch events\u2026"),
                        QKeySequence(Qt::CTRL | Qt::Key_E), "actWatch");
    watchDesktop_ = addCommand(window, QStringLiteral("Watch the whole desktop\u2026"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "actWatchDesktop");
    refresh_->setToolTip(QStringLiteral("List the windows again, keeping open entries and the "
                                        "selected one"));
    search_->setToolTip(
        QStringLiteral("Find a window by its title, class name, handle or native id"));
    copy_->setToolTip(QStringLiteral("Copy the selected entry's text, handle and native id"));
    // These calls come after every action is made, because describeDisabled reads five of the
    // pointers and offerFollow places its entry relative to search_.
    offerScreenCommands({});
    offerProperties(false);
    offerWatch(false);
    offerFollow(false);

    // Both are watched because mouse requests reach the viewport, while keyboard ones go to the
    // tree, which holds the focus.
    tree_.installEventFilter(this);
    tree_.viewport()->installEventFilter(this);
    // The platform turns the context-menu key into a menu request from the keyboard (seen
    // in eventFilter); Shift+F10 is ours.
    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &tree_);
    // Works only while the tree itself has the focus, unlike the window-wide keys of the commands.
    shiftF10->setContext(Qt::WidgetShortcut);
    connect(shiftF10, &QShortcut::activated, this, &TreeMenu::popUpAtCurrentRow);
}

TreeMenu::~TreeMenu() = default;

// The order of calls is the order in the menu. Adding the action to the window as well keeps its
// key working while the menu is closed.
QAction* TreeMenu::addCommand(QWidget& window, const QString& text, const QKeySequence& key,
                              const char* name) {
    auto* action = new QAction(text, &window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
    menu_->addAction(action);
    return action;
}

// Picking and highlighting are judged separately, so one may be offered without the other.
// Tooltips are set before describeDisabled, which copies them.
void TreeMenu::offerScreenCommands(const win16::ScreenCapabilities& capabilities) {
    pick_->setEnabled(capabilities.canPick);
    pick_->setToolTip(capabilities.canPick
                          ? QStringLiteral("Click a window on screen to select its entry (Esc "
                                           "or a right click cancels)")
                          : unavailable(capabilities, "to pick from",
                                        "this desktop's windows cannot be picked on screen"));
    highlight_->setEnabled(capabilities.canHighlight);
    highlight_->setToolTip(capabilities.canHighlight
                               ? QStringLiteral("Flash a frame around the selected window on "
                                                "screen")
                               : unavailable(capabilities, "to highlight on",
                                             "this desktop's windows cannot be highlighted "
                                             "on screen"));
    // Screen readers tell a menu item by its text and state only, so the menu itself says
    // why a command is disabled.
    describeDisabled();
}

void TreeMenu::offerProperties(bool available) {
    properties_->setEnabled(available);
    properties_->setToolTip(
        available ? QStringLiteral("Show every native fact of the selected window: its id, "
                                   "geometry, state, process and properties")
                  : QStringLiteral("Not available: the windows listed have no native facts (the "
                                   "built-in desktop and snapshot files without recorded facts "
                                   "hold only the 16-bit view)."));
    describeDisabled();
}

void TreeMenu::offerWatch(bool available) {
    const QString none =
        QStringLiteral("Not available: this desktop reports nothing its windows do (the "
                       "built-in desktop and snapshot files are still pictures).");
    watch_->setEnabled(available);
    watch_->setToolTip(available ? QStringLiteral("Log what the selected window does: created, "
                                                  "mapped, moved, renamed, destroyed...")
                                 : none);
    watchDesktop_->setEnabled(available);
    watchDesktop_->setToolTip(
        available ? QStringLiteral("Log what the windows of the whole desktop do") : none);
    describeDisabled();
}

void TreeMenu::offerFollow(bool available) {
    if (!available) {
        // Unchecked before it leaves the menu, so that a listener on its toggled signal hears that
        // following has ended. Removing an entry that is not there does nothing.
        follow_->setChecked(false);
        menu_->removeAction(follow_);
    } else if (!menu_->actions().contains(follow_)) {
        // Inserted before the search entry, which puts it right after Refresh; appending would put
        // it last. An entry already present is left where it is, checked or not.
        menu_->insertAction(search_, follow_);
    }
}

bool TreeMenu::followInMenu() const {
    return menu_->actions().contains(follow_);
}

// Rebuilt whole on each call, so a command enabled since then drops out, and the description
// becomes empty once all five are enabled. Each part reads like "Properties…: Not available: ...".
void TreeMenu::describeDisabled() {
    QStringList why;
    for (const QAction* command : {pick_, highlight_, properties_, watch_, watchDesktop_}) {
        if (!command->isEnabled()) {
            why << command->text() + QStringLiteral(": ") + command->toolTip();
        }
    }
    menu_->setAccessibleDescription(why.join(QLatin1Char(' ')));
}

void TreeMenu::popUpAt(QPoint global) {
    // Returns at once, without waiting for a choice; the chosen action reports through its own
    // signal.
    menu_->popup(global);
}

void TreeMenu::popUpAtCurrentRow() {
    // The rectangle is in viewport coordinates: a row at y 40 that is 20 high gives a corner at y
    // 59, so the row stays readable above the menu. With no current row, the menu opens at the
    // viewport's top left corner.
    const QRect row = tree_.visualRect(tree_.currentIndex());
    const QPoint corner = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    popUpAt(tree_.viewport()->mapToGlobal(corner));
}

bool TreeMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        // Only a mouse request carries a position worth using; any other reason opens the menu at
        // the current row.
        if (request->reason() == QContextMenuEvent::Mouse) {
            popUpAt(request->globalPos());
        } else {
            popUpAtCurrentRow();
        }
        // Taking the event here keeps the tree from answering the same request itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
