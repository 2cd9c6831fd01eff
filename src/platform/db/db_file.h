#pragma once
// Whole database files: consistent copies, checks, and exclusive use of a file while it is
// compacted or replaced. Copies are never made byte by byte from a file in use: committed
// transactions still in its write-ahead log would be missing.
#include <QString>
#include <QVariant>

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

// A database file taken for exclusive use: its write-ahead log is folded back into the file,
// the file is switched to a rollback journal (so the file alone holds every committed
// transaction) and an exclusive lock is taken and held until the object goes. Meanwhile no
// other connection reads or writes the file. The next ordinary opening switches it back to
// write-ahead logging. Throws DbError when the file is busy beyond `busyMs` or not a database.
class ExclusiveDatabase
{
public:
    explicit ExclusiveDatabase(const QString &file, int busyMs = 10000);
    ~ExclusiveDatabase();
    ExclusiveDatabase(const ExclusiveDatabase &) = delete;
    ExclusiveDatabase &operator=(const ExclusiveDatabase &) = delete;

    // Writes a compacted copy into the new file `target` (VACUUM INTO), created with no wider
    // permissions than the file's own, and syncs it.
    void vacuumInto(const QString &target);
    QVariant scalar(const QString &sql);
    sqlite3 *handle() const { return h_; }

private:
    sqlite3 *h_ = nullptr;
};

} // namespace db
