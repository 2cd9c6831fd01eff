// Compaction, the three repairs and the file swap beneath them.
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <optional>
#include <sqlite3.h>
#include <thread>

#include "core/record_writers.h"
#include "kept_sums_check.h"
#include "log_reader.h"
#include "maintenance/compact_repair.h"
#include "maintenance/schema_upgrade.h"
#include "project_sums_file.h"
#include "maintenance_fixture.h"
#include "platform/files/file_swap.h"

using namespace mainttest;

namespace {

// The project sums by stretch of keys as the triggers keep them.
QString keptSums(TestAppDir &app)
{
    return app.scalar("select group_concat(companyid||':'||shift||':'||stretch||':'||qty_micro||':'||trips) from "
                      "(select * from ss_projectstretches where trips<>0 order by 1,2,3)");
}
// "" when every kept sum equals the bills it is summed from.
QString keptSumsMismatch()
{
    db::Connection c(DbConnDefName);
    return KeptSumsMismatch(c);
}

TEST(FileSwap, NewFileInPlace)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/style.rpt", fresh = dir.path() + "/new.rpt";
    writeFile(target, "old");
    writeFile(fresh, "new");
    EXPECT_EQ(files::replaceFile(fresh, target), QString());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(QFile::exists(fresh));
    // A move that cannot happen leaves the target as it was.
    EXPECT_NE(files::replaceFile(dir.path() + "/missing.rpt", target), QString());
    EXPECT_EQ(readFile(target), "new");
}

TEST(Compact, ShrinksKeepsEveryRowAndLeavesNothingBehind)
{
    AppWithModule m;
    {
        db::Connection c(DbConnDefName);
        for (qint64 k = 1; k <= 400; ++k)
            insertNote(c, k, QString(300, QChar('x')));
        c.exec("delete from ss_goodsdetail where saleid>100");
        c.exec("delete from ss_sale where saleid>100");
    }
    const QString sums = keptSums(m.app);
    ASSERT_EQ(keptSumsMismatch(), "");
    db::ConnectionPool::instance().closeAll(); // the log folded back: sizes compare
    const qint64 before = QFileInfo(DataFilePath()).size();
    // A connection still on loan elsewhere is waited for.
    std::optional<db::Connection> loan(std::in_place, DbConnDefName);
    (void)loan->scalar("select count(*) from ss_sale");
    std::thread giveBack([&loan] {
        QThread::msleep(200);
        loan.reset();
    });
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    giveBack.join();
    EXPECT_LT(QFileInfo(DataFilePath()).size(), before);
    db::ConnectionPool::instance().closeAll(); // the log row of the compaction is written
    for (const char *left : {"temp.db", "bak", "TP_datacfg12.1.db-wal", "TP_datacfg12.1.db-shm", "TP_datacfg12.1.db-journal"})
        EXPECT_FALSE(QFile::exists(m.app.file(left))) << left;
    EXPECT_EQ(QDir(m.app.path()).entryList({"*.compact*", "*.parked"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(db::checkDatabase(DataFilePath(), false), "ok");
    EXPECT_EQ(m.app.scalar("select count(*) from ss_sale"), "100");
    EXPECT_EQ(m.app.scalar("select count(*) from ss_goodsdetail"), "800");
    EXPECT_EQ(keptSums(m.app), sums);
    // Twice in a row, and the file takes writes afterwards, with its rollback journal still.
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    {
        db::Connection c(DbConnDefName);
        insertNote(c, 501);
        EXPECT_EQ(c.scalar("pragma journal_mode").toString(), "delete");
    }
    EXPECT_EQ(keptSumsMismatch(), "");
}

// The system log's rows about maintenance, oldest first.
QStringList maintenanceLog(TestAppDir &app)
{
    return app.scalar("select group_concat(opcontent,'|') from (select opcontent from xt_log where logflag=100 "
                      "order by logid)").split('|', Qt::SkipEmptyParts);
}

TEST(Compact, KeepsTheFilesPermissionsAndOwnerAndIsLogged)
{
    AppWithModule m;
    const PrivateDataFile data;
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    data.expectKept();
    const QStringList log = maintenanceLog(m.app);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], "【压缩数据】压缩成功：" + DataFilePath());
}

// Every file the program folder held, hidden ones too.
QStringList filesIn(const QString &folder)
{
    return withoutHoldMarks(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name));
}

