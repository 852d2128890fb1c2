// Giving the heap's free memory back to the system.
#pragma once

// Returns the free pages of the process's heaps to the system (glibc's
// malloc_trim). The allocator keeps what was freed for later use: a closed
// mail window of a large HTML mail left a quarter of a gigabyte of free
// heap resident. Any thread; it walks the heaps, a few milliseconds.
void GiveFreeHeapBack();
