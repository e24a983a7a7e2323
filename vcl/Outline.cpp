#include "vcl/Outline.h"

#include "vcl/ChildBlockPool.h"
#include "vcl/Exception.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

// How look-ups and inserts stay cheap at 65,535 items
//
// Every item keeps its parent, its row among its siblings and its child list, a block of
// child ids with the cells of a Fenwick tree over their subtree sizes (ChildBlockPool), so
// "how many items come before child r" is a prefix sum in O(log fan-out).
//
// - Index -> item descends from the root: at each level a Fenwick search finds the child
//   whose subtree holds the index. O(depth · log fan-out).
// - Item -> index climbs to the root, adding up the prefix sums of the earlier siblings
//   at each level. O(depth · log fan-out).
// - Adding a last child appends to the parent's block (amortised O(1): blocks double and
//   freed blocks are reused by size) and adds one to the Fenwick cell of every ancestor.
//   O(depth · log fan-out); nothing behind the new item is touched, although every one
//   of their indices has shifted, because indices are never stored.
// - A child list none of whose children has children (the top-level list after Find, the
//   entries Children adds) is searched without its cells: a row is an offset there, so
//   both look-ups cost O(1) per such level. Its cells are kept all the same (each is its
//   low bit then), ready for the first grandchild.
// - A run of adds under one parent, as the child walk makes them, costs O(1) each: the
//   parent is found by index once and remembered, the ancestors' cells are told of the
//   whole run at once when they are next read, and each new index is the one before + 1.
//
// Depth only grows by user actions (one level per Children command), while fan-out can
// be the whole tree, so the cost stays logarithmic in practice. Collapse walks the
// collapsed subtree, as it has to change the flag of every expanded item below.
//
// Memory: an item is five 32-bit words, a child two more; texts live back to back in one
// arena (an item's text ends where the next item's begins), so no item owns a heap
// allocation of its own.

namespace vcl {

namespace {

constexpr Outline::ItemId kNoRun = std::numeric_limits<Outline::ItemId>::max();

// All an item keeps but its text and its place in the parent's child block: five words.
struct ItemRecord {
    Outline::ItemId parent;
    std::uint32_t row : 31; // position among the parent's children
    std::uint32_t expanded : 1;
    ChildList list;
    std::uint32_t textOffset; // its text runs up to the next item's offset
};

} // namespace

struct Outline::Impl {
    // Per item, by id (0: the root): one record, so that an add appends to one vector.
    std::vector<ItemRecord> items{rootRecord()};
    std::string texts;
    ChildBlockPool blocks;
    Observer* observer = nullptr;
    int openBatches = 0;
    ItemId selectedItem = kRoot;
    Index selectedIndex = 0;
    // The item last found by index, kept right as adds shift its index (as the selection
    // is), so that the child walk, which adds thousands of children to one entry named by
    // its index, finds it without a search each time.
    ItemId foundItem = kRoot;
    Index foundIndex = 0;
    // The item added last, and its index. Having no children yet, it is directly followed
    // in tree order by the next child of its parent, so that a run of adds under one
    // parent (the child walk's) needs no walk for the new indices.
    ItemId lastAdded = kRoot;
    Index lastAddedIndex = 0;
    // Items added under `pendingParent` that the cells of its ancestors do not count yet:
    // they are counted in one go once anything reads those cells (settle()), so that a run
    // of adds under one entry does not touch the whole path above it for every add.
    ItemId pendingParent = kRoot;
    std::uint32_t pendingAdds = 0;
    // In a batch, for an observer that gathers runs of adds: the parent of the run going
    // on, whose further adds it is not told of; kNoRun when the last thing told was not
    // an add.
    bool gathering = false;
    ItemId quietParent = kNoRun;

    static ItemRecord rootRecord() {
        return ItemRecord{kRoot, 0, 0, ChildBlockPool::emptyList(), 0};
    }

    Index count() const { return static_cast<Index>(items.size() - 1); }

    ItemId checkedItem(ItemId item) const {
        if (item == kRoot || item >= items.size()) {
            throw OutlineError();
        }
        return item;
    }
    ItemId checkedItemOrRoot(ItemId item) const { return item == kRoot ? item : checkedItem(item); }

    void countNewItemsInAncestors(ItemId parent, std::uint32_t added) {
        for (ItemId item = parent; item != kRoot; item = this->items[item].parent) {
            const ItemRecord& record = this->items[item];
            blocks.addToSubtree(this->items[record.parent].list, record.row, added);
        }
    }

    // Brings the cells above `pendingParent` up to date; before any read of them.
    void settle() {
        if (pendingAdds != 0) {
            countNewItemsInAncestors(pendingParent, pendingAdds);
            pendingAdds = 0;
        }
    }

    // --- index <-> item ---

    // Not const, as Outline's const accessors are not: a search may settle pending counts.
    ItemId itemAt(Index index) {
        if (index < 1 || index > count()) {
            throw OutlineError();
        }
        if (index != foundIndex) {
            settle();
            foundItem = searchItemAt(index);
            foundIndex = index;
        }
        return foundItem;
    }

