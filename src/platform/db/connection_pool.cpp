// The pool of physical connections per definition, the connection a thread holds, and the
// transactions and read snapshots opened on a connection.
#include "connection_parts.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <vector>

namespace db {

namespace {
// Limits the connections kept idle, not the number open: with eight idle already, a ninth handed
// back is closed.
constexpr size_t kMaxIdlePerDefinition = 8;
} // namespace

// One named database file and the open connections waiting to be lent for it. A connection leaves
// `idle` when it goes on loan, so it is never in both `idle` and `loaned`; the idle ones are owned
// here, the loaned ones by their PooledHandle.
struct Definition
{
    QString file;
    // The pool's generation when this definition was added or last emptied by closeAll. A
    // connection returns to `idle` only if it was lent under the same number.
    quint64 generation = 0;
    std::vector<Physical *> idle;
};

// The state shared by all threads, guarded by `mutex`. The mutex is not recursive, and selfWaitOf
// and heldOnThread take it too, so neither may be called with it held.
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
        // The default id belongs to no running thread, so an idle connection never matches a
        // caller's own id.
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

// Called with the pool's mutex held: `idle` is also changed by threads that borrow and return.
static void closeIdle(Definition &def)
{
    for (Physical *c : def.idle)
        delete c;
    def.idle.clear();
}

// Adds a definition or points an existing name at another file. Connections of the old file still
// on loan are closed on return, because their file no longer matches.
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
    // Without the new number, a connection lent before the clear would be taken back as idle if
    // the same name and file were added again.
    ++p->generation;
}

// Closes idle connections but keeps the definitions usable. For example, at generation 1 a loan
// carries 1; this sets each definition and the pool to 2, so that loan no longer matches when it
// comes back.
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

// Gives an empty string for an unknown name, where borrowing a connection raises instead.
QString ConnectionPool::fileOf(const QString &name) const
{
    Impl *p = const_cast<ConnectionPool *>(this)->d();
    QMutexLocker lock(&p->mutex);
    auto it = p->defs.constFind(name);
    return it == p->defs.cend() ? QString() : it->file;
}

namespace {
// The connection a HeldConnection keeps for its thread, and the definition it is of.
struct ThreadHeld
{
    const PooledHandle *handle = nullptr;
    QString name;
};
// One per thread, so the held connection is found without the pool's mutex and is never lent to
// another thread.
thread_local ThreadHeld threadHeld;
} // namespace

PooledHandle::PooledHandle(const QString &defName)
    : name_(defName)
{
    // A nested connection of the same definition shares the held physical connection and so works
    // inside its transaction. The match is by name: another definition gets its own connection
    // even when both name the same file.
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
            // Takes the connection returned last, in constant time.
            c_ = it->idle.back();
            it->idle.pop_back();
            p->lend(c_);
            return;
        }
    }
    // Declared before the try so that it outlives the handlers: busyWaitNote is read there before
    // the wait is ended.
    const WaitEnds waitEnds;
    try {
        // Opened with the mutex released, as an open may wait for a file lock and would hold up
        // every other thread's borrowing. A closeAll meanwhile is still noticed on return, since
        // the generation was read before.
        c_ = new Physical(openSqliteFile(file_));
    } catch (const SharedFileInWalMode &) {
        // These three pass through unchanged so that callers can still catch them by type; the
        // last handler would turn them into a plain DbError.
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

PooledHandle::~PooledHandle()
{
    // A lent handle's transaction and its return to the pool are its holder's.
    if (!c_ || lent_)
        return;
    // Autocommit is off while a transaction is open. It must end before the connection goes idle,
    // or its locks would stay and the next borrower would start inside it.
    if (!sqlite3_get_autocommit(c_->h))
        sqlite3_exec(c_->h, "rollback", nullptr, nullptr, nullptr);
    c_->first.clear();
    c_->last.clear();
    c_->firstIsBegin = false;
    ConnectionPool::Impl *p = ConnectionPool::instance().d();
    QMutexLocker lock(&p->mutex);
    p->takeBack(c_);
    auto it = p->defs.find(name_);
    // Goes back only if the definition still exists, with the same generation and file, and has
    // room.
    if (it != p->defs.end() && it->generation == generation_ && it->file == file_
        && it->idle.size() < kMaxIdlePerDefinition) {
        it->idle.push_back(c_);
        return;
    }
    // The connection is already out of `loaned`, so no other thread can reach it and it can be
    // closed without the mutex.
    lock.unlock();
    delete c_;
}

QString PooledHandle::selfWaitOf(sqlite3 *waiter)
{
    // An in-memory or temporary database has no file name, so there is no file to share with
    // another connection.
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
            // The test of `holder` comes first, so once one is found `state` is not overwritten
            // and still describes that holder in the message.
            if (!holder && other && std::strcmp(other, file) == 0
                && (state = sqlite3_txn_state(c->h, "main")) != SQLITE_TXN_NONE)
                holder = c;
        }
    }
    if (!holder)
        return {};
    QString waitingSql = waiting ? waiting->last : QString();
    // Reached when the waiter is not on loan yet, as during its open, or has no statement noted: a
    // statement being stepped names the wait instead.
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

