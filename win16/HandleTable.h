#pragma once

// Sixteen-bit handles for the ids of a live window system (X window ids, 32-bit Windows
// handles, process ids). An id gets its handle the first time it is seen and keeps it for
// the life of the table, so an entry's handle goes on naming the same window across Find,
// Children and the class-data window. A handle is never given twice. Once all 65,535 are
// given, further ids get none; the table remembers that it refused one, so the backend can
// say so once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace win16 {

template <typename Id> class HandleTable {
public:
    using WORD = std::uint16_t; // a handle, as win16/win16.h names it
    static constexpr std::size_t kCapacity = 65535;

    // The id's handle, given now if it has none: `preferred` when that is non-zero and free
    // (the low bits of a Windows handle, as 16-bit programs see them), else the lowest free
    // handle above the last one given this way. Empty when the table is full.
    std::optional<WORD> handleFor(const Id& id, WORD preferred = 0) {
        if (const auto found = handles_.find(id); found != handles_.end()) {
            return found->second;
        }
        if (handles_.size() == kCapacity) {
            refused_ = true;
            return std::nullopt;
        }
        WORD handle = preferred;
        if (handle == 0 || ids_[handle]) {
            while (ids_[next_]) {
                next_ = next_ == kCapacity ? 1 : static_cast<WORD>(next_ + 1);
            }
            handle = next_;
        }
        ids_[handle] = id;
        handles_.emplace(id, handle);
        return handle;
    }

    // The handle an id was given, without giving one.
    std::optional<WORD> find(const Id& id) const {
        const auto found = handles_.find(id);
        return found == handles_.end() ? std::nullopt : std::optional<WORD>(found->second);
    }

    // The id a handle names; empty for 0 and for a handle never given.
    std::optional<Id> idOf(WORD handle) const { return ids_[handle]; }

    std::size_t size() const { return handles_.size(); }

    // True once an id was refused because every handle was taken.
    bool refusedAny() const { return refused_; }

private:
    std::vector<std::optional<Id>> ids_ = std::vector<std::optional<Id>>(kCapacity + 1);
    std::unordered_map<Id, WORD> handles_;
    WORD next_ = 1;
    bool refused_ = false;
};

} // namespace win16
