#include "vcl/Outline.h"

#include "vcl/Exception.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <stdexcept>
#include <vector>

// How look-ups and inserts stay cheap at 65,535 items
//
// Every item keeps its parent, its row among its siblings and its child list. A child
// list is a block in two shared pools: the child ids, and beside them the cells of a
// Fenwick (binary indexed) tree over the subtree sizes of the children, so "how many
// items come before child r" is a prefix sum in O(log fan-out). The cells have a pool of
// their own so that a search reads nothing else.
//
// - Index -> item descends from the root: at each level a Fenwick search finds the child
//   whose subtree holds the index. O(depth · log fan-out).
// - Item -> index climbs to the root, adding up the prefix sums of the earlier siblings
//   at each level. O(depth · log fan-out).
// - Adding a last child appends to the parent's block (amortised O(1): blocks double and
//   freed blocks are reused by size) and adds one to the Fenwick cell of every ancestor.
//   O(depth · log fan-out); nothing behind the new item is touched, although every one
//   of their indices has shifted, because indices are never stored.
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

constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kUnusedCell = std::numeric_limits<std::uint32_t>::max();

// Where an item hangs in the tree.
struct Place {
    Outline::ItemId parent;
    std::uint32_t row; // position among the parent's children
};

// An item's children: `count` ids from `block` on in the pools; the block's capacity is
// bit_ceil(count).
struct ChildList {
    std::uint32_t block;
    std::uint32_t count;
};

std::uint32_t lowBit(std::uint32_t position) {
    return position & (~position + 1);
}

// Room for `extra` more elements, growing geometrically (reserve() alone would grow by
// exactly what is asked, turning a series of appends quadratic).
template <typename Container> void makeRoom(Container& container, std::size_t extra) {
    if (container.capacity() - container.size() < extra) {
        container.reserve(std::max(container.size() + extra, 2 * container.capacity()));
    }
}

} // namespace

struct Outline::Impl {
    // Per item, by id (0: the root). Apart, so that a descent reads only the child lists.
    std::vector<Place> places{Place{kRoot, 0}};
    std::vector<ChildList> lists{ChildList{kNoBlock, 0}};
    std::vector<std::uint32_t> textOffsets{0}; // a text runs up to the next item's offset
    std::vector<bool> expanded{false};
    std::string texts;
    std::vector<ItemId> children;    // in a free block: the next free block of its size
    std::vector<std::uint32_t> sums; // Fenwick cells: subtree sizes of runs of children
    // Free blocks by log2 of their capacity, each a linked list through `children`.
    std::array<std::uint32_t, 32> freeBlocks = emptyFreeLists();
    Observer* observer = nullptr;
    int openBatches = 0;
    ItemId selectedItem = kRoot;
    Index selectedIndex = 0;

    static std::array<std::uint32_t, 32> emptyFreeLists() {
        std::array<std::uint32_t, 32> lists{};
        lists.fill(kNoBlock);
        return lists;
    }

    Index count() const { return static_cast<Index>(places.size() - 1); }

    ItemId checkedItem(ItemId item) const {
        if (item == kRoot || item >= places.size()) {
            throw OutlineError();
        }
        return item;
    }
    ItemId checkedItemOrRoot(ItemId item) const { return item == kRoot ? item : checkedItem(item); }

    // --- Fenwick tree of one child list (positions 1..childCount) ---

    std::uint32_t& cell(const ChildList& list, std::uint32_t position) {
        return sums[list.block + position - 1];
    }
    std::uint32_t cell(const ChildList& list, std::uint32_t position) const {
        return sums[list.block + position - 1];
    }

    // Items in the subtrees of the first `rows` children.
    std::uint32_t itemsBefore(const ChildList& list, std::uint32_t rows) const {
        std::uint32_t sum = 0;
        for (std::uint32_t p = rows; p > 0; p &= p - 1) {
            sum += cell(list, p);
        }
        return sum;
    }

    void addToCell(const ChildList& list, std::uint32_t row, std::uint32_t delta) {
        for (std::uint32_t p = row + 1; p <= list.count; p += lowBit(p)) {
            cell(list, p) += delta;
        }
    }

    // The child whose subtree holds the item `offset` places after the node's first
    // child; `offset` becomes the place within that subtree (0: the child itself).
    // Branch-free steps: the comparisons are as good as random, so a branch would be
    // mispredicted every other step. Unused cells of a block hold kUnusedCell, which no
    // step takes, so every cell read lies inside the block.
    std::uint32_t childHolding(const ChildList& list, std::uint32_t& offset) const {
        const std::uint32_t* const cells = sums.data() + list.block - 1; // 1-based
        std::uint32_t position = 0;
        for (std::uint32_t step = std::bit_floor(list.count); step > 0; step >>= 1) {
            const std::uint32_t value = cells[position + step];
            const bool take = value <= offset;
            position += take ? step : 0;
            offset -= take ? value : 0;
        }
        return position;
    }

