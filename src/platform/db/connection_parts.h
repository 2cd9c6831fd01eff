#pragma once
// The connection layer's own parts, shared by its files and by no caller:
//   connection_waits.cpp    waits for a lock, their limits and told reasons, the guards
//   connection_open.cpp     opening a file: the rollback journal, a cut write played back
//   connection_pool.cpp     the pool, held connections, transactions and read snapshots
//   connection.cpp          statements run on a connection, kept per physical connection
//   connection_results.cpp  rows read into results, values bound to statements
#include <QHash>
#include <QString>
#include <QVector>
#include <list>
#include <sqlite3.h>
#include <thread>

#include "connection.h"
#include "connection_faults.h"

namespace db {

// --- waits and the guards (connection_waits.cpp)

// Writes one of the layer's own log lines where setDbLogLine says.
void logLine(const QString &text);

// Counts an internal fault of the program and logs its text (takeInternalFaults).
void noteInternalFault(const QString &fault);

// Raises the self-wait the calling thread's last wait ended as, if any.
void raiseSelfWait();

// Waits for a lock another connection holds, the usual busy limit in all. The library's own wait
// sleeps up to 100 ms between tries, while a writer that commits one row after the other takes
// the lock back within a millisecond: a writer waiting on it could miss every gap and fail once
// the timeout ran out, as it did on a loaded machine. Trying every millisecond meets the gaps.
// A file held for maintenance (a restore or compaction of another program holds its lock far
// longer) is waited for while the hold stands, up to the held limit; the usual limit counts again
// from the last time the hold was seen. A patient thread (PatientWaits) waits for any lock up to
// the held limit. The reason of a wait is told as it changes.
int waitWhileBusy(void *handle, int tries);

// Ends this thread's told wait as the call that may have waited returns or raises (after the
// raise took the wait's note into its message).
struct WaitEnds
{
    WaitEnds() = default;
    WaitEnds(const WaitEnds &) = delete;
    WaitEnds &operator=(const WaitEnds &) = delete;
    ~WaitEnds() { endBusyWait(); }
};

// --- the pool (connection_pool.cpp)

// The fault when the calling thread waiting on `waiter` holds a transaction on another connection
// of the same file: empty when it holds none (the wait is for another thread or program).
QString selfWaitOf(sqlite3 *waiter);

// The transaction or read snapshot the calling thread holds on a connection of the pool, told
// with its file and statements; empty when it holds none.
QString transactionHeldOnThread();

// --- statements (connection.cpp)

// Raises the engine's last failure on `h` (a self-wait first), with `context` when given.
[[noreturn]] void raise(sqlite3 *h, const QString &context);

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

// An open database handle with the statements kept for it. Kept statements are prepared
// once and reset after every use, so none of them holds a read or write lock in between.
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

// A physical connection on loan from the pool, or lent on by the thread's held one.
class PooledHandle
{
public:
    explicit PooledHandle(const QString &defName);
    ~PooledHandle();
    Physical *c_ = nullptr;
    QString name_;
    QString file_;
    quint64 generation_ = 0;
    bool lent_ = false;

    // A wait on `waiter` by a thread that holds a transaction on another connection of the same
    // file waits for itself: that transaction's lock, or the lock of another connection that waits
    // for it in turn, is never given up while the thread waits. The fault's text, naming both
    // statements; empty when the thread holds no such transaction.
    static QString selfWaitOf(sqlite3 *waiter);
    static QString heldOnThread(); // transactionHeldOnThread
};

// --- results (connection_results.cpp)

// Steps a prepared statement to its end and collects its rows; raises on failure. `known`
// holds the columns of a kept statement (read here when they are not known yet); `seen` is told
// of each row stored and may end the read. `byColumns` stores the cells column by column.
ResultSet fetchAll(sqlite3 *h, sqlite3_stmt *st, Columns *known = nullptr, const RowSeen *seen = nullptr,
                   bool byColumns = false);

// Binds `params` to the statement's placeholders in order: SQLITE_OK or the code of the binding
// that failed; raises when their number differs.
int bindAll(sqlite3_stmt *st, const QVariantList &params);

// First column of the first row, null when there is none.
QVariant firstValue(const ResultSet &rs);

} // namespace db
