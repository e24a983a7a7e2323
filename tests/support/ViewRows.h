#pragma once

// An outline entry's row in the view that shows it, found through its item path as the user
// sees it (its row among its siblings at every level) rather than by the view's own look-up.

#include "vcl/Outline.h"

#include <QAbstractItemView>
#include <QModelIndex>

#include <vector>

namespace testing {

inline QModelIndex viewRowOf(const QAbstractItemView& view, const vcl::Outline& outline,
                             vcl::Outline::Index index) {
    std::vector<int> path;
    for (auto item = outline.itemAt(index); item != vcl::Outline::kRoot;
         item = outline.parentOf(item)) {
        path.insert(path.begin(), outline.rowOf(item));
    }
    QModelIndex row;
    for (const int r : path) {
        row = view.model()->index(r, 0, row);
    }
    return row;
}

} // namespace testing
