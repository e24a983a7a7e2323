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
// list is a block of slots in one shared pool; next to each child id a slot holds one
// cell of a Fenwick (binary indexed) tree over the subtree sizes of the children, so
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
//
// Depth only grows by user actions (one level per Children command), while fan-out can
// be the whole tree, so the cost stays logarithmic in practice. Collapse walks the
// collapsed subtree, as it has to change the flag of every expanded item below.
//
// Memory: a node is five 32-bit words, a child slot two; texts live back to back in one
// arena (an item's text ends where the next item's begins), so no item owns a heap
// allocation of its own.

namespace vcl {

namespace {

constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

struct Node {
    Outline::ItemId parent;
    std::uint32_t row;        // position among the parent's children
    std::uint32_t textOffset; // the text runs up to the next node's offset
    std::uint32_t block;      // first slot of the child list in the pool
    std::uint32_t childCount; // the block's capacity is bit_ceil(childCount)
};

// One child of a child list, with one cell of the list's Fenwick tree.
struct Slot {
    Outline::ItemId child; // in a free block: the next free block of the same size
    std::uint32_t sum;     // Fenwick cell: subtree sizes of a run of children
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
    std::vector<Node> nodes{Node{kRoot, 0, 0, kNoBlock, 0}};
    std::vector<bool> expanded{false};
    std::string texts;
    std::vector<Slot> pool;
    // Free blocks by log2 of their capacity, each a linked list through Slot::child.
    std::array<std::uint32_t, 32> freeBlocks = emptyFreeLists();
    Observer* observer = nullptr;
    ItemId selectedItem = kRoot;
    Index selectedIndex = 0;

    static std::array<std::uint32_t, 32> emptyFreeLists() {
        std::array<std::uint32_t, 32> lists{};
        lists.fill(kNoBlock);
        return lists;
    }

    Index count() const { return static_cast<Index>(nodes.size() - 1); }

    ItemId checkedItem(ItemId item) const {
        if (item == kRoot || item >= nodes.size()) {
            throw OutlineError();
        }
        return item;
    }
    ItemId checkedItemOrRoot(ItemId item) const { return item == kRoot ? item : checkedItem(item); }

    // --- Fenwick tree of one child list (positions 1..childCount) ---

    std::uint32_t& cell(const Node& node, std::uint32_t position) {
        return pool[node.block + position - 1].sum;
    }
    std::uint32_t cell(const Node& node, std::uint32_t position) const {
        return pool[node.block + position - 1].sum;
    }

    // Items in the subtrees of the first `rows` children.
    std::uint32_t itemsBefore(const Node& node, std::uint32_t rows) const {
        std::uint32_t sum = 0;
        for (std::uint32_t p = rows; p > 0; p &= p - 1) {
            sum += cell(node, p);
        }
        return sum;
    }

    void addToCell(const Node& node, std::uint32_t row, std::uint32_t delta) {
        for (std::uint32_t p = row + 1; p <= node.childCount; p += lowBit(p)) {
            cell(node, p) += delta;
        }
    }

    // The child whose subtree holds the item `offset` places after the node's first
    // child; `offset` becomes the place within that subtree (0: the child itself).
    std::uint32_t childHolding(const Node& node, std::uint32_t& offset) const {
        std::uint32_t position = 0;
        for (std::uint32_t step = std::bit_floor(node.childCount); step > 0; step >>= 1) {
            const std::uint32_t next = position + step;
            if (next <= node.childCount && cell(node, next) <= offset) {
                position = next;
                offset -= cell(node, next);
            }
        }
        return position;
    }

    // --- child blocks ---

    std::uint32_t allocateBlock(unsigned sizeLog) {
        std::uint32_t& head = freeBlocks[sizeLog];
        if (head != kNoBlock) {
            const std::uint32_t block = head;
            head = pool[block].child;
            return block;
        }
        const std::size_t block = pool.size();
        const std::size_t size = std::size_t{1} << sizeLog;
        if (block + size > kNoBlock) {
            throw std::length_error("outline too large");
        }
        pool.resize(block + size);
        return static_cast<std::uint32_t>(block);
    }

    void freeBlock(std::uint32_t block, unsigned sizeLog) {
        pool[block].child = freeBlocks[sizeLog];
        freeBlocks[sizeLog] = block;
    }

    // Makes room for one more child of `parent`; changes no count, so it may run (and
    // throw) before the observer is told.
    void reserveChild(ItemId parent) {
        const std::uint32_t used = nodes[parent].childCount;
        if (used != 0 && !std::has_single_bit(used)) {
            return; // the block is not full
        }
        const unsigned sizeLog = used == 0 ? 0U : static_cast<unsigned>(std::bit_width(used));
        const std::uint32_t block = allocateBlock(sizeLog);
        Node& node = nodes[parent];
        if (used != 0) {
            std::copy_n(pool.begin() + node.block, used, pool.begin() + block);
            freeBlock(node.block, sizeLog - 1);
        }
        node.block = block;
    }

