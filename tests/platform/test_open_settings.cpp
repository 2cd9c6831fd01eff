#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "test_env.h"

namespace {

QString pragma(sqlite3 *h, const char *name)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, (QByteArray("pragma ") + name).constData(), -1, &st, nullptr);
    QString v;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

// A database whose exclusive lock another connection holds (a commit under way).
struct LockedFile
{
    QTemporaryDir dir;
    QString file = dir.path() + "/old.db";
    sqlite3 *writer = nullptr;

    LockedFile()
    {
        sqlite3_open(file.toUtf8().constData(), &writer);
        sqlite3_exec(writer, "create table t(x); insert into t values(1); begin exclusive; insert into t values(2);", nullptr,
                     nullptr, nullptr);
    }
    ~LockedFile() { sqlite3_close(writer); }
    void release() { sqlite3_exec(writer, "commit", nullptr, nullptr, nullptr); }
};

// Foreign keys, full syncs and the rollback journal on every connection (data file, read-only
// look, empty file), and an empty file left empty.
TEST(OpenSettings, EveryConnectionChecksKeysSyncsFullyAndKeepsTheRollbackJournal)
{
    TestAppDir app;
    const QString empty = app.file("empty.db");
    QFile(empty).open(QIODevice::WriteOnly);
    const struct
    {
        QString file;
        bool readOnly;
    } cases[] = {{DataFilePath(), false}, {DataFilePath(), true}, {empty, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.readOnly ? " read-only" : ""));
        sqlite3 *h = db::openSqliteFile(c.file, c.readOnly);
        EXPECT_EQ(pragma(h, "foreign_keys"), "1");
        EXPECT_EQ(pragma(h, "synchronous"), "2");
        EXPECT_EQ(pragma(h, "journal_mode"), "delete");
        EXPECT_EQ(pragma(h, "locking_mode"), "normal");
        sqlite3_close(h);
    }
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// The first read of an open waits for a commit under way, and then every setting holds and the
// open leaves no lock behind.
TEST(OpenSettings, AnOpenWaitsForACommitUnderWay)
{
    LockedFile f;
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        f.release();
    });
    sqlite3 *h = nullptr;
    EXPECT_NO_THROW(h = db::openSqliteFile(f.file));
    later.join();
    ASSERT_TRUE(h);
    EXPECT_EQ(pragma(h, "journal_mode"), "delete");
    EXPECT_EQ(pragma(h, "foreign_keys"), "1");
    EXPECT_EQ(pragma(h, "synchronous"), "2");
    EXPECT_EQ(sqlite3_exec(f.writer, "begin exclusive; insert into t values(3); commit;", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(f.writer);
    sqlite3_close(h);
}

// A file locked past the wait is an open error naming the file and the reason, not a file kept in
// another mode; the file keeps its rows.
TEST(OpenSettings, AFileLockedPastTheWaitIsAnOpenError)
{
    LockedFile f;
    db::setBusyLimits(300, 0);
    try {
        sqlite3 *h = db::openSqliteFile(f.file);
        ADD_FAILURE() << "opened in mode " << pragma(h, "journal_mode").toStdString();
        sqlite3_close(h);
    } catch (const db::SharedFileInWalMode &e) {
        ADD_FAILURE() << e.what();
    } catch (const db::DbError &e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_TRUE(msg.contains("locked")) << e.what();
        EXPECT_TRUE(msg.contains(f.file)) << e.what();
    }
    db::setBusyLimits(0, 0);
    f.release();
    EXPECT_EQ(pragma(f.writer, "journal_mode"), "delete");
    EXPECT_EQ(pragma(f.writer, "integrity_check"), "ok");
}

} // namespace
