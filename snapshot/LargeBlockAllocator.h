#pragma once

// An allocator for the few large buffers of reading a snapshot (the file, the window
// records): a block of 2 MiB or more is mapped on its own and offered to the kernel for
// transparent huge pages, so that filling it costs a page fault per 2 MiB instead of one
// per 4 KiB, which on a large desktop is most of the reading time. Smaller blocks, and a
// kernel that declines, get what std::allocator gives.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace win16 {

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
        ::madvise(block, bytes, MADV_HUGEPAGE);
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
