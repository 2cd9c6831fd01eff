/*
 * Wraps SQLite's default file layer and passes nearly every call straight on to it. Writes to a
 * log file are the exception: they collect in a buffer that goes out at a commit, at a gap in the
 * offsets, at the size limit, or before a call that depends on the file's content. Each open file
 * is a BatchFile with the real layer's file object directly behind it in the same memory, and the
 * registered layer asks SQLite for room for both.
 */
#include "wal_batching_vfs.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <sqlite3.h>
#include <vector>

namespace db {

namespace {

constexpr int kFrameHeaderSize = 24;
// Bounds the memory that a large transaction can hold before its commit.
constexpr std::size_t kMaxPending = 1 << 20;
// The engine's own file layer writes at most 128 KiB - 1 in one call; larger writes come out
// short and are reported as a full disk.
constexpr std::size_t kMaxWrite = 31 * 4096;

// Set once, before the layer is registered; each forwarded call relies on it.
sqlite3_vfs *realVfs = nullptr;

struct BatchFile
{
    // Has to stay the first member: SQLite hands back a pointer to it, and batch() casts that to
    // the whole struct.
    sqlite3_file base;
    sqlite3_file *real;
    bool wal;
    bool commitFrameNext; // the last write was the header of a commit frame
    sqlite3_int64 start;  // file offset of pending[0]
    std::vector<char> pending;
};

BatchFile *batch(sqlite3_file *f) { return reinterpret_cast<BatchFile *>(f); }
const sqlite3_io_methods *realOf(sqlite3_file *f) { return batch(f)->real->pMethods; }

// Writes the buffer in pieces of at most kMaxWrite: 200000 bytes go out as 126976 and 73024. The
// buffer is emptied after a failure too, so the error belongs to the call that caused this flush
// and is not repeated by the next.
int flush(BatchFile *p)
{
    if (p->pending.empty())
        return SQLITE_OK;
    int rc = SQLITE_OK;
    for (std::size_t done = 0; done < p->pending.size() && rc == SQLITE_OK; done += kMaxWrite) {
        const std::size_t n = std::min(kMaxWrite, p->pending.size() - done);
        rc = p->real->pMethods->xWrite(p->real, p->pending.data() + done, static_cast<int>(n),
                                       p->start + static_cast<sqlite3_int64>(done));
    }
    p->pending.clear();
    return rc;
}

// A frame header carries, for the last frame of a commit, the database size after it in
// bytes 4..7; every other frame has zero there.
bool isCommitFrameHeader(const void *data, int amt)
{
    // Length tells a frame header from the 32-byte log header and from pages, which have at least
    // 512 bytes.
    if (amt != kFrameHeaderSize)
        return false;
    const unsigned char *b = static_cast<const unsigned char *>(data);
    return (b[4] | b[5] | b[6] | b[7]) != 0;
}

// The real file is closed even when the flush failed, and the flush error is the one returned.
// SQLite owns the memory, so the vector's destructor is called by hand.
int xClose(sqlite3_file *f)
{
    BatchFile *p = batch(f);
    const int flushed = flush(p);
    const int rc = p->real->pMethods->xClose(p->real);
    p->pending.~vector();
    return flushed != SQLITE_OK ? flushed : rc;
}

// The buffer of a file other than a log is always empty, so the flush costs nothing there.
int xRead(sqlite3_file *f, void *out, int amt, sqlite3_int64 off)
{
    const int rc = flush(batch(f));
    return rc != SQLITE_OK ? rc : realOf(f)->xRead(batch(f)->real, out, amt, off);
}

int xWrite(sqlite3_file *f, const void *data, int amt, sqlite3_int64 off)
{
    BatchFile *p = batch(f);
    if (!p->wal)
        return p->real->pMethods->xWrite(p->real, data, amt, off);
    // With start at 32 and 4120 bytes pending, only a write at 4152 continues the batch; any other
    // offset sends out what is held first.
    if (!p->pending.empty() && off != p->start + static_cast<sqlite3_int64>(p->pending.size())) {
        const int rc = flush(p);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (p->pending.empty())
        p->start = off;
    const char *bytes = static_cast<const char *>(data);
    // Copied, because SQLite may reuse its buffer once this call returns.
    p->pending.insert(p->pending.end(), bytes, bytes + amt);
    // A commit frame's header goes out at once with everything before it (it may also be a
    // header rewritten at commit, with nothing after it), and the page after it completes the
    // commit and goes out too.
    const bool completesCommit = p->commitFrameNext;
    // Overwrites the flag, so its old value had to be read before. The page after a commit header
    // is not 24 bytes long and clears it again.
    p->commitFrameNext = isCommitFrameHeader(data, amt);
    // A commit of two pages makes four calls: the first header and page are held, the second
    // header takes them along in one write, and the last page follows in another.
    if (p->commitFrameNext || completesCommit || p->pending.size() >= kMaxPending)
        return flush(p);
    return SQLITE_OK;
}

// Flushing after the cut instead would write the held bytes back beyond the new end.
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    const int rc = flush(batch(f));
    return rc != SQLITE_OK ? rc : realOf(f)->xTruncate(batch(f)->real, size);
}

int xSync(sqlite3_file *f, int flags)
{
    const int rc = flush(batch(f));
    return rc != SQLITE_OK ? rc : realOf(f)->xSync(batch(f)->real, flags);
}

int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    // The real file's size lacks the held frames until they are written.
    const int rc = flush(batch(f));
    return rc != SQLITE_OK ? rc : realOf(f)->xFileSize(batch(f)->real, size);
}

int xLock(sqlite3_file *f, int level) { return realOf(f)->xLock(batch(f)->real, level); }
int xUnlock(sqlite3_file *f, int level) { return realOf(f)->xUnlock(batch(f)->real, level); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return realOf(f)->xCheckReservedLock(batch(f)->real, out); }

int xFileControl(sqlite3_file *f, int op, void *arg)
{
    if (batch(f)->wal) {
        const int rc = flush(batch(f));
        if (rc != SQLITE_OK)
            return rc;
    }
    return realOf(f)->xFileControl(batch(f)->real, op, arg);
}

int xSectorSize(sqlite3_file *f) { return realOf(f)->xSectorSize(batch(f)->real); }
int xDeviceCharacteristics(sqlite3_file *f) { return realOf(f)->xDeviceCharacteristics(batch(f)->real); }

// batchMethods always claims version 3, so the shared memory calls (version 2) and the mapping
// calls (version 3) check what the real file offers before using its table.
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return realOf(f)->iVersion >= 2 ? realOf(f)->xShmMap(batch(f)->real, region, size, extend, out) : SQLITE_IOERR;
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->iVersion >= 2 ? realOf(f)->xShmLock(batch(f)->real, offset, n, flags) : SQLITE_IOERR;
}
void xShmBarrier(sqlite3_file *f)
{
    if (realOf(f)->iVersion >= 2)
        realOf(f)->xShmBarrier(batch(f)->real);
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->iVersion >= 2 ? realOf(f)->xShmUnmap(batch(f)->real, deleteFlag) : SQLITE_OK;
}
int xFetch(sqlite3_file *f, sqlite3_int64 off, int amt, void **out)
{
    // A null page with SQLITE_OK tells SQLite that nothing is mapped, and it reads the page
    // through xRead instead.
    if (realOf(f)->iVersion >= 3)
        return realOf(f)->xFetch(batch(f)->real, off, amt, out);
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 off, void *page)
{
    return realOf(f)->iVersion >= 3 ? realOf(f)->xUnfetch(batch(f)->real, off, page) : SQLITE_OK;
}

