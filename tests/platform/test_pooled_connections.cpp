#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "test_env.h"

namespace {

constexpr int kLines = 30000;

// A large transaction whose pages spill into the file before it rolls back, after which another
// pooled connection commits: neither the rolled-back pages nor anything of them may come back
// over the other's commit, on the spilling connection's next read, write or close.
TEST(PooledConnections, SpilledRollbackNeverOverwritesAnotherCommit)
{
    TestAppDir app;
    app.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<" + QString::number(kLines) + ") "
             "insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,tablecode,name,unit_name,qty,f_qty,price,amt) "
             "select i,(i+7)/8,61+i%240,printf('CP%04d',61+i%240),'碎石5-25 第'||i||'行','吨',i%50/10.0,"
             "i%50/10.0,300,i%50*30 from n");
    const QString sum = QStringLiteral("select count(*)||'/'||total(qty)||'/'||total(amt) from ss_goodsdetail");
    const QString lines = app.scalar(sum);
    // From a few dozen spilled pages to every page of the table.
    const int sizes[] = {800, 6000, kLines};
    for (int round = 1; round <= 3; ++round) {
        const int rows = sizes[round - 1];
        SCOPED_TRACE(rows);
        {
            db::Connection a(DbConnDefName);
            db::Connection b(DbConnDefName);
            ASSERT_NE(a.handle(), b.handle());
            a.exec("pragma cache_size=10"); // the update's pages spill into the file mid-transaction
            {
                db::Transaction tx(a);
                a.exec("update ss_goodsdetail set qty=qty+1, amt=amt*2, name=name||'（改）' where goodsdetailid<=?1", {rows});
                ASSERT_EQ(a.changes(), rows);
            } // rolls back
            {
                db::Transaction tx(b);
                b.exec("insert into aa_carno(carnoid,name,driver) values(?1,?2,'张师傅')", {round, QString("云A1000%1").arg(round)});
                tx.commit();
            }
            EXPECT_EQ(a.scalar(sum).toString(), lines);
            EXPECT_EQ(a.scalar("select driver from aa_carno where carnoid=?1", {round}).toString(), "张师傅");
            {
                db::Transaction tx(a);
                a.exec("update ss_goodsdetail set d_remark=?1 where goodsdetailid=?1", {round});
                tx.commit();
            }
        }
        db::ConnectionPool::instance().closeAll();
        db::Connection fresh(DbConnDefName);
        ASSERT_EQ(fresh.query("pragma integrity_check").rows.size(), 1);
        EXPECT_EQ(fresh.scalar("pragma integrity_check").toString(), "ok");
        EXPECT_EQ(fresh.scalar("select count(*) from aa_carno where carnoid<=?1 and name like '云A1000%'", {round}).toInt(), round);
        EXPECT_EQ(fresh.scalar(sum).toString(), lines);
        EXPECT_EQ(fresh.scalar("select d_remark from ss_goodsdetail where goodsdetailid=?1", {round}).toString(),
                  QString::number(round));
    }
}

// Reads under a snapshot see one state of the file: with the rollback journal another
// connection's commit waits for it to end (here past a short wait: refused); after it they see
// the commit. Inside a transaction already open the snapshot leaves it to its owner.
TEST(PooledConnections, ReadSnapshotSeesOneStateUntilItEnds)
{
    TestAppDir app;
    const QString count = QStringLiteral("select count(*) from aa_carno");
    db::Connection reader(DbConnDefName);
    db::Connection writer(DbConnDefName);
    ASSERT_NE(reader.handle(), writer.handle());
    auto add = [&](int id) { writer.exec("insert into aa_carno(carnoid,name) values(?1,?2)", {id, QString("云A%1").arg(id)}); };
    {
        const db::ReadSnapshot snapshot(reader);
        const int before = reader.scalar(count).toInt();
        // From another thread: this one's own snapshot keeps its own writes out for good, a fault.
        db::setBusyLimits(200, 0);
        std::thread([&] { EXPECT_THROW(add(1), db::DbError); }).join();
        db::setBusyLimits(0, 0);
        EXPECT_EQ(reader.scalar(count).toInt(), before);
        EXPECT_EQ(writer.scalar(count).toInt(), before);
    }
    EXPECT_FALSE(reader.inTransaction());
    add(1);
    const int now = reader.scalar(count).toInt();
    {
        db::Transaction tx(writer);
        add(2);
        {
            const db::ReadSnapshot inner(writer);
            EXPECT_EQ(writer.scalar(count).toInt(), now + 1);
        }
        ASSERT_TRUE(writer.inTransaction());
        tx.commit();
    }
    EXPECT_EQ(reader.scalar(count).toInt(), now + 1);
}

// While a connection is held on a thread, every connection that thread opens on the definition
// is that one, and a transaction begun inside its open transaction is a unit of it: kept by its
// commit for the holder's commit, undone alone by its rollback, gone with the holder's rollback.
// Other threads, and the thread once the holder is gone, get connections of their own.
TEST(PooledConnections, AHeldConnectionsTransactionTakesTheThreadsTransactionsAsUnits)
{
    TestAppDir app;
    const QString names = QStringLiteral("select ifnull(group_concat(name,','),'') from (select name from aa_carno "
                                         "order by carnoid)");
    auto unit = [](int id, bool keep) {
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        c.exec("insert into aa_carno(carnoid,name) values(?1,?2)", {id, QString("云A%1").arg(id)});
        if (keep)
            tx.commit();
    };
    sqlite3 *heldHandle = nullptr;
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        db::HeldConnection held(DbConnDefName);
        heldHandle = held.connection().handle();
        {
            db::Connection lent(DbConnDefName);
            EXPECT_EQ(lent.handle(), heldHandle);
        }
        EXPECT_THROW({ db::HeldConnection again(DbConnDefName); }, db::DbError);
        sqlite3 *otherThreads = nullptr;
        std::thread([&] { otherThreads = db::Connection(DbConnDefName).handle(); }).join();
        EXPECT_NE(otherThreads, heldHandle);

        db::Transaction group(held.connection());
        unit(1, true);
        unit(2, false);
        unit(3, true);
        EXPECT_EQ(held.connection().scalar(names).toString(), "云A1,云A3");
        ASSERT_TRUE(held.connection().inTransaction());
        if (commit)
            group.commit();
    }
    db::Connection after(DbConnDefName);
    EXPECT_EQ(after.scalar(names).toString(), "云A1,云A3"); // the first round's units went with its rollback
    {
        db::Transaction own(after); // a transaction of its own again, not a unit of one
        EXPECT_TRUE(after.inTransaction());
    }
    EXPECT_FALSE(after.inTransaction());
}

// Every pooled connection writes through the engine's own file layer, with the rollback
// journal and full syncs at every commit.
TEST(PooledConnections, UseTheEnginesOwnFileLayerLogAndFullSync)
{
    TestAppDir app;
    db::Connection c(DbConnDefName);
    sqlite3_vfs *vfs = nullptr;
    ASSERT_EQ(sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs), SQLITE_OK);
    EXPECT_EQ(vfs, sqlite3_vfs_find(nullptr));
    EXPECT_EQ(c.scalar("pragma journal_mode").toString(), "delete");
    EXPECT_EQ(c.scalar("pragma synchronous").toInt(), 2); // full
}

} // namespace