    Index settledIndexOf(ItemId item) {
        settle();
        return indexOf(item);
    }

    ItemId searchItemAt(Index index) const {
        auto offset = static_cast<std::uint32_t>(index - 1);
        ItemId item = kRoot;
        for (;;) {
            const ChildList& list = items[item].list;
            item = blocks.child(list, blocks.childHolding(list, offset));
            if (offset == 0) {
                return item;
            }
            --offset;
        }
    }

    Index indexOf(ItemId item) const {
        std::uint32_t index = 0;
        for (; item != kRoot; item = items[item].parent) {
            const ItemRecord& record = items[item];
            index += 1 + blocks.itemsBefore(items[record.parent].list, record.row);
        }
        return static_cast<Index>(index);
    }

    bool isBelow(ItemId item, ItemId ancestor) const {
        for (ItemId above = items[item].parent; above != kRoot; above = items[above].parent) {
            if (above == ancestor) {
                return true;
            }
        }
        return false;
    }

    std::string_view textOf(ItemId item) const {
        const std::size_t begin = items[item].textOffset;
        const std::size_t end = item + 1 < items.size() ? items[item + 1].textOffset : texts.size();
        return std::string_view(texts).substr(begin, end - begin);
    }

    // --- changes ---

    Index addChild(ItemId parent, std::string_view text) {
        const std::size_t itemCount = items.size(); // the root included: the new item's id
        if (texts.size() + text.size() > std::numeric_limits<std::uint32_t>::max() ||
            itemCount > static_cast<std::size_t>(std::numeric_limits<Index>::max() - 1)) {
            throw CapacityError();
        }
        if (parent != pendingParent) {
            settle();
            pendingParent = parent;
        }
        const auto item = static_cast<ItemId>(itemCount);
        const std::uint32_t row = items[parent].list.count;
        // Everything that allocates happens before the observer hears of the new item;
        // the child block last, as its size is implied by the child count. Each only when
        // full, out of the way of the common add.
        if (itemCount == items.capacity()) [[unlikely]] {
            makeRoom(items, 1);
        }
        if (texts.capacity() - texts.size() < text.size()) [[unlikely]] {
            makeRoom(texts, text.size());
        }
        if ((row & (row - 1)) == 0) [[unlikely]] { // none, or a power of two: the block is full
            blocks.makeRoomForChild(items[parent].list);
        }
        const bool told = observer != nullptr && !(gathering && parent == quietParent);
        if (told) {
            observer->itemAboutToBeAdded(parent, static_cast<int>(row));
        }
        // A row is below the item count, which the check above keeps under 2^31.
        items.push_back(ItemRecord{parent, row & 0x7FFFFFFFU, 0, ChildBlockPool::emptyList(),
                                   static_cast<std::uint32_t>(texts.size())});
        texts.append(text);
        if (row == 0 && parent != kRoot) {
            items[items[parent].parent].list.branched = 1;
        }
        blocks.append(items[parent].list, item);
        ++pendingAdds;
        const Index index = newItemIndex(parent, item);
        lastAdded = item;
        lastAddedIndex = index;
        if (foundItem != kRoot && index <= foundIndex) {
            ++foundIndex;
        }
        const Index oldSelected = selectedIndex;
        if (selectedItem == kRoot) {
            selectedItem = item;
            selectedIndex = index;
        } else if (index <= selectedIndex) {
            ++selectedIndex;
        }
        if (told) {
            observer->itemAdded();
        }
        quietParent = gathering ? parent : kNoRun;
        if (observer != nullptr && selectedIndex != oldSelected) {
            quietParent = kNoRun;
            observer->selectedChanged(selectedIndex);
        }
        return index;
    }

    Index newItemIndex(ItemId parent, ItemId item) const {
        if (parent == kRoot) {
            return static_cast<Index>(item); // a new top-level item is the last of all
        }
        if (lastAdded != kRoot && items[lastAdded].parent == parent) {
            return lastAddedIndex + 1;
        }
        // Unsettled: the counts still pending above the parent lie behind the new item, and
        // its index only sums up what comes before it.
        return indexOf(item);
    }

    void clear() {
        quietParent = kNoRun;
        if (observer != nullptr) {
            observer->aboutToClear();
        }
        items.assign(1, rootRecord());
        texts.clear();
        blocks.clear();
        const bool hadSelection = selectedIndex != 0;
        selectedItem = kRoot;
        selectedIndex = 0;
        foundItem = kRoot;
        foundIndex = 0;
        lastAdded = kRoot;
        lastAddedIndex = 0;
        pendingParent = kRoot;
        pendingAdds = 0;
        if (observer != nullptr) {
            observer->cleared();
            if (hadSelection) {
                observer->selectedChanged(0);
            }
        }
    }

    void setExpanded(ItemId item, bool value) {
        items[item].expanded = value ? 1U : 0U;
        if (observer != nullptr) {
            quietParent = kNoRun;
            observer->expandedChanged(item, value);
        }
    }

