#pragma once

// Sixteen-bit handles for the ids of a live window system (X window ids, 32-bit Windows
// handles, process ids). An id gets its handle the first time it is seen and keeps it while
// the thing it names lives, so an entry's handle goes on naming the same window across Find,
// Children and the class-data window. Handle 0 is never given.
//
// Once the thing an id named is known gone, the id is retired: its handle names nothing from
// then on (a window that later takes the same id gets a handle of its own), and the handle
// is given again only when nothing can name it any more: no holder holds it (`hold`,
// `release`), and two collections (`collect`, at the start of a new walk of the whole
// desktop) have passed since it was retired or let go, so that a handle a caller has in
// hand but not held (given a moment ago, or kept across a Refresh) is not given again
// under it. A freed handle is taken again only after every handle above it,
// round the table, so reuse comes late. When all 65,535 are taken, further ids get none; the
// table remembers that it refused one, so the backend can say so once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
        if (taken_ == kCapacity) {
            refused_ = true;
            return std::nullopt;
        }
        WORD handle = preferred;
        if (handle == 0 || slots_[handle].taken) {
            while (slots_[next_].taken) {
                next_ = following(next_);
            }
            handle = next_;
            next_ = following(next_);
        }
        Slot& slot = slots_[handle];
        slot = Slot{};
        slot.taken = true;
        slot.id = id;
        ++taken_;
        handles_.emplace(id, handle);
        return handle;
    }

    // The handle an id was given, without giving one.
    std::optional<WORD> find(const Id& id) const {
        const auto found = handles_.find(id);
        return found == handles_.end() ? std::nullopt : std::optional<WORD>(found->second);
    }

    // The id a handle names; empty for 0, a handle never given and one whose id was retired.
    std::optional<Id> idOf(WORD handle) const { return slots_[handle].id; }

    // What the id named is gone: its handle names nothing from now on, and the id gets a new
    // handle when it is seen again. Returns the handle it had.
    std::optional<WORD> retire(const Id& id) {
        const auto found = handles_.find(id);
        if (found == handles_.end()) {
            return std::nullopt;
        }
        const WORD handle = found->second;
        handles_.erase(found);
        Slot& slot = slots_[handle];
        slot.id.reset();
        slot.idleSince = collections_;
        return handle;
    }

    // A holder keeps the handle past the call that gave it (holds nest).
    void hold(WORD handle) {
        if (handle != 0 && slots_[handle].taken) {
            ++slots_[handle].holds;
        }
    }
    void release(WORD handle) {
        Slot& slot = slots_[handle];
        if (handle != 0 && slot.taken && slot.holds > 0 && --slot.holds == 0) {
            slot.idleSince = collections_;
        }
    }
    void hold(std::span<const WORD> handles) {
        for (const WORD handle : handles) {
            hold(handle);
        }
    }
    void release(std::span<const WORD> handles) {
        for (const WORD handle : handles) {
            release(handle);
        }
    }

    // Frees at once a handle that its caller gave up and nothing else can name (a copy the
    // caller destroyed): it names nothing and is taken again only after every handle above it.
    void free(WORD handle) {
        Slot& slot = slots_[handle];
        if (handle == 0 || !slot.taken) {
            return;
        }
        if (slot.id) {
            handles_.erase(*slot.id);
        }
        slot = Slot{};
        --taken_;
    }

    // Frees every retired handle that nothing has held since before the last collection,
    // telling `freedOne` each handle it frees (so that what the caller keeps by handle goes
    // with it). Returns how many it freed.
    template <typename Freed> std::size_t collect(Freed&& freedOne) {
        std::size_t freed = 0;
        for (std::size_t handle = 1; handle < slots_.size(); ++handle) {
            Slot& slot = slots_[static_cast<WORD>(handle)];
            if (slot.taken && !slot.id && slot.holds == 0 && slot.idleSince < collections_) {
                slot = Slot{};
                --taken_;
                ++freed;
                freedOne(static_cast<WORD>(handle));
            }
        }
        ++collections_;
        return freed;
    }
    std::size_t collect() {
        return collect([](WORD) {});
    }

    // Handles taken: naming an id, or retired and not yet freed.
    std::size_t size() const { return taken_; }

    // True once an id was refused because every handle was taken.
    bool refusedAny() const { return refused_; }

private:
    static WORD following(WORD handle) {
        return handle == kCapacity ? WORD{1} : static_cast<WORD>(handle + 1);
    }

    struct Slot {
        std::optional<Id> id; // empty once retired
        std::uint32_t holds = 0;
        std::uint64_t idleSince = 0; // the collection it was last retired or let go in
        bool taken = false;
    };

    // The slots of the handles given so far, grown as they are given: a table that names a
    // few windows touches a few pages, not the megabytes of every handle (which cost a
    // command line's short run more than its work). A slot never grown into is empty.
    class Slots {
    public:
        Slot& operator[](WORD handle) {
            if (handle >= slots_.size()) {
                slots_.resize(
                    std::min(std::max<std::size_t>(handle + 1u, slots_.size() * 2), kCapacity + 1));
            }
            return slots_[handle];
        }
        const Slot& operator[](WORD handle) const {
            static const Slot none{};
            return handle < slots_.size() ? slots_[handle] : none;
        }
        std::size_t size() const { return slots_.size(); }

    private:
        std::vector<Slot> slots_ = std::vector<Slot>(64);
    };

    Slots slots_;
    std::unordered_map<Id, WORD> handles_;
    std::size_t taken_ = 0;
    std::uint64_t collections_ = 0;
    WORD next_ = 1;
    bool refused_ = false;
};

} // namespace win16
