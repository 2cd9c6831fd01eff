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
    EXPECT_EQ(app.scalar("select maxkey from xt_tablekey where tablename='zz_new'"), "2");
    {
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        EXPECT_EQ(NextTableKey("zz_new", c), 3);
    } // rolled back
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
            db::Transaction tx(c);
            const int k = NextTableKey("ss_sale", c);
            c.exec(QString("insert into ss_sale(saleid,billcode) values(%1,'T%1')").arg(k));
            tx.commit();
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
    EXPECT_EQ(all.size(), 2 * perThread);
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where billcode like 'T%'").toInt(), 2 * perThread);
}