    // --- child blocks ---

    std::uint32_t allocateBlock(unsigned sizeLog) {
        std::uint32_t& head = freeBlocks[sizeLog];
        if (head != kNoBlock) {
            const std::uint32_t block = head;
            head = children[block];
            return block;
        }
        const std::size_t block = children.size();
        const std::size_t size = std::size_t{1} << sizeLog;
        if (block + size > kNoBlock) {
            throw std::length_error("outline too large");
        }
        makeRoom(children, size);
        makeRoom(sums, size);
        children.resize(block + size); // within capacity: cannot throw
        sums.resize(block + size);
        return static_cast<std::uint32_t>(block);
    }

    void freeBlock(std::uint32_t block, unsigned sizeLog) {
        children[block] = freeBlocks[sizeLog];
        freeBlocks[sizeLog] = block;
    }

    // Makes room for one more child of `parent`; changes no count, so it may run (and
    // throw) before the observer is told.
    void reserveChild(ItemId parent) {
        const std::uint32_t used = lists[parent].count;
        if ((used & (used - 1)) != 0) { // not a power of two: the block has room
            return;
        }
        const unsigned sizeLog = used == 0 ? 0U : static_cast<unsigned>(std::bit_width(used));
        const std::uint32_t block = allocateBlock(sizeLog);
        ChildList& list = lists[parent];
        if (used != 0) {
            std::copy_n(children.begin() + list.block, used, children.begin() + block);
            std::copy_n(sums.begin() + list.block, used, sums.begin() + block);
            freeBlock(list.block, sizeLog - 1);
        }
        std::fill_n(sums.begin() + block + used, (std::size_t{1} << sizeLog) - used, kUnusedCell);
        list.block = block;
    }

    // Appends `child` (a subtree of one item) to the reserved block of `parent`.
    void linkChild(ItemId parent, ItemId child) {
        ChildList& list = lists[parent];
        const std::uint32_t position = ++list.count;
        // A Fenwick cell covers the children (position - lowBit(position), position].
        std::uint32_t sum = 1;
        for (std::uint32_t p = position - 1; p > position - lowBit(position); p &= p - 1) {
            sum += cell(list, p);
        }
        children[list.block + position - 1] = child;
        sums[list.block + position - 1] = sum;
    }

    void countNewItemInAncestors(ItemId parent) {
        for (ItemId item = parent; item != kRoot; item = places[item].parent) {
            addToCell(lists[places[item].parent], places[item].row, 1);
        }
    }

    // --- index <-> item ---

    ItemId itemAt(Index index) const {
        if (index < 1 || index > count()) {
            throw OutlineError();
        }
        auto offset = static_cast<std::uint32_t>(index - 1);
        ItemId item = kRoot;
        for (;;) {
            const ChildList& list = lists[item];
            item = children[list.block + childHolding(list, offset)];
            if (offset == 0) {
                return item;
            }
            --offset;
        }
    }

    Index indexOf(ItemId item) const {
        std::uint32_t index = 0;
        for (; item != kRoot; item = places[item].parent) {
            index += 1 + itemsBefore(lists[places[item].parent], places[item].row);
        }
        return static_cast<Index>(index);
    }

    bool isBelow(ItemId item, ItemId ancestor) const {
        for (ItemId above = places[item].parent; above != kRoot; above = places[above].parent) {
            if (above == ancestor) {
                return true;
            }
        }
        return false;
    }

    std::string_view textOf(ItemId item) const {
        const std::size_t begin = textOffsets[item];
        const std::size_t end =
            item + 1 < textOffsets.size() ? textOffsets[item + 1] : texts.size();
        return std::string_view(texts).substr(begin, end - begin);
    }

    // --- changes ---

