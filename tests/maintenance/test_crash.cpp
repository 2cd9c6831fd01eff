// A child copy of this test program restores, compacts or backs up the data file while two
// threads of it keep saving notes, and is killed (SIGKILL) at a random moment. Afterwards the
// data file must open, pass its check and hold either the old or the new data whole, with every
// note reported saved; every archive under its final name must be whole.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "maintenance/backup_data.h"
#include "maintenance/compact_repair.h"
#include "maintenance/restore_logic.h"
#include "maintenance/schema_upgrade.h"
#include "project_sums_file.h"
#include "kept_sums_check.h"
#include "maintenance_fixture.h"
#include "program_start.h"
#include "platform/db/db_file.h"
#include "platform/files/file_swap.h"

using namespace mainttest;

namespace {

const char *const kDirVar = "KMX_MAINT_CRASH_DIR";
const char *const kModeVar = "KMX_MAINT_CRASH_MODE";
const char *const kArchiveVar = "KMX_MAINT_CRASH_ARCHIVE";
const char *const kBaseVar = "KMX_MAINT_CRASH_BASE";
// Killed rounds of each test; KMX_MAINT_CRASH_ROUNDS=N for more by hand.
const int kRounds = qEnvironmentVariableIntValue("KMX_MAINT_CRASH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("KMX_MAINT_CRASH_ROUNDS") : 20;

QString markerOf(const QString &file) { return scalarOf(file, "select op_name from xt_log where logid=999999"); }

// The next start as the program runs it, after the kill: it comes up (a journal the kill left is
// played back, what the run left is cleared) saying nothing, or what `told` receives; then the
// data file as the program opens it, checked.
QString checkLiveFile(bool quick = true, QStringList *told = nullptr)
{
    const ProgramStart start = StartAsTheProgram();
    EXPECT_TRUE(start.wentOn) << start.shown.join("\n").toStdString();
    EXPECT_EQ(start.journalsLeft, QStringList());
    if (told)
        *told = start.shown;
    else
        EXPECT_EQ(start.shown, QStringList());
    try {
        db::Connection c(DbConnDefName);
        const QString r = c.scalar(quick ? "pragma quick_check" : "pragma integrity_check").toString();
        return r;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// The data file grown to a few megabytes, so that each job takes a while to kill it in.
void fillData(TestAppDir &app, const QString &marker)
{
    db::Connection c(DbConnDefName);
    for (qint64 k = 1; k <= 2500; ++k)
        insertNote(c, k, QString(400, QChar(char16_t(u'a' + k % 26))));
    c.exec("insert or replace into xt_log(logid,op_name) values(999999,'" + marker + "')");
    Q_UNUSED(app);
}

struct ChildRun
{
    QByteArray out;
    qint64 msToDone = -1; // from "go" to "done" when it ran to its end
};

// Starts the child in `mode`; kills it `killAfterUs` after it printed "go" (never when -1).
ChildRun runChild(const QString &dir, const QString &mode, const QString &archive, qint64 base, qint64 killAfterUs)
{
    ChildRun run;
    run.out = runKilledChild("MaintenanceCrash.DISABLED_Child",
                             {{kDirVar, dir}, {kModeVar, mode}, {kArchiveVar, archive}, {kBaseVar, QString::number(base)}},
                             killAfterUs, &run.msToDone);
    return run;
}

QSet<qint64> reportedSaves(const QByteArray &out)
{
    QSet<qint64> keys;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("S "))
            keys.insert(line.mid(2).toLongLong());
    return keys;
}

unsigned clockSeed(const char *what)
{
    const unsigned seed = unsigned(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
    std::printf("%s: seed %u\n", what, seed);
    std::fflush(stdout);
    return seed;
}

// Puts a kept state of the data file back in place, with no log or index files beside it.
void resetDataFile(const QString &snapshot)
{
    db::ConnectionPool::instance().closeAll();
    for (const char *s : {"-wal", "-shm", "-journal"})
        QFile::remove(DataFilePath() + s);
    ASSERT_EQ(files::copyFileSynced(snapshot, DataFilePath() + ".reset"), QString());
    ASSERT_EQ(files::replaceFile(DataFilePath() + ".reset", DataFilePath()), QString());
}

// Each note reported saved is in one of the files with its eight lines; notes are whole.
void expectSavedNotes(const QStringList &files, const QSet<qint64> &saved, const char *context)
{
    QSet<qint64> held;
    for (const QString &file : files) {
        for (const QString &k : scalarOf(file, "select group_concat(saleid) from ss_sale").split(','))
            held.insert(k.toLongLong());
        EXPECT_EQ(scalarOf(file, "select count(*) from ss_sale s where (select count(*) from ss_goodsdetail d "
                                 "where d.saleid=s.saleid)<>8"), "0") << context;
    }
    EXPECT_TRUE(held.contains(saved)) << context;
}
void expectSavedNotes(const QString &file, const QSet<qint64> &saved, const char *context)
{
    expectSavedNotes(QStringList{file}, saved, context);
}

// Files a restore stages or keeps while it runs, in the program folder and the print folder.
QStringList restoreLeftovers(const QString &app)
{
    QStringList out;
    for (const QString &f : {app, app + "/Print"})
        out << QDir(f).entryList({"*.restore", "restore.pending*"}, QDir::Files | QDir::Hidden);
    return out;
}

// Restore rows in the system log of the file in place.
int restoreRows()
{
    return scalarOf(DataFilePath(), "select count(*) from xt_log where logflag=100 and opcontent like '【恢复数据】%'").toInt();
}

void restoreKilledAtAnyMoment(bool withTemplate)
{
    TestAppDir app;
    fillData(app, "new");
    // With a template, after the next start it matches the data file in place.
    writeFile(app.file("config.ini"), withTemplate ? "[Bak_Cfg]\r\nB_print0=1\r\n" : "[Bak_Cfg]\r\nB_print0=0\r\n");
    const QString style = app.file("Print/Sample_Sale.rpt");
    writeFile(style, "<Report v='new'/>");
    const QString archive = app.file("new.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    ASSERT_EQ(memberNames(archive).filter(".rpt").size(), withTemplate ? 1 : 0);
    app.exec("update xt_log set op_name='old' where logid=999999");
    db::ConnectionPool::instance().closeAll();
    const QString snapshot = app.file("old.snapshot");
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), snapshot));

    std::mt19937 rng(clockSeed("restore"));
    resetDataFile(snapshot);
    writeFile(style, "<Report v='old'/>");
    const ChildRun calib = runChild(app.path(), "restore", archive, 1000000, -1);
    ASSERT_GE(calib.msToDone, 0) << calib.out.toStdString();
    ASSERT_EQ(markerOf(DataFilePath()), "new");
    EXPECT_EQ(readFile(style), withTemplate ? "<Report v='new'/>" : "<Report v='old'/>");
    EXPECT_EQ(restoreRows(), 1);
    const QString carried = "select count(*) from xt_baklog where bakfile='" + archive + "'";
    EXPECT_EQ(scalarOf(DataFilePath(), carried), "1");
    int outcomes[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        resetDataFile(snapshot);
        writeFile(style, "<Report v='old'/>");
        QDir(KeptDataFolder()).removeRecursively();
        const qint64 killAt = qint64(rng() % quint64(calib.msToDone * 1300 + 1));
        const ChildRun run = runChild(app.path(), "restore", archive, 1000000 * (round + 2), killAt);
        const QString context = QString("round %1, kill after %2 us").arg(round).arg(killAt);
        // The next start finishes or undoes what the kill cut short, and clears what it staged.
        QStringList shown;
        ASSERT_EQ(checkLiveFile(true, &shown), "ok") << context.toStdString();
        EXPECT_LE(shown.size(), 1) << shown.join("\n").toStdString();
        const QString told = shown.value(0);
        EXPECT_EQ(FinishInterruptedRestore(), QString()) << context.toStdString(); // nothing left for a second start
        EXPECT_EQ(restoreLeftovers(app.path()), QStringList()) << context.toStdString();
        const QString marker = markerOf(DataFilePath());
        std::printf("%s: %s%s\n", qPrintable(context), qPrintable(marker), told.isEmpty() ? "" : qPrintable(", " + told));
        ASSERT_TRUE(marker == "old" || marker == "new") << context.toStdString() << " " << marker.toStdString();
        ++outcomes[marker == "new"];
        EXPECT_EQ(readFile(style), marker == "new" && withTemplate ? "<Report v='new'/>" : "<Report v='old'/>")
            << context.toStdString();
        // A restore that began is told, by itself or by the next start, and logged once.
        if (marker == "new") {
            EXPECT_TRUE(told.isEmpty() || told.startsWith("上次恢复数据已完成：")) << context.toStdString();
            EXPECT_EQ(restoreRows(), 1) << context.toStdString() << " " << told.toStdString();
        } else if (!told.isEmpty()) {
            EXPECT_TRUE(told.startsWith("上次恢复数据未完成，数据未改变")) << context.toStdString();
            EXPECT_EQ(restoreRows(), 1) << context.toStdString();
        } else { // ended before the restore began
            EXPECT_EQ(restoreRows(), 0) << context.toStdString();
        }
        // Every note reported saved is in the file in place or, once the backup's data came
        // in, in the copy of the data before it.
        if (marker == "old") {
            expectSavedNotes(DataFilePath(), reportedSaves(run.out), qPrintable(context));
            // Nothing of the copy it began, its journal neither.
            EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList()) << context.toStdString();
        } else {
            const QStringList kept = QDir(KeptDataFolder()).entryList(QDir::Files);
            ASSERT_EQ(kept.size(), 1) << context.toStdString();
            expectSavedNotes({DataFilePath(), KeptDataFolder() + kept[0]}, reportedSaves(run.out), qPrintable(context));
            // The restored data came in with the backup log of the data it replaced.
            EXPECT_EQ(scalarOf(DataFilePath(), carried), "1") << context.toStdString();
        }
    }
    std::printf("restore: %d rounds left the old file, %d the new one (a whole restore takes %lld ms)\n",
                outcomes[0], outcomes[1], calib.msToDone);
}

TEST(MaintenanceCrash, RestoreKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    restoreKilledAtAnyMoment(true);
}

TEST(MaintenanceCrash, DataOnlyRestoreKilledAtAnyMomentIsToldAtTheNextStart)
{
    restoreKilledAtAnyMoment(false);
}

TEST(MaintenanceCrash, CompactionKilledAtAnyMomentLosesNothing)
{
    TestAppDir app;
    fillData(app, "kept");
    app.exec("delete from ss_goodsdetail where saleid%3=0; delete from ss_sale where saleid%3=0");
    db::ConnectionPool::instance().closeAll();
    const QString snapshot = app.file("start.snapshot");
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), snapshot));
    std::mt19937 rng(clockSeed("compaction"));
    resetDataFile(snapshot);
    const ChildRun calib = runChild(app.path(), "compact", QString(), 1000000, -1);
    ASSERT_GE(calib.msToDone, 0) << calib.out.toStdString();
    for (int round = 0; round < kRounds; ++round) {
        resetDataFile(snapshot);
        const qint64 killAt = qint64(rng() % quint64(calib.msToDone * 1300 + 1));
        const ChildRun run = runChild(app.path(), "compact", QString(), 1000000 * (round + 2), killAt);
        const QString context = QString("round %1, kill after %2 us").arg(round).arg(killAt);
        ASSERT_EQ(checkLiveFile(false), "ok") << context.toStdString();
        EXPECT_EQ(markerOf(DataFilePath()), "kept") << context.toStdString();
        EXPECT_EQ(scalarOf(DataFilePath(), "select count(*) from ss_sale where saleid<1000000"), "1667");
        // The compaction works in the file itself: nothing of its own beside it.
        EXPECT_EQ(QDir(app.path()).entryList({"*.compact*", "*.parked*", "*.swap"}, QDir::Files | QDir::Hidden), QStringList())
            << context.toStdString();
        expectSavedNotes(DataFilePath(), reportedSaves(run.out), qPrintable(context));
    }
}

