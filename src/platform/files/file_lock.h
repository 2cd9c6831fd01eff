#pragma once
// Lock requests for fcntl's open-description locks (F_OFD_*): held by an open file, not by the
// process, so closing another descriptor of the file elsewhere in the process leaves them.
#include <fcntl.h>

namespace files {

// A lock of `length` bytes from `start` (0: to the end of the file, however long it grows).
inline struct flock byteRangeLock(short type, off_t start, off_t length)
{
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return l;
}

inline struct flock wholeFileLock(short type) { return byteRangeLock(type, 0, 0); }

} // namespace files
