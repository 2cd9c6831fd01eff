// One program folder used by the programs of several users (a share mapping each PC to a user
// of its own, all in one group): another user's restore brings back data and templates, and a
// restore cut short is undone whoever starts next, leaving nothing of it; a backup that cannot
// keep its date says so; the start clears backups' packing folders wherever they packed.
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <cstdio>
#include <sys/mount.h>
#include <unistd.h>

#include "../platform/other_user.h"
#include "log_reader.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "shared_app.h"
#include "platform/files/held_temp.h"

using namespace mainttest;

namespace {

const char *const kDirVar = "KMX_SHARED_APP_DIR";
const char *const kModeVar = "KMX_SHARED_APP_MODE";
const char *const kArchiveVar = "KMX_SHARED_APP_ARCHIVE";
constexpr int kLeftAtKept = 3;

QString marker(const QString &file) { return scalarOf(file, "select op_name from xt_log where logid=999999"); }

QStringList restoreRows()
{
    db::ConnectionPool::instance().closeAll();
    return scalarOf(DataFilePath(), "select group_concat(opcontent,'|') from (select opcontent from xt_log where "
                                    "logflag=100 and opcontent like '【恢复数据】%' order by logid)")
        .split('|', Qt::SkipEmptyParts);
}

// The child: "restore" restores the archive whole, "killed" ends the process once the copy of
// the old data is kept, "start" runs the program's start; each prints what it answered or showed.
TEST(SharedProgramFolder, DISABLED_Child)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP() << "run as a child only";
    const QString mode = qEnvironmentVariable(kModeVar);
    if (mode == "start") {
        for (const QString &shown : nextStart())
            std::printf("shown:%s\n", qPrintable(shown));
        return;
    }
    const QString archive = qEnvironmentVariable(kArchiveVar);
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    if (mode == "killed")
        RestoreStepHook = [](RestoreStep s) {
            if (s == RestoreStep::Kept)
                ::_exit(kLeftAtKept);
        };
    bool replaced = false;
    const QString r = RestoreBackupFiles(entries, archive, &replaced);
    std::printf("result:%s\nreplaced:%d\n", qPrintable(r), int(replaced));
}

// Runs the child in `mode`, as the other user or as this one; its output and exit code.
QByteArray runChild(const TestAppDir &app, const QString &mode, const QString &archive, bool asOther, int *code)
{
    db::ConnectionPool::instance().closeAll();
    const QList<QPair<QString, QString>> vars{{kDirVar, app.path()}, {kModeVar, mode}, {kArchiveVar, archive}};
    if (asOther)
        return otheruser::run("SharedProgramFolder.DISABLED_Child", vars, code);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &v : vars)
        env.insert(v.first, v.second);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SharedProgramFolder.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    child.waitForFinished(240000);
    *code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return child.readAll();
}

QStringList shownBy(const QByteArray &out)
{
    QStringList shown;
    for (const QString &line : QString::fromUtf8(out).split('\n'))
        if (line.startsWith("shown:"))
            shown << line.mid(6);
    return shown;
}

TEST(SharedProgramFolder, AnotherUsersRestoreBringsBackDataAndTemplates)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    SharedApp s;
    ASSERT_EQ(s.backedUp.size(), 5);
    int code = -1;
    const QByteArray out = runChild(s.app, "restore", s.archive, true, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("result:\nreplaced:1\n")) << out.toStdString();
    EXPECT_EQ(marker(DataFilePath()), "new");
    for (auto it = s.backedUp.cbegin(); it != s.backedUp.cend(); ++it) {
        const QString t = s.app.file("Print/" + it.key());
        EXPECT_EQ(readFile(t), it.value()) << it.key().toStdString();
        // Still the group's to write: the mode of the template it replaced.
        EXPECT_TRUE(QFileInfo(t).permissions().testFlag(QFileDevice::WriteGroup)) << it.key().toStdString();
    }
    // The templates it replaced are kept, for the group too.
    const QStringList keptFolders = QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(keptFolders.size(), 1);
    EXPECT_EQ(QDir(KeptDataFolder() + keptFolders[0]).entryList(QDir::Files).size(), 5);
    EXPECT_TRUE(QFileInfo(KeptDataFolder() + keptFolders[0]).permissions().testFlag(QFileDevice::WriteGroup));
}

