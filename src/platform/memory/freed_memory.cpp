#include "freed_memory.h"

#include <malloc.h>

void KeepFreedMemory()
{
    // Freed space at the top of a heap is kept up to this much; a thread's heaps are kept whole
    // (the pad also stops them being unmapped); blocks up to the largest threshold come from
    // the heaps, so a result's row array is reused instead of mapped and unmapped per load.
    constexpr int kKept = 256 << 20, kPad = 64 << 20, kMapped = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kKept);
    mallopt(M_TOP_PAD, kPad);
    mallopt(M_MMAP_THRESHOLD, kMapped);
    // One heap for every thread. A load runs on a worker and its grid is built on the
    // user-interface thread: with a heap per thread, what the worker freed while it read stayed
    // in the worker's heap, out of reach of the grid's allocations, and the top of a thread's
    // heap is never handed back, not even by ReturnFreedMemory (a year of material lines at
    // plant scale peaked 110 MB higher and kept 40 MB after its window was gone). The workers
    // allocate while the user-interface thread waits for them, so they seldom meet at the one
    // heap; small blocks come from each thread's own cache without its lock.
    mallopt(M_ARENA_MAX, 1);
}

void ReturnFreedMemory() { malloc_trim(0); }
