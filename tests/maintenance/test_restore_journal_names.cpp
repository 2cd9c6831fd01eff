// A restore journal found in the shared program folder is another PC's, another user's or a
// damaged disk's: the start takes from it only names in the form the restore writes, and no line
// makes it touch a database file or a file outside. Whichever user of the folder starts next
// finishes a cut restore whole; a start that meets another start's clean-up tells of no running
// restore; the copy of the data a restore keeps is never wider than the data file, and a lock file
// stays while what it guards could not be removed.
#include <QDateTime>
#include <QDir>
#include <sys/stat.h>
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

QByteArray enc(const QString &v) { return v.toUtf8().toPercentEncoding(); }

QString marker(const QString &file) { return scalarOf(file, "select op_name from xt_log where logid=999999"); }

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t ownerOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// Each kind of line that names a file the restore never stages or replaces, in a journal of a
// restore whose owner is gone (and in an earlier version's journal): two starts leave every file
// it names as it was, log the lines and drop the journal. Where the journal also holds a pair of
// its own form, that one is finished.
TEST(RestoreJournalNames, NamesOutOfFormAreIgnoredLoggedAndTouchNothing)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    app.exec("insert or replace into xt_log(logid,op_name) values(999999,'live')");
    db::ConnectionPool::instance().closeAll();
    const QString run = "0123456789ab", data = DataFilePath(), grid = GridCfgFilePath(), update = UpdateCfgFilePath();
    const QString style = app.file("Print/Sample_Sale.rpt"), own = style + "." + run + ".restore";
    const QString outside = app.file("outside/a.rpt"), outsideTo = app.file("outside/b.rpt");
    const QString keptCopy = KeptDataFolder() + "TP_datacfg12.1_20240101120000.db";
    auto tmpl = [](const QString &staged, const QString &target) { return "template " + enc(staged) + ' ' + enc(target); };
    struct Case
    {
        const char *name;
        bool earlierVersion;
        QByteArrayList lines;
        QString told; // "" or how the message begins
        bool staged = false; // a staged template of this run's form is there
    };
    const Case cases[] = {
        {"data file staged over a template, undone", false, {tmpl(data, style)}, ""},
        {"data file staged over a template, finished", false, {tmpl(data, style), "ready"}, ""},
        {"a file outside over another", false, {tmpl(outside, outsideTo), "ready"}, ""},
        {"a staged template placed over the grid file", false, {tmpl(own, grid), "ready"}, "", true},
        {"a staged template of another run", false, {tmpl(style + ".00000000beef.restore", style), "ready"}, ""},
        {"the older data line naming the data and update files", false, {"data " + enc(data) + ' ' + enc(update)}, ""},
        {"the older data line in an earlier version's journal", true, {"data " + enc(data) + ' ' + enc(grid), "ready 1 2"}, ""},
        {"a kept copy of another restore's start", false, {"data 12345", "kept " + enc(QFileInfo(keptCopy).fileName())},
         "上次恢复数据未完成，数据未改变"},
        {"one pair of its own beside one naming the data file", false, {tmpl(data, style), tmpl(own, style), "ready"},
         "上次恢复数据已完成：已恢复备份文件“/b.zip”中的1个打印样式。", true},
    };
    const QStringList guarded{grid, update, style, outside, outsideTo, keptCopy};
    for (const Case &c : cases) {
        const std::string context = c.name;
        writeFile(style, "<Report v='old'/>");
        writeFile(outside, "outside a");
        writeFile(outsideTo, "outside b");
        writeFile(keptCopy, "an earlier restore's copy");
        if (c.staged)
            writeFile(own, "<Report v='new'/>");
        QMap<QString, QByteArray> before;
        for (const QString &f : guarded)
            before.insert(f, readFile(f));
        const QString journal = RestoreJournalPath() + (c.earlierVersion ? QString() : "." + run);
        QByteArray text = (c.earlierVersion ? QByteArray() : "owner " + enc("PC-9") + " 999999999\n") + "started "
                          + enc("2024-01-02 08:00:00") + "\nsource " + enc("/b.zip") + '\n';
        for (const QByteArray &l : c.lines)
            text += l + '\n';
        writeFile(journal, text);
        QFile::remove(app.file("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt"));

        const QStringList shown = nextStart();
        EXPECT_EQ(nextStart(), QStringList()) << context;
        if (c.told.isEmpty())
            EXPECT_EQ(shown, QStringList()) << context;
        else
            EXPECT_TRUE(shown.size() == 1 && shown[0].startsWith(c.told)) << context << shown.join("|").toStdString();
        EXPECT_EQ(marker(data), "live") << context;
        for (const QString &f : guarded)
            EXPECT_TRUE(readFile(f) == (f == style && c.told.contains("已恢复") ? QByteArray("<Report v='new'/>") : before[f]))
                << context << ": " << f.toStdString() << " changed";
        EXPECT_EQ(RestoreJournals(), QStringList()) << context;
        const QString log = readTodayErrorLog();
        EXPECT_TRUE(log.contains("恢复记录“" + journal + "”中以下内容不是本软件写下的形式，已忽略：")) << context << log.toStdString();
    }
}

