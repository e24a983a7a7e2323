#pragma once

// The search dialog: finds the next window whose title or class name contains what is
// typed, or whose handle or native id it is, and selects its entry in the main window's
// tree, opening entries on the way. It is not modal, so the tree can be used while it is
// open; what it did not find it says in its own status line, never in an error box.

#include <QDialog>

#include <memory>

namespace Ui {
class TQuarrow_Search;
}

namespace winlist {
class WindowList;
}

class TQuarrow_Search : public QDialog {
    Q_OBJECT

public:
    // Searches `list`, which must outlive the dialog (the main window is its parent).
    explicit TQuarrow_Search(winlist::WindowList& list, QWidget* parent = nullptr);
    ~TQuarrow_Search() override;

    // Shows the dialog (again) with its text selected, ready for the next search.
    void present();

    void btnFindNextClick();

private:
    void placeBesideParent();

    std::unique_ptr<Ui::TQuarrow_Search> ui_;
    winlist::WindowList& list_;
    bool placed_ = false;
};
