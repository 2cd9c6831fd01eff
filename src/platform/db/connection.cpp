#include "connection.h"
#include "connection_faults.h"

#include <QAnyStringView>
#include <QFile>
#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "db_error.h"
#include "dialect.h"
#include "file_faults.h"
#include "file_sharing.h"
#include "text_numbers.h"

namespace db {

namespace {
constexpr int kBusyTimeoutMs = 8000;
constexpr int kHeldTimeoutMs = 10 * 60 * 1000;
constexpr int kFirstHoldLookMs = 100; // the ordinary waits of saves end sooner
constexpr int kHoldLookMs = 250;
constexpr size_t kMaxIdlePerDefinition = 8;

std::atomic<DbLogLine> dbLogLine{nullptr};
std::atomic<int> internalFaults{0};

void logLine(const QString &text)
{
    if (const DbLogLine log = dbLogLine.load())
        log(text);
}

QMutex &lastFaultMutex()
{
    static QMutex m;
    return m;
}
QString &lastFault()
{
    static QString text;
    return text;
}

// The calling thread's wait that ended as a self-wait (its fault's text), until the statement
// that waited raises it or ends.
thread_local std::string selfWait;

// Raises the self-wait the calling thread's last wait ended as, if any.
void raiseSelfWait()
{
    if (selfWait.empty())
        return;
    std::string text;
    text.swap(selfWait);
    throw SelfWaitFault(text);
}

// The fault when the calling thread waiting on `waiter` holds a transaction on another connection
// of the same file: empty when it holds none (the wait is for another thread or program).
QString selfWaitOf(sqlite3 *waiter);

[[noreturn]] void raise(sqlite3 *h, const QString &context)
{
    raiseSelfWait();
    QString msg = QString::fromUtf8(h ? sqlite3_errmsg(h) : "cannot open database");
    if (!context.isEmpty())
        msg += " [" + context + "]";
    throw DbError(msg.toStdString() + busyWaitNote());
}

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

std::atomic<int> busyLimitMs{kBusyTimeoutMs};
std::atomic<int> heldLimitMs{kHeldTimeoutMs};
std::atomic<BusyWaitNotice> busyWaitNotice{nullptr};
constexpr int kTellOtherProgramMs = 1000; // a patient wait says so once it lasts

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The calling thread's wait for a lock (a connection is used by one thread at a time). What was
// told outlives one wait: a statement may wait several times, and its reason stays on show until
// the statement is over (endBusyWait).
struct Wait
{
    Clock::time_point since, heldSeen, nextLook;
    bool heldNow = false;    // the last look found the file held
    bool gaveUpHeld = false; // the wait gave up while the file was held, until endBusyWait
    BusyWait told = BusyWait::Over;
    QString toldFile;
};
thread_local Wait busyWait;
thread_local int patientDepth = 0;

void tell(BusyWait why, const QString &file)
{
    Wait &w = busyWait;
    if (w.told == why)
        return;
    w.told = why;
    if (!file.isEmpty())
        w.toldFile = file;
    if (const BusyWaitNotice notice = busyWaitNotice.load())
        notice(w.toldFile, why);
}

// Ends this thread's told wait as the call that may have waited returns or raises (after the
// raise took the wait's note into its message).
struct WaitEnds
{
    WaitEnds() = default;
    WaitEnds(const WaitEnds &) = delete;
    WaitEnds &operator=(const WaitEnds &) = delete;
    ~WaitEnds() { endBusyWait(); }
};

// Waits for a lock another connection holds, the usual busy limit in all. The library's own wait
// sleeps up to 100 ms between tries, while a writer that commits one row after the other takes
// the lock back within a millisecond: a writer waiting on it could miss every gap and fail once
// the timeout ran out, as it did on a loaded machine. Trying every millisecond meets the gaps.
// A file held for maintenance (a restore or compaction of another program holds its lock far
// longer) is waited for while the hold stands, up to the held limit; the usual limit counts again
// from the last time the hold was seen. A patient thread (PatientWaits) waits for any lock up to
// the held limit. The reason of a wait is told as it changes.
int waitWhileBusy(void *handle, int tries)
{
    if (tries == 0) {
        // The lock of the thread's own transaction on another connection is never given up while
        // the thread waits here: no wait, but a fault of the program, told at once.
        const QString fault = selfWaitOf(static_cast<sqlite3 *>(handle));
        if (!fault.isEmpty()) {
            ++internalFaults;
            {
                QMutexLocker lock(&lastFaultMutex());
                lastFault() = fault;
            }
            logLine(fault);
            selfWait = fault.toStdString();
            return 0;
        }
    }
    Wait &w = busyWait;
    const Clock::time_point now = Clock::now();
    if (tries == 0) {
        // heldNow stays: a statement's next wait does not tell the hold over before a look.
        w.since = w.heldSeen = now;
        w.nextLook = now + milliseconds(kFirstHoldLookMs);
        w.gaveUpHeld = false;
    }
    const milliseconds usual(busyLimitMs.load());
    const bool patient = patientDepth > 0;
    const auto fileOf = [handle] {
        const char *name = sqlite3_db_filename(static_cast<sqlite3 *>(handle), "main");
        return name ? QString::fromUtf8(name) : QString();
    };
    if (now >= w.nextLook || now - w.heldSeen >= usual) {
        // A look at the hold costs a file open: a few times a second is enough, and one more
        // before the wait would give up.
        w.nextLook = now + milliseconds(kHoldLookMs);
        const QString file = fileOf();
        w.heldNow = !file.isEmpty() && heldForMaintenanceByOthers(file);
        if (w.heldNow)
            w.heldSeen = now;
    }
    if (w.heldNow) {
        if (w.told != BusyWait::Maintenance)
            tell(BusyWait::Maintenance, fileOf());
    } else if (w.told != BusyWait::OtherProgram
               && (w.told == BusyWait::Maintenance
                   || (patient && now - w.since >= std::min(usual, milliseconds(kTellOtherProgramMs))))) {
        tell(BusyWait::OtherProgram, fileOf()); // the hold ended, the lock stays
    }
    if (now - w.since >= milliseconds(heldLimitMs.load()) || (!patient && now - w.heldSeen >= usual)) {
        w.gaveUpHeld = w.heldNow;
        return 0;
    }
    // Past the usual limit only a held file (or a patient thread) waits, for seconds at least.
    sqlite3_sleep(now - w.since >= usual ? 10 : 1);
    return 1;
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
} // namespace

void setBusyLimits(int usualMs, int heldMs)
{
    busyLimitMs = usualMs > 0 ? usualMs : kBusyTimeoutMs;
    heldLimitMs = heldMs > 0 ? heldMs : kHeldTimeoutMs;
}

BusyWaitNotice setBusyWaitNotice(BusyWaitNotice notice) { return busyWaitNotice.exchange(notice); }

PatientWaits::PatientWaits() { ++patientDepth; }
PatientWaits::~PatientWaits() { --patientDepth; }

DbLogLine setDbLogLine(DbLogLine log) { return dbLogLine.exchange(log); }

int takeInternalFaults(QString *last)
{
    const int n = internalFaults.exchange(0);
    if (last) {
        QMutexLocker lock(&lastFaultMutex());
        *last = lastFault();
    }
    return n;
}

void endBusyWait()
{
    selfWait.clear();
    Wait &w = busyWait;
    w.gaveUpHeld = w.heldNow = false;
    if (w.told != BusyWait::Over)
        tell(BusyWait::Over, QString());
}

std::string busyWaitNote()
{
    return busyWait.gaveUpHeld ? std::string(" ") + kHeldForMaintenanceNote : std::string();
}

namespace {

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

} // namespace

namespace {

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

// An open database handle with the statements kept for it. Kept statements are prepared
// once and reset after every use, so none of them holds a read or write lock in between.
// The result columns of a statement: names and declared kinds. Kept with a kept statement, so
// that a statement run again and again does not read and convert them every time; `version`
// is the statement's count of automatic re-preparations (a schema change), which makes the
// columns read again.
struct Columns
{
    QVector<Field> fields;
    QVector<bool> declared;
    int version = -1;
};

struct KeptStatement
{
    QString sql;
    sqlite3_stmt *st = nullptr;
    Columns columns;
    // Held by a call (its rows may still be stepped while that call's caller runs statements
    // of its own): never finalized, reset or lent to another call meanwhile.
    bool inUse = false;
};

constexpr int kMaxKeptStatements = 64;

// The statements kept for one connection, most recently used first. Nodes never move: a call
// holds its statement (and its columns) by address while calls nested in its row callbacks
// prepare, keep and evict others.
class KeptStatements
{
public:
    KeptStatements() = default;
    KeptStatements(const KeptStatements &) = delete;
    KeptStatements &operator=(const KeptStatements &) = delete;
    ~KeptStatements()
    {
        for (const KeptStatement &k : list_)
            sqlite3_finalize(k.st);
    }

