#pragma once

// The Properties window: every native fact of one window (win16/NativeFacts.h), grouped as
// a window spy groups them, in a tree of two columns (fact, value) that a screen reader
// reads row by row. It is kept until closed and several may be open, each for its own
// window; F5 reads the window again, and a window that has gone says so. A fact that names
// another window (parent, owner, a child) is a link: Enter, a double-click or "Select in
// Tree" selects that window in the main window's tree. "Watch events…" opens the event log of
// the window, where the desktop reports events. Ctrl+C copies the whole record.

#include "win16/HeldHandles.h"
#include "win16/NativeFacts.h"
#include "win16/win16.h"

#include <QWidget>

#include <string>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TWindowProperties : public QWidget {
    Q_OBJECT

public:
    // Reads the facts of `handle` (listed as `entryText`) once and shows itself, not modal.
    // An error while reading is shown in the application's error box and the window opens
    // with what it has.
    TWindowProperties(std::string entryText, win16::HWND handle, QWidget* parent = nullptr);
    ~TWindowProperties() override;

    // Event handlers, each run inside the application's guard.
    void actRefreshExecute(); // F5: reads the window again
    void btnSelectClick();    // selects the current row's linked window in the tree
    void btnWatchClick();     // opens the event log of the window
    void btnCloseClick();

    // What Ctrl+C copies: the whole record, one fact a line.
    QString shownText() const;

protected:
    // Enter follows the current row's link when it has one, else presses Close.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readFacts();
    void showFacts();
    void currentRowChanged();
    std::string currentLink() const;

    std::string entryText_;
    win16::HWND handle_ = 0;
    win16::HeldHandles held_; // the handle, while the window shows it
    win16::NativeFacts facts_;
    bool everRead_ = false; // the facts shown were once the window's own

    QLineEdit* title_;
    QLabel* status_;
    QTreeWidget* tree_;
    QPushButton* btnSelect_;
    QPushButton* btnWatch_;
    QPushButton* btnRefresh_;
    QPushButton* btnClose_;
};
