// What the start finds beside a database file in a folder every user of a group shares: a cut
// write's journal is played back by the start's first look; a journal nothing is to play back and
// a write-ahead log or index beside a file in rollback-journal mode, left by another user, go
// (the log's pages never come back), or the start says which file of whom stands in the way; so
// does a save when such a journal appears while the program runs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../platform/other_user.h"
#include "core/storage_reason.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"

namespace {

const char *const kFileVar = "KMX_STALE_SIDE_FILE";

void exec(const QString &file, const QByteArray &sql)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

QString scalar(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    return out;
}

// Rows enough that a write of them all spills pages into the file before its commit.
void makeDatabase(const QString &file)
{
    exec(file, "create table t(id integer primary key, v text);"
               "with recursive n(i) as (select 1 union all select i+1 from n where i<2000) "
               "insert into t(v) select printf('row %d %.200c', i, 'x') from n;");
}

// What a file holds, read as the program reads it.
QString content(const QString &file)
{
    sqlite3 *h = db::openSqliteFile(file, true);
    const QString out = scalar(h, "select count(*)||' '||sum(v like '%changed%')||' '||(select * from pragma_integrity_check) from t");
    sqlite3_close_v2(h);
    return out;
}

// `to` with a write cut short beside it: copies of `from` and its journal taken while a write
// whose pages already reached the file was under way.
void copyWithHotJournal(const QString &from, const QString &to)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(from).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "pragma cache_size=2; begin; update t set v=v||' changed'", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(QFile::copy(from, to));
    ASSERT_TRUE(QFile::copy(from + "-journal", to + "-journal"));
    sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    ASSERT_GT(QFileInfo(to + "-journal").size(), 0);
}

// A write-ahead log of a copy of `file` in that mode, with every row changed and never folded
// back, left beside `file` (and the log's index): valid frames of the same pages.
void leaveLogOfACopy(const QString &file)
{
    const QString copy = file + ".copy";
    ASSERT_TRUE(QFile::copy(file, copy));
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "pragma journal_mode=wal; pragma wal_autocheckpoint=0; update t set v=v||' changed'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFile::copy(copy + "-wal", file + "-wal"));
    ASSERT_TRUE(QFile::copy(copy + "-shm", file + "-shm"));
    sqlite3_close(h);
    QFile::remove(copy);
    ASSERT_GT(QFileInfo(file + "-wal").size(), 0);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Made by this (root) user, readable but not writable by the group.
void privatelyOwned(const QString &path) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0); }

// `file`, writable by every user, in a folder where each may remove only files of its own (the
// sticky bit).
void makeInStickyShare(const QString &file)
{
    const QString share = QFileInfo(file).path();
    ASSERT_TRUE(QDir().mkpath(share));
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(share).path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(share).constData(), 01777), 0);
    makeDatabase(file);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
}

} // namespace

// The start's first look at a file takes its shared lock, which plays a cut write back, without
// parsing the schema.
TEST(StaleSideFiles, TheStartsFirstLookPlaysACutWriteBack)
{
    QTemporaryDir dir;
    const QString from = dir.path() + "/from.db", file = dir.path() + "/data.db";
    makeDatabase(from);
    copyWithHotJournal(from, file);
    db::playBackCutWrite(file);
    EXPECT_FALSE(QFile::exists(file + "-journal"));
    EXPECT_EQ(content(file), "2000 0 ok");
}

// The other user's side of StaleSideFiles: the start's first look, then a write as a save makes it.
TEST(StaleSideFiles, DISABLED_Child)
{
    const QString file = qEnvironmentVariable(kFileVar);
    if (file.isEmpty())
        GTEST_SKIP() << "run as a child only";
    try {
        db::playBackCutWrite(file);
    } catch (const db::StaleSideFile &e) {
        std::printf("stale:%s\n", qPrintable(StaleSideFileMessage(e, QStringLiteral("数据文件"))));
        return;
    } catch (const std::exception &e) {
        std::printf("start:%s\n", e.what());
        return;
    }
    try {
        sqlite3 *h = db::openSqliteFile(file);
        const int rc = sqlite3_exec(h, "insert into t(v) values('saved')", nullptr, nullptr, nullptr);
        std::printf("save:%s\n", rc == SQLITE_OK ? "ok" : sqlite3_errmsg(h));
        sqlite3_close_v2(h);
    } catch (const std::exception &e) {
        std::printf("open:%s\n", e.what());
    }
}