    // The idle statement kept for `sql`, now the most recent; null when none is kept or the
    // kept one is held by a call further up (`held` then says so).
    KeptStatement *idle(const QString &sql, bool *held)
    {
        *held = false;
        const auto found = bySql_.constFind(sql);
        if (found == bySql_.cend())
            return nullptr;
        const auto node = found.value();
        if (node->inUse || sqlite3_stmt_busy(node->st)) {
            *held = true;
            return nullptr;
        }
        list_.splice(list_.begin(), list_, node);
        return &*node;
    }

    // Keeps `st` for `sql` (not kept yet), making room by finalizing the least recently used
    // idle statement; null when every kept statement is held (the caller then owns `st`).
    KeptStatement *keep(const QString &sql, sqlite3_stmt *st)
    {
        if (list_.size() >= size_t(kMaxKeptStatements)) {
            auto victim = list_.end();
            for (auto it = list_.end(); it != list_.begin();) {
                --it;
                if (!it->inUse && !sqlite3_stmt_busy(it->st)) {
                    victim = it;
                    break;
                }
            }
            if (victim == list_.end())
                return nullptr;
            bySql_.remove(victim->sql);
            sqlite3_finalize(victim->st);
            list_.erase(victim);
        }
        list_.push_front(KeptStatement{sql, st, {}, false});
        bySql_.insert(sql, list_.begin());
        return &list_.front();
    }

private:
    std::list<KeptStatement> list_;
    QHash<QString, std::list<KeptStatement>::iterator> bySql_;
};

struct Physical
{
    explicit Physical(sqlite3 *handle) : h(handle) {}
    ~Physical() { sqlite3_close_v2(h); }
    Physical(const Physical &) = delete;
    Physical &operator=(const Physical &) = delete;

