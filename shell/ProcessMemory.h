#pragma once

#include <cstddef>

// How the program's process uses memory: blocks of 1 MiB and more are mapped on their own,
// always, and so given back to the system the moment they are freed. The C library would
// otherwise raise that bound after the large buffers of reading a snapshot are freed, and
// the growing lists of a Find of thousands of windows would leave their old blocks in the
// heap for good. Called first thing in main(), and by whatever measures the program.
void keepLargeBlocksOutOfTheHeap();

// For a run that builds much in memory once and then ends (listing or comparing large
// snapshots): the heap is grown by about `bytes` at once and the kernel asked to back it with
// large pages, where it can, so that the run takes a fault per 2 MiB it touches instead of
// one per 4 KiB (a quarter of the time of comparing two 65,535-window recordings was page
// faults). Blocks of up to 32 MiB then come from that heap and stay in it when freed, which a
// run that ends soon does not mind.
void growHeapInLargePages(std::size_t bytes);