// Side files this (root) user left beside a file of the group's share, not writable by the group,
// then the other user's start and save. A journal nothing is to play back and a log or index beside
// a file in rollback-journal mode go, and the log's pages never come back; a cut write's journal
// the other user may not write stays whole for one who may.
TEST(StaleSideFiles, AnotherUsersLeftoversGoOrStayAsTheEngineNeedsThem)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    const struct
    {
        const char *name;
        std::function<void(const QString &file)> leave;
        const char *said;   // what the child says first
        QString content;    // the file afterwards
        const char *stays;  // the side file still there, or null
    } cases[] = {
        {"an empty journal", [](const QString &f) { writeBytes(f + "-journal", {}); }, "save:ok", "2001 0 ok", nullptr},
        {"a journal with its header zeroed", [](const QString &f) { writeBytes(f + "-journal", QByteArray(4096, '\0')); },
         "save:ok", "2001 0 ok", nullptr},
        {"a log and index of a copy", leaveLogOfACopy, "save:ok", "2001 0 ok", nullptr},
        {"an index alone", [](const QString &f) { writeBytes(f + "-shm", QByteArray(32768, '\0')); }, "save:ok",
         "2001 0 ok", nullptr},
        {"a cut write's journal", [](const QString &f) {
             QFile::rename(f, f + ".from");
             copyWithHotJournal(f + ".from", f);
         }, "start:", "2000 0 ok", "-journal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + "/data.db";
        makeDatabase(file);
        c.leave(file);
        otheruser::shareWithGroup(dir.path());
        QStringList sides;
        for (const char *side : {"-journal", "-wal", "-shm"})
            if (QFile::exists(file + side)) {
                privatelyOwned(file + side);
                sides << side;
            }
        const qint64 journalSize = QFileInfo(file + "-journal").size();
        int code = -1;
        const QString out = QString::fromUtf8(otheruser::run("StaleSideFiles.DISABLED_Child", {{kFileVar, file}}, &code));
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("\n") + c.said) || out.startsWith(c.said)) << out.toStdString();
        for (const QString &side : sides)
            EXPECT_EQ(QFile::exists(file + side), c.stays && side == c.stays) << side.toStdString();
        if (c.stays)
            EXPECT_EQ(QFileInfo(file + c.stays).size(), journalSize);
        EXPECT_EQ(content(file), c.content);
    }
}

// In a folder where a user may remove only files of its own (the sticky bit), another user's
// empty journal it may not write stops its start, told by file, owner and what to do.
TEST(StaleSideFiles, AJournalThatCannotGoIsToldWithItsOwner)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    QTemporaryDir dir;
    const QString file = dir.path() + "/share/data.db";
    ASSERT_NO_FATAL_FAILURE(makeInStickyShare(file));
    writeBytes(file + "-journal", {});
    privatelyOwned(file + "-journal");
    int code = -1;
    const QString out = QString::fromUtf8(otheruser::run("StaleSideFiles.DISABLED_Child", {{kFileVar, file}}, &code));
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("stale:数据文件旁有其他用户（root）留下的已无用的回滚日志文件")) << out.toStdString();
    EXPECT_TRUE(out.contains("文件：" + QDir::toNativeSeparators(file + "-journal"))) << out.toStdString();
    EXPECT_TRUE(out.contains("建议：请以用户root的身份或由管理员删除该文件")) << out.toStdString();
    EXPECT_TRUE(QFile::exists(file + "-journal"));
}