    sqlite3 *h;
    KeptStatements kept; // finalized before the handle closes (members go in reverse order)
    // While on loan (under the pool's mutex): the thread it is lent to.
    std::thread::id owner;
    // The statements of its transaction that a fault names: the first (after a bare begin) and
    // the last. Written and read only by the thread it is lent to.
    QString first, last;
    bool firstIsBegin = false;

    void note(const QString &sql)
    {
        if (firstIsBegin || sqlite3_txn_state(h, "main") == SQLITE_TXN_NONE) {
            first = sql;
            QStringView head(sql);
            while (!head.isEmpty() && head.front().isSpace())
                head = head.mid(1);
            firstIsBegin = head.startsWith(u"begin", Qt::CaseInsensitive) || head.startsWith(u"savepoint", Qt::CaseInsensitive);
        }
        last = sql;
    }
};

struct Definition
{
    QString file;
    quint64 generation = 0;
    std::vector<Physical *> idle;
};

struct ConnectionPool::Impl
{
    mutable QMutex mutex;
    QHash<QString, Definition> defs;
    quint64 generation = 1;
    std::vector<Physical *> loaned; // every physical connection on loan, with its thread

    void lend(Physical *c) // under mutex
    {
        c->owner = std::this_thread::get_id();
        loaned.push_back(c);
    }
    void takeBack(Physical *c) // under mutex
    {
        loaned.erase(std::remove(loaned.begin(), loaned.end(), c), loaned.end());
        c->owner = std::thread::id();
    }
};

ConnectionPool::Impl *ConnectionPool::d()
{
    // Never destroyed: a detached worker may still hand back a connection while the process
    // is ending.
    static Impl *impl = new Impl;
    return impl;
}

ConnectionPool &ConnectionPool::instance()
{
    static ConnectionPool pool;
    return pool;
}

static void closeIdle(Definition &def)
{
    for (Physical *c : def.idle)
        delete c;
    def.idle.clear();
}

void ConnectionPool::addDefinition(const QString &name, const QString &file)
{
    Impl *p = d();
    QMutexLocker lock(&p->mutex);
    Definition &def = p->defs[name];
    closeIdle(def);
    def.file = file;
    def.generation = p->generation;
}

void ConnectionPool::clearDefinitions()
{
    Impl *p = d();
    QMutexLocker lock(&p->mutex);
    for (auto &def : p->defs)
        closeIdle(def);
    p->defs.clear();
    ++p->generation;
}

void ConnectionPool::closeAll()
{
    Impl *p = d();
    QMutexLocker lock(&p->mutex);
    for (auto &def : p->defs) {
        closeIdle(def);
        def.generation = p->generation + 1;
    }
    // Connections still out on loan belong to the old generation and are closed on return.
    ++p->generation;
}

int ConnectionPool::definitionCount() const
{
    Impl *p = const_cast<ConnectionPool *>(this)->d();
    QMutexLocker lock(&p->mutex);
    return p->defs.size();
}

QString ConnectionPool::fileOf(const QString &name) const
{
    Impl *p = const_cast<ConnectionPool *>(this)->d();
    QMutexLocker lock(&p->mutex);
    auto it = p->defs.constFind(name);
    return it == p->defs.cend() ? QString() : it->file;
}

class PooledHandle;
// The connection a HeldConnection keeps for its thread, and the definition it is of.
struct ThreadHeld
{
    const PooledHandle *handle = nullptr;
    QString name;
};
thread_local ThreadHeld threadHeld;

// A physical connection on loan from the pool, or lent on by the thread's held one.
class PooledHandle
{
public:
    PooledHandle(const QString &defName)
        : name_(defName)
    {
        if (threadHeld.handle && threadHeld.name == defName) {
            const PooledHandle &held = *threadHeld.handle;
            c_ = held.c_;
            file_ = held.file_;
            generation_ = held.generation_;
            lent_ = true;
            return;
        }
        ConnectionPool::Impl *p = ConnectionPool::instance().d();
        {
            QMutexLocker lock(&p->mutex);
            auto it = p->defs.find(defName);
            if (it == p->defs.end())
                throw DbError(("connection definition not found: " + defName).toStdString());
            file_ = it->file;
            generation_ = it->generation;
            if (!it->idle.empty()) {
                c_ = it->idle.back();
                it->idle.pop_back();
                p->lend(c_);
                return;
            }
        }
        const WaitEnds waitEnds;
        try {
            c_ = new Physical(openSqliteFile(file_));
        } catch (const SharedFileInWalMode &) {
            throw;
        } catch (const SelfWaitFault &) {
            throw;
        } catch (const CutWriteNotPlayedBack &) {
            throw;
        } catch (const DbError &e) {
            throw DbError(e.what() + busyWaitNote());
        }
        QMutexLocker lock(&p->mutex);
        p->lend(c_);
    }
    ~PooledHandle()
    {
        // A lent handle's transaction and its return to the pool are its holder's.
        if (!c_ || lent_)
            return;
        if (!sqlite3_get_autocommit(c_->h))
            sqlite3_exec(c_->h, "rollback", nullptr, nullptr, nullptr);
        c_->first.clear();
        c_->last.clear();
        c_->firstIsBegin = false;
        ConnectionPool::Impl *p = ConnectionPool::instance().d();
        QMutexLocker lock(&p->mutex);
        p->takeBack(c_);
        auto it = p->defs.find(name_);
        if (it != p->defs.end() && it->generation == generation_ && it->file == file_
            && it->idle.size() < kMaxIdlePerDefinition) {
            it->idle.push_back(c_);
            return;
        }
        lock.unlock();
        delete c_;
    }
    Physical *c_ = nullptr;
    QString name_;
    QString file_;
    quint64 generation_ = 0;
    bool lent_ = false;

