// Statements run on a connection: each prepared once per physical connection and kept for the
// next run (KeptStatements), or prepared for one run; failures raised with the engine's message.
#include "connection_parts.h"

#include <QFile>

#include "db_file.h"
#include "file_faults.h"

namespace db {

namespace {

// A write the disk or the rights refused while another user's side file that this user may not
// write stands beside the file (a journal left while this program ran) is named with that file:
// it, not the disk, is what is in the way.
std::string sideFileNote(sqlite3 *h)
{
    const int code = h ? sqlite3_errcode(h) & 0xff : SQLITE_OK;
    if (code != SQLITE_IOERR && code != SQLITE_READONLY && code != SQLITE_CANTOPEN)
        return {};
    const char *file = sqlite3_db_filename(h, "main");
    const QString side = file && *file ? sideFileInTheWay(QFile::decodeName(file)) : QString();
    return side.isEmpty() ? std::string() : sideFileInTheWayNote(side);
}

} // namespace

[[noreturn]] void raise(sqlite3 *h, const QString &context)
{
    raiseSelfWait();
    QString msg = QString::fromUtf8(h ? sqlite3_errmsg(h) : "cannot open database");
    if (!context.isEmpty())
        msg += " [" + context + "]";
    throw DbError(msg.toStdString() + busyWaitNote() + sideFileNote(h));
}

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

} // namespace db
