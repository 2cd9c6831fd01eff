/*
 * Reads a single value from a database file and turns storage conditions into message text and
 * back. Notes appended to an engine message survive as plain text, so the writing and the parsing
 * side must agree on their exact wording.
 */
#include "file_faults.h"

#include <QFile>
#include <sqlite3.h>

#include "connection.h"
#include "db_error.h"

namespace db {

QVariant scalarReadOnly(const QString &file, const QString &sql)
{
    // The open and the read may wait for a lock: told over once they are, a refusal after a
    // maintenance hold named so.
    struct WaitEnds
    {
        // Runs on every way out, after a thrown message has been built, so busyWaitNote() is still
        // asked before the wait ends.
        ~WaitEnds() { endBusyWait(); }
    } waitEnds;
    sqlite3 *h = nullptr;
    try {
        h = openSqliteFile(file, true);
    } catch (const SharedFileInWalMode &) {
        // Passed on unchanged, since the rebuild below would reduce it to a plain DbError.
        throw;
    } catch (const DbError &e) {
        throw DbError(e.what() + busyWaitNote());
    }
    sqlite3_stmt *st = nullptr;
    QVariant out;
    int rc = sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            // A NULL column leaves the result null, just as no row does; other values come back as
            // text.
            if (sqlite3_column_type(st, 0) != SQLITE_NULL)
                out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    // Copied before the close, because the connection owns the message text.
    const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK)
        throw DbError(msg.toStdString() + busyWaitNote());
    return out;
}

const char kHeldForMaintenanceNote[] = "[the file is held for maintenance]";

namespace {
const char kInTheWay[] = " [side file in the way: ";
}

std::string sideFileInTheWayNote(const QString &path)
{
    return kInTheWay + QFile::encodeName(path).toStdString() + "]";
}

QString sideFileNamedIn(const QString &message)
{
    // The path ends where one of the two names the note is made for ends.
    const int from = message.lastIndexOf(QLatin1String(kInTheWay));
    if (from < 0)
        return QString();
    // sizeof counts the terminating zero, hence the - 1.
    const int start = from + int(sizeof kInTheWay) - 1;
    for (const QLatin1String end : {QLatin1String("-journal]"), QLatin1String("-wal]")}) {
        const int at = message.indexOf(end, start);
        // Keeps the suffix but drops the bracket: in "/d/a.db-wal]" the match is at 7, and 7 + 5 -
        // 1 = 11 characters remain.
        if (at >= 0)
            return message.mid(start, at + end.size() - 1 - start);
    }
    return QString();
}

StorageFault storageFaultOf(const QString &message)
{
    // Tested first, because the note is appended to an engine message that could itself match a
    // kind below.
    if (message.contains(QLatin1String(kHeldForMaintenanceNote)))
        return StorageFault::Maintenance;
    // The engine's messages for these primary codes are its fixed texts.
    static const struct
    {
        int code;
        StorageFault fault;
    } kinds[] = {
        {SQLITE_FULL, StorageFault::Full},       {SQLITE_READONLY, StorageFault::ReadOnly},
        {SQLITE_IOERR, StorageFault::Io},        {SQLITE_BUSY, StorageFault::Busy},
        {SQLITE_LOCKED, StorageFault::Busy},     {SQLITE_CORRUPT, StorageFault::Damaged},
        {SQLITE_NOTADB, StorageFault::Damaged},  {SQLITE_CANTOPEN, StorageFault::CantOpen},
    };
    // The engine's text may stand anywhere in the message; the first matching entry decides.
    for (const auto &k : kinds)
        if (message.contains(QString::fromUtf8(sqlite3_errstr(k.code)), Qt::CaseInsensitive))
            return k.fault;
    return StorageFault::None;
}

} // namespace db
