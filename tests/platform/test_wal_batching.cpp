#include <gtest/gtest.h>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "test_env.h"

namespace {

// Log writes are handed to the file in batches. A transaction far larger than a batch, with a
// page cache so small that pages spill into the log and are read back before the commit, must
// commit whole, be invisible to another connection until then and roll back whole.
TEST(WalBatching, LargeSpillingTransactionsCommitAndRollBackWhole)
{
    TestAppDir app;
    app.exec("create table big(id integer primary key, v blob)");
    db::Connection writer(DbConnDefName), reader(DbConnDefName);
    writer.exec("pragma cache_size=8");
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        {
            db::Transaction tx(writer);
            for (int i = 0; i < 3000; ++i)
                writer.exec("insert into big(v) values(randomblob(1500))", {});
            // Rows written earlier in the transaction come back from the spilled pages.
            EXPECT_EQ(writer.scalar("select count(*) from big").toInt(), commit ? 3000 : 6000);
            EXPECT_EQ(reader.scalar("select count(*) from big").toInt(), commit ? 0 : 3000);
            if (commit)
                tx.commit();
        }
        EXPECT_EQ(reader.scalar("select count(*) from big").toInt(), 3000);
        EXPECT_EQ(reader.scalar("pragma integrity_check").toString(), "ok");
    }
    writer.exec("pragma wal_checkpoint(truncate)");
    EXPECT_EQ(reader.scalar("select count(*) from big where length(v)=1500").toInt(), 3000);
}

} // namespace
