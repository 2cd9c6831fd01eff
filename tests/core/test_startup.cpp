#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/WaitLoading1.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/file_sharing.h"
#include "platform/files/ini_file.h"
#include "platform/ui/message_box.h"
#include "program_start.h"
#include "read_only_path.h"
#include "test_env.h"
#include "wait_for.h"

namespace {

// Records the information boxes instead of showing them.
struct MessageRecorder
{
    QStringList shown;
    MessageRecorder()
    {
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &caption, const QString &text) {
            shown << caption + "|" + text;
            return true;
        });
    }
    ~MessageRecorder() { ui::setMessageBoxHandler({}); }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Startup, MissingDataFilesReportTheFirstOneOnly)
{
    TestAppDir app;
    MessageRecorder rec;
    EXPECT_TRUE(CheckDataFiles());
    QFile::remove(app.file("TP_updatecfg12.1.db"));
    QFile::remove(app.file("TP_gridcfg12.1.db"));
    EXPECT_FALSE(CheckDataFiles());
    QFile::remove(app.file("TP_datacfg12.1.db"));
    EXPECT_FALSE(CheckDataFiles());
    EXPECT_EQ(rec.shown, QStringList({"提示|表格文件丢失！", "提示|数据文件丢失！"}));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database of another program: one table, rollback journal.
QByteArray foreignDatabase(const QString &dir)
{
    const QString path = dir + "/foreign.db";
    sqlite3 *h = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &h);
    sqlite3_exec(h, "create table customers(id integer primary key, name text); insert into customers values(1,'x');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);
    return readFile(path);
}

TEST(Startup, EmptyDamagedOrForeignDataFileIsToldInItsOwnWordsAndStaysAsItWas)
{
    TestAppDir app;
    MessageRecorder rec;
    EXPECT_TRUE(ProbeDbEngine());
    EXPECT_TRUE(rec.shown.isEmpty());
    db::ConnectionPool::instance().closeAll();
    QByteArray damaged = readFile(app.file("TP_datacfg12.1.db"));
    ASSERT_GT(damaged.size(), 8192);
    damaged.replace(100, 3996, QByteArray(3996, '\xA5')); // the schema page after the file header
    QTemporaryDir scratch;
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *state;  // the file's state in the program's words
        const char *reason; // the engine's own words
    } cases[] = {
        {"empty", QByteArray(), "数据文件中没有本程序的数据！", "no such table: xt_accountset"},
        {"not a database", QByteArray("PK\x03\x04 this is a zip, not a database"), "数据文件已损坏，或不是数据库文件！",
         "file is not a database"},
        {"damaged", damaged, "数据文件已损坏，或不是数据库文件！", "malformed"},
        {"another program's database", foreignDatabase(scratch.path()), "数据文件中没有本程序的数据！",
         "no such table: xt_accountset"},
    };
    for (const auto &c : cases) {
        db::ConnectionPool::instance().closeAll();
        QFile::remove(app.file("TP_datacfg12.1.db-wal"));
        QFile::remove(app.file("TP_datacfg12.1.db-shm"));
        writeFile(app.file("TP_datacfg12.1.db"), c.bytes);
        rec.shown.clear();
        EXPECT_FALSE(ProbeDbEngine()) << c.what;
        ASSERT_EQ(rec.shown.size(), 1) << c.what;
        // The engine is there: the file's state is told, with the file and the engine's reason.
        EXPECT_TRUE(rec.shown[0].startsWith(QString("提示|") + c.state + "\r\n文件：" + QDir::toNativeSeparators(DataFilePath())
                                            + "\r\n原因："))
            << c.what << ": " << rec.shown[0].toStdString();
        EXPECT_FALSE(rec.shown[0].contains("数据库引擎")) << c.what;
        EXPECT_TRUE(rec.shown[0].contains(c.reason)) << c.what << ": " << rec.shown[0].toStdString();
        db::ConnectionPool::instance().closeAll(); // read with no connection of ours on it
        EXPECT_EQ(readFile(app.file("TP_datacfg12.1.db")), c.bytes) << c.what << ": the file must stay as it was";
    }
}