    // Appends `child` (a subtree of one item) to the reserved block of `parent`.
    void linkChild(ItemId parent, ItemId child) {
        Node& node = nodes[parent];
        const std::uint32_t position = ++node.childCount;
        // A Fenwick cell covers the children (position - lowBit(position), position].
        std::uint32_t sum = 1;
        for (std::uint32_t p = position - 1; p > position - lowBit(position); p &= p - 1) {
            sum += cell(node, p);
        }
        pool[node.block + position - 1] = Slot{child, sum};
    }

    void countNewItemInAncestors(ItemId parent) {
        for (ItemId item = parent; item != kRoot; item = nodes[item].parent) {
            addToCell(nodes[nodes[item].parent], nodes[item].row, 1);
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
            const Node& node = nodes[item];
            item = pool[node.block + childHolding(node, offset)].child;
            if (offset == 0) {
                return item;
            }
            --offset;
        }
    }

    Index indexOf(ItemId item) const {
        std::uint32_t index = 0;
        for (; item != kRoot; item = nodes[item].parent) {
            index += 1 + itemsBefore(nodes[nodes[item].parent], nodes[item].row);
        }
        return static_cast<Index>(index);
    }

    bool isBelow(ItemId item, ItemId ancestor) const {
        for (ItemId above = nodes[item].parent; above != kRoot; above = nodes[above].parent) {
            if (above == ancestor) {
                return true;
            }
        }
        return false;
    }

    std::string_view textOf(ItemId item) const {
        const std::size_t begin = nodes[item].textOffset;
        const std::size_t end = item + 1 < nodes.size() ? nodes[item + 1].textOffset : texts.size();
        return std::string_view(texts).substr(begin, end - begin);
    }

    // --- changes ---

    Index addChild(ItemId parent, std::string_view text) {
        if (texts.size() + text.size() > std::numeric_limits<std::uint32_t>::max() ||
            nodes.size() > static_cast<std::size_t>(std::numeric_limits<Index>::max() - 1)) {
            throw std::length_error("outline too large");
        }
        const auto item = static_cast<ItemId>(nodes.size());
        const std::uint32_t row = nodes[parent].childCount;
        // Everything that allocates happens before the observer hears of the new item;
        // the child block last, as its size is implied by the child count.
        makeRoom(nodes, 1);
        makeRoom(expanded, 1);
        makeRoom(texts, text.size());
        reserveChild(parent);
        if (observer != nullptr) {
            observer->itemAboutToBeAdded(parent, static_cast<int>(row));
        }
        nodes.push_back(Node{parent, row, static_cast<std::uint32_t>(texts.size()), kNoBlock, 0});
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
        nodes.resize(1);
        nodes[kRoot] = Node{kRoot, 0, 0, kNoBlock, 0};
        expanded.assign(1, false);
        texts.clear();
        pool.clear();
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
            const Node& node = nodes[parent];
            if (nextRow == node.childCount) {
                stack.pop_back();
                continue;
            }
            const ItemId child = pool[node.block + nextRow++].child;
            if (expanded[child]) {
                setExpanded(child, false);
            }
            if (nodes[child].childCount != 0) {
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
    for (ItemId item = impl_->itemAt(index); item != kRoot; item = impl_->nodes[item].parent) {
        ++level;
    }
    return level;
}

bool Outline::hasChildren(Index index) const {
    return impl_->nodes[impl_->itemAt(index)].childCount != 0;
}

Outline::Index Outline::parent(Index index) const {
    return impl_->indexOf(impl_->nodes[impl_->itemAt(index)].parent);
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
    return static_cast<int>(impl_->nodes[impl_->checkedItemOrRoot(item)].childCount);
}

Outline::ItemId Outline::childAt(ItemId item, int row) const {
    const Node& node = impl_->nodes[impl_->checkedItemOrRoot(item)];
    if (row < 0 || static_cast<std::uint32_t>(row) >= node.childCount) {
        throw OutlineError();
    }
    return impl_->pool[node.block + static_cast<std::uint32_t>(row)].child;
}

Outline::ItemId Outline::parentOf(ItemId item) const {
    return impl_->nodes[impl_->checkedItem(item)].parent;
}

int Outline::rowOf(ItemId item) const {
    return static_cast<int>(impl_->nodes[impl_->checkedItem(item)].row);
}

std::string_view Outline::textOf(ItemId item) const {
    return impl_->textOf(impl_->checkedItem(item));
}

bool Outline::expandedOf(ItemId item) const {
    return impl_->expanded[impl_->checkedItem(item)];
}

} // namespace vcl