    // A wait on `waiter` by a thread that holds a transaction on another connection of the same
    // file waits for itself: that transaction's lock, or the lock of another connection that waits
    // for it in turn, is never given up while the thread waits. The fault's text, naming both
    // statements; empty when the thread holds no such transaction.
    static QString selfWaitOf(sqlite3 *waiter)
    {
        const char *file = sqlite3_db_filename(waiter, "main");
        if (!file || !*file)
            return {};
        const std::thread::id me = std::this_thread::get_id();
        const Physical *holder = nullptr, *waiting = nullptr;
        int state = SQLITE_TXN_NONE;
        {
            ConnectionPool::Impl *p = ConnectionPool::instance().d();
            QMutexLocker lock(&p->mutex);
            for (const Physical *c : p->loaned) {
                if (c->owner != me)
                    continue;
                if (c->h == waiter) {
                    waiting = c;
                    continue;
                }
                const char *other = sqlite3_db_filename(c->h, "main");
                if (!holder && other && std::strcmp(other, file) == 0
                    && (state = sqlite3_txn_state(c->h, "main")) != SQLITE_TXN_NONE)
                    holder = c;
            }
        }
        if (!holder)
            return {};
        QString waitingSql = waiting ? waiting->last : QString();
        if (waitingSql.isEmpty())
            for (sqlite3_stmt *st = sqlite3_next_stmt(waiter, nullptr); st; st = sqlite3_next_stmt(waiter, st))
                if (sqlite3_stmt_busy(st)) {
                    waitingSql = QString::fromUtf8(sqlite3_sql(st));
                    break;
                }
        if (waitingSql.isEmpty())
            waitingSql = QStringLiteral("(the first read of a new connection)");
        return QStringLiteral("internal fault: a thread waits for a lock of %1 that its own %2 transaction on another "
                              "connection keeps; waiting: %3; holding since: %4; its last: %5")
            .arg(QString::fromUtf8(file), state == SQLITE_TXN_WRITE ? QStringLiteral("write") : QStringLiteral("read"),
                 waitingSql, holder->first, holder->last);
    }
};

namespace {
QString selfWaitOf(sqlite3 *waiter) { return PooledHandle::selfWaitOf(waiter); }
} // namespace

Connection::Connection(const QString &definitionName)
    : h_(std::make_unique<PooledHandle>(definitionName))
{
}

Connection::~Connection() = default;

sqlite3 *Connection::handle() const { return h_->c_->h; }
QString Connection::fileName() const { return h_->file_; }
int Connection::changes() const { return sqlite3_changes(handle()); }
bool Connection::inTransaction() const { return !sqlite3_get_autocommit(handle()); }

void Connection::exec(const QString &sql)
{
    const WaitEnds waitEnds;
    h_->c_->note(sql);
    char *err = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(handle()));
        sqlite3_free(err);
        raiseSelfWait();
        throw DbError(msg.toStdString() + busyWaitNote());
    }
}

static QMetaType::Type typeFromDecl(const char *decl)
{
    if (!decl)
        return QMetaType::UnknownType;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("INT") || d.contains("BOOL") || d.contains("BIT"))
        return QMetaType::LongLong;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM")
        || d.contains("DEC") || d.contains("MONEY") || d.contains("CURRENCY"))
        return QMetaType::Double;
    if (d.contains("BLOB"))
        return QMetaType::QByteArray;
    return QMetaType::QString;
}

