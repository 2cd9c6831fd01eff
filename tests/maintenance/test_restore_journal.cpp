// A restore ended at each of its steps (a child copy of this program leaves at once there): the
// next start finishes or undoes it, says which on screen and in the system log, and leaves the
// data file and the templates matching each other and nothing staged.
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <unistd.h>

#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "platform/files/file_swap.h"
#include "platform/files/held_temp.h"

using namespace mainttest;

namespace {

const char *const kDirVar = "KMX_RESTORE_STEP_DIR";
const char *const kArchiveVar = "KMX_RESTORE_STEP_ARCHIVE";
const char *const kStepVar = "KMX_RESTORE_STEP";
const char *const kTemplatesOnlyVar = "KMX_RESTORE_STEP_TEMPLATES_ONLY";
constexpr int kLeftAtStep = 3;

QString marker(const QString &file) { return scalarOf(file, "select op_name from xt_log where logid=999999"); }

QStringList restoreRows()
{
    db::ConnectionPool::instance().closeAll();
    return scalarOf(DataFilePath(), "select group_concat(opcontent,'|') from (select opcontent from xt_log where "
                                    "logflag=100 and opcontent like '【恢复数据】%' order by logid)")
        .split('|', Qt::SkipEmptyParts);
}

QStringList leftovers(const QString &app)
{
    QStringList out;
    for (const QString &f : {app, app + "/Print"})
        out << QDir(f).entryList({"*.restore", "*.restore-*", "restore.pending*"}, QDir::Files | QDir::Hidden);
    return out;
}

// Runs the restore in a child that leaves at `step` (-1: never); its exit code.
int restoreInChild(const QString &dir, const QString &archive, int step, bool templatesOnly)
{
    db::ConnectionPool::instance().closeAll();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDirVar, dir);
    env.insert(kArchiveVar, archive);
    env.insert(kStepVar, QString::number(step));
    env.insert(kTemplatesOnlyVar, templatesOnly ? "1" : "0");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RestoreJournal.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    if (!child.waitForFinished(120000))
        return -1;
    const QByteArray out = child.readAllStandardOutput();
    if (!out.contains("verified\n"))
        ADD_FAILURE() << out.toStdString();
    return child.exitCode();
}

TEST(RestoreJournal, DISABLED_Child)
{
    if (qEnvironmentVariable(kDirVar).isEmpty())
        GTEST_SKIP();
    // Its writes spill their pages into the file as a plant's large file's do, so that a journal
    // it leaves is one the next start must play back.
    SmallPageCacheForEveryConnection();
    db::OverwriteCacheKiB = 128;
    ASSERT_TRUE(enterChildFolder(kDirVar));
    const QString archive = qEnvironmentVariable(kArchiveVar);
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    if (qEnvironmentVariable(kTemplatesOnlyVar) == "1")
        entries.removeIf([](const RestoreEntry &e) { return e.flag == "0"; });
    std::printf("verified\n");
    std::fflush(stdout);
    const int step = qEnvironmentVariableIntValue(kStepVar);
    RestoreStepHook = [step](RestoreStep s) {
        if (int(s) == step)
            ::_exit(kLeftAtStep);
    };
    RestoreBackupFiles(entries, archive);
}

struct Scenario
{
    const char *name;
    bool templates;      // the archive holds a template
    bool templatesOnly;  // the data file is not ticked
    bool linked = false; // the data file is a link to a file on another file system
};

