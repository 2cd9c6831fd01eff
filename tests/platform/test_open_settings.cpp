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

// A database in the rollback-journal mode that another connection is reading from.
struct BusyRollbackFile
{
    QTemporaryDir dir;
    QString file = dir.path() + "/old.db";
    sqlite3 *reader = nullptr;

    BusyRollbackFile()
    {
        sqlite3_open(file.toUtf8().constData(), &reader);
        sqlite3_exec(reader, "create table t(x); insert into t values(1); begin; select * from t;", nullptr, nullptr, nullptr);
    }
    ~BusyRollbackFile() { sqlite3_close(reader); }
    void release() { sqlite3_exec(reader, "commit", nullptr, nullptr, nullptr); }
};

// Foreign keys and full syncs on every connection (data file, read-only look, empty file), the
// log on every file that holds a database, and an empty file left empty.
TEST(OpenSettings, EveryConnectionChecksKeysSyncsFullyAndLogs)
{
    TestAppDir app;
    const QString empty = app.file("empty.db");
    QFile(empty).open(QIODevice::WriteOnly);
    const struct
    {
        QString file;
        bool readOnly;
        const char *journal;
    } cases[] = {{DataFilePath(), false, "wal"}, {DataFilePath(), true, "wal"}, {empty, false, "delete"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.readOnly ? " read-only" : ""));
        sqlite3 *h = db::openSqliteFile(c.file, c.readOnly);
        EXPECT_EQ(pragma(h, "foreign_keys"), "1");
        EXPECT_EQ(pragma(h, "synchronous"), "2");
        EXPECT_EQ(pragma(h, "journal_mode"), c.journal);
        sqlite3_close(h);
    }
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// The first switch of a file to the log waits for a reader to finish, and then every setting
// holds.
TEST(OpenSettings, FirstSwitchToTheLogWaitsForAReader)
{
    BusyRollbackFile f;
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        f.release();
    });
    sqlite3 *h = nullptr;
    EXPECT_NO_THROW(h = db::openSqliteFile(f.file));
    later.join();
    ASSERT_TRUE(h);
    EXPECT_EQ(pragma(h, "journal_mode"), "wal");
    EXPECT_EQ(pragma(h, "foreign_keys"), "1");
    EXPECT_EQ(pragma(h, "synchronous"), "2");
    sqlite3_close(h);
}

// A file that stays busy past the wait is an open error naming the file and the reason, not a
// connection in the old mode without its foreign keys; the file keeps its mode and rows.
TEST(OpenSettings, FileThatCannotSwitchToTheLogIsAnOpenError)
{
    BusyRollbackFile f;
    try {
        sqlite3 *h = db::openSqliteFile(f.file);
        ADD_FAILURE() << "opened in mode " << pragma(h, "journal_mode").toStdString() << ", foreign keys "
                      << pragma(h, "foreign_keys").toStdString();
        sqlite3_close(h);
    } catch (const db::DbError &e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_TRUE(msg.contains("write-ahead logging")) << e.what();
        EXPECT_TRUE(msg.contains(f.file)) << e.what();
    }
    f.release();
    EXPECT_EQ(pragma(f.reader, "journal_mode"), "delete");
    EXPECT_EQ(pragma(f.reader, "integrity_check"), "ok");
}

} // namespace