namespace {

// Reads the result columns of `st` into `c` unless they are known for its current preparation.
void readColumns(sqlite3_stmt *st, Columns &c)
{
    const int version = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (c.version == version)
        return;
    const int n = sqlite3_column_count(st);
    c.fields.resize(n);
    c.declared.fill(false, n);
    for (int i = 0; i < n; ++i) {
        c.fields[i].name = QString::fromUtf8(sqlite3_column_name(st, i));
        const QMetaType::Type t = typeFromDecl(sqlite3_column_decltype(st, i));
        c.fields[i].type = t != QMetaType::UnknownType ? t : QMetaType::QString;
        c.declared[i] = t != QMetaType::UnknownType;
    }
    c.version = version;
}

// A result value of the current row. The connections are opened without SQLite's mutex (one
// caller at a time), so the value needs no lock to be read: its type and content are read from
// it, one call of the statement's per value instead of one per read, each checking the statement
// and its error state again.
sqlite3_value *resultValue(sqlite3_stmt *st, int col) { return sqlite3_column_value(st, col); }

// A text or blob value's bytes where they lie. sqlite3_value_text would first copy a text read
// from a row to end it with a zero byte; the length says where it ends.
QByteArrayView storedText(sqlite3_value *v)
{
    const char *data = static_cast<const char *>(sqlite3_value_blob(v));
    return {data ? data : "", sqlite3_value_bytes(v)};
}

// The text cells of one column of a read. A text equal to the column's last one (a note's
// fields on each of its lines, a name on a run of rows) shares its string; so does one the
// column held before (names, units, a material's fields on every line that holds it): a month's
// material lines hold a few hundred distinct texts in hundreds of thousands of cells, and a
// string made per cell costs its conversion, its allocation and its pages. A column whose texts
// seldom repeat (codes, remarks) stops being looked up.
class ColumnTexts
{
public:
    ColumnTexts() = default;
    ColumnTexts(const ColumnTexts &) = delete; // last_ may point at ownText_
    ColumnTexts &operator=(const ColumnTexts &) = delete;
    // A string shared stands in a cell through QVariant(const QString &), which copies it
    // inline; a QVariant copied would copy through its type's table.
    const QString &take(QByteArrayView utf8)
    {
        if (last_ && lastBytes() == std::string_view(utf8.data(), size_t(utf8.size())))
            return *last_;
        if (!off_) {
            const int n = numbers_.number(utf8);
            if (n < int(texts_.size())) {
                ++hits_;
                lastNumber_ = n;
                return *(last_ = &texts_[size_t(n)]);
            }
            texts_.push_back(QString::fromUtf8(utf8));
            // Look-ups go on while texts come again: past the first few hundred, at least one
            // in sixteen (a code or a time of day never does), and past kMaxTexts as often as not.
            ++misses_;
            if (misses_ <= kFirstTexts || (hits_ * 16 >= misses_ && (misses_ <= qint64(kMaxTexts) || misses_ <= hits_))) {
                lastNumber_ = n;
                return *(last_ = &texts_.back());
            }
            off_ = true; // mostly new texts: looking them up only costs
            numbers_ = TextNumbers();
            texts_ = {};
        }
        own_.assign(utf8.data(), size_t(utf8.size()));
        ownText_ = QString::fromUtf8(utf8);
        lastNumber_ = -1;
        return *(last_ = &ownText_);
    }

private:
    static constexpr size_t kMaxTexts = 4096;
    static constexpr qint64 kFirstTexts = 256;
    std::string_view lastBytes() const { return lastNumber_ >= 0 ? numbers_.text(lastNumber_) : std::string_view(own_); }
    TextNumbers numbers_;
    std::vector<QString> texts_; // by number
    const QString *last_ = nullptr;
    int lastNumber_ = -1;   // the last text's number, -1 when it is own_
    std::string own_;       // the last text, when not numbered
    QString ownText_;
    qint64 hits_ = 0, misses_ = 0;
    bool off_ = false;
};

// What a read learns of its fields' types from the cells it meets: an undeclared column takes
// the type of its first value, and one that held integers so far is real once a real shows up.
struct LearnedTypes
{
    QVector<Field> &fields;
    const QVector<bool> &declared;
    QVarLengthArray<bool, 32> typed;

