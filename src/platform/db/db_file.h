#pragma once
// Whole database files: consistent copies, checks and compaction in place. Copies are never made byte by byte from a file in use: committed
// transactions still in its write-ahead log would be missing.
#include <QString>
#include <QVariant>
#include <functional>

struct sqlite3;

namespace db {

// True when the file starts with the SQLite header. Safe on a file that connections of this
// process have open: it never closes a handle of its own on it (which would drop their locks).
bool isSqliteFile(const QString &file);

// Copies `source` (which may be in use by other connections) into a new file `target`
// through SQLite's backup API, as one consistent snapshot of every transaction committed
// when the copy began. The copy is a self-contained file (no write-ahead log) and synced.
// An existing target is replaced; the copy is created with no wider permissions than the
// source's. Throws DbError.
void copyDatabase(const QString &source, const QString &target);

// "ok" when `file` is a database whose structure checks out (quick_check, or the full
// integrity_check), otherwise what is wrong with it. Opens the file read-only.
QString checkDatabase(const QString &file, bool quick = true);

// First column of the first row of a query on a file opened read-only; null when there is no
// row. Throws DbError.
QVariant readScalar(const QString &file, const QString &sql);

// Puts the content of the database `from` into the database `file`, which other connections
// (of this process or others) may be using, through the engine's online backup: the write lock
// on `file` is taken first (waiting with the busy handler), then `underLock` runs (nothing can
// commit to `file` meanwhile, and a reader begun now sees every earlier commit), then every
// page is copied and committed at once. Other connections see the old content or the new; an
// exception (of `underLock` too) leaves `file` as it was. `file` needs no readable content:
// a damaged file takes the new content all the same. Throws DbError.
void overwriteDatabase(const QString &file, const QString &from, const std::function<void()> &underLock);

// Gives a database file that no connection uses the page size `bytes` (rewriting it when it
// has another one). Throws DbError.
void setPageSize(const QString &file, int bytes);
// The page size of a database file.
int pageSizeOf(const QString &file);

// Compacts a database in place with the engine's own VACUUM, under its locks and with the
// busy handler: other connections (of this process or others) keep working on the file and
// see it before or after, never in between. Throws DbError.
void compactDatabase(const QString &file);

} // namespace db
