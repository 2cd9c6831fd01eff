// The copy a step under an overwrite's write lock takes: every commit made before the lock and
// nothing of a transaction a killed writer left unfinished, in a file that stands alone.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/db_file.h"

namespace {

const char *const kWriterFileVar = "KMX_LOCKED_COPY_WRITER_FILE";

void exec(sqlite3 *h, const char *sql) { ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h); }

QString scalar(const QString &file, const char *sql) { return db::readScalar(file, QString::fromUtf8(sql)).toString(); }

// Another program writing a large transaction into `file` (more than its page cache holds, so
// that the pages reach the file or its log before the commit), killed before it commits.
void killWriterMidway(const QString &file)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(kWriterFileVar, file);
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LockedCopy.DISABLED_Writer", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    while (!out.contains("go\n") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("go\n")) << out.toStdString();
    child.kill();
    child.waitForFinished(60000);
}

TEST(LockedCopy, HoldsEveryCommitBeforeTheLockAndNothingOfAnUnfinishedTransaction)
{
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/data.db", from = dir.path() + "/from.db", kept = dir.path() + "/kept.db";
        {
            sqlite3 *h = nullptr;
            ASSERT_EQ(sqlite3_open(from.toUtf8().constData(), &h), SQLITE_OK);
            exec(h, "create table t(x); insert into t values('new')");
            sqlite3_close(h);
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK);
            exec(h, "create table t(x)");
            sqlite3_close(h);
        }
        // 100 committed rows; its connection stays open.
        sqlite3 *h = db::openSqliteFile(file);
        exec(h, "begin; with recursive n(i) as (select 1 union all select i+1 from n where i<100) "
                "insert into t select 'old' from n; commit");
        killWriterMidway(file);
        // Its pages in the file, the journal to undo them beside it.
        ASSERT_TRUE(QFile::exists(file + "-journal"));

        ASSERT_TRUE(db::createDatabaseFile(kept, file));
        int steps = 0;
        ASSERT_NO_THROW(db::overwriteDatabase(file, from, [&](const db::LockedDatabase &locked) {
            ++steps;
            locked.copyInto(kept);
        }));
        EXPECT_EQ(steps, 1);
        EXPECT_EQ(db::checkDatabase(kept, false), "ok");
        EXPECT_EQ(scalar(kept, "select group_concat(distinct x) || ':' || count(*) from t"), "old:100");
        EXPECT_EQ(scalar(kept, "pragma journal_mode"), "delete"); // stands alone
        for (const char *side : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(QFile::exists(kept + side)) << side;
        EXPECT_EQ(scalar(file, "select group_concat(x) || ':' || count(*) from t"), "new:1");
        EXPECT_EQ(db::checkDatabase(file, false), "ok");
        sqlite3_close(h);
    }
}

// The killed writer: runs only when started by the test above.
TEST(LockedCopy, DISABLED_Writer)
{
    const QString file = qEnvironmentVariable(kWriterFileVar);
    if (file.isEmpty())
        GTEST_SKIP();
    sqlite3 *h = db::openSqliteFile(file);
    exec(h, "pragma cache_size=10");
    exec(h, "begin; with recursive n(i) as (select 1 union all select i+1 from n where i<2000) "
            "insert into t select randomblob(2000) from n");
    std::printf("go\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(5));
}

} // namespace
