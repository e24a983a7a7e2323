#include "shell/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepLargeBlocksOutOfTheHeap() {
#ifdef __GLIBC__
    // A fixed threshold also stops the C library from moving it.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}
