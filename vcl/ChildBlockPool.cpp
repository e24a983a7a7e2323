/*
 * Hands out blocks of 1, 2, 4 and so on entries from two vectors that grow in step, one index
 * serving both. A full list asks makeRoomForChild for space: a block at the end of the pools
 * doubles in place, while another list moves to a block from allocate and its old one goes to the
 * free list of its size.
 */
#include "vcl/ChildBlockPool.h"

#include "vcl/Exception.h"

namespace vcl {

ChildBlockPool::ChildBlockPool() {
    freeBlocks_.fill(kNoBlock);
}

void ChildBlockPool::clear() {
    children_.clear();
    sums_.clear();
    freeBlocks_.fill(kNoBlock);
}

void ChildBlockPool::makeRoomForChild(ChildList& list) {
    const std::uint32_t used = list.count;
    // The block that ends the pools doubles where it is: the one list that grows, as Find
    // and Children grow theirs, leaves no freed blocks behind and copies nothing.
    if (used != 0 && list.block + used == children_.size()) {
        growLast(used);
        return;
    }
    // A full block of 4 has bit width 3, so the new block holds 8 and the old one is released
    // under size 2.
    const unsigned sizeLog = used == 0 ? 0U : static_cast<unsigned>(std::bit_width(used));
    const std::uint32_t block = allocate(sizeLog);
    if (used != 0) {
        std::copy_n(children_.begin() + list.block, used, children_.begin() + block);
        std::copy_n(sums_.begin() + list.block, used, sums_.begin() + block);
        // Released after the copy, since the free-list link overwrites the block's first child id.
        release(list.block, sizeLog - 1);
    }
    // A reused block still holds old sums, which childHolding could take for real cells.
    std::fill_n(sums_.begin() + block + used, (std::size_t{1} << sizeLog) - used, kUnusedCell);
    list.block = block;
}

std::uint32_t ChildBlockPool::allocate(unsigned sizeLog) {
    std::uint32_t& head = freeBlocks_[sizeLog];
    if (head != kNoBlock) {
        const std::uint32_t block = head;
        head = children_[block];
        return block;
    }
    const std::size_t block = children_.size();
    const std::size_t size = std::size_t{1} << sizeLog;
    if (block + size > kNoBlock) {
        throw CapacityError();
    }
    // Both reservations come before either resize, so a failed allocation leaves the two pools
    // equally long.
    makeRoom(children_, size);
    makeRoom(sums_, size);
    children_.resize(block + size); // within capacity: cannot throw
    sums_.resize(block + size);
    return static_cast<std::uint32_t>(block);
}

void ChildBlockPool::growLast(std::uint32_t used) {
    if (children_.size() + used > kNoBlock) {
        throw CapacityError();
    }
    makeRoom(children_, used);
    makeRoom(sums_, used);
    children_.resize(children_.size() + used); // within capacity: cannot throw
    sums_.resize(sums_.size() + used, kUnusedCell);
}

void ChildBlockPool::release(std::uint32_t block, unsigned sizeLog) {
    children_[block] = freeBlocks_[sizeLog];
    freeBlocks_[sizeLog] = block;
}

} // namespace vcl
