#pragma once

// A QAbstractItemModel over an Outline, so that a Qt item view can show it: one column,
// rows are an item's children, and a model index carries the item's ItemId. It follows
// the outline through the outline's observer and passes on what a view must mirror (an
// item expanded or collapsed, the selected item moved) as signals.
//
// Inside an Outline::BatchUpdate, a run of adds under one parent is told to views as one
// insertion of rows, when the run ends (another kind of change, an add elsewhere, or the
// end of the batch); until then the rows of the run are not yet rows of this model.

#include "vcl/Outline.h"
#include "vcl/OutlinePicture.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <array>

namespace vcl {

class OutlineModelAdapter : public QAbstractItemModel, private Outline::Observer {
    Q_OBJECT

public:
    // Rows of an outline are this high, whatever the font.
    static constexpr int kRowHeight = 16;

    // Becomes the outline's observer until destroyed.
    explicit OutlineModelAdapter(Outline& outline, QObject* parent = nullptr);
    ~OutlineModelAdapter() override;

    Outline& outline() const { return outline_; }

    QModelIndex modelIndex(Outline::ItemId item) const;   // invalid for the root
    QModelIndex modelIndexAt(Outline::Index index) const; // invalid for 0
    // The root for an invalid one.
    static Outline::ItemId itemOf(const QModelIndex& index) {
        return index.isValid() ? static_cast<Outline::ItemId>(index.internalId()) : Outline::kRoot;
    }
    OutlinePicture::Kind pictureOf(Outline::ItemId item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    using QObject::parent;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The outline expanded or collapsed an item; a view sets its own flag to match.
    void expansionChanged(const QModelIndex& index, bool expanded);
    // The outline's selected item; invalid when the outline is empty.
    void selectedItemChanged(const QModelIndex& selected);

private:
    void itemAboutToBeAdded(Outline::ItemId parent, int row) override;
    void itemAdded() override;
    void aboutToClear() override;
    void cleared() override;
    void expandedChanged(Outline::ItemId item, bool expanded) override;
    void selectedChanged(Outline::Index selected) override;
    void batchStarted() override;
    void batchFinished() override;

    bool isShown(Outline::ItemId item) const;
    // The rows views have been told of: all children but those of a run not told yet.
    int untoldRows(Outline::ItemId item) const { return item == run_.parent ? run_.count : 0; }
    int toldRows(Outline::ItemId item) const {
        return outline_.childCount(item) - untoldRows(item);
    }
    void pictureChanged(Outline::ItemId item);
    void insertRunOfAdds();

    // Adds that views have not been told of yet: the last `count` children of `parent`.
    struct RunOfAdds {
        Outline::ItemId parent = Outline::kRoot;
        int first = 0;
        int count = 0;
    };

    Outline& outline_;
    std::array<QIcon, 3> pictures_;
    Outline::ItemId addingUnder_ = Outline::kRoot;
    bool inBatch_ = false;
    bool addingToRun_ = false;
    RunOfAdds run_;
};

} // namespace vcl