const char *const kDirVar = "KMX_JOURNAL_NAMES_DIR";
const char *const kArchiveVar = "KMX_JOURNAL_NAMES_ARCHIVE";

// The child: restores the archive and ends once the backup's data is committed. (The other
// user's start runs in SharedProgramFolder's child.)
TEST(RestoreJournalNames, DISABLED_Child)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP() << "run as a child only";
    const QString archive = qEnvironmentVariable(kArchiveVar);
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    RestoreStepHook = [](RestoreStep s) {
        if (s == RestoreStep::Replaced)
            ::_exit(3);
    };
    RestoreBackupFiles(entries, archive);
}

// The first user's restore is killed once the backup's data is in; the start of another user of
// the folder's group places every staged template (the one that user owns stays that user's, as
// a copy of its own), tells once and leaves no staged file or journal.
TEST(RestoreJournalNames, AnotherUsersStartFinishesARestoreKilledAfterTheDataWhole)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    SharedApp s;
    ASSERT_EQ(s.backedUp.size(), 5);
    // One template is the other user's: a copy of that user's own takes its place.
    const QString othersTemplate = s.app.file("Print/" + s.backedUp.firstKey());
    ASSERT_EQ(::chown(QFile::encodeName(othersTemplate).constData(), otheruser::kUid, otheruser::kGid), 0);
    db::ConnectionPool::instance().closeAll();
    QByteArray out = runKilledChild("RestoreJournalNames.DISABLED_Child", {{kDirVar, s.app.path()}, {kArchiveVar, s.archive}}, -1);
    ASSERT_EQ(marker(DataFilePath()), "new") << out.toStdString();
    ASSERT_EQ(RestoreJournals().size(), 1);

    int code = -1;
    db::ConnectionPool::instance().closeAll();
    out = otheruser::run("SharedProgramFolder.DISABLED_Child", {{"KMX_SHARED_APP_DIR", s.app.path()}, {"KMX_SHARED_APP_MODE", "start"}},
                         &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    const QString told = "shown:上次恢复数据已完成：已恢复备份文件“" + s.archive + "”中的数据和5个打印样式（恢复前的数据保存在“";
    EXPECT_TRUE(QString::fromUtf8(out).contains(told)) << out.toStdString();
    EXPECT_FALSE(out.contains("未能恢复")) << out.toStdString();

    EXPECT_EQ(marker(DataFilePath()), "new");
    for (auto it = s.backedUp.cbegin(); it != s.backedUp.cend(); ++it) {
        const QString t = s.app.file("Print/" + it.key());
        EXPECT_EQ(readFile(t), it.value()) << it.key().toStdString();
        EXPECT_TRUE(modeOf(t) & S_IWGRP) << it.key().toStdString();
    }
    EXPECT_EQ(ownerOf(othersTemplate), otheruser::kUid);
    EXPECT_EQ(QDir(s.app.file("Print")).entryList(QDir::Files | QDir::Hidden).filter(".restore"), QStringList());
    EXPECT_EQ(QDir(s.app.file("Print")).entryList(QDir::Files | QDir::Hidden).filter(".swap"), QStringList());
    EXPECT_EQ(RestoreJournals(), QStringList());
    EXPECT_EQ(nextStart(), QStringList()); // told once
}

