#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "test_env.h"

namespace {

int count(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

// Log writes are handed to the file in batches. A transaction of many pages, with a
// page cache so small that pages spill into the log, are changed again and are read back
// before the commit, must commit whole, be invisible until then and roll back whole. The
// reader goes through the engine's plain file layer: it sees only what reached the file, and
// the writer does not sync, so nothing but the batching itself puts the commit there.
TEST(WalBatching, CommitsReachTheFileBeforeTheyAreSeen)
{
    TestAppDir app;
    app.exec("create table big(id integer primary key, v blob, n integer default 0)");
    db::Connection writer(DbConnDefName);
    writer.exec("pragma cache_size=8; pragma synchronous=off; pragma wal_autocheckpoint=0");
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(writer.fileName().toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        {
            db::Transaction tx(writer);
            for (int i = 0; i < 300; ++i)
                writer.exec("insert into big(v) values(randomblob(1500))", {});
            writer.exec("update big set n=n+1"); // pages spilled earlier are written again
            // Rows written earlier in the transaction come back from the spilled pages.
            EXPECT_EQ(writer.scalar("select count(*) from big where n=1").toInt(), 300);
            EXPECT_EQ(count(reader, "select count(*) from big"), commit ? 0 : 300);
            if (commit)
                tx.commit();
        }
        EXPECT_EQ(count(reader, "select count(*) from big where n=1 and length(v)=1500"), 300);
        EXPECT_EQ(count(reader, "select count(*) from big"), 300);
    }
    // Small commits, each of a few pages that the cache holds: nothing but the commit itself
    // hands them to the file.
    writer.exec("pragma cache_size=2000");
    for (int i = 1; i <= 20; ++i) {
        db::Transaction tx(writer);
        writer.exec("insert into big(v) values(randomblob(100))", {});
        writer.exec("update big set n=?1 where id=1", {i});
        tx.commit();
        ASSERT_EQ(count(reader, "select count(*) from big"), 300 + i);
        ASSERT_EQ(count(reader, "select n from big where id=1"), i);
    }
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "pragma integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close_v2(reader);
}

} // namespace
