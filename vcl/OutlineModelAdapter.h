#pragma once

// A QAbstractItemModel over an Outline, so that a Qt item view can show it: one column,
// rows are an item's children, and a model index carries the item's ItemId. It follows
// the outline through the outline's observer and passes on what a view must mirror (an
// item expanded or collapsed, the selected item moved) as signals.
//
// Inside an Outline::BatchUpdate, a run of adds under one parent is told to views as one
// insertion of rows, when the run ends (an expansion, an add elsewhere, or the end of the
// batch); until then the rows of the run are not yet rows of this model. A move of the
// selected item is told at the end of the batch, once all its rows are: a view that
// followed it at once would lay out its rows then, while most of them were still to come.

#include "vcl/Outline.h"
#include "vcl/OutlinePicture.h"
#include "win16/Codepage.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    // Inside an outline batch: views are told of it when it ends (batchShown).
    bool inBatch() const { return inBatch_; }

    // How the outline's texts (bytes) are shown and how a typed text becomes bytes: the
    // window that owns the view gives the code page of what it shows; Windows-1252, the
    // 16-bit window manager's, by default.
    struct TextConverter {
        std::function<QString(std::string_view)> toUnicode;
        std::function<std::optional<std::string>(const QString&)> fromUnicode;
    };
    void setTextConverter(TextConverter converter) { converter_ = std::move(converter); }
    const TextConverter& textConverter() const { return converter_; }

    // What a row's tooltip and its description to a screen reader say, asked for when they
    // are shown; none by default.
    void setDescription(std::function<QString(Outline::Index)> describe) {
        describe_ = std::move(describe);
    }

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
    // An outline batch has ended, and views have been told all of it.
    void batchShown();

private:
    void itemAboutToBeAdded(Outline::ItemId parent, int row) override;
    void itemAdded() override;
    void aboutToClear() override;
    void cleared() override;
    void expandedChanged(Outline::ItemId item, bool expanded) override;
    void selectedChanged(Outline::Index selected) override;
    void batchStarted() override;
    void batchFinished() override;
    bool gathersRunsOfAdds() const override { return true; }

    bool isShown(Outline::ItemId item) const;
    // The rows views have been told of: all children but those of a run not told yet.
    int untoldRows(Outline::ItemId item) const {
        return run_.active && item == run_.parent ? outline_.childCount(item) - run_.first : 0;
    }
    int toldRows(Outline::ItemId item) const {
        return outline_.childCount(item) - untoldRows(item);
    }
    void pictureChanged(Outline::ItemId item);
    void insertRunOfAdds();

    // Adds that views have not been told of yet: the children of `parent` from `first` on.
    struct RunOfAdds {
        Outline::ItemId parent = Outline::kRoot;
        int first = 0;
        bool active = false;
    };

    Outline& outline_;
    std::function<QString(Outline::Index)> describe_;
    TextConverter converter_{win16::cp1252ToUnicode, win16::unicodeToCp1252};
    std::array<QIcon, 3> pictures_;
    Outline::ItemId addingUnder_ = Outline::kRoot;
    bool inBatch_ = false;
    bool selectionMoved_ = false;                        // in the batch, to be told at its end
    mutable Outline::ItemId flagsItem_ = Outline::kRoot; // the item last asked for its flags
    mutable Qt::ItemFlags flags_;
    bool addingToRun_ = false;
    RunOfAdds run_;
};

} // namespace vcl