// A start that finds a cut restore's journal held by another start finishing or undoing it says
// nothing (that start tells); one held by its restore names the restore. Once let go, the next
// start undoes it and tells once.
TEST(RestoreJournalNames, AStartMeetingAnotherStartsCleanUpTellsOfNoRunningRestore)
{
    struct Case
    {
        const char *holder;
        bool byItsRestore;
    };
    for (const Case &c : {Case{"another start", false}, Case{"the restore", true}}) {
        TestAppDir app;
        CurUserName = QStringLiteral("管理员");
        const QString journal = RestoreJournalPath() + ".00000000beef";
        writeFile(journal, "owner " + enc("PC-9") + " 4242\nstarted " + enc("2024-01-02 08:00:00") + "\nsource " + enc("/b.zip")
                               + "\ndata 12345\n");
        files::RunLock holder;
        if (c.byItsRestore) {
            ASSERT_TRUE(holder.create(files::lockFileOf(journal)));
        } else {
            writeFile(files::lockFileOf(journal), "");
            ASSERT_EQ(holder.take(files::lockFileOf(journal)), files::RunLock::Taken);
        }
        const QStringList shown = clearLeftoversStep();
        if (c.byItsRestore) {
            EXPECT_EQ(shown, QStringList{"另一个程序（PC-9，进程4242）正在恢复备份文件“/b.zip”，恢复完成后数据将被替换。"}) << c.holder;
            EXPECT_EQ(RunningRestoreOwnerText(), "电脑“PC-9”上的程序（进程4242）") << c.holder;
        } else {
            EXPECT_EQ(shown, QStringList()) << c.holder;
            EXPECT_EQ(RunningRestoreOwnerText(), QString()) << c.holder;
        }
        EXPECT_EQ(RestoreJournals(), QStringList{journal}) << c.holder;
        holder.release();
        EXPECT_EQ(nextStart(), QStringList{"上次恢复数据未完成，数据未改变：程序在恢复备份文件“/b.zip”时中断，数据文件和打印样式都没有被替换。"})
            << c.holder;
        EXPECT_EQ(nextStart(), QStringList()) << c.holder;
    }
}

// The copy of the data a restore keeps has the folder's access only as far as the data file has
// it: a private data file's copy stays private.
TEST(RestoreJournalNames, TheKeptCopyIsNeverWiderThanTheDataFile)
{
    for (const mode_t dataMode : {mode_t(0600), mode_t(0640), mode_t(0660)}) {
        TestAppDir app;
        CurUserName = QStringLiteral("管理员");
        const QString archive = app.file("b.zip");
        ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
        db::ConnectionPool::instance().closeAll();
        ASSERT_EQ(::chmod(QFile::encodeName(app.path()).constData(), 0777), 0); // grants everyone all
        ASSERT_EQ(::chmod(QFile::encodeName(DataFilePath()).constData(), dataMode), 0);
        QVector<RestoreEntry> entries;
        ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
        bool replaced = false;
        ASSERT_EQ(RestoreBackupFiles(entries, archive, &replaced), QString());
        ASSERT_TRUE(replaced);
        const QStringList kept = QDir(KeptDataFolder()).entryList({"*.db"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(modeOf(KeptDataFolder() + kept[0]), dataMode) << std::oct << dataMode;
        DropRestoreStaging();
    }
}

// A dead run's folder that cannot be removed (a disk mounted inside it) keeps its lock file: the
// folder stays known as nobody's, and goes with its lock once it can.
TEST(RestoreJournalNames, ALockFileStaysWhileItsFolderCannotBeRemoved)
{
    TestAppDir app;
    const QString dead = StagingFolder() + RestoreRunPrefix() + "Dead00";
    writeFile(dead + "/data.bak", "x");
    writeFile(files::lockFileOf(dead), "");
    {
        SmallDisk disk(dead + "/mounted", "1m");
        if (!disk.mounted)
            GTEST_SKIP() << "no file system can be mounted here";
        EXPECT_EQ(files::removeDeadTempFolders(StagingFolder(), RestoreRunPrefix()), 0);
        EXPECT_TRUE(QFileInfo(dead).isDir());
        EXPECT_TRUE(QFileInfo::exists(files::lockFileOf(dead)));
    }
    EXPECT_EQ(files::removeDeadTempFolders(StagingFolder(), RestoreRunPrefix()), 1);
    EXPECT_FALSE(QFileInfo::exists(dead) || QFileInfo::exists(files::lockFileOf(dead)));
}

} // namespace