QString selfWaitOf(sqlite3 *waiter) { return PooledHandle::selfWaitOf(waiter); }

QString PooledHandle::heldOnThread()
{
    const std::thread::id me = std::this_thread::get_id();
    ConnectionPool::Impl *p = ConnectionPool::instance().d();
    QMutexLocker lock(&p->mutex);
    for (const Physical *c : p->loaned) {
        // Only the thread it is lent to uses a connection: its state is read on that thread.
        if (c->owner != me)
            continue;
        const int state = sqlite3_txn_state(c->h, "main");
        if (state == SQLITE_TXN_NONE)
            continue;
        const char *file = sqlite3_db_filename(c->h, "main");
        return QStringLiteral("its %1 transaction on %2; holding since: %3; its last: %4")
            .arg(state == SQLITE_TXN_WRITE ? QStringLiteral("write") : QStringLiteral("read"),
                 QString::fromUtf8(file ? file : ""), c->first, c->last);
    }
    return {};
}

QString transactionHeldOnThread() { return PooledHandle::heldOnThread(); }

Connection::Connection(const QString &definitionName)
    : h_(std::make_unique<PooledHandle>(definitionName))
{
}

// Defined here because deleting the handle needs the complete PooledHandle type.
Connection::~Connection() = default;

sqlite3 *Connection::handle() const { return h_->c_->h; }
QString Connection::fileName() const { return h_->file_; }
// Read it straight after the statement: a later insert, update or delete on the same physical
// connection, even through a nested Connection, replaces the count.
int Connection::changes() const { return sqlite3_changes(handle()); }
bool Connection::inTransaction() const { return !sqlite3_get_autocommit(handle()); }

// Compares physical connections, not handles, so it is also true for a nested Connection that was
// lent the held one.
bool Connection::heldOnThread() const { return threadHeld.handle && threadHeld.handle->c_ == h_->c_; }

HeldConnection::HeldConnection(const QString &definitionName) : c_(definitionName)
{
    // When this raises, the destructor does not run, so the first holder's entry stays; a handle
    // `c_` borrowed from that holder gives nothing back.
    if (threadHeld.handle)
        throw DbError("a connection is already held on this thread");
    threadHeld.handle = c_.h_.get();
    threadHeld.name = definitionName;
}

HeldConnection::~HeldConnection()
{
    // Cleared before the member `c_` returns the connection to the pool, so no later Connection is
    // lent one this thread no longer holds. Connections lent from it must be gone by then, as they
    // keep its address.
    threadHeld.handle = nullptr;
    threadHeld.name.clear();
}

Transaction::Transaction(Connection &c) : c_(c)
{
    // Inside the open transaction of the thread's held connection: a unit of that transaction
    // which can be undone alone.
    savepoint_ = c_.heldOnThread() && c_.inTransaction();
    // SQLite refuses a begin inside a transaction, hence the savepoint. Units may nest under one
    // name, as SQLite takes the most recent savepoint of that name. The immediate form takes the
    // write lock now rather than at the first write.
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
    // Set only after the statement succeeded: if the commit raises, the destructor still rolls
    // back.
    done_ = true;
}

ReadSnapshot::ReadSnapshot(Connection &c) : c_(c)
{
    if (!c_.inTransaction()) {
        // A plain begin takes no lock yet; the snapshot starts with the first read. From then on
        // the reads see one state of the file.
        c_.exec(QStringLiteral("begin"), {});
        // Inside an existing transaction this stays unset, and ending that transaction is left to
        // whoever began it.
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