// The repair's rebuild sets each table's triggers aside while it copies the table: a kill at
// any moment leaves every trigger as it was and the kept sums equal to the bills.
TEST(MaintenanceCrash, RepairKilledAtAnyMomentKeepsEveryTriggerAndSum)
{
    TestAppDir app;
    fillData(app, "kept");
    db::ConnectionPool::instance().closeAll();
    const QString snapshot = app.file("start.snapshot");
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), snapshot));
    const char *triggersSql = "select count(*)||':'||group_concat(tbl_name||':'||name||':'||sql,char(10)) from "
                              "(select * from sqlite_master where type='trigger' order by name)";
    const QString triggers = scalarOf(DataFilePath(), triggersSql);
    ASSERT_FALSE(triggers.startsWith("0:"));
    std::mt19937 rng(clockSeed("repair"));
    resetDataFile(snapshot);
    const ChildRun calib = runChild(app.path(), "repair", QString(), 1000000, -1);
    ASSERT_GE(calib.msToDone, 0) << calib.out.toStdString();
    ASSERT_TRUE(calib.out.contains("result 修复成功！")) << calib.out.toStdString();
    for (int round = 0; round < kRounds; ++round) {
        resetDataFile(snapshot);
        const qint64 killAt = qint64(rng() % quint64(calib.msToDone * 1300 + 1));
        const ChildRun run = runChild(app.path(), "repair", QString(), 1000000 * (round + 2), killAt);
        const QString context = QString("round %1, kill after %2 us").arg(round).arg(killAt);
        ASSERT_EQ(checkLiveFile(false), "ok") << context.toStdString();
        EXPECT_EQ(markerOf(DataFilePath()), "kept") << context.toStdString();
        EXPECT_EQ(scalarOf(DataFilePath(), "select count(*) from ss_sale where saleid<1000000"), "2500");
        EXPECT_EQ(QDir(app.path()).entryList({"*.compact*", "*.parked*", "*.swap"}, QDir::Files | QDir::Hidden), QStringList())
            << context.toStdString();
        expectSavedNotes(DataFilePath(), reportedSaves(run.out), qPrintable(context));
        EXPECT_EQ(scalarOf(DataFilePath(), triggersSql), triggers) << context.toStdString();
        db::Connection c(DbConnDefName);
        EXPECT_EQ(KeptSumsMismatch(c), QString()) << context.toStdString();
    }
}