    Index addChild(ItemId parent, std::string_view text) {
        if (texts.size() + text.size() > std::numeric_limits<std::uint32_t>::max() ||
            places.size() > static_cast<std::size_t>(std::numeric_limits<Index>::max() - 1)) {
            throw std::length_error("outline too large");
        }
        const auto item = static_cast<ItemId>(places.size());
        const std::uint32_t row = lists[parent].count;
        // Everything that allocates happens before the observer hears of the new item;
        // the child block last, as its size is implied by the child count.
        makeRoom(places, 1);
        makeRoom(lists, 1);
        makeRoom(textOffsets, 1);
        makeRoom(expanded, 1);
        makeRoom(texts, text.size());
        reserveChild(parent);
        if (observer != nullptr) {
            observer->itemAboutToBeAdded(parent, static_cast<int>(row));
        }
        places.push_back(Place{parent, row});
        lists.push_back(ChildList{kNoBlock, 0});
        textOffsets.push_back(static_cast<std::uint32_t>(texts.size()));
        expanded.push_back(false);
        texts.append(text);
        linkChild(parent, item);
        countNewItemInAncestors(parent);
        const Index index = indexOf(item);
        const Index oldSelected = selectedIndex;
        if (selectedItem == kRoot) {
            selectedItem = item;
            selectedIndex = index;
        } else if (index <= selectedIndex) {
            ++selectedIndex;
        }
        if (observer != nullptr) {
            observer->itemAdded();
            if (selectedIndex != oldSelected) {
                observer->selectedChanged(selectedIndex);
            }
        }
        return index;
    }

    void clear() {
        if (observer != nullptr) {
            observer->aboutToClear();
        }
        places.resize(1);
        lists.assign(1, ChildList{kNoBlock, 0});
        textOffsets.resize(1);
        expanded.assign(1, false);
        texts.clear();
        children.clear();
        sums.clear();
        freeBlocks = emptyFreeLists();
        const bool hadSelection = selectedIndex != 0;
        selectedItem = kRoot;
        selectedIndex = 0;
        if (observer != nullptr) {
            observer->cleared();
            if (hadSelection) {
                observer->selectedChanged(0);
            }
        }
    }

    void setExpanded(ItemId item, bool value) {
        expanded[item] = value;
        if (observer != nullptr) {
            observer->expandedChanged(item, value);
        }
    }

    void collapse(ItemId item, Index index) {
        if (!expanded[item]) {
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
            const ChildList& list = lists[parent];
            if (nextRow == list.count) {
                stack.pop_back();
                continue;
            }
            const ItemId child = children[list.block + nextRow++];
            if (expanded[child]) {
                setExpanded(child, false);
            }
            if (lists[child].count != 0) {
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
            observer->selectedChanged(index);
        }
    }
};

Outline::BatchUpdate::BatchUpdate(Outline& outline) : outline_(outline) {
    Impl& impl = *outline_.impl_;
    if (impl.openBatches++ == 0 && impl.observer != nullptr) {
        impl.observer->batchStarted();
    }
}

Outline::BatchUpdate::~BatchUpdate() {
    Impl& impl = *outline_.impl_;
    if (--impl.openBatches == 0 && impl.observer != nullptr) {
        impl.observer->batchFinished();
    }
}

Outline::Outline() : impl_(new Impl) {}

Outline::~Outline() {
    delete impl_;
}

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
    for (ItemId item = impl_->itemAt(index); item != kRoot; item = impl_->places[item].parent) {
        ++level;
    }
    return level;
}

bool Outline::hasChildren(Index index) const {
    return impl_->lists[impl_->itemAt(index)].count != 0;
}

Outline::Index Outline::parent(Index index) const {
    return impl_->indexOf(impl_->places[impl_->itemAt(index)].parent);
}

bool Outline::expanded(Index index) const {
    return impl_->expanded[impl_->itemAt(index)];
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
    if (!impl_->expanded[item]) {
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
    return impl_->indexOf(impl_->checkedItemOrRoot(item));
}

int Outline::childCount(ItemId item) const {
    return static_cast<int>(impl_->lists[impl_->checkedItemOrRoot(item)].count);
}

Outline::ItemId Outline::childAt(ItemId item, int row) const {
    const ChildList& list = impl_->lists[impl_->checkedItemOrRoot(item)];
    if (row < 0 || static_cast<std::uint32_t>(row) >= list.count) {
        throw OutlineError();
    }
    return impl_->children[list.block + static_cast<std::uint32_t>(row)];
}

Outline::ItemId Outline::parentOf(ItemId item) const {
    return impl_->places[impl_->checkedItem(item)].parent;
}

int Outline::rowOf(ItemId item) const {
    return static_cast<int>(impl_->places[impl_->checkedItem(item)].row);
}

std::string_view Outline::textOf(ItemId item) const {
    return impl_->textOf(impl_->checkedItem(item));
}

bool Outline::expandedOf(ItemId item) const {
    return impl_->expanded[impl_->checkedItem(item)];
}

} // namespace vcl