const sqlite3_io_methods batchMethods = {3,         xClose,           xRead,       xWrite,    xTruncate,
                                         xSync,     xFileSize,        xLock,       xUnlock,   xCheckReservedLock,
                                         xFileControl, xSectorSize,   xDeviceCharacteristics, xShmMap, xShmLock,
                                         xShmBarrier, xShmUnmap,      xFetch,      xUnfetch};

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    BatchFile *p = batch(f);
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until
    // everything else is ready.
    p->base.pMethods = nullptr;
    p->real = reinterpret_cast<sqlite3_file *>(p + 1);
    const int rc = realVfs->xOpen(realVfs, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK || !p->real->pMethods) {
        // The engine calls no close for a file without methods: the real one is closed here.
        if (p->real->pMethods)
            p->real->pMethods->xClose(p->real);
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    p->wal = (flags & SQLITE_OPEN_WAL) != 0;
    p->commitFrameNext = false;
    p->start = 0;
    // SQLite provides raw memory, so the vector is constructed in place; xClose holds the matching
    // destructor call.
    new (&p->pending) std::vector<char>();
    p->base.pMethods = &batchMethods;
    return SQLITE_OK;
}

// This and the calls below pass realVfs, not the layer they were called on, because the real layer
// may read its own fields through that pointer.
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return realVfs->xAccess(realVfs, name, flags, out); }
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void *vfsDlOpen(sqlite3_vfs *, const char *name) { return realVfs->xDlOpen(realVfs, name); }
void vfsDlError(sqlite3_vfs *, int n, char *out) { realVfs->xDlError(realVfs, n, out); }
void (*vfsDlSym(sqlite3_vfs *, void *h, const char *sym))(void) { return realVfs->xDlSym(realVfs, h, sym); }
void vfsDlClose(sqlite3_vfs *, void *h) { realVfs->xDlClose(realVfs, h); }
int vfsRandomness(sqlite3_vfs *, int n, char *out) { return realVfs->xRandomness(realVfs, n, out); }
int vfsSleep(sqlite3_vfs *, int us) { return realVfs->xSleep(realVfs, us); }
int vfsCurrentTime(sqlite3_vfs *, double *out) { return realVfs->xCurrentTime(realVfs, out); }
int vfsGetLastError(sqlite3_vfs *, int n, char *out)
{
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, n, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    if (realVfs->iVersion >= 2 && realVfs->xCurrentTimeInt64)
        return realVfs->xCurrentTimeInt64(realVfs, out);
    // The older call gives days as a fraction; times 86400000 they become milliseconds, so 2.5
    // days are 216000000.
    double d = 0;
    const int rc = realVfs->xCurrentTime(realVfs, &d);
    *out = static_cast<sqlite3_int64>(d * 86400000.0);
    return rc;
}

} // namespace

// The initializer of the static runs once, even with several threads calling. A failed
// registration yields null, and later calls return that same null. The vfs struct is static
// because SQLite keeps the pointer to it.
const char *WalBatchingVfsName()
{
    static const char *name = [] {
        static sqlite3_vfs vfs{};
        // Null asks for the default layer.
        realVfs = sqlite3_vfs_find(nullptr);
        vfs.iVersion = 2;
        // SQLite allocates this many bytes per file; vfsOpen puts the real file object right after
        // the BatchFile part.
        vfs.szOsFile = static_cast<int>(sizeof(BatchFile)) + realVfs->szOsFile;
        vfs.mxPathname = realVfs->mxPathname;
        vfs.zName = "kmx-wal-batching";
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
}

} // namespace db