// The kept sums built into a file made before them, while notes are saved: a kill leaves them
// whole or absent, and the next start builds what is missing.
TEST(MaintenanceCrash, KeptSumsBuildKilledAtAnyMomentLeavesThemWholeOrAbsent)
{
    TestAppDir app;
    fillData(app, "kept");
    MakeProjectSums(app, ProjectSums::None);
    dropStockMonths(app);
    db::ConnectionPool::instance().closeAll();
    const QString snapshot = app.file("start.snapshot");
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), snapshot));
    const char *shape = "select (select count(*) from sqlite_master where type='table' and name in "
                        "('ss_projectstretches','ss_stockmonths'))||':'||(select count(*) from sqlite_master where "
                        "type='trigger' and (name like 'trg%stretches%' or name like 'trg%stock%'))";
    ASSERT_EQ(scalarOf(DataFilePath(), shape), "0:0");
    std::mt19937 rng(clockSeed("kept sums"));
    resetDataFile(snapshot);
    const ChildRun calib = runChild(app.path(), "keptsums", QString(), 1000000, -1);
    ASSERT_GE(calib.msToDone, 0) << calib.out.toStdString();
    const QString whole = scalarOf(DataFilePath(), shape);
    ASSERT_TRUE(whole.startsWith("2:")) << whole.toStdString();
    int built = 0;
    for (int round = 0; round < kRounds; ++round) {
        resetDataFile(snapshot);
        const qint64 killAt = qint64(rng() % quint64(calib.msToDone * 1300 + 1));
        const ChildRun run = runChild(app.path(), "keptsums", QString(), 1000000 * (round + 2), killAt);
        const QString context = QString("round %1, kill after %2 us").arg(round).arg(killAt);
        ASSERT_EQ(checkLiveFile(), "ok") << context.toStdString();
        const QString after = scalarOf(DataFilePath(), shape);
        EXPECT_TRUE(after == "0:0" || after == whole) << context.toStdString() << " " << after.toStdString();
        built += after == whole;
        expectSavedNotes(DataFilePath(), reportedSaves(run.out), qPrintable(context));
        UpgradeSchema(); // the next start
        EXPECT_EQ(scalarOf(DataFilePath(), shape), whole) << context.toStdString();
        db::Connection c(DbConnDefName);
        EXPECT_EQ(KeptSumsMismatch(c), QString()) << context.toStdString();
    }
    std::printf("kept sums: built in %d of %d killed runs (a whole build takes %lld ms)\n", built, kRounds, calib.msToDone);
}

