// Opening a database file: the rollback journal every file keeps, a file an earlier version left in
// write-ahead-log mode switched back, and a cut write's journal played back before any read.
#include "connection_parts.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

#include "dialect.h"
#include "file_sharing.h"

namespace db {

namespace {

// The first column of the first row of a pragma, as text; raises with the engine's message.
QByteArray pragmaText(sqlite3 *h, const char *sql)
{
    QByteArray out;
    char *err = nullptr;
    const int rc = sqlite3_exec(
        h, sql,
        [](void *o, int, char **v, char **) {
            auto *text = static_cast<QByteArray *>(o);
            if (text->isNull())
                *text = QByteArray(v[0] ? v[0] : "");
            return 0;
        },
        &out, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = std::string(sql) + ": " + (err ? err : sqlite3_errmsg(h));
        sqlite3_free(err);
        raiseSelfWait();
        throw DbError(msg);
    }
    return out;
}

// Sets a connection's pragma and proves that it took: a setting the engine ignores (or a
// failure) must not leave the connection working without it.
void setPragma(sqlite3 *h, const char *set, const char *read, const char *expected)
{
    pragmaText(h, set);
    const QByteArray now = pragmaText(h, read);
    if (now != expected)
        throw DbError(std::string(read) + " is " + now.toStdString() + ", not " + expected);
}

// How long opens that meet one another on a file an earlier version left in write-ahead-log mode
// retry: each holds the shared lock the other's switch needs, and lets go for a pause of its own.
// A program that keeps the file in that mode keeps it for its whole run: no longer wait for it.
constexpr int kWalMeetingMs = 1000;

// The wait of a connection's first read. A write-ahead log beside the file means that the lock
// waited for is the exclusive one the log needs in exclusive locking mode, which a program that
// keeps the file in that mode holds for its whole run: not waited for. (Only the log's name, the
// engine's own, is looked at, with access(), which opens no descriptor: opening the log, or its
// index, from another PC is what must not happen. The engine's own question, its file layer's
// xAccess, calls an empty log absent, and a program that keeps the file in that mode may have
// written nothing to it yet.)
struct FirstRead
{
    sqlite3 *h;
    const char *log;
    // Whether the wait ended because the log was there: the log may be gone by the time the
    // read's failure is looked at (another open's switch removed it), which is no other cause.
    bool gaveUpForLog = false;
    bool logThere() const { return ::access(log, F_OK) == 0; }
};

int waitForFirstRead(void *first, int tries)
{
    auto *f = static_cast<FirstRead *>(first);
    if (f->logThere()) {
        f->gaveUpForLog = true;
        return 0;
    }
    return waitWhileBusy(f->h, tries);
}

// Opens of one file in this process take their first read one at a time. Two that met there on a
// file in write-ahead-log mode would each keep the shared lock (exclusive locking mode keeps it
// between reads) that the other needs for the exclusive one, and wait for each other until the
// limit, failing both. A file's turn is kept only while an open of it holds or waits for it.
class FirstReadTurn
{
public:
    explicit FirstReadTurn(const QString &file) : file_(file)
    {
        QMutexLocker lock(&guard());
        std::shared_ptr<QMutex> &m = turns()[file_];
        if (!m)
            m = std::make_shared<QMutex>();
        mutex_ = m;
    }
    ~FirstReadTurn()
    {
        if (taken_)
            mutex_->unlock();
        QMutexLocker lock(&guard());
        mutex_.reset();
        const auto it = turns().find(file_);
        if (it != turns().end() && it->use_count() == 1)
            turns().erase(it);
    }
    // Whether the turn is this open's now; given back when the open's first read is over.
    bool tryTake()
    {
        taken_ = mutex_->tryLock();
        return taken_;
    }
    FirstReadTurn(const FirstReadTurn &) = delete;
    FirstReadTurn &operator=(const FirstReadTurn &) = delete;

private:
    static QMutex &guard()
    {
        static QMutex m;
        return m;
    }
    static QHash<QString, std::shared_ptr<QMutex>> &turns()
    {
        static QHash<QString, std::shared_ptr<QMutex>> t;
        return t;
    }
    QString file_;
    std::shared_ptr<QMutex> mutex_;
    bool taken_ = false;
};

// A journal a cut write left that this connection cannot play back (it may not write the file).
class CutWriteToPlayBack : public DbError
{
public:
    using DbError::DbError;
};

// The log and index a file in write-ahead-log mode had, after its switch back: the engine folds
// the log back and removes it, but in exclusive locking mode it never used the index, which stays
// and would stop every user who may not write it. Removed unopened, under the file's exclusive
// lock (kept in that mode), which no connection in that mode can be without: none uses them.
void removeStaleLogAndIndex(sqlite3 *h, const char *name)
{
    pragmaText(h, "begin exclusive");
    pragmaText(h, "commit");
    for (const QByteArray &stale : {QByteArray(sqlite3_filename_wal(name)), QByteArray(name) + "-shm"}) {
        if (::unlink(stale.constData()) == 0 || errno == ENOENT)
            continue;
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        logLine(QStringLiteral("cannot remove %1 beside a file switched back to the rollback journal: %2")
                    .arg(QString::fromLocal8Bit(stale), why));
    }
}

// Every file keeps the rollback journal, which needs only the file's own byte-range locks: a
// plant's PCs share the program folder, the PC whose disk holds it cannot know that, and a
// write-ahead log's index is memory only one host's processes share. The first read runs in
// exclusive locking mode: a file an earlier version left in write-ahead-log mode is then opened
// with its index in this process's own memory, only after the file's exclusive lock was taken
// (its log folded back and removed by the switch), and a file another program still keeps in
// that mode is refused at once, before its log or index is opened. Back in normal locking mode,
// the next read lets the lock go. That first read also proves that the file is a database.
void useRollbackJournal(sqlite3 *h, const QString &file, bool readOnly)
{
    const char *name = sqlite3_db_filename(h, "main");
    if (!name || !*name) { // a database in memory: no file, no journal on disk
        pragmaText(h, "select count(*) from sqlite_master");
        return;
    }
    // Waited for as the file's lock is, with the same limits and told reasons.
    FirstReadTurn turn(file);
    for (int tries = 0; !turn.tryTake(); ++tries)
        if (!waitWhileBusy(h, tries)) {
            raiseSelfWait();
            throw DbError(sqlite3_errstr(SQLITE_BUSY));
        }
    pragmaText(h, "pragma locking_mode=exclusive");
    FirstRead first{h, sqlite3_filename_wal(name)};
    sqlite3_busy_handler(h, waitForFirstRead, &first);
    const int rc = sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_busy_handler(h, waitWhileBusy, h);
    if (rc != SQLITE_OK) {
        raiseSelfWait();
        const int code = sqlite3_extended_errcode(h);
        // A cut write's journal is played back only by a connection that may write the file.
        if (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY)
            throw CutWriteToPlayBack(sqlite3_errmsg(h));
        // A read-only descriptor cannot take the exclusive lock at all: the file is switched back
        // by a read-write open first.
        if (readOnly && code == SQLITE_IOERR_LOCK)
            throw SharedFileInWalMode("the file is in write-ahead-log mode");
        if ((code & 0xff) == SQLITE_BUSY && (first.gaveUpForLog || first.logThere()))
            throw SharedFileInWalMode("the file is in write-ahead-log mode and another program keeps it open");
        throw DbError(sqlite3_errmsg(h));
    }
    if (!readOnly) {
        const bool wasWal = pragmaText(h, "pragma journal_mode").compare("wal", Qt::CaseInsensitive) == 0;
        const QByteArray mode = pragmaText(h, "pragma journal_mode=delete");
        if (mode.compare("delete", Qt::CaseInsensitive) != 0)
            throw DbError("cannot switch the file to a rollback journal: the journal mode stays " + mode.toStdString());
        if (wasWal)
            removeStaleLogAndIndex(h, name);
    }
    pragmaText(h, "pragma locking_mode=normal");
    pragmaText(h, "select count(*) from sqlite_master");
}

sqlite3 *openOnce(const QString &file, bool readOnly)
{
    // Nothing reads the library's memory statistics; keeping them takes a global mutex on
    // every allocation, and statement preparation allocates a lot. Only possible before the
    // library initialises itself, so the first open does it.
    static const bool noMemoryStatistics = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    Q_UNUSED(noMemoryStatistics);
    sqlite3 *h = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    // Never create a file: a missing database is an error, not an empty new database. The
    // engine's own file layer, always: the data file's safety rests on its journal and syncs.
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = QString::fromUtf8(h ? sqlite3_errmsg(h) : "cannot open database") + " (" + file + ")";
        sqlite3_close_v2(h);
        throw DbError(msg.toStdString());
    }
    sqlite3_extended_result_codes(h, 1);
    try {
        useRollbackJournal(h, file, readOnly);
        // Each setting on its own and checked: one that fails must not take the others with it.
        // Every connection checks foreign keys and syncs fully; neither setting writes to the file.
        setPragma(h, "pragma foreign_keys=on", "pragma foreign_keys", "1");
        setPragma(h, "pragma synchronous=full", "pragma synchronous", "2");
        // The temporary b-trees of grouped and joined updates (the stock moves of a save) stay
        // in memory instead of behind a temporary file's pager; large sorts still spill to files.
        pragmaText(h, "pragma temp_store=memory");
    } catch (const SharedFileInWalMode &e) {
        sqlite3_close_v2(h);
        throw SharedFileInWalMode(std::string(e.what()) + " (" + file.toStdString() + ")");
    } catch (const CutWriteToPlayBack &e) {
        sqlite3_close_v2(h);
        throw CutWriteToPlayBack(std::string(e.what()) + " (" + file.toStdString() + ")");
    } catch (const SelfWaitFault &) {
        sqlite3_close_v2(h);
        throw;
    } catch (const DbError &e) {
        sqlite3_close_v2(h);
        const std::string what = e.what();
        throw DbError(what.find(file.toStdString()) == std::string::npos ? what + " (" + file.toStdString() + ")" : what);
    }
    registerDialectFunctions(h);
    return h;
}

bool mayNot(const QByteArray &path, int mode, bool *readOnlyMedium)
{
    if (::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0)
        return false;
    if (errno == EROFS)
        *readOnlyMedium = true;
    return errno != ENOENT;
}

// What keeps this process from playing back the cut write of `file`: its journal, the file and its
// folder must be writable, on a medium that is.
CutWriteNotPlayedBack::Missing missingRight(const QString &file)
{
    using Missing = CutWriteNotPlayedBack::Missing;
    const QByteArray path = QFile::encodeName(file);
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    bool readOnlyMedium = false;
    struct statvfs fs;
    if (::statvfs(path.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return Missing::ReadOnlyMedium;
    const bool file_ = mayNot(path, W_OK, &readOnlyMedium);
    const bool folder_ = mayNot(folder, W_OK | X_OK, &readOnlyMedium);
    const bool journal = mayNot(path + "-journal", R_OK | W_OK, &readOnlyMedium);
    if (readOnlyMedium)
        return Missing::ReadOnlyMedium;
    if (file_)
        return Missing::FileWrite;
    if (folder_)
        return Missing::FolderWrite;
    if (journal)
        return Missing::JournalWrite;
    return Missing::Unknown;
}

[[noreturn]] void raiseCutWrite(const QString &file, const std::string &why)
{
    throw CutWriteNotPlayedBack(missingRight(file),
                                "the file has a cut write to play back that this process cannot play back: " + why);
}

// Whether a read-write open failed because its playback of a cut write could not run: a journal
// is still there and a right it needs is missing. A lock another connection holds is no such
// failure (every write has a journal while it runs).
bool cutWriteBlocked(const QString &file, const DbError &e)
{
    return !QByteArray(e.what()).contains(sqlite3_errstr(SQLITE_BUSY))
           && ::access(QFile::encodeName(file + "-journal").constData(), F_OK) == 0
           && missingRight(file) != CutWriteNotPlayedBack::Missing::Unknown;
}

} // namespace

sqlite3 *openSqliteFile(const QString &file, bool readOnly)
{
    // Two opens that meet on a file in write-ahead-log mode each keep the other from switching
    // it back: each lets go and tries again after a pause of its own, so one of them switches it
    // and the other finds it switched. A read-only open has a read-write one switch it first, and
    // play back a cut write's journal first.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point since = Clock::now();
    for (;;) {
        try {
            return openOnce(file, readOnly);
        } catch (const CutWriteToPlayBack &e) {
            // A read-write open the system made read-only (the user may not write the file)
            // cannot play it back; a read-only open has a read-write one do it.
            if (!readOnly)
                raiseCutWrite(file, e.what());
            sqlite3_close_v2(openSqliteFile(file, false));
            try {
                return openOnce(file, true);
            } catch (const CutWriteToPlayBack &again) { // another write cut meanwhile
                raiseCutWrite(file, again.what());
            }
        } catch (const SharedFileInWalMode &) {
            if (readOnly) {
                sqlite3_close_v2(openSqliteFile(file, false));
                return openOnce(file, true);
            }
            if (Clock::now() - since >= std::chrono::milliseconds(kWalMeetingMs))
                throw;
        } catch (const SelfWaitFault &) {
            throw;
        } catch (const DbError &e) {
            if (!readOnly && cutWriteBlocked(file, e))
                raiseCutWrite(file, e.what());
            throw;
        }
        sqlite3_sleep(int(QRandomGenerator::global()->bounded(5, 40)));
    }
}

} // namespace db
