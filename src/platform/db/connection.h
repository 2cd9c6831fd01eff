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

// Opens a file directly (not through the pool): used for files that are not registered,
// such as a backup copy or an import source.
// Every file keeps the rollback journal with full syncs; one an earlier version left in
// write-ahead-log mode is switched back (a read-only open has a read-write one do it first).
// SharedFileInWalMode when another program keeps such a file open in that mode: it is refused
// without its log or index being opened (two opens of this program that meet retry each other
// out for a moment).
sqlite3 *openSqliteFile(const QString &file, bool readOnly = false);

// How long a connection waits for a lock another one holds: usualMs (8 s), or while the file is
// held for maintenance by another thread or process (heldForMaintenanceByOthers) up to heldMs (10 minutes), the usual wait counted
// again from the moment the hold ends. For tests; zeros restore the defaults.
void setBusyLimits(int usualMs, int heldMs);

// While one lives on a thread, that thread's waits for a lock last as long as the lock is held,
// up to the held limit: work under a wait box that tells why (a save that meets a year's report
// read on another PC) waits it out instead of failing after the usual limit.
class PatientWaits
{
public:
    PatientWaits();
    ~PatientWaits();
    PatientWaits(const PatientWaits &) = delete;
    PatientWaits &operator=(const PatientWaits &) = delete;
};

// Why a connection's wait for a lock goes on: the file held for maintenance (heldForMaintenance),
// or another program's lock past a moment (a patient wait, or the wait that goes on after a
// hold ended); Over once the wait that told either has ended, whether the lock came or not.
enum class BusyWait { Over, OtherProgram, Maintenance };
// Told on the waiting thread whenever the reason of its wait changes: the layer above says why
// the work waits. Set once at the start; a null function ends it.
using BusyWaitNotice = void (*)(const QString &file, BusyWait why);
BusyWaitNotice setBusyWaitNotice(BusyWaitNotice notice); // answers the one before
// Ends the calling thread's told wait (Over, when a reason was told) and forgets its note. The
// calls of Connection and the pool's opens do it as they end; a caller stepping a handle of
// openSqliteFile itself does it once its statement is over.
void endBusyWait();
// " " + kHeldForMaintenanceNote when the calling thread's last wait gave up while the file was
// held for maintenance (until endBusyWait), else empty: for the message of the refusal.
std::string busyWaitNote();

} // namespace db
