#pragma once

// How the program's process uses memory: blocks of 1 MiB and more are mapped on their own,
// always, and so given back to the system the moment they are freed. The C library would
// otherwise raise that bound after the large buffers of reading a snapshot are freed, and
// the growing lists of a Find of thousands of windows would leave their old blocks in the
// heap for good. Called first thing in main(), and by whatever measures the program.
void keepLargeBlocksOutOfTheHeap();
