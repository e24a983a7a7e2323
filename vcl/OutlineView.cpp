#include "vcl/OutlineView.h"

#include "vcl/Application.h"
#include "vcl/OutlineRowDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <optional>
#include <vector>

namespace vcl {

namespace {

constexpr int kIndentation = 16;
constexpr int kBoxHalf = 4; // the plus/minus box is 2 * kBoxHalf + 1 pixels wide

// Runs work inside the application's guard; false when it ended with an error.
bool runGuarded(const std::function<void()>& work) {
    bool done = false;
    Application::guard([&] {
        work();
        done = true;
    });
    return done;
}

// The character a key types, in the outline's code page, if it types exactly one byte.
std::optional<char> characterOf(const QKeyEvent& event,
                                const OutlineModelAdapter::TextConverter& converter) {
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        return '\r';
    }
    if (event.text().size() != 1) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = converter.fromUnicode(event.text());
    if (!bytes || bytes->size() != 1) {
        return std::nullopt;
    }
    return bytes->front();
}

// Dots on every other pixel, as tree lines have always been drawn; rows and indents are
// of even size, so the dots of neighbouring rows line up.
void addVerticalDots(std::vector<QRect>& dots, int x, int top, int bottom, int rowTop) {
    for (int y = top + (top - rowTop) % 2; y <= bottom; y += 2) {
        dots.emplace_back(x, y, 1, 1);
    }
}

void addHorizontalDots(std::vector<QRect>& dots, int left, int right, int y) {
    for (int x = left; x <= right; x += 2) {
        dots.emplace_back(x, y, 1, 1);
    }
}

void drawBox(QPainter& painter, const QPalette& palette, QPoint centre, bool expanded) {
    const QRect box(centre.x() - kBoxHalf, centre.y() - kBoxHalf, 2 * kBoxHalf, 2 * kBoxHalf);
    painter.setPen(palette.color(QPalette::Dark));
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawRect(box);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawLine(centre.x() - 2, centre.y(), centre.x() + 2, centre.y());
    if (!expanded) {
        painter.drawLine(centre.x(), centre.y() - 2, centre.x(), centre.y() + 2);
    }
}

// The view's scroll bar, painted again on a change of its range only when that changes its
// picture: thousands of rows added below a slider already at its shortest (Children on a
// large tree) leave it as it was drawn, and a scroll bar is dearer to draw than a few rows.
class OutlineScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted_ = picture();
        QScrollBar::paintEvent(event);
    }
    void sliderChange(SliderChange change) override {
        if (change == SliderRangeChange && painted_ && *painted_ == picture() &&
            !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
            return;
        }
        QScrollBar::sliderChange(change);
    }

private:
    // What the style draws a scroll bar from, but its exact range: where the slider is, how
    // long, and whether the slider and either end can move.
    struct Picture {
        QRect rect;
        QRect slider;
        QStyle::State state;
        QStyle::SubControls active;
        bool atMinimum;
        bool atMaximum;
        bool empty;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    Picture picture() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        return {option.rect,
                slider,
                option.state,
                option.activeSubControls,
                option.sliderValue == option.minimum,
                option.sliderValue == option.maximum,
                option.minimum == option.maximum};
    }

    std::optional<Picture> painted_;
};

} // namespace

OutlineView::OutlineView(QWidget* parent) : QTreeView(parent), adapter_(outline_) {
    setVerticalScrollBar(new OutlineScrollBar(Qt::Vertical, this));
    setModel(&adapter_);
    setItemDelegate(new OutlineRowDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIconSize(QSize(OutlineModelAdapter::kRowHeight, OutlineModelAdapter::kRowHeight));
    setIndentation(kIndentation);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false); // the double-click toggles once, after the handler
    setAnimated(false);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    connect(&adapter_, &OutlineModelAdapter::expansionChanged, this, &OutlineView::followExpansion);
    connect(&adapter_, &QAbstractItemModel::rowsInserted, this, &OutlineView::followFirstRows);
    connect(&adapter_, &OutlineModelAdapter::batchShown, this, &OutlineView::layOutBatch);
    connect(&adapter_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (adapter_.inBatch() && !scrollBeforeRefill_) {
            scrollBeforeRefill_ = verticalScrollBar()->value();
        }
    });
    connect(&adapter_, &OutlineModelAdapter::selectedItemChanged, this,
            &OutlineView::followSelection);
    connect(this, &QTreeView::expanded, this, &OutlineView::userExpanded);
    connect(this, &QTreeView::collapsed, this, &OutlineView::userCollapsed);
}

OutlineView::~OutlineView() {
    setModel(nullptr); // before the adapter goes, so the view never sees it half-destroyed
}

void OutlineView::onDoubleClick(std::function<void()> handler) {
    doubleClickHandler_ = std::move(handler);
}

void OutlineView::onKeyPress(std::function<void(char)> handler) {
    keyPressHandler_ = std::move(handler);
}

