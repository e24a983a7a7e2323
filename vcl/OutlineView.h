#pragma once

// The outline control: a tree view that shows an outline of its own, with rows of 16
// pixels, dotted tree lines with plus and minus boxes, and a picture before each text.
//
// The view keeps no state that the outline does not have. Expanded items follow the
// outline; the current row is the outline's selected item, in both directions; the user
// expanding or collapsing an item (box click, keys) expands or collapses it in the
// outline, which collapses its descendants too and may move the selection. While the
// outline has items one row is always selected: a click on empty space or a Ctrl+click
// leaves the selection where it is.
//
// The program's handlers run inside the application's guard, and the control's own
// follow-up runs only when the handler ended without an error:
// - a double-click (anywhere in the control) makes the row under the mouse current, runs
//   the double-click handler, then toggles the selected item: an expanded one collapses,
//   a collapsed one expands. Nothing is toggled when the outline was empty before the
//   handler ran (the handler filled it).
// - a batch that refills the outline (Find, Refresh) keeps the scroll position, and then
//   scrolls only as far as it takes to show the selected row; a hidden view does so when
//   it is shown.
// - a key that types a character calls the key-press handler with its Windows-1252 code
//   first (Enter: 13, Space: 32), then the control handles the key as it always does;
//   for Enter that is toggling the selected item, for `*` expanding the selected item and
//   every item below it.

#include "vcl/Outline.h"
#include "vcl/OutlineModelAdapter.h"

#include <QTreeView>

#include <functional>
#include <optional>

namespace vcl {

class OutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit OutlineView(QWidget* parent = nullptr);
    ~OutlineView() override;

    Outline& outline() { return outline_; }
    const Outline& outline() const { return outline_; }
    OutlineModelAdapter& adapter() { return adapter_; }
    const OutlineModelAdapter& adapter() const { return adapter_; }

    void onDoubleClick(std::function<void()> handler);
    void onKeyPress(std::function<void(char code)> handler);

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags
    selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;

private:
    void followExpansion(const QModelIndex& index, bool expanded);
    void followFirstRows(const QModelIndex& parent);
    void layOutBatch();
    void followSelection(const QModelIndex& index);
    void userExpanded(const QModelIndex& index);
    void userCollapsed(const QModelIndex& index);
    void toggleSelected();
    void expandAllBelowSelected();

    Outline outline_;
    OutlineModelAdapter adapter_;
    std::function<void()> doubleClickHandler_;
    std::function<void(char)> keyPressHandler_;
    bool following_ = false; // mirroring the outline: the view's own signals are echoes
    std::optional<int> scrollBeforeRefill_; // while a batch refills the outline
};

} // namespace vcl