TEST(MaintenanceCrash, BackupKilledWhileNotesAreSavedLeavesOnlyWholeArchives)
{
    TestAppDir app;
    fillData(app, "live");
    std::mt19937 rng(clockSeed("backup"));
    const QString folder = app.file("archives");
    QDir().mkpath(folder);
    const ChildRun calib = runChild(app.path(), "backup", folder + "/calib.zip", 1000000, -1);
    ASSERT_GE(calib.msToDone, 0) << calib.out.toStdString();
    QSet<qint64> saved = reportedSaves(calib.out);
    for (int round = 0; round < kRounds; ++round) {
        const qint64 killAt = qint64(rng() % quint64(calib.msToDone * 1300 + 1));
        const ChildRun run = runChild(app.path(), "backup", folder + QString("/r%1.zip").arg(round),
                                      1000000 * (round + 2), killAt);
        saved.unite(reportedSaves(run.out));
        ASSERT_EQ(checkLiveFile(), "ok") << "round " << round;
    }
    expectSavedNotes(DataFilePath(), saved, "live file");
    // Whatever carries an archive's final name is a whole archive with a sound data file.
    QTemporaryDir unpacked;
    int whole = 0;
    for (const QString &name : QDir(folder).entryList({"*.zip"}, QDir::Files)) {
        EXPECT_EQ(memberNames(folder + "/" + name).filter(".bak").size(), 1) << name.toStdString();
        const QString copy = unpackDataMember(folder + "/" + name, unpacked.path() + "/" + name);
        EXPECT_EQ(db::checkDatabase(copy), "ok") << name.toStdString();
        EXPECT_EQ(markerOf(copy), "live") << name.toStdString();
        ++whole;
    }
    // Every logged archive is one of them.
    db::Connection c(DbConnDefName);
    for (const db::Row &r : c.query("select bakfile from xt_baklog").rows)
        EXPECT_TRUE(QFile::exists(r.value(0).toString())) << r.value(0).toString().toStdString();
    // What the killed runs left (hidden part files) goes with the next backup once it is old
    // enough to belong to no running backup; nothing else in the folder goes with it.
    const QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList leftovers = hidden.filter(QRegularExpression("^\\."));
    const QStringList archives = QDir(folder).entryList({"*.zip"}, QDir::Files);
    for (const QString &name : leftovers) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), folder + "/after.zip"), "备份成功！");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")),
              QStringList());
    EXPECT_EQ(QDir(folder).entryList({"*.zip"}, QDir::Files).size(), archives.size() + 1);
    std::printf("backup: %d whole archives after %d killed runs, %d part files left and then removed\n", whole, kRounds,
                int(leftovers.size()));
}

