// A watch on the heap of a test binary: every operator new and every block
// the library asks for goes through it, so a test can tell how much a call
// allocated, and make allocations above a size fail as if memory had run
// out. Linked as objects, ahead of any library, so its replacements win.
#pragma once

#include <cstddef>

// The largest single heap allocation and the peak of the heap in use, both
// since the last reset, and a limit above which allocations fail as if
// memory had run out (0: no limit).
void ResetAllocationWatch(std::size_t failAbove = 0);
std::size_t LargestAllocation();
// How far the heap in use rose above what it held at the reset.
std::size_t PeakHeapGrowth();
