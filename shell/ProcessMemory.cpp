#include "shell/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <vector>

void keepLargeBlocksOutOfTheHeap() {
#ifdef __GLIBC__
    // A fixed threshold also stops the C library from moving it.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void growHeapInLargePages(std::size_t bytes) {
#ifdef __GLIBC__
    constexpr std::size_t kBlock = 16 * 1024 * 1024;
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, 2 * kBlock); // the largest the C library takes
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const auto start = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Blocks taken and given back stay in the heap as its free top.
    std::vector<void*> blocks;
    for (std::size_t taken = 0; taken < bytes; taken += kBlock) {
        void* block = std::malloc(kBlock);
        if (block == nullptr) {
            break;
        }
        blocks.push_back(block);
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        std::free(*block);
    }
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = end & ~(kLargePage - 1);
    if (start != std::uintptr_t(-1) && to > from) {
        // Advice only: where the kernel has no large pages, the heap is as it was.
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)bytes;
#endif
}