    LearnedTypes(QVector<Field> &f, const QVector<bool> &d) : fields(f), declared(d), typed(d.cbegin(), d.cend()) {}
    void integer(int i) { first(i, QMetaType::LongLong); }
    void text(int i) { first(i, QMetaType::QString); }
    void real(int i)
    {
        if (!declared[i])
            fields[i].type = QMetaType::Double;
        typed[i] = true;
    }

private:
    void first(int i, QMetaType::Type t)
    {
        if (!typed[i]) {
            fields[i].type = t;
            typed[i] = true;
        }
    }
};

// Steps a prepared statement to its end and collects its rows; raises on failure. `known`
// holds the columns of a kept statement (read here when they are not known yet); `seen` is told
// of each row stored and may end the read. `byColumns` stores the cells column by column.
ResultSet fetchAll(sqlite3 *h, sqlite3_stmt *st, Columns *known = nullptr, const RowSeen *seen = nullptr,
                   bool byColumns = false)
{
    // The first step comes before the columns are read: a statement re-prepared after a schema
    // change has its new columns only then.
    int rc = sqlite3_step(st);
    Columns local;
    Columns &c = known ? *known : local;
    readColumns(st, c);
    ResultSet rs;
    rs.fields = c.fields;
    const int n = c.fields.size();
    if (byColumns) {
        rs.byColumns = true;
        rs.columns = ColumnStore(n);
    }
    if (rc == SQLITE_ROW) {
        LearnedTypes types(rs.fields, c.declared);
        std::vector<ColumnTexts> texts(static_cast<size_t>(n));
        const RowCursor cursor(st);
        if (byColumns) {
            ColumnStore &cells = rs.columns;
            do {
                for (int i = 0; i < n; ++i) {
                    sqlite3_value *v = resultValue(st, i);
                    switch (sqlite3_value_type(v)) {
                    case SQLITE_INTEGER:
                        cells.appendInteger(i, sqlite3_value_int64(v));
                        types.integer(i);
                        break;
                    case SQLITE_FLOAT:
                        cells.appendReal(i, sqlite3_value_double(v));
                        types.real(i);
                        break;
                    case SQLITE_TEXT:
                        cells.appendText(i, texts[size_t(i)].take(storedText(v)));
                        types.text(i);
                        break;
                    case SQLITE_BLOB:
                        cells.appendVariant(i, QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
                        break;
                    default:
                        cells.appendNull(i);
                        break;
                    }
                }
                cells.endRow();
                if (seen && !(*seen)(cursor, cells.rowCount() - 1))
                    return rs;
            } while ((rc = sqlite3_step(st)) == SQLITE_ROW);
        } else do {
            // Each cell made in its place over a null one (which holds nothing to release),
            // without a check of the row's room and sharing per cell.
            Row row(n);
            QVariant *cell = row.data();
            for (int i = 0; i < n; ++i) {
                sqlite3_value *v = resultValue(st, i);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    new (cell + i) QVariant(qlonglong(sqlite3_value_int64(v)));
                    types.integer(i);
                    break;
                case SQLITE_FLOAT:
                    new (cell + i) QVariant(sqlite3_value_double(v));
                    types.real(i);
                    break;
                case SQLITE_TEXT:
                    new (cell + i) QVariant(texts[size_t(i)].take(storedText(v)));
                    types.text(i);
                    break;
                case SQLITE_BLOB:
                    new (cell + i) QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
                    break;
                default:
                    break; // null: the invalid QVariant already there
                }
            }
            rs.rows.push_back(std::move(row));
            if (seen && !(*seen)(cursor, int(rs.rows.size() - 1)))
                return rs;
        } while ((rc = sqlite3_step(st)) == SQLITE_ROW);
    }
    if (rc != SQLITE_DONE)
        raise(h, QString());
    return rs;
}

int bindAll(sqlite3_stmt *st, const QVariantList &params)
{
    if (params.size() != sqlite3_bind_parameter_count(st))
        throw DbError("statement expects " + std::to_string(sqlite3_bind_parameter_count(st)) + " values, "
                      + std::to_string(params.size()) + " given");
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        int rc;
        switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
        case QMetaType::UnknownType: rc = sqlite3_bind_null(st, i + 1); break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(st, i + 1, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// First column of the first row, null when there is none.
QVariant firstValue(const ResultSet &rs)
{
    if (rs.rows.isEmpty() || rs.fields.isEmpty())
        return {};
    return rs.rows.first().first();
}

} // namespace

ResultSet Connection::query(const QString &sql)
{
    const WaitEnds waitEnds;
    h_->c_->note(sql);
    sqlite3_stmt *st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(handle(), utf8.constData(), utf8.size(), &st, nullptr) != SQLITE_OK)
        raise(handle(), QString());
    struct Finalize { sqlite3_stmt *st; ~Finalize() { sqlite3_finalize(st); } } guard{st};
    return fetchAll(handle(), st);
}

ResultSet Connection::queryColumns(const QString &sql)
{
    const WaitEnds waitEnds;
    h_->c_->note(sql);
    sqlite3_stmt *st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(handle(), utf8.constData(), utf8.size(), &st, nullptr) != SQLITE_OK)
        raise(handle(), QString());
    struct Finalize { sqlite3_stmt *st; ~Finalize() { sqlite3_finalize(st); } } guard{st};
    return fetchAll(handle(), st, nullptr, nullptr, true);
}