TEST(Compact, AFailureNamesTheFileTheStepAndTheReasonAndIsLogged)
{
    AppWithModule m;
    // A damaged page: the compacted copy cannot be written from it.
    db::ConnectionPool::instance().closeAll();
    {
        QFile f(DataFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const int page = scalarOf(DataFilePath(), "pragma page_size").toInt();
        const int root = scalarOf(DataFilePath(), "select rootpage from sqlite_master where name='aa_goods'").toInt();
        ASSERT_GT(root, 1);
        ASSERT_TRUE(f.seek(qint64(root - 1) * page));
        f.write(QByteArray(page, char(0x5A)));
    }
    const QString r = CompactDataFile();
    EXPECT_TRUE(r.startsWith("压缩失败！\r\n原因：数据文件" + DataFilePath() + "未能压缩，原文件未作更改。\r\n详细信息：压缩数据文件失败："))
        << r.toStdString();
    EXPECT_TRUE(r.contains("数据文件已损坏")) << r.toStdString();
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(filesIn(m.app.path()), QStringList({"TP_datacfg12.1.db", "TP_gridcfg12.1.db", "TP_updatecfg12.1.db"}));
    EXPECT_TRUE(readTodayErrorLog().contains("S_10011"));
}

// A disk that fills while the compacted copy is written: the operator reads the step and the
// reason, the data file is as it was and nothing of the copy stays behind, its journal neither.
TEST(Compact, FullDiskSaysSoAndLeavesNoCopyOrJournal)
{
    AppWithModule m;
    {
        db::Connection c(DbConnDefName);
        addNoise(c, 3 << 20);
        c.exec("insert or replace into xt_log(logid,op_name) values(999999,'kept')");
    }
    db::ConnectionPool::instance().closeAll();
    QTemporaryDir small;
    SmallDisk disk(small.path(), "5m");
    if (!disk.mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    for (const QString &name : QDir(m.app.path()).entryList({"*.db", "config.ini"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(m.app.file(name), small.path() + "/" + name));
    const QString savedApp = AppPath;
    AppPath = small.path();
    InitConnectionPool();
    const QStringList files = filesIn(small.path());
    const QString r = CompactDataFile();
    EXPECT_TRUE(r.startsWith("压缩失败！\r\n原因：数据文件" + DataFilePath() + "未能压缩，原文件未作更改。\r\n详细信息：压缩数据文件失败："))
        << r.toStdString();
    EXPECT_TRUE(r.contains("磁盘空间")) << r.toStdString();
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(filesIn(small.path()), files);
    EXPECT_EQ(scalarOf(DataFilePath(), "select op_name from xt_log where logid=999999"), "kept");
    EXPECT_EQ(db::checkDatabase(DataFilePath(), false), "ok");
    AppPath = savedApp;
    InitConnectionPool();
}

// Whole copies of a private data file are private from their first byte; the compaction
// touches no other file.
TEST(Compact, CopiesStayPrivateAndNoOtherFileIsTouched)
{
    AppWithModule m;
    const PrivateDataFile data;
    QTemporaryDir dir;
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/copy.db"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/copy.db").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Files of the plant's own that carry the names an older compaction used stay.
    writeFile(m.app.file("temp.db"), "the plant's own file");
    writeFile(m.app.file("bak"), "another one");
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    data.expectKept();
    EXPECT_EQ(readFile(m.app.file("temp.db")), "the plant's own file");
    EXPECT_EQ(readFile(m.app.file("bak")), "another one");
}

TEST(Repair, KeyCountersSkipTablesWithoutAKey)
{
    AppWithModule m;
    m.app.exec("delete from aa_place");                     // emptied: its counter becomes 0
    m.app.exec("delete from xt_tablekey where tablename='aa_goods'");
    m.app.exec("insert into aa_goods(goodsid,name) values(5,'a'),(9,'b')"); // no counter row yet
    m.app.exec("update xt_tablekey set maxkey=2 where tablename='aa_unit'"); // behind its table
    m.app.exec("insert into aa_company(companyid,name) values(3,'城北')");
    {
        db::Connection c(DbConnDefName);
        insertNote(c, 7); // ss_projectstretches gets rows: a table that takes no key
    }
    ASSERT_EQ(m.app.scalar("select count(*) from ss_projectstretches"), "2");
    EXPECT_EQ(RepairData(0), "刷新成功！");
    auto counter = [&](const char *t) { return m.app.scalar(QString("select maxkey from xt_tablekey where tablename='%1'").arg(t)); };
    EXPECT_EQ(counter("aa_place"), "0");
    EXPECT_EQ(counter("aa_goods"), "9");
    EXPECT_EQ(counter("aa_unit"), "5");
    EXPECT_EQ(counter("ss_sale"), "7");
    EXPECT_EQ(counter("ss_goodsdetail"), "78");
    EXPECT_EQ(counter("ss_projectstretches"), "");
    EXPECT_EQ(m.app.scalar("select count(*) from xt_tablekey where tablename='xt_tablekey'"), "0");
}

TEST(Repair, MnemonicCodesFollowTheNames)
{
    AppWithModule m;
    m.app.exec("update aa_place set name='O''Neil基础', namecode='' where placeid=1");
    m.app.exec("update aa_grade set namecode='WRONG'");
    m.app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,name) values(1,1,'水泥')");
    EXPECT_EQ(RepairData(1), "刷新成功！");
    EXPECT_EQ(m.app.scalar("select namecode from aa_place where placeid=1"), MakeNameCode("O'Neil基础"));
    EXPECT_EQ(m.app.scalar("select count(*) from aa_grade where namecode<>upper(name)"), "0");
    EXPECT_EQ(m.app.scalar("select name from aa_matchnodetail"), "水泥");
}

TEST(Repair, RebuildKeepsTheProjectSumsAndTheirTriggers)
{
    AppWithModule m;
    {
        db::Connection c(DbConnDefName);
        for (qint64 k = 1; k <= 30; ++k) {
            insertNote(c, k);
            c.exec("update ss_sale set companyid=?1 where saleid=?2", {k % 4 + 1, k});
        }
        c.exec("update ss_sale set billstate=2 where saleid in (3,8,21)");
        // A table left over from a failed paste is left alone: rebuilding it would fail.
        c.exec("create table \"aa_粘贴错误\"(a); insert into \"aa_粘贴错误\" values(1);"
               "create trigger no_delete before delete on \"aa_粘贴错误\" begin select raise(abort,'kept'); end;");
    }
    const QString sums = keptSums(m.app);
    ASSERT_EQ(keptSumsMismatch(), "");
    const QString stockSums = m.app.scalar("select group_concat(goodsid||':'||month||':'||out_qty||':'||in_qty) from "
                                           "(select * from ss_stockmonths order by 1,2)");
    // Every trigger comes back as it was (they are set aside while their table is copied).
    const QString triggersSql = "select group_concat(tbl_name||':'||name||':'||sql,char(10)) from (select * from "
                                "sqlite_master where type='trigger' order by name)";
    const QString triggers = m.app.scalar(triggersSql);
    ASSERT_EQ(m.app.scalar("select count(*) from sqlite_master where type='trigger' and tbl_name in "
                           "('ss_sale','ss_goodsdetail')"), "9");
    EXPECT_EQ(RepairData(2), "修复成功！");
    EXPECT_EQ(m.app.scalar(triggersSql), triggers);
    EXPECT_EQ(keptSums(m.app), sums);
    EXPECT_EQ(m.app.scalar("select group_concat(goodsid||':'||month||':'||out_qty||':'||in_qty) from "
                           "(select * from ss_stockmonths order by 1,2)"), stockSums);
    EXPECT_EQ(m.app.scalar("select count(*) from sqlite_master where name like 'tmp\\_%' escape '\\'"), "0");
    EXPECT_EQ(m.app.scalar("select count(*) from ss_goodsdetail"), "240");
    {
        db::Connection c(DbConnDefName);
        insertNote(c, 31); // the triggers still count new notes
    }
    EXPECT_EQ(keptSumsMismatch(), "");

    // A table that refuses the rebuild (a stored row its own check now refuses) fails the
    // repair and changes nothing: the triggers set aside before it come back too.
    m.app.exec("create table xt_guarded(a check(a>0)); pragma ignore_check_constraints=1; "
               "insert into xt_guarded values(0); pragma ignore_check_constraints=0;");
    m.app.exec("update aa_grade set namecode='KEEP'");
    EXPECT_TRUE(RepairData(2).startsWith("修复失败！\r\n原因：数据表xt_guarded未能重建"));
    EXPECT_EQ(m.app.scalar("select count(*) from ss_sale"), "31");
    EXPECT_EQ(m.app.scalar(triggersSql), triggers);
    EXPECT_EQ(keptSumsMismatch(), "");
}

TEST(Repair, AFailedRepairNamesTheTableAndTheDatabasesReason)
{
    struct Case
    {
        int mode;
        const char *guard; // makes one table refuse the repair's write
        const char *answer;
    };
    const Case cases[] = {
        {0, "create trigger guard before update on xt_tablekey when new.tablename='aa_unit' "
            "begin select raise(abort,'counter held'); end",
         "刷新失败！\r\n原因：数据表aa_unit的主键值未能刷新，数据未作任何更改。\r\n详细信息："},
        {1, "create trigger guard before update of namecode on aa_grade begin select raise(abort,'namecode held'); end",
         "刷新失败！\r\n原因：数据表aa_grade的首拼码未能刷新，数据未作任何更改。\r\n详细信息："},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        AppWithModule m;
        m.app.exec("update aa_grade set namecode='KEEP'");
        m.app.exec("update xt_tablekey set maxkey=0 where tablename='aa_place'");
        m.app.exec(c.guard);
        const QString r = RepairData(c.mode);
        EXPECT_TRUE(r.startsWith(QString::fromUtf8(c.answer))) << r.toStdString();
        EXPECT_TRUE(r.endsWith(c.mode == 0 ? "counter held" : "namecode held")) << r.toStdString();
        // Rolled back: nothing the repair did before the failure stays.
        EXPECT_EQ(m.app.scalar("select count(*) from aa_grade where namecode<>'KEEP'"), "0");
        EXPECT_EQ(m.app.scalar("select maxkey from xt_tablekey where tablename='aa_place'"), "0");
        const QString log = readTodayErrorLog();
        EXPECT_TRUE(log.contains("S_10010")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.mode == 0 ? "【刷新主键值】数据表aa_unit的主键值未能刷新" : "【刷新首拼码】数据表aa_grade的首拼码未能刷新"))
            << log.toStdString();
        const QStringList system = maintenanceLog(m.app);
        ASSERT_EQ(system.size(), 1);
        EXPECT_TRUE(system[0].contains("aa_") && system[0].contains("held")) << system[0].toStdString();
    }
}

TEST(Repair, RebuildWhoseCompactionFailsSaysSoAndLogsIt)
{
    AppWithModule m;
    EXPECT_EQ(RepairData(0), "刷新成功！");
    // Another program writes to the file past the busy wait once the rebuild has committed
    // (and until the repair ends): the compaction cannot have it.
    sqlite3 *other = db::openSqliteFile(DataFilePath());
    std::atomic<bool> locked{false};
    RepairRebuiltHook = [&] {
        sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr);
        locked = true;
    };
    const QString r = RepairData(2);
    RepairRebuiltHook = nullptr;
    ASSERT_TRUE(locked);
    sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(r.startsWith("修复失败！\r\n原因：数据表已重建，但压缩数据文件失败（压缩数据文件失败：")) << r.toStdString();
    EXPECT_EQ(db::checkDatabase(DataFilePath(), false), "ok");
    // The file was still held when the outcome was to be logged: it went to the error log.
    const QStringList log = maintenanceLog(m.app);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], "【刷新主键值】刷新成功：" + DataFilePath());
    EXPECT_TRUE(readTodayErrorLog().contains("【修复数据】修复失败：" + DataFilePath() + "，数据表已重建，但压缩数据文件失败（"));
}

