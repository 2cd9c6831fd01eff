#pragma once
// One connection to a database file, taken from the pool for the length of one call.
// Connections are never shared by two threads at once; the pool hands each one to a
// single caller and takes it back when the Connection object is destroyed.
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>

#include "connection_open.h"
#include "connection_waits.h"
#include "result_set.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class PooledHandle;

// The current row of a statement stepped by Connection::forEachRow: its values read where they
// are, without a copy of the whole result.
class RowCursor
{
public:
    explicit RowCursor(sqlite3_stmt *st) : st_(st) {}
    bool isNull(int col) const;
    qint64 integer(int col) const; // null reads as 0
    double number(int col) const;  // null reads as 0
    // Adds the numbers of `count` columns from `from` on to sums[0 .. count-1] (null as 0): a
    // row's summed columns in one call.
    void addNumbers(int from, int count, double *sums) const;
    QVariant value(int col) const;
    // A value's UTF-8 text where it lies, valid until the next step; null (isNull()) for a null
    // value, empty for an empty text. Compared without a string made for every row.
    QByteArrayView text(int col) const;

private:
    sqlite3_stmt *st_;
};

// Told of each row a read has stored, with the statement's cursor on it (its values where they
// lie) and its index in the result; answers whether the read goes on.
using RowSeen = std::function<bool(const RowCursor &, int row)>;

class Connection
{
public:
    // Opens a connection on a registered definition name; throws DbError.
    explicit Connection(const QString &definitionName);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void exec(const QString &sql);            // one or more statements, no result
    ResultSet query(const QString &sql);      // all rows of one statement
    QVariant scalar(const QString &sql);      // first column of the first row, null when none

    // One statement with ?1, ?2 ... placeholders, given its values in order. The statement is
    // prepared once per physical connection and kept (the least recently used making room when
    // many are), so use these for statements that run again and again with other values; the
    // text must not carry the values itself. Any of these may run inside another's row
    // callback on the same connection: a statement being stepped is never taken by another call.
    void exec(const QString &sql, const QVariantList &params);
    ResultSet query(const QString &sql, const QVariantList &params);
    // query(sql, params) telling `seen` of every row as it is stored; when `seen` answers false
    // the read stops there, the rows stored so far the result.
    ResultSet query(const QString &sql, const QVariantList &params, const RowSeen &seen);
    // query(sql, params, seen) holding its cells column by column (ResultSet::byColumns): for
    // results of millions of cells that a grid is to show.
    ResultSet queryColumns(const QString &sql, const QVariantList &params, const RowSeen &seen = {});
    ResultSet queryColumns(const QString &sql); // query(sql) so held
    QVariant scalar(const QString &sql, const QVariantList &params);
    // exec(sql, params) with the values put on the statement by `bind` straight from the
    // caller's memory (sqlite3_bind_*, SQLITE_STATIC allowed: the bindings are dropped after
    // the run); `bind` returns SQLITE_OK or the code of the binding that failed.
    void execBound(const QString &sql, const std::function<int(sqlite3_stmt *)> &bind);
    // query(sql, params) whose rows are handed to `row` one by one as they are stepped: for
    // results too large to hold (millions of lines summed by the caller).
    void forEachRow(const QString &sql, const QVariantList &params, const std::function<void(const RowCursor &)> &row);
    bool hasTable(const QString &name);       // whether the file holds a table of that name
    int changes() const;                      // rows touched by the last statement
    bool inTransaction() const;
    sqlite3 *handle() const;
    QString fileName() const;

private:
    friend class HeldConnection;
    friend class Transaction;
    bool heldOnThread() const; // the physical connection the thread's HeldConnection keeps
    ResultSet run(const QString &sql, const std::function<int(sqlite3_stmt *)> &bind, bool staticBindings,
                  const std::function<void(const RowCursor &)> *sink = nullptr, const RowSeen *seen = nullptr,
                  bool byColumns = false);
    std::unique_ptr<PooledHandle> h_;
};

// Holding a transaction or a read snapshot. A Transaction, a ReadSnapshot, or a transaction begun
// on a HeldConnection's connection keeps a lock of the file until it ends. While it lives, the
// thread that holds it
// 1. never waits for a lock of another connection of its own on the same file: that lock, or the
//    lock of another program's commit waiting for it, is never given up while the thread waits.
//    The guard: such a wait is not made; SelfWaitFault is raised at once (connection_faults.h),
//    logged and counted as an internal fault.
// 2. never waits for another thread or a person (a future, a worker, a step on the user-interface
//    thread, a question): its lock holds back another program's commit, whose pending lock holds
//    back the other thread's next read, and the three wait in a circle until the usual limit
//    refuses one of them. The thread waits once the transaction or snapshot has ended (a future
//    outliving it, even when an exception unwinds both), or the work runs on the same connection.
//    The guard: such a wait calls beforeWaitingForOthers first.
// A write transaction holds only its writes and is short; a read snapshot only its reads.

// Whether the calling thread holds a transaction or read snapshot on a connection of the pool:
// work it would hand to another thread and wait for runs on its own connection instead.
bool holdsTransaction();

// The guard of rule 2, called by a thread just before it waits for another thread or a person:
// when the thread holds a transaction or read snapshot on a connection of the pool, the wait is
// an internal fault of the program, logged with `what` and that transaction's statements and
// counted (takeInternalFaults). The wait is made all the same.
void beforeWaitingForOthers(const char *what);

// Begin-immediate transaction that rolls back unless committed. On the connection the thread's
// HeldConnection keeps, while a transaction is open on it, it is a savepoint instead: its
// commit keeps its work for the holder's commit, its rollback undoes only its own work.
class Transaction
{
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection &c_;
    bool savepoint_ = false;
    bool done_ = false;
};

// Keeps one physical connection of a definition for the calling thread while it lives: every
// Connection that thread opens on the definition meanwhile is this one, so that the work of many
// calls can share one transaction begun on connection() (one commit and its syncs for all of
// them) and reads see what that transaction wrote. One at a time per thread; its transaction is
// rolled back unless committed, as any connection's on its return to the pool.
class HeldConnection
{
public:
    explicit HeldConnection(const QString &definitionName);
    ~HeldConnection();
    Connection &connection() { return c_; }
    HeldConnection(const HeldConnection &) = delete;
    HeldConnection &operator=(const HeldConnection &) = delete;

private:
    Connection c_;
};

// Read transaction: every statement run on the connection until it ends sees one committed
// state of the file, whatever other connections commit meanwhile (figures read in several
// statements then agree with each other). Does nothing inside a transaction already open.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(Connection &c);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Connection &c_;
    bool own_ = false;
};

// Registry of connection definitions (name -> file) with idle physical connections.
class ConnectionPool
{
public:
    static ConnectionPool &instance();
    void addDefinition(const QString &name, const QString &file);
    void clearDefinitions();          // also closes every idle connection
    void closeAll();                  // drops idle connections, keeps the definitions
    int definitionCount() const;
    QString fileOf(const QString &name) const;

private:
    friend class PooledHandle;
    friend class Connection;
    ConnectionPool() = default;
    struct Impl;
    Impl *d();
};

} // namespace db
