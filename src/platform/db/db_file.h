#pragma once
// Whole database files: consistent copies, checks and compaction in place. Copies are never made byte by byte from a file in use: committed
// transactions still in its write-ahead log would be missing.
#include <QString>
#include <QVariant>
#include <functional>
#include <sys/types.h>

#include "db_error.h"

struct sqlite3;
struct sqlite3_file;
struct sqlite3_vfs;

namespace db {

// True when the file starts with the SQLite header. Safe on a file that connections of this
// process have open: it never closes a handle of its own on it (which would drop their locks).
bool isSqliteFile(const QString &file);

// Whether the header of the database `file` marks it for the write-ahead log (an earlier version's
// mode). Read as isSqliteFile reads; false when it cannot be read.
bool markedForWriteAheadLog(const QString &file);

// Whether a rollback journal with content lies beside `file`: a write under way, or one cut short
// (a power cut, a killed program) that must be played back before the file is read. Looked at
// through the engine's file layer; one that cannot be read counts as there.
bool hasRollbackJournal(const QString &file);

// A file beside a database that no program needs and this user may not remove, in the way of
// its opens or writes: a rollback journal nothing is to play back that this user may not write,
// or a write-ahead log with content beside a file in rollback-journal mode (which the engine
// would read).
class StaleSideFile : public DbError
{
public:
    enum class Kind { Journal, Log };
    StaleSideFile(Kind kind, const QString &path, uid_t owner, int error)
        : DbError("a stale side file cannot be removed: " + path.toStdString()), kind_(kind), path_(path),
          owner_(owner), error_(error)
    {
    }
    Kind kind() const { return kind_; }
    QString path() const { return path_; }
    uid_t owner() const { return owner_; } // (uid_t)-1 when unknown
    int error() const { return error_; }   // why the removal failed (errno)

private:
    Kind kind_;
    QString path_;
    uid_t owner_;
    int error_;
};

// The side file beside `file` in the way of its writes: a rollback journal nothing is to play back
// (empty or zeroed) or a write-ahead log with content beside a file in rollback-journal mode, that
// this user may not write (another user's, left while this program ran). Empty when there is
// none; a journal with a header to play back is never one.
QString sideFileInTheWay(const QString &file);

// Plays back what a write cut short left beside `file`, through the engine's own recovery on a
// read-write open (never by removing the journal), so that the journal is gone afterwards. A file
// another program holds is left to the opens that wait for it (a journal under a live lock is no
// cut write); one in write-ahead-log mode is switched back as every open does. Side files no
// program needs go first where no other connection has the file open: a write-ahead log and its
// index beside a file in rollback-journal mode, and afterwards a journal nothing is to play
// back (empty or zeroed). Throws DbError (SharedFileInWalMode) with the engine's message when
// the recovery cannot run, StaleSideFile when such a side file stays in the way.
void playBackCutWrite(const QString &file);

// Creates `target` as a new empty file with the permissions of `source` and nothing wider (the
// engine would create it readable by everyone): a whole copy of a private data file stays
// private. False when the name is taken (an existing file is never touched); throws DbError on
// any other failure.
bool createDatabaseFile(const QString &target, const QString &source);

// Copies `source` (which may be in use by other connections) into `target`, a new empty file the
// caller created (createDatabaseFile), through SQLite's backup API, as one consistent snapshot of
// every transaction committed when the copy began. The copy is a self-contained file (no
// write-ahead log) and synced. On failure `target` stays, with whatever part was written, for
// its maker to remove (with its "-journal"). Throws DbError.
void copyDatabaseInto(const QString &source, const QString &target);

// createDatabaseFile and copyDatabaseInto: `target` must not exist (an existing file is never
// replaced or removed: DbError), and a failure removes the file this call created. Throws DbError.
void copyDatabase(const QString &source, const QString &target);

// "ok" when `file` is a database whose structure checks out (quick_check, or the full
// integrity_check), otherwise what is wrong with it. Opens the file read-only.
QString checkDatabase(const QString &file, bool quick = true);

// First column of the first row of a query on a file opened read-only; null when there is no
// row. Throws DbError.
QVariant readScalar(const QString &file, const QString &sql);

// The database file of overwriteDatabase while its write lock is held, for the step run then.
class LockedDatabase
{
public:
    // Copies the database as it stands (every transaction committed before the lock) into
    // `target`, a new empty file the caller created (createDatabaseFile), as copyDatabaseInto
    // does: a synced file that stands alone with a rollback journal. With a write-ahead log a
    // second connection reads it, as readers still may; with a rollback journal the lock keeps
    // every other connection out and the file holds exactly the database, so its bytes are read
    // through the engine's own open file (no descriptor of ours on it). On failure `target` stays,
    // with whatever part was written, for its maker to remove. Throws DbError.
    void copyInto(const QString &target) const;

private:
    friend void overwriteDatabase(const QString &, const QString &, const std::function<void(const LockedDatabase &)> &);
    LockedDatabase(const QString &file, sqlite3 *connection);
    // Whether the connection holds the file's exclusive lock of the rollback journal.
    bool exclusivelyLocked() const;
    QString file_;
    sqlite3_file *handle_ = nullptr; // the connection's open file
    sqlite3_vfs *vfs_ = nullptr;
    QByteArray wal_; // the name of its write-ahead log
};

// Puts the content of the database `from` into the database `file`, which other connections
// (of this process or others) may be using, through the engine's online backup: the write lock
// on `file` is taken first (waiting with the busy handler), then `underLock` runs (nothing can
// commit to `file` meanwhile, and LockedDatabase::copyInto takes every earlier commit), then every
// page is copied and committed at once, the file held for maintenance meanwhile (MaintenanceHold:
// other programs' saves wait). Other connections see the old content or the new; an
// exception (of `underLock` too) leaves `file` as it was. A write-ahead log is folded back after
// the commit as far as readers allow, without waiting for them. The engine must be able to read the
// schema of `file` to take its lock: a file whose damage lies in table pages takes the new content
// all the same, one whose first page or schema is damaged is refused ("malformed"). Throws DbError.
void overwriteDatabase(const QString &file, const QString &from,
                       const std::function<void(const LockedDatabase &)> &underLock);
// The page cache of overwriteDatabase's connection on `file`, in KiB: each time it spills the
// rollback journal is synced. Tests make it small, so that a small file spills as a large one does.
extern int OverwriteCacheKiB;

// Gives a database file that no connection uses the page size `bytes` (rewriting it when it
// has another one). Throws DbError.
void setPageSize(const QString &file, int bytes);
// The page size of a database file.
int pageSizeOf(const QString &file);

// Compacts a database in place with the engine's own VACUUM, under its locks and with the
// busy handler, the file held for maintenance meanwhile: other connections (of this process or
// others) wait, keep working on the file and see it before or after, never in between. The log is folded back as overwriteDatabase does.
// Throws DbError.
void compactDatabase(const QString &file);

} // namespace db