// The child: runs only when started by the tests above.
TEST(MaintenanceCrash, DISABLED_Child)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP();
    const QString mode = qEnvironmentVariable(kModeVar);
    const qint64 base = qEnvironmentVariable(kBaseVar).toLongLong();
    // The restore's overwrite spills its cache, and syncs its journal, many times as on a plant's file;
    // so do every other job's writes and the saves.
    db::OverwriteCacheKiB = 128;
    SmallPageCacheForEveryConnection();
    // Two savers, each note on a connection of its own, until the restored data is in place
    // (they would rightly save into it).
    std::atomic<bool> stop{false};
    std::atomic<qint64> next{base};
    auto saver = [&] {
        while (!stop) {
            try {
                db::Connection c(DbConnDefName);
                if (c.scalar("select op_name from xt_log where logid=999999").toString() == "new")
                    return;
                const qint64 k = next++;
                insertNote(c, k);
                std::printf("S %lld\n", static_cast<long long>(k));
                std::fflush(stdout);
            } catch (...) {
                return;
            }
            QThread::usleep(500); // an office's pace, still far above it
        }
    };
    std::thread s1(saver), s2(saver);
    QThread::msleep(30);
    if (mode == "restore") {
        QVector<RestoreEntry> entries;
        const QString v = VerifyBackupFile(qEnvironmentVariable(kArchiveVar), entries);
        std::printf("go\n");
        std::fflush(stdout);
        const QString r = v.isEmpty() ? RestoreBackupFiles(entries) : v;
        std::printf("result %s\n", qPrintable(r));
    } else if (mode == "repair") {
        std::printf("go\n");
        std::fflush(stdout);
        std::printf("result %s\n", qPrintable(RepairData(2)));
    } else if (mode == "keptsums") {
        std::printf("go\n");
        std::fflush(stdout);
        UpgradeSchema();
        std::printf("result built\n");
    } else if (mode == "compact") {
        std::printf("go\n");
        std::fflush(stdout);
        std::printf("result %s\n", qPrintable(CompactDataFile()));
    } else {
        std::printf("go\n");
        std::fflush(stdout);
        std::printf("result %s\n", qPrintable(BackupData(3, QDateTime::currentDateTime(), qEnvironmentVariable(kArchiveVar))));
    }
    std::printf("done\n");
    std::fflush(stdout);
    stop = true;
    s1.join();
    s2.join();
}

} // namespace