TEST(RestoreJournal, RestoreEndedAtAnyStepIsFinishedOrUndoneAndTold)
{
    const Scenario scenarios[] = {{"data and template", true, false}, {"data only", false, false},
                                  {"template only", true, true}, {"data on another disk", true, false, true}};
    for (const Scenario &sc : scenarios) {
        TestAppDir app;
        std::optional<SmallDisk> disk;
        if (sc.linked) {
            // The data file where a plant may keep it: on another disk, named by a link.
            disk.emplace(app.file("elsewhere"), "64m");
            if (!disk->mounted) {
                std::printf("%s: skipped, no file system can be mounted here\n", sc.name);
                continue;
            }
            db::ConnectionPool::instance().closeAll();
            for (const char *s : {"-wal", "-shm"})
                QFile::remove(DataFilePath() + s);
            ASSERT_EQ(files::copyFileSynced(DataFilePath(), app.file("elsewhere/data.db")), QString());
            ASSERT_TRUE(QFile::remove(DataFilePath()));
            ASSERT_EQ(::symlink("elsewhere/data.db", QFile::encodeName(DataFilePath()).constData()), 0);
        }
        CurUserName = QStringLiteral("管理员");
        const QString style = app.file("Print/Sample_Sale.rpt");
        writeFile(style, "<Report v='new'/>");
        writeFile(app.file("config.ini"), sc.templates ? "[Bak_Cfg]\r\nB_print0=1\r\n" : "[Bak_Cfg]\r\nB_print0=0\r\n");
        app.exec("insert or replace into xt_log(logid,op_name) values(999999,'new')");
        const QString archive = app.file("b.zip");
        ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
        ASSERT_EQ(memberNames(archive).filter(".rpt").size(), sc.templates ? 1 : 0);
        app.exec("update xt_log set op_name='old' where logid=999999");
        app.exec("delete from xt_log where logflag=100");
        db::ConnectionPool::instance().closeAll();
        const QString snapshot = app.file("old.snapshot");
        ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), snapshot));
        const QString dataNew = sc.templatesOnly ? "old" : "new";

        struct Case { RestoreStep step; bool done; };
        // KeptNamed: the journal names the copy of the old data, which is not made yet.
        QVector<Case> cases{{RestoreStep::KeptNamed, false}, {RestoreStep::Begun, false},
                            {RestoreStep::TemplatesStaged, false}, {RestoreStep::DataStaged, false}, {RestoreStep::Ready, sc.templatesOnly},
                            {RestoreStep::Locked, false}, {RestoreStep::Kept, false},
                            {RestoreStep::Replaced, true}, {RestoreStep::TemplatesPlaced, true},
                            {RestoreStep::Logged, true}};
        if (sc.templatesOnly) // no data file: none of its steps
            cases.removeIf([](const Case &c) {
                return c.step == RestoreStep::KeptNamed || c.step == RestoreStep::DataStaged
                       || c.step == RestoreStep::Locked || c.step == RestoreStep::Kept || c.step == RestoreStep::Replaced;
            });
        for (const Case &c : cases) {
            const std::string context = std::string(sc.name) + ", step " + std::to_string(int(c.step));
            // The old state: data file, template, no copies kept.
            for (const char *s : {"-wal", "-shm"})
                QFile::remove(files::resolvedPath(DataFilePath()) + s);
            ASSERT_EQ(files::copyFileSynced(snapshot, DataFilePath() + ".reset"), QString());
            ASSERT_EQ(files::replaceFile(DataFilePath() + ".reset", DataFilePath()), QString());
            ASSERT_EQ(QFileInfo(DataFilePath()).isSymLink(), sc.linked) << context;
            writeFile(style, "<Report v='old'/>");
            QDir(KeptDataFolder()).removeRecursively();

            ASSERT_EQ(restoreInChild(app.path(), archive, int(c.step), sc.templatesOnly), kLeftAtStep) << context;
            const QStringList shown = nextStart();
            const QStringList kept = QDir(KeptDataFolder()).entryList(QDir::Files);
            const QString backup = "备份文件“" + archive + "”";
            QString told;
            if (!c.done) {
                told = "上次恢复数据未完成，数据未改变：程序在恢复" + backup + "时中断，数据文件和打印样式都没有被替换。";
                EXPECT_EQ(marker(DataFilePath()), "old") << context;
                EXPECT_EQ(readFile(style), "<Report v='old'/>") << context;
                EXPECT_EQ(kept, QStringList()) << context;
                // Nor the folder of the templates it was to replace.
                EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList()) << context;
            } else {
                EXPECT_EQ(marker(DataFilePath()), dataNew) << context;
                EXPECT_EQ(readFile(style), sc.templates ? "<Report v='new'/>" : "<Report v='old'/>") << context;
                if (sc.templatesOnly) {
                    told = "上次恢复数据已完成：已恢复" + backup + "中的1个打印样式。";
                    EXPECT_EQ(kept, QStringList()) << context;
                } else {
                    ASSERT_EQ(kept.size(), 1) << context;
                    EXPECT_EQ(marker(KeptDataFolder() + kept[0]), "old") << context;
                    told = "上次恢复数据已完成：已恢复" + backup + (sc.templates ? "中的数据和1个打印样式" : "中的数据")
                           + "（恢复前的数据保存在“" + KeptDataFolder() + kept[0] + "”）。";
                }
            }
            EXPECT_EQ(shown, QStringList{told}) << context;
            // One row for the restore: its own when it got to write it (a restored data file
            // brings it along), else the start's.
            const QStringList rows = restoreRows();
            ASSERT_EQ(rows.size(), 1) << context << " " << rows.join("|").toStdString();
            if (c.step == RestoreStep::Logged || (c.done && !sc.templatesOnly))
                EXPECT_TRUE(rows[0].startsWith("【恢复数据】备份文件：" + archive)) << context << " " << rows[0].toStdString();
            else
                EXPECT_EQ(rows[0], "【恢复数据】" + told) << context;
            EXPECT_EQ(leftovers(app.path()), QStringList()) << context;
            // The staging folder it unpacked the backup into (a whole copy of the data) went too.
            EXPECT_EQ(QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
                << context;
            EXPECT_EQ(db::checkDatabase(DataFilePath()), "ok") << context;
            EXPECT_EQ(QFileInfo(DataFilePath()).isSymLink(), sc.linked) << context;
            if (sc.linked) { // nothing of the restore's own beside the file
                const QStringList beside = withoutHoldMarks(QDir(app.file("elsewhere")).entryList(QDir::Files | QDir::Hidden));
                EXPECT_EQ(beside.filter(QRegularExpression("^data\\.db\\.")), QStringList()) << context;
            }
            // A second start has nothing to tell.
            EXPECT_EQ(nextStart(), QStringList()) << context;
            EXPECT_EQ(restoreRows().size(), 1) << context;
        }
        // Run to its end, the restore tells nothing at the next start.
        ASSERT_EQ(restoreInChild(app.path(), archive, -1, sc.templatesOnly), 0) << sc.name;
        EXPECT_EQ(nextStart(), QStringList()) << sc.name;
    }
}

} // namespace

