#pragma once
// The process's own memory figures, read where a bench or a test weighs a load: glibc's heap in
// use (the arenas and the large blocks mapped apart) and the resident sizes the kernel keeps.
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace memfig {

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

} // namespace memfig
