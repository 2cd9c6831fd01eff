/*
 * Checks how keys are drawn from the counter rows in xt_tablekey. Each draw runs on the caller's
 * connection inside the caller's transaction, so the counter moves with the commit and goes back
 * with a rollback. The cases cover a name without a counter, two threads drawing at once, and
 * counters deleted while their tables keep rows.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <thread>
#include <vector>

#include "core/bill_code.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "test_env.h"

TEST(TableKey, FirstKeyCreatesCounterAndRollbackGivesKeyAgain)
{
    TestAppDir app;
    {
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        EXPECT_EQ(NextTableKey("zz_new", c), 1);
        EXPECT_EQ(NextTableKey("zz_new", c), 2);
        tx.commit();
    }
    // maxkey holds the last key handed out, not the next free one: after 1 and 2 it reads 2.
    EXPECT_EQ(app.scalar("select maxkey from xt_tablekey where tablename='zz_new'"), "2");
    {
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        EXPECT_EQ(NextTableKey("zz_new", c), 3);
    } // rolled back
    // Still 2, so the key 3 drawn above goes to the next caller instead of being used up.
    EXPECT_EQ(app.scalar("select maxkey from xt_tablekey where tablename='zz_new'"), "2");
}

TEST(TableKey, TwoThreadsNeverGetTheSameKey)
{
    TestAppDir app;
    constexpr int perThread = 150;
    std::vector<int> keys[2];
    auto take = [&](int t) {
        for (int i = 0; i < perThread; ++i) {
            db::Connection c(DbConnDefName);
            // The draw and the insert share one transaction, so the counter and the row that uses
            // its key are committed together.
            db::Transaction tx(c);
            const int k = NextTableKey("ss_sale", c);
            c.exec(QString("insert into ss_sale(saleid,billcode) values(%1,'T%1')").arg(k));
            tx.commit();
            // Each thread appends only to its own vector, and both are read after the joins, so no
            // lock is needed here.
            keys[t].push_back(k);
        }
    };
    std::thread a(take, 0), b(take, 1);
    a.join();
    b.join();
    QSet<int> all;
    for (auto &v : keys)
        for (int k : v) {
            EXPECT_GT(k, 0);
            all.insert(k);
        }
    // The set drops duplicates, so a key given out twice would leave fewer than 300 entries.
    EXPECT_EQ(all.size(), 2 * perThread);
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where billcode like 'T%'").toInt(), 2 * perThread);
}

// A counter row lost for a table that has rows starts after the highest stored key: starting at
// 1 made every later insert into that table fail on its key.
TEST(TableKey, MissingCounterStartsAfterTheHighestStoredKey)
{
    TestAppDir app;
    app.exec("insert into ss_sale(saleid,billcode) values(3,'A'),(17,'B')");
    const int units = app.scalar("select max(unitid) from aa_unit").toInt();
    ASSERT_GT(units, 0); // shipped rows
    app.exec("delete from xt_tablekey where tablename in ('ss_sale','aa_unit','pp_purchase','zz_none')");
    struct Case
    {
        const char *table;
        int first;
    } cases[] = {{"ss_sale", 18}, {"aa_unit", units + 1}, {"pp_purchase", 1}, {"zz_none", 1}};
    for (const Case &c : cases) {
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        EXPECT_EQ(NextTableKey(c.table, conn), c.first) << c.table;
        // The second draw shows that the recreated counter was stored: ss_sale gives 18, then 19,
        // and maxkey ends at 19.
        EXPECT_EQ(NextTableKey(c.table, conn), c.first + 1) << c.table;
        tx.commit();
        EXPECT_EQ(app.scalar(QString("select maxkey from xt_tablekey where tablename='%1'").arg(c.table)).toInt(),
                  c.first + 1);
    }
}