namespace {

// A journal left by an earlier version, which renamed the staged data file over the data file:
// the next start tells by the staged file whether that happened.
TEST(RestoreJournal, AnEarlierVersionsJournalIsFinishedOrUndone)
{
    struct Case { bool swapped; const char *told; };
    for (const Case &c : {Case{true, "上次恢复数据已完成："}, Case{false, "上次恢复数据未完成，数据未改变"}}) {
        TestAppDir app;
        CurUserName = QStringLiteral("管理员");
        const QString staged = DataFilePath() + ".123_20260101120000000.restore";
        const QString kept = KeptDataFolder() + "TP_datacfg12.1_20260101120000.db";
        const QString style = app.file("Print/Sample_Sale.rpt"), part = style + ".123_20260101120000000.restore";
        writeFile(kept, "the data before");
        writeFile(style, "<Report v='old'/>");
        writeFile(part, "<Report v='new'/>");
        if (!c.swapped)
            writeFile(staged, "the backup's data");
        auto enc = [](const QString &v) { return v.toUtf8().toPercentEncoding(); };
        writeFile(RestoreJournalPath(), "started " + enc("2026-01-01 12:00:00") + "\nsource " + enc("/backups/b.zip") + "\ndata "
                                            + enc(staged) + ' ' + enc(kept) + "\ntemplate " + enc(part) + ' ' + enc(style)
                                            + "\nready 2049 123456\n");
        const QString told = FinishInterruptedRestore();
        EXPECT_TRUE(told.startsWith(c.told)) << told.toStdString();
        EXPECT_EQ(readFile(style), c.swapped ? "<Report v='new'/>" : "<Report v='old'/>");
        EXPECT_EQ(told.contains(kept), c.swapped) << told.toStdString();
        EXPECT_EQ(QFile::exists(kept), c.swapped);
        EXPECT_FALSE(QFile::exists(staged) || QFile::exists(part) || QFile::exists(RestoreJournalPath()));
        EXPECT_EQ(restoreRows().size(), 1);
    }
}

} // namespace