ResultSet Connection::run(const QString &sql, const std::function<int(sqlite3_stmt *)> &bind, bool staticBindings,
                          const std::function<void(const RowCursor &)> *sink, const RowSeen *seen, bool byColumns)
{
    const WaitEnds waitEnds;
    Physical &c = *h_->c_;
    c.note(sql);
    bool held = false;
    KeptStatement *kept = c.kept.idle(sql, &held);
    sqlite3_stmt *st = kept ? kept->st : nullptr;
    if (!st) {
        // A text held further up (its rows being stepped) gets a statement of its own for this
        // call, finalized after it.
        const QByteArray utf8 = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v3(c.h, utf8.constData(), utf8.size(), held ? 0 : SQLITE_PREPARE_PERSISTENT, &st, &tail)
            != SQLITE_OK)
            raise(c.h, QString());
        // A second statement would be dropped without a word.
        while (tail && (*tail == ';' || QChar::isSpace(uchar(*tail))))
            ++tail;
        if ((tail && *tail) || !st) {
            sqlite3_finalize(st);
            throw DbError("one statement expected: " + sql.toStdString());
        }
        if (!held)
            kept = c.kept.keep(sql, st);
    }
    // Every placeholder is bound on every run, so a kept statement is only reset, its bindings
    // left to be replaced by the next run's; bindings to the caller's memory are dropped.
    struct Release
    {
        sqlite3_stmt *st;
        KeptStatement *kept;
        bool clear;
        ~Release()
        {
            if (!kept) {
                sqlite3_finalize(st);
                return;
            }
            sqlite3_reset(st);
            if (clear)
                sqlite3_clear_bindings(st);
            kept->inUse = false;
        }
    } guard{st, kept, staticBindings};
    if (kept)
        kept->inUse = true;
    const int rc = bind(st);
    if (rc != SQLITE_OK)
        raise(c.h, QString());
    if (sink) {
        const RowCursor cursor(st);
        int step;
        while ((step = sqlite3_step(st)) == SQLITE_ROW)
            (*sink)(cursor);
        if (step != SQLITE_DONE)
            raise(c.h, QString());
        return {};
    }
    return fetchAll(c.h, st, kept ? &kept->columns : nullptr, seen, byColumns);
}

void Connection::forEachRow(const QString &sql, const QVariantList &params,
                            const std::function<void(const RowCursor &)> &row)
{
    run(sql, [&](sqlite3_stmt *st) { return bindAll(st, params); }, false, &row);
}

bool RowCursor::isNull(int col) const { return sqlite3_value_type(resultValue(st_, col)) == SQLITE_NULL; }

