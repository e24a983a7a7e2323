#pragma once

// An allocator for the few large buffers of reading a snapshot (the file, the flat
// desktop's blocks): a block of 2 MiB or more is mapped on its own and, where the kernel
// has free huge pages for it, offered for transparent huge pages, so that filling it costs
// a page fault per 2 MiB instead of one per 4 KiB, which on a large desktop is much of the
// reading time. Smaller blocks, and a kernel that declines, get what std::allocator gives.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

namespace win16 {

// Whether the kernel has free huge pages (2 MiB blocks, as /proc/buddyinfo counts them) for
// `bytes` more, with room to spare. Where it has none, memory offered for huge pages makes
// each page fault of it compact memory first, which costs far more than the small pages
// it would save: a listing of 65,535 windows right after a large process ended took
// 33 ms (at times 56 ms) with them, 28 ms without.
bool hugePagesAreFree(std::size_t bytes);
// The free huge pages a text of /proc/buddyinfo counts, outside the DMA zone.
std::size_t freeHugePages(std::string_view buddyinfo);

template <class T> class LargeBlockAllocator {
public:
    using value_type = T;

    LargeBlockAllocator() = default;
    template <class U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) {
            return std::allocator<T>().allocate(count);
        }
        void* block =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        if (hugePagesAreFree(bytes)) {
            ::madvise(block, bytes, MADV_HUGEPAGE);
        }
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) {
            std::allocator<T>().deallocate(block, count);
        } else {
            ::munmap(block, bytes);
        }
    }

    template <class U> bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr std::size_t kLargeBytes = std::size_t{2} << 20;
};

} // namespace win16
