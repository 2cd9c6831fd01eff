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
}

void ReturnFreedMemory() { malloc_trim(0); }