qint64 RowCursor::integer(int col) const { return sqlite3_value_int64(resultValue(st_, col)); }

double RowCursor::number(int col) const { return sqlite3_value_double(resultValue(st_, col)); }

void RowCursor::addNumbers(int from, int count, double *sums) const
{
    for (int i = 0; i < count; ++i)
        sums[i] += sqlite3_value_double(resultValue(st_, from + i));
}

QByteArrayView RowCursor::text(int col) const
{
    // As bytes: a text or blob as it lies, a number as its text. No data: null or empty.
    sqlite3_value *v = resultValue(st_, col);
    if (const char *data = static_cast<const char *>(sqlite3_value_blob(v)))
        return {data, sqlite3_value_bytes(v)};
    return sqlite3_value_type(v) == SQLITE_NULL ? QByteArrayView() : QByteArrayView("", 0);
}

QVariant RowCursor::value(int col) const
{
    sqlite3_value *v = resultValue(st_, col);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: return QVariant(QString::fromUtf8(storedText(v)));
    case SQLITE_BLOB: return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return QVariant();
    }
}

ResultSet Connection::query(const QString &sql, const QVariantList &params, const RowSeen &seen)
{
    return run(sql, [&](sqlite3_stmt *st) { return bindAll(st, params); }, false, nullptr, &seen);
}

ResultSet Connection::queryColumns(const QString &sql, const QVariantList &params, const RowSeen &seen)
{
    return run(sql, [&](sqlite3_stmt *st) { return bindAll(st, params); }, false, nullptr, seen ? &seen : nullptr, true);
}

ResultSet Connection::query(const QString &sql, const QVariantList &params)
{
    return run(sql, [&](sqlite3_stmt *st) { return bindAll(st, params); }, false);
}

void Connection::execBound(const QString &sql, const std::function<int(sqlite3_stmt *)> &bind)
{
    run(sql, bind, true);
}

void Connection::exec(const QString &sql, const QVariantList &params) { query(sql, params); }

QVariant Connection::scalar(const QString &sql, const QVariantList &params) { return firstValue(query(sql, params)); }

QVariant Connection::scalar(const QString &sql) { return firstValue(query(sql)); }

bool Connection::hasTable(const QString &name)
{
    const WaitEnds waitEnds;
    // Looked up in the schema the connection holds in memory: no statement is prepared or run.
    const int rc = sqlite3_table_column_metadata(handle(), "main", name.toUtf8().constData(), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    // Any failure but the table's absence (the schema unreadable) is raised, not read as "no".
    if (rc == SQLITE_ERROR && QByteArray(sqlite3_errmsg(handle())).startsWith("no such table"))
        return false;
    raise(handle(), QStringLiteral("hasTable ") + name);
}

bool Connection::heldOnThread() const { return threadHeld.handle && threadHeld.handle->c_ == h_->c_; }

HeldConnection::HeldConnection(const QString &definitionName) : c_(definitionName)
{
    if (threadHeld.handle)
        throw DbError("a connection is already held on this thread");
    threadHeld.handle = c_.h_.get();
    threadHeld.name = definitionName;
}

HeldConnection::~HeldConnection()
{
    threadHeld.handle = nullptr;
    threadHeld.name.clear();
}

Transaction::Transaction(Connection &c) : c_(c)
{
    // Inside the open transaction of the thread's held connection: a unit of that transaction
    // which can be undone alone.
    savepoint_ = c_.heldOnThread() && c_.inTransaction();
    c_.exec(savepoint_ ? QStringLiteral("savepoint unit") : QStringLiteral("begin immediate"), {});
}

Transaction::~Transaction()
{
    // The database may have ended the whole transaction on a failure (a full disk, an I/O error):
    // nothing is left to undo then.
    if (done_ || !c_.inTransaction())
        return;
    if (savepoint_)
        sqlite3_exec(c_.handle(), "rollback to unit; release unit", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(c_.handle(), "rollback", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    c_.exec(savepoint_ ? QStringLiteral("release unit") : QStringLiteral("commit"), {});
    done_ = true;
}

ReadSnapshot::ReadSnapshot(Connection &c) : c_(c)
{
    if (!c_.inTransaction()) {
        c_.exec(QStringLiteral("begin"), {});
        own_ = true;
    }
}

ReadSnapshot::~ReadSnapshot()
{
    // Only reads ran: ending it changes nothing in the file.
    if (own_ && c_.inTransaction())
        sqlite3_exec(c_.handle(), "rollback", nullptr, nullptr, nullptr);
}

} // namespace db
