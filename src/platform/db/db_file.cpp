#include "db_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>
#include <vector>

#include "connection.h"
#include "db_error.h"
#include "file_sharing.h"
#include "platform/files/file_swap.h"

namespace db {

namespace {

QByteArray local(const QString &path) { return QFile::encodeName(path); }

[[noreturn]] void raise(sqlite3 *h, const QString &context)
{
    throw DbError((QString::fromUtf8(h ? sqlite3_errmsg(h) : "out of memory") + " (" + context + ")").toStdString());
}

// A step that answered `rc` (an online backup's, which leaves no message on a handle).
[[noreturn]] void raiseCode(int rc, const QString &context)
{
    throw DbError((QString::fromUtf8(sqlite3_errstr(rc)) + " (" + context + ")").toStdString());
}

// A system call on `file` that failed with `err`.
[[noreturn]] void raiseErrno(int err, const QString &file)
{
    throw DbError((QString::fromLocal8Bit(std::strerror(err)) + " (" + file + ")").toStdString());
}

void execOrThrow(sqlite3 *h, const char *sql, const QString &context)
{
    char *err = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(h)) + " (" + context + ")";
        sqlite3_free(err);
        throw DbError(msg.toStdString());
    }
}

// Every row of a statement's first column, as text.
QStringList column(sqlite3 *h, const QString &sql, const QString &context)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        raise(h, context);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raise(h, context);
    return out;
}

QVariant firstValue(sqlite3 *h, const QString &sql, const QString &context)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        raise(h, context);
    QVariant v;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_INTEGER: v = qlonglong(sqlite3_column_int64(st, 0)); break;
        case SQLITE_FLOAT: v = sqlite3_column_double(st, 0); break;
        case SQLITE_NULL: break;
        default: v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))); break;
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(h, context);
    return v;
}

struct Handle
{
    sqlite3 *h = nullptr;
    ~Handle() { sqlite3_close_v2(h); }
};

// Nothing reads the engine's memory statistics, which take a global mutex on every allocation: off
// before the engine initialises itself (afterwards the setting is refused), as the pool's first
// open does, whichever call of this file comes first.
void withoutMemoryStatistics()
{
    static const bool off = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    Q_UNUSED(off);
}

// A plain connection of the default file layer.
sqlite3 *openPlain(const QString &file, int flags)
{
    withoutMemoryStatistics();
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(local(file).constData(), &h, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(h ? sqlite3_errmsg(h) : "cannot open database") + " (" + file + ")";
        sqlite3_close_v2(h);
        throw DbError(msg.toStdString());
    }
    sqlite3_extended_result_codes(h, 1);
    return h;
}

} // namespace

namespace {

// A file opened through the engine's own file layer, never a file handle of our own: closing any
// handle of a file drops every lock this process holds on it, so a file that pooled connections
// have open would lose their locks, and another program would take it for unused (and delete its
// write-ahead log while our connections still work from it). The engine's layer keeps such a
// handle open until its connections let go of their locks. Closing lets go of this one's locks.
class LayerFile
{
public:
    // `flags`: SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE and the kind of file. False when
    // it cannot be opened (or only read-only where writing was asked).
    bool open(const QString &file, int flags)
    {
        withoutMemoryStatistics();
        vfs_ = sqlite3_vfs_find(nullptr);
        if (!vfs_)
            return false;
        storage_.assign(size_t(vfs_->szOsFile), 0);
        auto *f = reinterpret_cast<sqlite3_file *>(storage_.data());
        // The name as the engine's connections know it: a link followed to its file (the layer
        // opens no link itself).
        std::vector<char> path(size_t(vfs_->mxPathname) + 1);
        const int named = vfs_->xFullPathname(vfs_, local(QFileInfo(file).absoluteFilePath()).constData(),
                                              int(path.size()), path.data());
        if ((named & 0xff) != SQLITE_OK) // SQLITE_OK_SYMLINK when it followed a link
            return false;
        path_ = std::move(path);
        int outFlags = 0;
        const int rc = vfs_->xOpen(vfs_, path_.data(), f, flags, &outFlags);
        if (f->pMethods) // the layer may need its close even after a failed open
            f_ = f;
        return rc == SQLITE_OK && !((flags & SQLITE_OPEN_READWRITE) && (outFlags & SQLITE_OPEN_READONLY));
    }
    ~LayerFile()
    {
        if (f_)
            f_->pMethods->xClose(f_);
    }
    // The first `size` bytes into `head`; a short file reads as zeros beyond its end.
    bool read(void *head, int size) const
    {
        const int rc = f_->pMethods->xRead(f_, head, size, 0);
        return rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ;
    }
    bool lock(int level) const { return f_->pMethods->xLock(f_, level) == SQLITE_OK; }

private:
    sqlite3_vfs *vfs_ = nullptr;
    std::vector<char> storage_, path_; // the layer may keep the name's address while the file is open
    sqlite3_file *f_ = nullptr;
};

// The first `size` bytes of `file` into `head`, read through the engine's file layer. False when
// it cannot be opened or read.
bool readHead(const QString &file, int kind, char *head, int size)
{
    LayerFile f;
    return f.open(file, SQLITE_OPEN_READONLY | kind) && f.read(head, size);
}

} // namespace