// The first user's restore ends once it has kept its copy of the old data; the other user's
// start undoes it, then the first user's start. Where the other user may not remove what the
// restore made (a kept-copies folder an earlier version made for its user alone), its journal
// stays and the first user's start finishes the clean-up. Either way: the old data and
// templates, no copy of the data, no folder of kept templates, no journal, one true message.
TEST(SharedProgramFolder, ARestoreCutShortIsUndoneWhoeverStartsNext)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    for (const bool oneUsersFolder : {false, true}) {
        const std::string context = oneUsersFolder ? "kept-copies folder of one user" : "folders as made";
        SharedApp s;
        int code = -1;
        QByteArray out = runChild(s.app, "killed", s.archive, false, &code);
        ASSERT_EQ(code, kLeftAtKept) << context << out.toStdString();
        ASSERT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files).size(), 1) << context;
        ASSERT_EQ(QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << context;
        if (oneUsersFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(KeptDataFolder()).constData(), 0755), 0);
        }

        out = runChild(s.app, "start", QString(), true, &code);
        EXPECT_EQ(code, 0) << context << out.toStdString();
        const QString told = "上次恢复数据未完成，数据未改变：程序在恢复备份文件“" + s.archive
                             + "”时中断，数据文件和打印样式都没有被替换。";
        EXPECT_EQ(shownBy(out), QStringList{told}) << context << out.toStdString();
        EXPECT_EQ(RestoreJournals().size(), oneUsersFolder ? 1 : 0) << context;

        EXPECT_EQ(nextStart(), QStringList()) << context; // told once
        EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << context;
        EXPECT_EQ(RestoreJournals(), QStringList()) << context;
        EXPECT_EQ(marker(DataFilePath()), "old") << context;
        for (auto it = s.backedUp.cbegin(); it != s.backedUp.cend(); ++it)
            EXPECT_EQ(readFile(s.app.file("Print/" + it.key())), it.value() + "<!-- old -->\n") << context;
        EXPECT_EQ(restoreRows(), QStringList{"【恢复数据】" + told}) << context;
        EXPECT_EQ(QDir(s.app.file("Print")).entryList({"*.restore*"}, QDir::Files | QDir::Hidden), QStringList()) << context;
    }
}

// The exit backup is made, and the dates it could not keep in config.ini (the next due one its
// settings moved on, its own) are told in the error log.
TEST(SharedProgramFolder, AnExitBackupThatCannotKeepItsDatesSaysSo)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    SmallDisk disk(app.file("settings"), "1m");
    if (!disk.mounted)
        GTEST_SKIP() << "no file system can be mounted here";
    writeFile(app.file("settings/config.ini"),
              "[Bak_Cfg]\r\nB_print0=0\r\nB_cfgdate=2024-05-15 08:00:00\r\nB_nextdate1=2024-05-16 08:00:00\r\n");
    ASSERT_EQ(::symlink("settings/config.ini", QFile::encodeName(app.file("config.ini")).constData()), 0);
    ASSERT_EQ(::mount(nullptr, disk.folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_EQ(BackupData(0, QDateTime::currentDateTime(), QString()), QString());
    EXPECT_EQ(QDir(DefaultBackupFolder()).entryList({"*.zip"}, QDir::Files).size(), 1);
    const QString log = readTodayErrorLog();
    for (const QString &told : {QString("未能记下下次备份时间（B_nextdate1）："), QString("备份已完成，但未能记下备份时间（B_lastdate0）：")})
        EXPECT_TRUE(log.contains(told + "写入“" + app.file("settings/config.ini") + "”失败：")) << log.toStdString();
}

// A backup cut short leaves its packing folder beside the archive it was writing; the next start
// removes those no running backup holds, in every backup folder it knows: the default one, the
// settings' B_path, and the folder of each archive the backup log names (a USB stick).
TEST(SharedProgramFolder, TheStartRemovesPackingFoldersOfBackupsCutShortWhereverTheyPacked)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    const QString stick = app.file("stick"), setting = app.file("setting");
    writeFile(app.file("config.ini"), ("[Bak_Cfg]\r\nB_path=" + setting + "/\r\n").toUtf8());
    app.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(901,'手动备份',"
             "'2024-05-15 08:00:00','" + stick + "/manual.zip','王五')");
    const QStringList folders{QDir::cleanPath(DefaultBackupFolder()), stick, setting};
    for (const QString &f : folders) {
        writeFile(f + "/.backup_zip_Dead01/manual.zip", "part");
        writeFile(f + "/.backup_zip_Dead01.lock", "");
    }
    const files::HeldTempFolder running(stick, ".backup_zip_");
    ASSERT_EQ(running.error(), QString());
    EXPECT_EQ(nextStart(), QStringList());
    for (const QString &f : folders)
        EXPECT_EQ(QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter("Dead01"), QStringList())
            << f.toStdString();
    EXPECT_TRUE(QFileInfo(running.path()).isDir());
}

} // namespace