void OutlineView::drawBranches(QPainter* painter, const QRect& rect,
                               const QModelIndex& index) const {
    const Outline::ItemId item = OutlineModelAdapter::itemOf(index);
    const auto isLastChild = [this](Outline::ItemId child) {
        return outline_.rowOf(child) + 1 == outline_.childCount(outline_.parentOf(child));
    };
    // The item's own column is the rightmost; its ancestors' columns lie to the left.
    int column = rect.right() + 1 - indentation();
    const QPoint centre(column + indentation() / 2, rect.top() + rect.height() / 2);
    const bool firstOfAll = outline_.parentOf(item) == Outline::kRoot && index.row() == 0;

    std::vector<QRect> dots;
    addVerticalDots(dots, centre.x(), firstOfAll ? centre.y() : rect.top(),
                    isLastChild(item) ? centre.y() : rect.bottom(), rect.top());
    addHorizontalDots(dots, centre.x(), column + indentation() - 1, centre.y());
    for (Outline::ItemId above = outline_.parentOf(item); above != Outline::kRoot;
         above = outline_.parentOf(above)) {
        column -= indentation();
        if (!isLastChild(above)) {
            addVerticalDots(dots, column + indentation() / 2, rect.top(), rect.bottom(),
                            rect.top());
        }
    }

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::Dark));
    painter->drawRects(dots.data(), static_cast<int>(dots.size()));
    if (outline_.childCount(item) != 0) {
        drawBox(*painter, palette(), centre, outline_.expandedOf(item));
    }
    painter->restore();
}

void OutlineView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() == Qt::LeftButton && index.isValid() &&
        !visualRect(index).contains(position)) {
        // A press on the box or the lines of a row makes it current, as one on its text.
        setCurrentIndex(index);
    }
    QTreeView::mousePressEvent(event);
}

void OutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index != currentIndex()) {
        setCurrentIndex(index);
    }
    runGuarded([this] {
        const bool hadItems = outline_.count() > 0;
        if (doubleClickHandler_) {
            doubleClickHandler_();
        }
        if (hadItems) {
            toggleSelected();
        }
    });
    event->accept();
}

void OutlineView::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<char> code = characterOf(*event, adapter_.textConverter())) {
        const bool enter = *code == '\r';
        const bool done = runGuarded([&] {
            if (keyPressHandler_) {
                keyPressHandler_(*code);
            }
            if (enter) {
                toggleSelected();
            }
        });
        // An error ends the key's handling; Enter has been handled and goes no further
        // (to no default button).
        if (!done || enter) {
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Asterisk) {
        runGuarded([this] { expandAllBelowSelected(); });
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void OutlineView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (!following_ && current.isValid()) {
        Application::guard(
            [&] { outline_.setSelected(outline_.indexOf(OutlineModelAdapter::itemOf(current))); });
    }
}

void OutlineView::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    const QModelIndex current = currentIndex();
    if (current.isValid() && !selectionModel()->isSelected(current)) {
        selectionModel()->select(current, selectionCommand(current));
    }
}

QItemSelectionModel::SelectionFlags OutlineView::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* /*event*/) const {
    // Never Deselect or Toggle (Ctrl+click), never Clear (a click on empty space).
    return index.isValid() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::NoUpdate;
}

void OutlineView::followExpansion(const QModelIndex& index, bool expanded) {
    const QScopedValueRollback<bool> following(following_, true);
    setExpanded(index, expanded);
}

// A tree view cannot expand an item while it has no rows; one the outline expanded then
// opens here once its first rows come.
void OutlineView::followFirstRows(const QModelIndex& parent) {
    if (parent.isValid() && outline_.expandedOf(OutlineModelAdapter::itemOf(parent)) &&
        !isExpanded(parent)) {
        followExpansion(parent, true);
    }
}

// Laid out at once, not when the next paint comes: the scroll bar that thousands of new
// rows bring then takes its place before that paint, which would otherwise be drawn at the
// old width and done again. A hidden view lays out nothing (showing the selected row would
// lay out every row): it keeps the scroll position to come back to until it is shown.
void OutlineView::layOutBatch() {
    if (!isVisible()) {
        return;
    }
    executeDelayedItemsLayout();
    if (scrollBeforeRefill_) {
        verticalScrollBar()->setValue(*scrollBeforeRefill_);
        scrollBeforeRefill_.reset();
        if (currentIndex().isValid()) {
            scrollTo(currentIndex());
        }
    }
}

void OutlineView::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    if (scrollBeforeRefill_ && !adapter_.inBatch()) {
        layOutBatch();
    }
}

void OutlineView::followSelection(const QModelIndex& index) {
    const QScopedValueRollback<bool> following(following_, true);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, selectionCommand(index));
    }
}

void OutlineView::userExpanded(const QModelIndex& index) {
    if (!following_) {
        Application::guard(
            [&] { outline_.expand(outline_.indexOf(OutlineModelAdapter::itemOf(index))); });
    }
}

void OutlineView::userCollapsed(const QModelIndex& index) {
    if (!following_) {
        Application::guard(
            [&] { outline_.collapse(outline_.indexOf(OutlineModelAdapter::itemOf(index))); });
    }
}

// The tree view's own `*` marks every item below as open, rowless ones too, and the mark
// on an item that says it has no rows is never taken off (the view skips collapsing such
// an item): once its rows came, the item showed open while the outline had it collapsed.
// Opened through the outline, the view follows item by item and marks only items with rows.
void OutlineView::expandAllBelowSelected() {
    const Outline::Index selected = outline_.selected();
    if (selected == 0) {
        return;
    }
    scheduleDelayedItemsLayout(); // laid out once, after all of them
    const int level = outline_.level(selected);
    for (Outline::Index i = selected;
         i <= outline_.count() && (i == selected || outline_.level(i) > level); ++i) {
        if (outline_.hasChildren(i)) {
            outline_.expand(i);
        }
    }
}

void OutlineView::toggleSelected() {
    const Outline::Index selected = outline_.selected();
    if (selected == 0) {
        return;
    }
    if (outline_.expanded(selected)) {
        outline_.collapse(selected);
    } else {
        outline_.expand(selected);
    }
}

} // namespace vcl