bool isSqliteFile(const QString &file)
{
    char head[16];
    return readHead(file, SQLITE_OPEN_MAIN_DB, head, int(sizeof head))
           && QByteArray(head, int(sizeof head)) == QByteArray("SQLite format 3\0", 16);
}

bool markedForWriteAheadLog(const QString &file)
{
    char head[20];
    return readHead(file, SQLITE_OPEN_MAIN_DB, head, int(sizeof head))
           && QByteArray(head, 16) == QByteArray("SQLite format 3\0", 16) && (head[18] == 2 || head[19] == 2);
}

bool hasRollbackJournal(const QString &file)
{
    const QString journal = file + "-journal";
    struct stat st;
    if (::stat(local(journal).constData(), &st) != 0)
        return errno != ENOENT; // unknown counts as there
    if (st.st_size == 0)
        return false;
    // The engine leaves a journal whose header it zeroed (a transaction ended in exclusive locking
    // mode) for the next write: nothing to play back.
    char first = 0;
    return !readHead(journal, SQLITE_OPEN_MAIN_JOURNAL, &first, 1) || first != 0;
}

namespace {

// Whether `path` exists (anything that cannot be looked at counts as there).
bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

[[noreturn]] void raiseStale(StaleSideFile::Kind kind, const QByteArray &path, int err)
{
    struct stat st;
    const uid_t owner = ::lstat(path.constData(), &st) == 0 ? st.st_uid : uid_t(-1);
    throw StaleSideFile(kind, QFile::decodeName(path), owner, err);
}

// The engine opens a log beside a database whenever one is there, whatever the database's header
// says, and takes the pages it holds as the newest: a log left beside a file in rollback-journal
// mode (another file put in its place, a copy of another folder's) would bring back old pages,
// and one this user may not write stops every open. The engine's own files are made and used
// only while a connection holds the shared lock of the database, and a database whose header says
// "rollback journal" never has a log of its own (the switch back removes it before it writes
// that header): under the exclusive lock, taken here through the engine's file layer without a
// connection (which would open the log), such a log and its index are no one's. A log beside a
// file in that mode is removed, or the open is refused when it holds anything; an index alone is
// never read.
void removeStaleLogAndIndex(const QString &file)
{
    const QByteArray wal = local(file + "-wal"), shm = local(file + "-shm");
    if (!exists(wal) && !exists(shm))
        return; // the usual start: two looks
    // A file this user may not write is told by the start's own look at it.
    LayerFile f;
    if (!f.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB))
        return;
    // No wait: a lock held elsewhere is a connection that has the file open, and the opens after
    // this one meet the log as the engine meets it.
    for (const int level : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE})
        if (!f.lock(level))
            return;
    unsigned char head[20] = {};
    if (!f.read(head, int(sizeof head)) || QByteArray(reinterpret_cast<char *>(head), 16) != QByteArray("SQLite format 3\0", 16)
        || head[18] != 1 || head[19] != 1)
        return; // in write-ahead-log mode, or no database: the log may hold its pages
    // An empty log holds no pages: the engine opens it as an empty one, whoever may write it.
    struct stat st;
    if (::unlink(wal.constData()) != 0 && errno != ENOENT) {
        const int err = errno;
        if (::lstat(wal.constData(), &st) != 0 || st.st_size > 0)
            raiseStale(StaleSideFile::Kind::Log, wal, err);
    }
    (void)::unlink(shm.constData()); // never read without its log
}