    void collapse(ItemId item, Index index) {
        if (items[item].expanded == 0) {
            return;
        }
        const bool selectionBelow = selectedItem != kRoot && isBelow(selectedItem, item);
        setExpanded(item, false);
        collapseDescendants(item);
        if (selectionBelow) {
            select(item, index);
        }
    }

    // Depth first in tree order, with a stack of its own: the tree may be deeper than the
    // call stack.
    void collapseDescendants(ItemId item) {
        std::vector<std::pair<ItemId, std::uint32_t>> stack{{item, 0}};
        while (!stack.empty()) {
            auto& [parent, nextRow] = stack.back();
            const ChildList& list = items[parent].list;
            if (nextRow == list.count) {
                stack.pop_back();
                continue;
            }
            const ItemId child = blocks.child(list, nextRow++);
            if (items[child].expanded != 0) {
                setExpanded(child, false);
            }
            if (items[child].list.count != 0) {
                stack.emplace_back(child, 0);
            }
        }
    }

    void select(ItemId item, Index index) {
        if (index == selectedIndex) {
            return;
        }
        selectedItem = item;
        selectedIndex = index;
        if (observer != nullptr) {
            quietParent = kNoRun;
            observer->selectedChanged(index);
        }
    }
};

Outline::BatchUpdate::BatchUpdate(Outline& outline) : outline_(outline) {
    Impl& impl = *outline_.impl_;
    if (impl.openBatches++ == 0 && impl.observer != nullptr) {
        impl.gathering = impl.observer->gathersRunsOfAdds();
        impl.quietParent = kNoRun;
        impl.observer->batchStarted();
    }
}

Outline::BatchUpdate::~BatchUpdate() {
    Impl& impl = *outline_.impl_;
    if (--impl.openBatches == 0 && impl.observer != nullptr) {
        impl.gathering = false;
        impl.quietParent = kNoRun;
        impl.observer->batchFinished();
    }
}

Outline::Outline() : impl_(std::make_unique<Impl>()) {}

Outline::~Outline() = default;

void Outline::setObserver(Observer* observer) {
    impl_->observer = observer;
}

Outline::Index Outline::count() const {
    return impl_->count();
}

std::string Outline::text(Index index) const {
    return std::string(impl_->textOf(impl_->itemAt(index)));
}

int Outline::level(Index index) const {
    int level = 0;
    for (ItemId item = impl_->itemAt(index); item != kRoot; item = impl_->items[item].parent) {
        ++level;
    }
    return level;
}

bool Outline::hasChildren(Index index) const {
    return impl_->items[impl_->itemAt(index)].list.count != 0;
}

Outline::Index Outline::parent(Index index) const {
    return impl_->settledIndexOf(impl_->items[impl_->itemAt(index)].parent);
}

bool Outline::expanded(Index index) const {
    return impl_->items[impl_->itemAt(index)].expanded != 0;
}

Outline::Index Outline::add(std::string_view text) {
    return impl_->addChild(kRoot, text);
}

Outline::Index Outline::addChild(Index parent, std::string_view text) {
    return impl_->addChild(parent == 0 ? kRoot : impl_->itemAt(parent), text);
}

void Outline::clear() {
    impl_->clear();
}

void Outline::expand(Index index) {
    const ItemId item = impl_->itemAt(index);
    if (impl_->items[item].expanded == 0) {
        impl_->setExpanded(item, true);
    }
}

void Outline::collapse(Index index) {
    impl_->collapse(impl_->itemAt(index), index);
}

Outline::Index Outline::selected() const {
    return impl_->selectedIndex;
}

void Outline::setSelected(Index index) {
    impl_->select(impl_->itemAt(index), index);
}

Outline::ItemId Outline::itemAt(Index index) const {
    return impl_->itemAt(index);
}

Outline::Index Outline::indexOf(ItemId item) const {
    return impl_->settledIndexOf(impl_->checkedItemOrRoot(item));
}

int Outline::childCount(ItemId item) const {
    return static_cast<int>(impl_->items[impl_->checkedItemOrRoot(item)].list.count);
}

Outline::ItemId Outline::childAt(ItemId item, int row) const {
    const ChildList& list = impl_->items[impl_->checkedItemOrRoot(item)].list;
    if (row < 0 || static_cast<std::uint32_t>(row) >= list.count) {
        throw OutlineError();
    }
    return impl_->blocks.child(list, static_cast<std::uint32_t>(row));
}

std::span<const Outline::ItemId> Outline::children(ItemId item) const {
    return impl_->blocks.children(impl_->items[impl_->checkedItemOrRoot(item)].list);
}

Outline::ItemId Outline::parentOf(ItemId item) const {
    return impl_->items[impl_->checkedItem(item)].parent;
}

int Outline::rowOf(ItemId item) const {
    return static_cast<int>(impl_->items[impl_->checkedItem(item)].row);
}

std::string_view Outline::textOf(ItemId item) const {
    return impl_->textOf(impl_->checkedItem(item));
}

bool Outline::expandedOf(ItemId item) const {
    return impl_->items[impl_->checkedItem(item)].expanded != 0;
}

} // namespace vcl