// The start switches a file an earlier version left in write-ahead-log mode back to the rollback
// journal; while another program keeps it open in that mode it stops at once and says which
// file, the file as it was.
TEST(Startup, AFileLeftInTheLogModeIsSwitchedBackOrTheStartSaysWhich)
{
    TestAppDir app;
    MessageRecorder rec;
    const struct
    {
        QString file;
        const char *what;
    } cases[] = {{DataFilePath(), "数据文件"}, {GridCfgFilePath(), "表格文件"}, {UpdateCfgFilePath(), "更新文件"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db::ConnectionPool::instance().closeAll();
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(c.file).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "pragma journal_mode=wal; select count(*) from sqlite_master", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        rec.shown.clear();
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(ProbeDbEngine());
        EXPECT_LT(t.elapsed(), 5000); // at once, not after the busy wait
        EXPECT_EQ(rec.shown, QStringList("提示|" + SharedFileInUseMessage(c.file, c.what)));
        EXPECT_TRUE(rec.shown.value(0).startsWith(QStringLiteral("提示|") + c.what + "仍是旧版本使用的预写日志方式"));
        EXPECT_TRUE(rec.shown.value(0).contains("正被其他程序使用"));
        EXPECT_TRUE(rec.shown.value(0).contains(QDir::toNativeSeparators(c.file)));
        sqlite3_close(other);
        rec.shown.clear();
        EXPECT_TRUE(ProbeDbEngine());
        EXPECT_TRUE(rec.shown.isEmpty());
        db::ConnectionPool::instance().closeAll();
        EXPECT_EQ(db::readScalar(c.file, "pragma journal_mode").toString(), "delete");
    }
}

// The reasons a worker's wait tells, from its own thread, reach the box in use (hidden under a
// cover too) and give way to the box's own text once the wait is over.
TEST(Startup, AWaitsReasonsAreToldInTheWaitBox)
{
    TFrm_WaitLoading1 box;
    LocalWaitForm = &box;
    box.SetWaitText(WaitTextSaving);
    const auto notice = db::setBusyWaitNotice(nullptr);
    ASSERT_TRUE(notice);
    db::setBusyWaitNotice(notice);
    const struct
    {
        db::BusyWait why;
        QString text;
    } steps[] = {{db::BusyWait::Maintenance, "数据文件正在维护（恢复、压缩或修复），请稍候......"},
                 {db::BusyWait::OtherProgram, "数据文件正被其他程序使用，请稍候......"},
                 {db::BusyWait::Over, WaitTextSaving}};
    // One waiting thread tells them in turn, as the busy handler does.
    std::atomic<int> next{0};
    std::thread waiting([&] {
        for (int i = 0; i < int(std::size(steps)); ++i) {
            while (next.load() <= i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            notice(DataFilePath(), steps[i].why);
        }
    });
    for (const auto &step : steps) {
        ++next;
        EXPECT_TRUE(waitFor([&] { return box.LB_Content->text() == step.text; })) << step.text.toStdString();
        EXPECT_FALSE(box.isVisible()); // a reason shows no box that waits for a cover's lift
    }
    waiting.join();
    box.StopAnimation(); // hidden: no longer in use, a reason leaves it empty
    notice(DataFilePath(), db::BusyWait::Maintenance);
    EXPECT_EQ(box.LB_Content->text(), "");
    notice(DataFilePath(), db::BusyWait::Over);
    EXPECT_EQ(StandingWaitReason(), "");
    LocalWaitForm = nullptr;
}

TEST(Startup, ReadOnlyFolderOrDataFileIsNamedBeforeAnythingStarts)
{
    TestAppDir app;
    MessageRecorder rec;
    EXPECT_TRUE(CheckWritableFiles());
    const struct
    {
        const char *path; // in the program folder, "" for the folder itself
        const char *head;
        const char *label;
    } cases[] = {
        {"", "程序文件夹无法写入！", "位置："},
        {"TP_datacfg12.1.db", "数据文件无法写入！", "文件："},
        {"TP_gridcfg12.1.db", "表格文件无法写入！", "文件："},
    };
    for (const auto &c : cases) {
        const QString path = QString(c.path).isEmpty() ? app.path() : app.file(c.path);
        rec.shown.clear();
        {
            ReadOnlyPath ro(path);
            if (!ro.ok())
                GTEST_SKIP() << "no way to make a path read-only here";
            EXPECT_FALSE(CheckWritableFiles()) << c.path;
        }
        ASSERT_EQ(rec.shown.size(), 1) << c.path;
        const QString text = rec.shown[0];
        EXPECT_TRUE(text.startsWith(QString("提示|") + c.head + "\r\n" + c.label + QDir::toNativeSeparators(path) + "\r\n原因："))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\r\n建议：")) << text.toStdString();
    }
    EXPECT_TRUE(CheckWritableFiles());
}

const char *const kCutWriteFileVar = "KMX_CUT_WRITE_FILE";

void sqlExec(const QString &file, const char *sql)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// Another program's large write into the table cut_rows of `file`, through the engine alone: its
// pages spill into the file before the commit, and it is killed (SIGKILL) then. A journal that
// must be played back is left beside the file.
void killWriterMidway(const QString &file)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(kCutWriteFileVar, file);
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StartupChild.DISABLED_Writer", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    while (!out.contains("spilled\n") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("spilled\n")) << out.toStdString();
    child.kill();
    child.waitForFinished(60000);
    ASSERT_TRUE(db::hasRollbackJournal(file));
}

TEST(StartupChild, DISABLED_Writer)
{
    const QString file = qEnvironmentVariable(kCutWriteFileVar);
    if (file.isEmpty())
        GTEST_SKIP();
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "pragma cache_size=10; begin; with recursive n(i) as (select 1 union all select i+1 from n "
                              "where i<2000) insert into cut_rows select randomblob(2000) from n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(h);
    std::printf("spilled\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(5));
}

// A power cut or a killed program in the middle of a large write: the next start plays the
// journal back on each of the three files and comes up without a word, the write undone.
TEST(Startup, AWriteCutShortIsUndoneByTheNextStartWithoutAWord)
{
    TestAppDir app;
    for (const QString &file : {DataFilePath(), GridCfgFilePath(), UpdateCfgFilePath()}) {
        SCOPED_TRACE(file.toStdString());
        sqlExec(file, "create table cut_rows(b blob)");
        const qint64 before = QFileInfo(file).size();
        killWriterMidway(file);
        ASSERT_GT(QFileInfo(file).size(), before); // its pages reached the file
        const ProgramStart start = StartAsTheProgram();
        ExpectStartGoesOnQuietly(start);
        EXPECT_FALSE(QFile::exists(file + "-journal"));
        EXPECT_EQ(db::readScalar(file, "select count(*) from cut_rows").toInt(), 0);
        EXPECT_EQ(db::checkDatabase(file, false), "ok");
    }
}

// Where the journal cannot be played back (no right to write the file, its journal or its
// folder) the start says that the file has a write to undo, which path it may not write and what
// to do, never to delete anything; the file and its journal stay as they were for a start that can.
TEST(Startup, AWriteCutShortThatCannotBeUndoneIsToldAndKept)
{
    TestAppDir app;
    const QString file = DataFilePath(), journal = file + "-journal";
    sqlExec(file, "create table cut_rows(b blob)");
    killWriterMidway(file);
    const QByteArray fileBytes = readFile(file), journalBytes = readFile(journal);
    for (const QString &refused : {app.path(), file, journal}) {
        SCOPED_TRACE(refused.toStdString());
        ProgramStart start;
        {
            ReadOnlyPath ro(refused);
            if (!ro.ok())
                GTEST_SKIP() << "no way to make a path read-only here";
            start = StartAsTheProgram();
        }
        EXPECT_FALSE(start.wentOn);
        ASSERT_EQ(start.shown.size(), 1) << start.shown.join("\n").toStdString();
        const QString text = start.shown[0];
        EXPECT_TRUE(text.startsWith("数据文件有一次被中断的写入（断电或程序被强行结束时留下），须撤销后才能使用，但现在无法撤销！\r\n文件："
                                    + QDir::toNativeSeparators(file) + "\r\n无法写入：" + QDir::toNativeSeparators(refused)
                                    + "\r\n原因："))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\r\n建议：") && text.contains("启动时会自动撤销这次写入")) << text.toStdString();
        EXPECT_EQ(text.count("删除"), 1) << text.toStdString(); // only in "请勿删除"
        EXPECT_TRUE(text.contains("请勿删除"));
        EXPECT_EQ(readFile(file), fileBytes);
        EXPECT_EQ(readFile(journal), journalBytes);
    }
    ExpectStartGoesOnQuietly(StartAsTheProgram());
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(db::readScalar(file, "select count(*) from cut_rows").toInt(), 0);
}

// A log and its index an earlier version left beside a file that keeps the rollback journal are
// never used: the start comes up even when this user may not write them.
TEST(Startup, StaleLogFilesBesideARollbackFileNeverStopTheStart)
{
    TestAppDir app;
    for (const QString &file : {DataFilePath(), GridCfgFilePath()}) {
        SCOPED_TRACE(file.toStdString());
        writeFile(file + "-shm", QByteArray(32768, '\0'));
        writeFile(file + "-wal", QByteArray());
        ReadOnlyPath shm(file + "-shm"), wal(file + "-wal");
        if (!shm.ok() || !wal.ok())
            GTEST_SKIP() << "no way to make a path read-only here";
        ExpectStartGoesOnQuietly(StartAsTheProgram());
    }
}

TEST(Startup, MoreSoftLetsOneStartThroughAndDamagedLinesAreIgnored)
{
    TestAppDir app;
    writeFile(app.file("config.ini"), "garbage line without equals\r\n[Other\r\n=novalue\r\n[Other]\r\nMoreSoft=1\r\nwarntype=x1\r\n");
    EXPECT_TRUE(CheckSingleInstance()); // let through by MoreSoft, takes no lock
    const IniFile ini(app.file("config.ini"));
    EXPECT_EQ(ini.readInteger("Other", "MoreSoft", -1), 0);
    EXPECT_EQ(ini.readInteger("Other", "warntype", 7), 7);
    QFile f(app.file("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("garbage line without equals\r\n")); // the rest of the file is kept
}

// Sets an environment variable for one scope (empty value: unset).
struct ScopedEnv
{
    QByteArray name, saved;
    bool had;
    ScopedEnv(const char *n, const QString &value) : name(n), saved(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        if (value.isEmpty())
            qunsetenv(n);
        else
            qputenv(n, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }
};

TEST(Startup, OneRunningCopyPerUser)
{
    TestAppDir app;
    const QString saved = ProductTitle;
    // Own titles, so the test never meets a running program.
    ProductTitle = "单实例测试" + QString::number(QCoreApplication::applicationPid());
    const QString name = ProductTitle + "12.1.lock";
    QTemporaryDir mine, theirs; // this user's runtime folder and another user's
    ASSERT_TRUE(QFile::setPermissions(mine.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        const ScopedEnv unset("XDG_RUNTIME_DIR", QString());
        // Without a runtime folder: a private folder of this user's, not the shared one.
        const QFileInfo fallback(QFileInfo(SingleInstanceLockPath()).absolutePath());
        EXPECT_NE(fallback.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_EQ(fallback.ownerId(), uint(geteuid()));
        EXPECT_EQ(fallback.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
    }
    const ScopedEnv runtime("XDG_RUNTIME_DIR", mine.path());
    EXPECT_EQ(SingleInstanceLockPath(), mine.path() + "/" + name);

    // Another user's running copy, in their runtime folder or in the shared temporary folder,
    // stops nobody else; a copy of this user's does.
    QLockFile otherUser(theirs.path() + "/" + name), shared(QDir::tempPath() + "/" + name);
    ASSERT_TRUE(otherUser.tryLock(0));
    ASSERT_TRUE(shared.tryLock(0));
    QLockFile sameUser(SingleInstanceLockPath());
    ASSERT_TRUE(sameUser.tryLock(0));
    EXPECT_FALSE(CheckSingleInstance());
    sameUser.unlock();
    EXPECT_TRUE(CheckSingleInstance());
    EXPECT_TRUE(QFile::exists(mine.path() + "/" + name));
    ProductTitle = saved;
}

TEST(Startup, WindowTitlesAreExactlyThePrograms)
{
    const QString saved = QCoreApplication::applicationName();
    SetApplicationTitle();
    EXPECT_EQ(QCoreApplication::applicationName(), ProductTitle + "12.1");
    // The toolkit appends the display name to every window and message box title once one is
    // set; unset, it merely follows the application name.
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    QCoreApplication::setApplicationName(saved);
}

TEST(DataModule, StartHousekeepingAndReportFunctions)
{
    TestAppDir app;
    writeFile(app.file("KmxUpgrader.exe"), "old");
    QDir().mkpath(app.file("T_Zip/sub"));
    writeFile(app.file("T_Zip/sub/a.zip"), "z");
    TClt_DM1 dm;
    EXPECT_FALSE(QFile::exists(app.file("KmxUpgrader.exe")));
    EXPECT_TRUE(QDir(app.file("T_Zip")).exists());
    EXPECT_TRUE(QDir(app.file("T_Zip")).isEmpty());
    EXPECT_FALSE(QDir(app.file("T_Video")).exists());
    EXPECT_EQ(db::ConnectionPool::instance().definitionCount(), 3);
    InitConnectionPool();
    EXPECT_EQ(db::ConnectionPool::instance().definitionCount(), 3);
    EXPECT_EQ(dm.B_flag0, 1);
    for (const char *name : {"AmtToCN", "AMTTOCN", "amttocn"})
        EXPECT_EQ(TClt_DM1::ReportUserFunction(name, {10.0}).toString(), "壹拾元整") << name;
    EXPECT_EQ(TClt_DM1::ReportUserFunction("NumToCN", {"7"}).toString(), "柒");
    EXPECT_EQ(TClt_DM1::ReportUserFunction("AmtToNum", {2, 12.5}).toString(), "2");
    EXPECT_FALSE(TClt_DM1::ReportUserFunction("Other", {1}).isValid());
}

} // namespace
