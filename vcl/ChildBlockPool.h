#pragma once

// The child lists of an outline's items, kept for the outline (vcl/Outline.cpp) alone.
//
// A child list is a block in two shared pools: the child ids, and beside them the cells of
// a Fenwick (binary indexed) tree over the subtree sizes of the children, so that "how many
// items come before child r" is a prefix sum in O(log fan-out). The cells have a pool of
// their own so that a search reads nothing else. A block's capacity is bit_ceil(count):
// blocks double as their lists grow, and freed blocks are reused by size. While no child of
// a list has children of its own, every subtree is one item, so a child's row is its offset
// and searches read no cell (the top-level list after Find).

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace vcl {

// Room for `extra` more elements, growing geometrically (reserve() alone would grow by
// exactly what is asked, turning a series of appends quadratic).
template <typename Container> void makeRoom(Container& container, std::size_t extra) {
    if (container.capacity() - container.size() < extra) {
        container.reserve(std::max(container.size() + extra, 2 * container.capacity()));
    }
}

// One item's children: `count` ids from `block` on in the pools.
struct ChildList {
    std::uint32_t block;
    std::uint32_t count : 31;
    std::uint32_t branched : 1; // some child has children: its cells are read
};

class ChildBlockPool {
public:
    using ItemId = std::uint32_t;
    static constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

    static constexpr ChildList emptyList() { return ChildList{kNoBlock, 0, 0}; }

    ChildBlockPool();

    // Makes room for one more child of a list whose block is full (its count is 0 or a
    // power of two). Changes no count, so it may run (and throw vcl::CapacityError)
    // before anyone is told of the new child.
    void makeRoomForChild(ChildList& list);

    // Appends `child`, a subtree of one item, into the room made for it.
    void append(ChildList& list, ItemId child) {
        const std::uint32_t position = ++list.count;
        // A cell covers the children (position - lowBit(position), position]: as many
        // items as children while they are all leaves.
        std::uint32_t sum = 1;
        if (list.branched == 0) {
            sum = lowBit(position);
        } else {
            for (std::uint32_t p = position - 1; p > position - lowBit(position); p &= p - 1) {
                sum += cell(list, p);
            }
        }
        children_[list.block + position - 1] = child;
        sums_[list.block + position - 1] = sum;
    }

    ItemId child(const ChildList& list, std::uint32_t row) const {
        return children_[list.block + row];
    }
    std::span<const ItemId> children(const ChildList& list) const {
        if (list.count == 0) {
            return {};
        }
        return {children_.data() + list.block, list.count};
    }

    // Items in the subtrees of the first `rows` children.
    std::uint32_t itemsBefore(const ChildList& list, std::uint32_t rows) const {
        if (list.branched == 0) {
            return rows;
        }
        std::uint32_t sum = 0;
        for (std::uint32_t p = rows; p > 0; p &= p - 1) {
            sum += cell(list, p);
        }
        return sum;
    }

    // The subtree of child `row` grew by `delta` items.
    void addToSubtree(const ChildList& list, std::uint32_t row, std::uint32_t delta) {
        for (std::uint32_t p = row + 1; p <= list.count; p += lowBit(p)) {
            sums_[list.block + p - 1] += delta;
        }
    }

    // The row of the child whose subtree holds the item `offset` places after the first
    // child; `offset` becomes the place within that subtree (0: the child itself).
    // Branch-free steps: the comparisons are as good as random, so a branch would be
    // mispredicted every other step. Unused cells of a block hold kUnusedCell, which no
    // step takes, so every cell read lies inside the block.
    std::uint32_t childHolding(const ChildList& list, std::uint32_t& offset) const {
        if (list.branched == 0) {
            const std::uint32_t position = offset;
            offset = 0;
            return position;
        }
        const std::uint32_t* const cells = sums_.data() + list.block - 1; // 1-based
        std::uint32_t position = 0;
        for (std::uint32_t step = std::bit_floor(list.count); step > 0; step >>= 1) {
            const std::uint32_t value = cells[position + step];
            const bool take = value <= offset;
            position += take ? step : 0;
            offset -= take ? value : 0;
        }
        return position;
    }

    // Every block goes; lists that named one are stale.
    void clear();

private:
    static constexpr std::uint32_t kUnusedCell = std::numeric_limits<std::uint32_t>::max();

    static std::uint32_t lowBit(std::uint32_t position) { return position & (~position + 1); }

    std::uint32_t cell(const ChildList& list, std::uint32_t position) const {
        return sums_[list.block + position - 1];
    }

    std::uint32_t allocate(unsigned sizeLog);
    void growLast(std::uint32_t used);
    void release(std::uint32_t block, unsigned sizeLog);

    std::vector<ItemId> children_;    // in a free block: the next free block of its size
    std::vector<std::uint32_t> sums_; // Fenwick cells: subtree sizes of runs of children
    // Free blocks by log2 of their capacity, each a linked list through `children_`.
    std::array<std::uint32_t, 32> freeBlocks_;
};

} // namespace vcl