namespace {

// One line the parent writes to the child: the child goes on.
void waitForParent()
{
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(3);
}

void say(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// A save of three rows in one transaction, told as the save tells its failure.
QString saveRows()
{
    try {
        db::Connection c(QStringLiteral("stale"));
        db::Transaction t(c);
        for (int i = 0; i < 3; ++i)
            c.exec(QStringLiteral("insert into t(v) values(?1)"), {QStringLiteral("saved %1").arg(i)});
        t.commit();
        return QStringLiteral("save:ok");
    } catch (const db::DbError &e) {
        return QStringLiteral("fail:") + FailureText(QStringLiteral("保存失败！"), QString::fromUtf8(e.what()));
    }
}

} // namespace

// The other user's running program of StaleSideFiles: open, then a save whenever the parent says.
TEST(StaleSideFiles, DISABLED_RunningChild)
{
    const QString file = qEnvironmentVariable(kFileVar);
    if (file.isEmpty())
        GTEST_SKIP() << "run as a child only";
    db::ConnectionPool::instance().addDefinition(QStringLiteral("stale"), file);
    {
        db::Connection c(QStringLiteral("stale"));
        say(QStringLiteral("open:") + c.scalar(QStringLiteral("select count(*) from t")).toString());
    }
    for (int i = 0; i < 2; ++i) {
        waitForParent();
        say(saveRows());
    }
    db::ConnectionPool::instance().clearDefinitions();
}

// A journal of another user that appears in a sticky shared folder while the program runs stops
// the next save, which names the journal, its owner and what to do, and writes nothing; once the
// journal is gone the save goes through.
TEST(StaleSideFiles, AJournalLeftWhileRunningIsToldAtTheSave)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    QTemporaryDir dir;
    const QString file = dir.path() + "/share/data.db";
    ASSERT_NO_FATAL_FAILURE(makeInStickyShare(file));
    auto child = otheruser::start("StaleSideFiles.DISABLED_RunningChild", {{kFileVar, file}});
    QByteArray out;
    const auto until = [&](const char *said) {
        while (!out.contains(said) && child->state() != QProcess::NotRunning && child->waitForReadyRead(60000))
            out += child->readAll();
        out += child->readAll();
        return out.contains(said);
    };
    ASSERT_TRUE(until("open:2000")) << out.toStdString();
    writeBytes(file + "-journal", {});
    privatelyOwned(file + "-journal");
    child->write("\n");
    ASSERT_TRUE(until("fail:")) << out.toStdString();
    const QString failed = QString::fromUtf8(out);
    EXPECT_TRUE(failed.contains("fail:保存失败！\r\n数据文件旁有其他用户（root）留下的已无用的回滚日志文件")) << out.toStdString();
    EXPECT_TRUE(failed.contains("文件：" + QDir::toNativeSeparators(file + "-journal"))) << out.toStdString();
    EXPECT_TRUE(failed.contains("建议：请以用户root的身份或由管理员删除该文件（删除它不会丢失数据），或为当前用户开放程序文件夹的删除权限，再重试。"))
        << out.toStdString();
    EXPECT_FALSE(failed.contains("读写磁盘时出错")) << out.toStdString();
    EXPECT_TRUE(QFile::exists(file + "-journal"));
    {
        // Read without the program's start, which as this (root) user would remove the journal.
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(scalar(h, "select count(*) from t"), "2000");
        sqlite3_close(h);
    }
    ASSERT_TRUE(QFile::remove(file + "-journal"));
    child->write("\n");
    EXPECT_TRUE(until("save:ok")) << out.toStdString();
    child->waitForFinished(60000);
    EXPECT_EQ(child->exitCode(), 0) << out.toStdString();
    EXPECT_EQ(content(file), "2003 0 ok");
}

// A journal this user may remove (a plain folder: a running program meets it, a start would have
// removed it itself) is told only as to be removed, not as one the user cannot remove.
TEST(StaleSideFiles, AJournalThisUserMayRemoveIsToldOnlyToBeRemoved)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("data.db-journal"));
    writeBytes(journal, {});
    const QString text = StaleSideFileMessage(db::StaleSideFile(db::StaleSideFile::Kind::Journal, journal, ::geteuid(), EACCES),
                                              QStringLiteral("数据文件"), QStringLiteral("重试"));
    EXPECT_FALSE(text.contains(QStringLiteral("无法删除"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("建议：请删除该文件（删除它不会丢失数据），再重试。"))) << text.toStdString();
}
