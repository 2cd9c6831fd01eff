#pragma once
// Memory figures of a bench step: the heap a loaded result holds over the heap before it was
// read (per line), and the process's peak resident size while it was read and loaded. The
// heap is glibc's (mallinfo2: the main arena and the large blocks mapped apart), so the step
// runs on the main thread.
#include <malloc.h>

#include "platform/memory/process_memory.h"

namespace bench {

using memfig::HeapInUse;
using memfig::ResetPeakResident;
using memfig::StatusMb;

// Heap and peak resident around a load that leaves its result held: start() before, then
// held(rows) after; closed() after the result is let go tells what it left behind.
class MemoryProbe
{
public:
    void start()
    {
        malloc_trim(0);
        ResetPeakResident();
        before_ = HeapInUse();
    }
    double bytesPerLine(int rows) const { return rows > 0 ? (double(HeapInUse()) - double(before_)) / rows : 0; }
    double heldMb() const { return (double(HeapInUse()) - double(before_)) / 1048576.0; }
    double peakMb() const { return StatusMb("VmHWM"); }
    double leftMb() const
    {
        malloc_trim(0);
        return (double(HeapInUse()) - double(before_)) / 1048576.0;
    }

private:
    size_t before_ = 0;
};

} // namespace bench
