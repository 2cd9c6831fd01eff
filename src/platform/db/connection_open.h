#pragma once
// Opening a database file outside the pool (part of connection.h, which callers include).
#include <QString>

struct sqlite3;

namespace db {

// Opens a file directly (not through the pool): used for files that are not registered,
// such as a backup copy or an import source.
// Every file keeps the rollback journal with full syncs; one an earlier version left in
// write-ahead-log mode is switched back (a read-only open has a read-write one do it first).
// SharedFileInWalMode when another program keeps such a file open in that mode: it is refused
// without its log or index being opened (two opens of this program that meet retry each other
// out for a moment).
sqlite3 *openSqliteFile(const QString &file, bool readOnly = false);

} // namespace db