// A rollback journal nothing is to play back (empty, or its header zeroed: the engine never
// plays such a one back) is removed: one this user may not write would make its next write fail.
// Only under the reserved lock of `h`, taken without waiting: then no other connection writes;
// the journal is looked at again there (a write killed since `h` read may have left a hot one,
// which is never removed).
void removeStaleJournal(sqlite3 *h, const QString &file)
{
    const QByteArray journal = local(file + "-journal");
    struct stat st;
    if (::lstat(journal.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (sqlite3_exec(h, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK)
        return; // a write of another connection: its journal
    char first = 0;
    const bool stale = ::lstat(journal.constData(), &st) == 0 && S_ISREG(st.st_mode)
                       && (st.st_size == 0 || (readHead(file + "-journal", SQLITE_OPEN_MAIN_JOURNAL, &first, 1) && first == 0));
    int err = 0;
    if (stale && ::unlink(journal.constData()) != 0 && errno != ENOENT) {
        err = errno;
        if (::access(journal.constData(), R_OK | W_OK) == 0) // this user may write it: in no one's way
            err = 0;
    }
    sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
    if (err)
        raiseStale(StaleSideFile::Kind::Journal, journal, err);
}

} // namespace

QString sideFileInTheWay(const QString &file)
{
    const auto unwritable = [](const QByteArray &path, struct stat &st) {
        return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), W_OK) != 0
               && (errno == EACCES || errno == EPERM);
    };
    struct stat st;
    const QString journal = file + "-journal", wal = file + "-wal";
    char first = 0;
    if (unwritable(local(journal), st)
        && (st.st_size == 0 || (readHead(journal, SQLITE_OPEN_MAIN_JOURNAL, &first, 1) && first == 0)))
        return journal;
    if (unwritable(local(wal), st) && st.st_size > 0 && !markedForWriteAheadLog(file))
        return wal;
    return QString();
}

void playBackCutWrite(const QString &file)
{
    removeStaleLogAndIndex(file);
    // A file an earlier version left in write-ahead-log mode has no rollback journal to play back;
    // it is switched back the way every open does it, without its log's index in shared memory.
    if (markedForWriteAheadLog(file) || ::access(local(file + "-wal").constData(), F_OK) == 0) {
        sqlite3_close_v2(openSqliteFile(file));
        return;
    }
    // A plain connection in normal locking mode: its first read plays a hot journal back and then
    // removes it (in exclusive locking mode the engine would only zero its header). The read
    // takes the file's shared lock and reads the header, not the schema. No busy wait: a lock
    // another program holds means a live write, not a cut one, or another start playing back;
    // the opens after this one wait for it with the usual limits and told reasons.
    Handle h{openPlain(file, SQLITE_OPEN_READWRITE)};
    const int rc = sqlite3_exec(h.h, "pragma schema_version", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return;
    // A file that is no database (empty, damaged, foreign) is told by the look that follows.
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
        return;
    if (rc != SQLITE_OK)
        raise(h.h, file);
    removeStaleJournal(h.h, file);
}

bool createDatabaseFile(const QString &target, const QString &source)
{
    struct stat st;
    const mode_t mode = ::stat(local(source).constData(), &st) == 0 ? (st.st_mode & 0666) : 0600;
    const int fd = ::open(local(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        raiseErrno(errno, target);
    }
    const bool ok = ::fchmod(fd, mode) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(local(target).constData());
        raiseErrno(err, target);
    }
    // A rollback journal of an earlier file of this name, whose file is gone (it was made by
    // whoever held the name, which is this call now): the engine would play it into the new file.
    ::unlink(local(target + "-journal").constData());
    return true;
}

void copyDatabaseInto(const QString &source, const QString &target)
{
    Handle src{openSqliteFile(source, true)};
    Handle dst{openPlain(target, SQLITE_OPEN_READWRITE)};
    sqlite3_backup *b = sqlite3_backup_init(dst.h, "main", src.h, "main");
    if (!b)
        raise(dst.h, target);
    // All pages in one step: one read transaction on the source, so one snapshot, while
    // writers of the source go on meanwhile.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        // The message names the file that failed: the source when reading it failed, else the copy.
        const int primary = rc & 0xff;
        const bool reading = rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ || primary == SQLITE_BUSY
                             || primary == SQLITE_LOCKED || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
        raiseCode(rc, reading ? source : target);
    }
    // A source an earlier version wrote may carry the write-ahead-log mark: the copy keeps the
    // rollback journal, stands alone and opens read-only without side files.
    execOrThrow(dst.h, "pragma journal_mode=delete", target);
    sqlite3_close_v2(dst.h);
    dst.h = nullptr;
    if (!files::syncFile(target))
        throw DbError(("cannot sync " + target).toStdString());
}