namespace {

// What runs cut short left is cleared at the start: earlier versions' compactions and swaps
// beside the data file, journals of copies cut short, a restore's copy made before its journal
// named it (whatever its number), staging folders and staged templates of runs that ended. What
// a running program holds by its lock file stays, whatever process number its name carries (that
// of a process of another PC), and so does what cannot be asked, or a copy that holds data.
TEST(RestoreJournal, TheStartClearsWhatRunsCutShortLeftAndNothingElse)
{
    TestAppDir app;
    writeFile(app.file("config.ini"), "[Bak_Cfg]\r\nB_retentiondays=0\r\n"); // kept copies of any age stay
    const QString dead = "999999999";
    const QString data = DataFilePath(), kept = KeptDataFolder() + "TP_datacfg12.1_", staging = StagingFolder();
    const QString style = app.file("Print/Sample_Sale.rpt");
    enum Lock { None, Held, Unaskable };
    const struct { QString file; bool stays; Lock lock = None; QByteArray bytes = "x"; } files[] = {
        {data + "." + dead + "_20240101120000000.compact", false},
        {data + "." + dead + "_20240101120000000.parked-wal", false},
        {data + "." + dead + "_AbCdEf.swap", false},
        {data + "." + dead + "_20240101120001000.compact", true, Held},
        {data + "." + dead + "_GhIjKl.swap", true, Held},
        {kept + "20240101110000.db-journal", false},
        {kept + "20240101110001.db", true},
        {kept + "20240101110001.db-journal", true},
        {kept + "20240101120000.db", false, None, ""}, // empty: made by the restore cut short below
        {kept + "20240101120000_2.db", true},
        {kept + "20240101120000_4.db", false, None, ""}, // after a number no copy has
        {RestoreJournalPath() + ".0123456789ab.lock", false},
        {staging + ".restore_Dead00/data.bak", false},
        {staging + ".backup_Dead00/x_data.bak", false},
        {staging + ".restore_Runs00/data.bak", true, Held},
        {staging + ".backup_Odd000/x_data.bak", true, Unaskable},
        {style + ".00000000dead.restore", false},
        // a restore begun since the start read the journals: its lock is there, its journal not yet
        {style + ".000000000b0b.restore", true},
        {RestoreJournalPath() + ".000000000b0b.lock", true, Held},
    };
    std::vector<std::unique_ptr<files::RunLock>> held;
    for (const auto &f : files) {
        writeFile(f.file, f.bytes);
        // A staged folder's lock is beside the folder.
        const QString thing = f.file.startsWith(staging) ? QFileInfo(f.file).absolutePath() : f.file;
        if (f.lock == Held) {
            held.push_back(std::make_unique<files::RunLock>());
            const QString lock = thing.endsWith(".lock") ? thing : files::lockFileOf(thing);
            if (thing.endsWith(".lock"))
                QFile::remove(lock);
            ASSERT_TRUE(held.back()->create(lock)) << lock.toStdString();
        } else if (f.lock == Unaskable) {
            QDir().mkpath(files::lockFileOf(thing)); // cannot be opened: a folder in its place
        }
    }
    auto enc = [](const QString &v) { return v.toUtf8().toPercentEncoding(); };
    writeFile(RestoreJournalPath() + ".00000000cafe", "owner " + enc("elsewhere") + " " + dead.toUtf8() + "\ntag 1_2\nstarted "
                                                          + enc("2024-01-01 12:00:00") + "\nsource " + enc("/b.zip")
                                                          + "\ndata 12345\n");
    EXPECT_TRUE(nextStart().value(0).startsWith("上次恢复数据未完成，数据未改变"));
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(f.file), f.stays) << f.file.toStdString();
    EXPECT_EQ(RestoreJournals(), QStringList());
    EXPECT_EQ(QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({".backup_Odd000", ".backup_Odd000.lock", ".restore_Runs00", ".restore_Runs00.lock"}));
    // Once nothing holds them, the next start takes them too.
    held.clear();
    nextStart();
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(f.file), f.stays && (f.lock == Unaskable || f.file.startsWith(KeptDataFolder())))
            << f.file.toStdString();
}

} // namespace
