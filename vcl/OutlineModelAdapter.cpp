#include "vcl/OutlineModelAdapter.h"

#include <QSize>

#include <span>

namespace vcl {

OutlineModelAdapter::OutlineModelAdapter(Outline& outline, QObject* parent)
    : QAbstractItemModel(parent),
      outline_(outline), pictures_{OutlinePicture::icon(OutlinePicture::Kind::Open),
                                   OutlinePicture::icon(OutlinePicture::Kind::Closed),
                                   OutlinePicture::icon(OutlinePicture::Kind::Leaf)} {
    outline_.setObserver(this);
}

OutlineModelAdapter::~OutlineModelAdapter() {
    outline_.setObserver(nullptr);
}

QModelIndex OutlineModelAdapter::modelIndex(Outline::ItemId item) const {
    if (item == Outline::kRoot) {
        return {};
    }
    return createIndex(outline_.rowOf(item), 0, quintptr{item});
}

QModelIndex OutlineModelAdapter::modelIndexAt(Outline::Index index) const {
    return index == 0 ? QModelIndex() : modelIndex(outline_.itemAt(index));
}

OutlinePicture::Kind OutlineModelAdapter::pictureOf(Outline::ItemId item) const {
    if (outline_.childCount(item) == 0) {
        return OutlinePicture::Kind::Leaf;
    }
    return outline_.expandedOf(item) ? OutlinePicture::Kind::Open : OutlinePicture::Kind::Closed;
}

// Asked for every row whenever a view lays itself out, so it asks the outline only once.
QModelIndex OutlineModelAdapter::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || parent.column() > 0) {
        return {};
    }
    const Outline::ItemId item = itemOf(parent);
    const std::span<const Outline::ItemId> children = outline_.children(item);
    if (row >= static_cast<int>(children.size()) - untoldRows(item)) {
        return {};
    }
    return createIndex(row, 0, quintptr{children[static_cast<std::size_t>(row)]});
}

QModelIndex OutlineModelAdapter::parent(const QModelIndex& child) const {
    return child.isValid() ? modelIndex(outline_.parentOf(itemOf(child))) : QModelIndex();
}

int OutlineModelAdapter::rowCount(const QModelIndex& parent) const {
    return parent.column() > 0 ? 0 : toldRows(itemOf(parent));
}

int OutlineModelAdapter::columnCount(const QModelIndex& parent) const {
    return parent.column() > 0 ? 0 : 1;
}

bool OutlineModelAdapter::hasChildren(const QModelIndex& parent) const {
    return parent.column() <= 0 && toldRows(itemOf(parent)) > 0;
}

QVariant OutlineModelAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const Outline::ItemId item = itemOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return converter_.toUnicode(outline_.textOf(item));
    case Qt::DecorationRole:
        return pictures_[static_cast<std::size_t>(pictureOf(item))];
    case Qt::SizeHintRole:
        return QSize(0, kRowHeight); // one height for every row: nothing is measured
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        if (describe_) {
            if (QString description = describe_(outline_.indexOf(item)); !description.isEmpty()) {
                return description;
            }
        }
        return {};
    default:
        return {};
    }
}

// An item without rows is told to have none for good, for as long as it has none: a tree
// view laying out tens of thousands of rows then asks nothing more about it (no look-up
// among its persistent indexes for every row). Rows added later lift the flag.
// A view laying out a row asks twice in a row; the second answer is the first one's, until
// views are told of new rows.
Qt::ItemFlags OutlineModelAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Outline::ItemId item = itemOf(index);
    if (item != flagsItem_) {
        const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        flags_ = toldRows(item) == 0 ? flags | Qt::ItemNeverHasChildren : flags;
        flagsItem_ = item;
    }
    return flags_;
}

void OutlineModelAdapter::itemAboutToBeAdded(Outline::ItemId parent, int row) {
    addingUnder_ = parent;
    addingToRun_ = inBatch_;
    if (!addingToRun_) {
        beginInsertRows(modelIndex(parent), row, row);
    } else if (!run_.active || run_.parent != parent) {
        insertRunOfAdds();
        run_ = RunOfAdds{parent, row, true};
    }
}

void OutlineModelAdapter::itemAdded() {
    if (addingToRun_) {
        return; // told later, with the rest of the run
    }
    flagsItem_ = Outline::kRoot;
    endInsertRows();
    if (addingUnder_ != Outline::kRoot && outline_.childCount(addingUnder_) == 1) {
        pictureChanged(addingUnder_); // a leaf became a folder
    }
}

void OutlineModelAdapter::insertRunOfAdds() {
    const int count = untoldRows(run_.parent);
    if (count == 0) {
        run_ = RunOfAdds{};
        return;
    }
    const RunOfAdds run = run_;
    beginInsertRows(modelIndex(run.parent), run.first, run.first + count - 1);
    run_ = RunOfAdds{};
    flagsItem_ = Outline::kRoot;
    endInsertRows();
    if (run.parent != Outline::kRoot && run.first == 0) {
        pictureChanged(run.parent);
    }
}

void OutlineModelAdapter::batchStarted() {
    inBatch_ = true;
}

void OutlineModelAdapter::batchFinished() {
    insertRunOfAdds();
    inBatch_ = false;
    if (selectionMoved_) {
        selectionMoved_ = false;
        emit selectedItemChanged(modelIndexAt(outline_.selected()));
    }
    emit batchShown();
}

void OutlineModelAdapter::aboutToClear() {
    run_ = RunOfAdds{}; // gone with everything else
    flagsItem_ = Outline::kRoot;
    beginResetModel();
}

void OutlineModelAdapter::cleared() {
    endResetModel();
}

void OutlineModelAdapter::expandedChanged(Outline::ItemId item, bool expanded) {
    insertRunOfAdds();
    emit expansionChanged(modelIndex(item), expanded);
    pictureChanged(item);
}

void OutlineModelAdapter::selectedChanged(Outline::Index selected) {
    if (inBatch_) {
        selectionMoved_ = true;
        return;
    }
    insertRunOfAdds();
    emit selectedItemChanged(modelIndexAt(selected));
}

bool OutlineModelAdapter::isShown(Outline::ItemId item) const {
    for (Outline::ItemId above = outline_.parentOf(item); above != Outline::kRoot;
         above = outline_.parentOf(above)) {
        if (!outline_.expandedOf(above)) {
            return false;
        }
    }
    return true;
}

// Only for an item on show: a hidden one's picture is asked for afresh when it is shown,
// and telling a tree view of a hidden row costs it a search through all its rows.
void OutlineModelAdapter::pictureChanged(Outline::ItemId item) {
    if (isShown(item)) {
        const QModelIndex index = modelIndex(item);
        emit dataChanged(index, index, {Qt::DecorationRole});
    }
}

} // namespace vcl