// A file made before the kept sums (or keeping one row per project) gets them, with their
// triggers, when the program opens it or repairs it; they equal the bills and follow new ones.
TEST(KeptSums, AFileWithoutThemGetsThemWhenOpenedOrRepaired)
{
    for (const ProjectSums kind : {ProjectSums::None, ProjectSums::ProjectTotals}) {
        for (const bool byRepair : {false, true}) {
            SCOPED_TRACE(std::string(ProjectSumsName(kind)) + (byRepair ? ", repaired" : ", opened"));
            AppWithModule m;
            {
                db::Connection c(DbConnDefName);
                for (qint64 k = 1; k <= 30; ++k)
                    insertNote(c, k);
                c.exec("update ss_sale set billstate=1 where saleid%5=0");
            }
            MakeProjectSums(m.app, kind);
            dropStockMonths(m.app);
            ASSERT_EQ(m.app.scalar("select count(*) from sqlite_master where name like 'trg%stock%' or name like 'trg%stretches%'"), "0");
            if (byRepair) {
                ASSERT_EQ(RepairData(2), "修复成功！");
            } else {
                UpgradeSchema();
                EXPECT_TRUE(readTodayErrorLog().isEmpty()) << readTodayErrorLog().toStdString();
            }
            EXPECT_EQ(m.app.scalar("select count(*) from sqlite_master where name in ('ss_projectstretches','ss_stockmonths')"), "2");
            EXPECT_EQ(m.app.scalar("select count(*) from sqlite_master where name='ss_projecttotals'"), "0");
            EXPECT_EQ(keptSumsMismatch(), "");
            {
                db::Connection c(DbConnDefName);
                insertNote(c, 31);
                c.exec("update ss_sale set billstate=0 where saleid=5");
                c.exec("delete from ss_goodsdetail where saleid=7; delete from ss_sale where saleid=7");
            }
            EXPECT_EQ(keptSumsMismatch(), "");
            const QStringList log = maintenanceLog(m.app);
            ASSERT_FALSE(log.isEmpty());
            EXPECT_TRUE(log.last().contains("补建累计数据：ss_projectstretches、ss_stockmonths")) << log.last().toStdString();
            // Opened again, a file that has them is left as it is.
            UpgradeSchema();
            EXPECT_EQ(maintenanceLog(m.app).size(), log.size());
        }
    }
}

} // namespace
