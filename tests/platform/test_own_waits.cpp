// A thread that holds a transaction on one connection and then waits through another connection
// of the same file waits for itself: that is a fault of the program, raised at once and logged
// with both statements, never a wait out to the busy limit. Waits for other threads stay waits.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <functional>
#include <future>
#include <thread>

#include "core/db_log_line.h"
#include "core/globals.h"
#include "log_reader.h"
#include "platform/db/connection.h"
#include "platform/db/connection_faults.h"
#include "platform/db/file_faults.h"
#include "test_env.h"

namespace {

const QString kFill = QStringLiteral(
    "with recursive n(i) as (select 1 union all select i+1 from n where i<4000) "
    "insert into zz_rows(t) select printf('%0200d', i) from n");

// Fills the open write transaction of `c` (its page cache made small before) until its pages
// spill into the file: from then on it holds the file's exclusive lock, which keeps every other
// connection from reading.
void spill(db::Connection &c)
{
    c.exec(kFill, {});
    ASSERT_EQ(c.changes(), 4000);
}

// Restores the usual limits when the test ends, however it ends.
struct LongWaits
{
    // Long enough that a wait on the thread's own transaction, had it waited, would show.
    LongWaits() { db::setBusyLimits(60000, 60000); }
    ~LongWaits() { db::setBusyLimits(0, 0); }
};

struct SelfWait
{
    const char *name;
    const char *waitingStatement; // what the fault names as waiting
    const char *holdingStatement; // what it names as the holder's transaction
    // Holds a transaction on `holder` and then does `wait` through another connection.
    std::function<void(db::Connection &holder, const std::function<void()> &wait)> hold;
    std::function<void()> wait;
};

TEST(OwnWaits, AWaitOnTheThreadsOwnTransactionFailsAtOnceAndIsLogged)
{
    TestAppDir app;
    app.exec("create table zz_rows(id integer primary key, t text)");
    app.exec("insert into zz_rows(t) values('first')");
    InstallDbLogLine();
    const LongWaits limits;
    const QString dataFile = db::ConnectionPool::instance().fileOf(DbConnDefName);
    {
        // Two connections wait in the pool: the waits below are those of statements, not opens.
        db::Connection a(DbConnDefName), b(DbConnDefName);
    }
    const auto readThrough = [] {
        db::Connection other(DbConnDefName);
        other.scalar(QStringLiteral("select count(*) from zz_rows where t<>?1"), {QStringLiteral("-")});
    };
    const auto writeThrough = [] {
        db::Connection other(DbConnDefName);
        db::Transaction tx(other);
        other.exec(QStringLiteral("insert into zz_rows(t) values(?1)"), {QStringLiteral("other")});
        tx.commit();
    };
    const SelfWait cases[] = {
        {"a read beside the thread's own spilled write", "select count(*) from zz_rows where t<>?1", "with recursive",
         [](db::Connection &holder, const std::function<void()> &wait) {
             holder.exec(QStringLiteral("pragma cache_size=10"));
             db::Transaction tx(holder);
             spill(holder);
             wait();
         },
         readThrough},
        {"a read-only look at the file beside it", "the first read of a new connection", "with recursive",
         [](db::Connection &holder, const std::function<void()> &wait) {
             holder.exec(QStringLiteral("pragma cache_size=10"));
             db::Transaction tx(holder);
             spill(holder);
             wait();
         },
         [dataFile] { db::scalarReadOnly(dataFile, QStringLiteral("select count(*) from zz_rows")); }},
        {"a commit beside the thread's own read snapshot", "commit", "select max(id) from zz_rows",
         [](db::Connection &holder, const std::function<void()> &wait) {
             const db::ReadSnapshot snapshot(holder);
             holder.scalar(QStringLiteral("select max(id) from zz_rows"));
             wait();
         },
         writeThrough},
        {"a commit inside the rows of the thread's own read", "commit", "select id from zz_rows",
         [](db::Connection &holder, const std::function<void()> &wait) {
             holder.forEachRow(QStringLiteral("select id from zz_rows"), {}, [&](const db::RowCursor &) { wait(); });
         },
         writeThrough},
    };
    for (const SelfWait &c : cases) {
        SCOPED_TRACE(c.name);
        const QString rowsBefore = app.scalar("select count(*) from zz_rows");
        std::string fault;
        {
            db::Connection holder(DbConnDefName);
            try {
                c.hold(holder, c.wait);
                ADD_FAILURE() << "no fault";
            } catch (const db::DbError &e) {
                fault = e.what();
            }
            holder.exec(QStringLiteral("pragma cache_size=-2000"));
        }
        EXPECT_NE(fault.find("internal fault"), std::string::npos) << fault;
        EXPECT_NE(fault.find(c.waitingStatement), std::string::npos) << fault;
        EXPECT_NE(fault.find(c.holdingStatement), std::string::npos) << fault;
        QString counted;
        EXPECT_EQ(db::takeInternalFaults(&counted), 1);
        EXPECT_EQ(counted.toStdString(), fault);
        EXPECT_TRUE(readTodayErrorLog().contains("[A_10004] [0_-1_0] " + counted)) << readTodayErrorLog().toStdString();
        // Whatever the holder had begun was undone with it; the file stays whole and usable.
        EXPECT_EQ(app.scalar("select count(*) from zz_rows"), rowsBefore);
        EXPECT_EQ(app.scalar("pragma integrity_check"), "ok");
    }
    db::setDbLogLine(nullptr);
}

// The thread's own connections that hold no transaction on the file (one without, one on another
// file) wait for another thread's short write as for any other holder.
TEST(OwnWaits, AnotherThreadsShortWriteIsWaitedFor)
{
    TestAppDir app;
    app.exec("create table zz_rows(id integer primary key, t text)");
    const LongWaits limits;
    struct Case
    {
        const char *name;
        std::function<void(const std::function<void()> &read)> around;
    } cases[] = {
        {"a connection of its own on the file without a transaction",
         [](const std::function<void()> &read) {
             db::Connection idle(DbConnDefName);
             idle.scalar(QStringLiteral("select 1"));
             read();
         }},
        {"its own write transaction on another file",
         [](const std::function<void()> &read) {
             db::Connection grid(GridCfgConnDefName);
             db::Transaction tx(grid);
             grid.exec(QStringLiteral("create table zz_grid(x)"));
             read();
             tx.commit();
         }},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> spilled;
        std::promise<void> reading;
        std::thread writer([&] {
            db::Connection w(DbConnDefName);
            w.exec(QStringLiteral("pragma cache_size=10"));
            db::Transaction tx(w);
            spill(w);
            spilled.set_value();
            reading.get_future().wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the reader is waiting
            tx.commit();
            w.exec(QStringLiteral("pragma cache_size=-2000"));
        });
        spilled.get_future().wait();
        expected += 4000;
        QString seen;
        reading.set_value(); // the writer commits a moment later, while this thread waits
        try {
            c.around([&] {
                db::Connection r(DbConnDefName);
                seen = r.scalar(QStringLiteral("select count(*) from zz_rows")).toString();
            });
        } catch (const db::DbError &e) {
            ADD_FAILURE() << e.what();
        }
        writer.join();
        EXPECT_EQ(seen, QString::number(expected));
        EXPECT_EQ(db::takeInternalFaults(), 0);
    }
}

} // namespace
