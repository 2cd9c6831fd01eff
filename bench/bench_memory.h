#pragma once
// Memory figures of a bench step: the heap a loaded result holds over the heap before it was
// read (per line), and the process's peak resident size while it was read and loaded. The
// heap is glibc's (mallinfo2: the main arena and the large blocks mapped apart), so the step
// runs on the main thread.
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace bench {

inline size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Starts the peak resident size afresh from the current one (Linux: 5 into clear_refs).
inline void ResetPeakResident()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A line of /proc/self/status in MB ("VmHWM", "VmRSS"); 0 when not found.
inline double StatusMb(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double mb = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            mb = std::strtod(line + n + 1, nullptr) / 1024.0;
            break;
        }
    std::fclose(f);
    return mb;
}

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