void copyDatabase(const QString &source, const QString &target)
{
    if (!createDatabaseFile(target, source))
        raiseErrno(EEXIST, target);
    try {
        copyDatabaseInto(source, target);
    } catch (...) {
        // Only what this call made: the journal its connection wrote beside it, then the file
        // (once the name is free another run may take it, and its journal with it).
        ::unlink(local(target + "-journal").constData());
        ::unlink(local(target).constData());
        throw;
    }
}

QString checkDatabase(const QString &file, bool quick)
{
    if (!isSqliteFile(file))
        return QStringLiteral("file is not a database");
    try {
        Handle h{openPlain(file, SQLITE_OPEN_READONLY)};
        const QStringList rows =
            column(h.h, quick ? QStringLiteral("pragma quick_check") : QStringLiteral("pragma integrity_check"), file);
        if (rows.size() == 1 && rows.first() == QLatin1String("ok"))
            return QStringLiteral("ok");
        return rows.mid(0, 5).join(QLatin1Char('\n'));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QVariant readScalar(const QString &file, const QString &sql)
{
    Handle h{openPlain(file, SQLITE_OPEN_READONLY)};
    return firstValue(h.h, sql, file);
}

namespace {

// Writes all of `bytes` at `offset`; false with errno on failure.
bool writeAt(int fd, const char *bytes, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

// The bytes of the database file behind `from` into `target` (empty, made by the caller). Only
// for a file in rollback-journal mode whose exclusive lock `from`'s connection holds: then no
// one writes to the file, a hot journal was played back when the lock was taken, and nothing of
// the lock holder's own transaction is written yet. Read through the engine's open file: a
// descriptor of ours on the file would drop the process's locks on it when closed.
void copyLockedBytes(sqlite3_file *from, const QString &source, const QString &target)
{
    sqlite3_int64 size = 0;
    int rc = from->pMethods->xFileSize(from, &size);
    if (rc != SQLITE_OK)
        raiseCode(rc, source);
    const int fd = ::open(local(target).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        raiseErrno(errno, target);
    struct Close
    {
        int fd;
        ~Close() { ::close(fd); }
    } closeAfter{fd};
    auto failWrite = [&] { raiseErrno(errno, target); };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        failWrite();
    if (st.st_size != 0) // never written over: the caller's new file it is not
        raiseErrno(EEXIST, target);
    // The engine's lock bytes (at 1 GiB, in a page no database uses) are left unread, as the engine
    // leaves them: where byte-range locks are enforced a read of them may be refused. Zeros there.
    constexpr qint64 lockBytes = 0x40000000, lockLength = 512, chunk = qint64(1) << 20;
    static_assert(lockBytes % chunk == 0, "a chunk begins at the lock bytes");
    std::vector<char> buffer(static_cast<size_t>(chunk));
    for (qint64 at = 0; at < size;) {
        const qint64 n = std::min(chunk, qint64(size) - at);
        const qint64 skip = at == lockBytes ? std::min(lockLength, n) : 0;
        std::fill(buffer.begin(), buffer.begin() + skip, '\0');
        if (n > skip && (rc = from->pMethods->xRead(from, buffer.data() + skip, int(n - skip), at + skip)) != SQLITE_OK)
            raiseCode(rc, source);
        if (!writeAt(fd, buffer.data(), n, at))
            failWrite();
        at += n;
    }
    if (::fsync(fd) != 0)
        failWrite();
}

} // namespace

// Asked of the connection before its backup begins: from then until the backup is finished the
// engine allows no other use of it. The open file and its layer live as long as the connection.
LockedDatabase::LockedDatabase(const QString &file, sqlite3 *connection) : file_(file)
{
    const char *name = sqlite3_db_filename(connection, "main");
    const char *wal = name ? sqlite3_filename_wal(name) : nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &handle_) != SQLITE_OK || !handle_
        || !handle_->pMethods || sqlite3_file_control(connection, "main", SQLITE_FCNTL_VFS_POINTER, &vfs_) != SQLITE_OK
        || !vfs_ || !wal)
        throw DbError(("cannot reach the open file (" + file + ")").toStdString());
    wal_ = wal;
}

bool LockedDatabase::exclusivelyLocked() const
{
    // The engine runs a connection with a write-ahead log when, as it took the lock, the file's
    // header said so (bytes 18 and 19 are 2) or the log file was there; neither can change while
    // a lock is held. Only then a rollback journal's lock: the exclusive one, which also makes
    // the reserved lock show.
    unsigned char head[20];
    int rc = handle_->pMethods->xRead(handle_, head, int(sizeof head), 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) // a short file reads as zeros
        raiseCode(rc, file_);
    if (head[18] == 2 || head[19] == 2)
        return false;
    int walThere = 0;
    if ((rc = vfs_->xAccess(vfs_, wal_.constData(), SQLITE_ACCESS_EXISTS, &walThere)) != SQLITE_OK)
        raiseCode(rc, file_);
    int reserved = 0;
    if ((rc = handle_->pMethods->xCheckReservedLock(handle_, &reserved)) != SQLITE_OK)
        raiseCode(rc, file_);
    return !walThere && reserved;
}

void LockedDatabase::copyInto(const QString &target) const
{
    // With a write-ahead log other connections still read the file, the log's index tells them
    // which pages are current, and checkpoints may write to the file meanwhile: a connection of
    // its own reads the snapshot. With a rollback journal no other connection can read it now.
    if (!exclusivelyLocked()) {
        copyDatabaseInto(file_, target);
        return;
    }
    copyLockedBytes(handle_, file_, target);
    // The copy opens and reads as a database on its own, with no side file.
    Handle h{openPlain(target, SQLITE_OPEN_READONLY)};
    firstValue(h.h, QStringLiteral("select count(*) from sqlite_master"), target);
    const QString mode = firstValue(h.h, QStringLiteral("pragma journal_mode"), target).toString();
    if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw DbError(("the copy keeps the journal mode " + mode + " (" + target + ")").toStdString());
}

namespace {

// Every page of `src` into `dst` in one write transaction, `underLock` run once the write lock is
// taken; a failure rolls back.
void copyAllPages(sqlite3 *dst, sqlite3 *src, const QString &file, const std::function<void()> &underLock)
{
    // From here until the backup is finished the engine allows no other use of `dst`.
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        raise(dst, file);
    struct Finish
    {
        sqlite3_backup *&b;
        ~Finish()
        {
            if (b)
                sqlite3_backup_finish(b); // rolls back what was not committed
        }
    } finish{b};
    // A step of no pages takes the write lock of the destination and keeps it until the end.
    int rc = sqlite3_backup_step(b, 0);
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        raiseCode(rc, file);
    underLock();
    rc = sqlite3_backup_step(b, -1);
    if (rc != SQLITE_DONE)
        raiseCode(rc, file);
    rc = sqlite3_backup_finish(b);
    b = nullptr;
    if (rc != SQLITE_OK)
        raiseCode(rc, file);
}

} // namespace

int OverwriteCacheKiB = 65536;

void overwriteDatabase(const QString &file, const QString &from,
                       const std::function<void(const LockedDatabase &)> &underLock)
{
    // The online backup writes the source's first page into the file as it lies, journal mode
    // bytes included: the source is opened as every file is, so that it keeps the rollback journal.
    Handle src{openSqliteFile(from, true)};
    Handle dst{openSqliteFile(file)};
    // Each time the page cache spills during the copy, the engine first syncs the rollback journal
    // (twice with synchronous FULL) and begins a new segment of it: with the usual cache of a few
    // megabytes a large file's overwrite synced hundreds of times. A larger cache for this one
    // connection spills a few times only; durability is the same.
    execOrThrow(dst.h, ("pragma cache_size=-" + QByteArray::number(OverwriteCacheKiB)).constData(), file);
    const LockedDatabase locked(file, dst.h);
    {
        // Other programs' saves wait for the write lock as long as it is held here, instead of
        // giving up after their usual wait.
        const MaintenanceHold hold(file);
        copyAllPages(dst.h, src.h, file, [&] { underLock(locked); });
    }
}

int pageSizeOf(const QString &file)
{
    Handle h{openPlain(file, SQLITE_OPEN_READONLY)};
    return firstValue(h.h, QStringLiteral("pragma page_size"), file).toInt();
}

void setPageSize(const QString &file, int bytes)
{
    Handle h{openPlain(file, SQLITE_OPEN_READWRITE)};
    if (firstValue(h.h, QStringLiteral("pragma page_size"), file).toInt() == bytes)
        return;
    execOrThrow(h.h, "pragma journal_mode=delete", file);
    execOrThrow(h.h, ("pragma page_size=" + QByteArray::number(bytes)).constData(), file);
    execOrThrow(h.h, "vacuum", file);
}

void compactDatabase(const QString &file)
{
    Handle h{openSqliteFile(file)};
    // The engine's copy of the file during VACUUM goes to a temporary file, not into memory
    // (the pooled connections keep their temporary tables in memory).
    execOrThrow(h.h, "pragma temp_store=default", file);
    {
        const MaintenanceHold hold(file); // saves of other programs wait it out
        execOrThrow(h.h, "vacuum", file);
    }
}

} // namespace db
