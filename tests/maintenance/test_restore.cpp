// Restore: what is refused before anything is replaced, and a restore from an archive made by
// the backup engine.
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <random>
#include <sqlite3.h>

#include "core/error_log.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "printing/stat_figures.h"
#include "printing/stock_summary.h"
#include "save/stock_totals.h"
#include "zip_fixtures.h"
#include "platform/files/ini_file.h"

using namespace mainttest;

namespace {

void setMarker(TestAppDir &app, const QString &text)
{
    app.exec("insert or replace into xt_log(logid,op_name) values(999999,'" + text + "')");
}
QString marker(TestAppDir &app) { return app.scalar("select op_name from xt_log where logid=999999"); }

const char *const kSmallDiskApp = "KMX_SMALL_DISK_APP";
const char *const kSmallDiskBackup = "KMX_SMALL_DISK_BACKUP";

// Stages `backup` in a child of this program that sees a file system of 1 MB mounted over the
// staging folder (a mount namespace of its own); the child's answer, or "" when the machine
// cannot give it one.
QString stageOnSmallDisk(const QString &appDir, const QString &backup)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        return QString();
    QDir().mkpath(appDir + "/T_Zip");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSmallDiskApp, appDir);
    env.insert(kSmallDiskBackup, backup);
    child.setProcessEnvironment(env);
    child.start("unshare", {"-m", "sh", "-c",
                            "mount -t tmpfs -o size=1m kmxsmall \"$0\" && exec \"$1\" --gtest_also_run_disabled_tests "
                            "--gtest_filter=Restore.DISABLED_SmallDiskChild",
                            appDir + "/T_Zip", QCoreApplication::applicationFilePath()});
    if (!child.waitForFinished(60000))
        return QString();
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("result "))
            return QString::fromUtf8(line.mid(7)).replace("\\n", "\n");
    return QString();
}

TEST(Restore, DISABLED_SmallDiskChild)
{
    const QString dir = qEnvironmentVariable(kSmallDiskApp);
    if (dir.isEmpty())
        GTEST_SKIP();
    AppPath = dir;
    InitConnectionPool();
    QVector<RestoreEntry> entries;
    const QString r = VerifyBackupFile(qEnvironmentVariable(kSmallDiskBackup), entries);
    std::printf("result %s\n", QString(r).replace("\n", "\\n").toUtf8().constData());
    std::fflush(stdout);
}

// A disk that fills while a backup is staged: the operator reads what failed and where.
TEST(Restore, FullDiskWhileStagingSaysWhatFailedAndWhere)
{
    AppWithModule m;
    QTemporaryDir dir;
    // Two members of random bytes, each smaller than the disk, together larger.
    QByteArray noise(700 * 1024, Qt::Uninitialized);
    std::mt19937 rng(7);
    for (char &c : noise)
        c = char(rng());
    makeZip(dir.path() + "/big.zip", {{"12.1_a_手动备份_1_data.bak", noise}, {"Print/a.rpt", noise}});
    writeFile(dir.path() + "/big.bak", noise + noise);
    const QString staging = StagingFolder();
    for (const char *file : {"big.zip", "big.bak"}) {
        const QString r = stageOnSmallDisk(m.app.path(), dir.path() + "/" + file);
        if (r.isEmpty())
            GTEST_SKIP() << "no mount namespace with a small file system here";
        EXPECT_TRUE(r.startsWith("验证备份文件失败！详细信息：")) << r.toStdString();
        // The reason in the operator's words comes first; the library's own text may follow.
        EXPECT_TRUE(r.contains("磁盘")) << r.toStdString();
        EXPECT_FALSE(r.startsWith("验证备份文件失败！详细信息：Unknown error")) << r.toStdString();
        if (QString(file).endsWith(".bak")) {
            EXPECT_TRUE(r.contains(QRegularExpression("复制备份文件到“" + QRegularExpression::escape(staging + RestoreRunPrefix())
                                                      + "\\w{6}/big\\.bak”失败：磁盘已满（")))
                << r.toStdString();
        }
    }
    EXPECT_EQ(marker(m.app), QString());
}

TEST(Restore, RefusalsReplaceNothing)
{
    AppWithModule m;
    setMarker(m.app, "current");
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    // A good copy, then damaged ones and one of a newer version.
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "good.bak"));
    QByteArray damaged = readFile(d + "good.bak");
    for (int i = 4096 * 3; i < 4096 * 5; ++i)
        damaged[i] = char(0x5A);
    writeFile(d + "damaged.bak", damaged);
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "newer.bak"));
    {
        sqlite3 *h = db::openSqliteFile(d + "newer.bak");
        sqlite3_exec(h, "update xt_accountset set cfgvalues='15' where cfgkey='dbver'", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    writeFile(d + "text.zip", "not an archive at all");
    writeFile(d + "notes.txt", "x");
    makeZip(d + "escape.zip", {{"../evil.bak", readFile(d + "good.bak")}});
    makeZip(d + "absolute.zip", {{"/tmp/evil.rpt", "<Report/>"}});
    makeZip(d + "damaged.zip", {{"12.1_a_手动备份_1_data.bak", damaged}});
    makeZip(d + "newer.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "newer.bak")}});
    makeZip(d + "foreign.zip", {{"x.bak", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')}});
    // Another program's database that carries a version mark and nothing else of ours.
    {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(d + "marked.bak").constData(), &h), SQLITE_OK);
        sqlite3_exec(h, "create table xt_accountset(accountsetid integer primary key, typeflag integer, cfgkey text,"
                        " cfgvalues text); insert into xt_accountset values(1,1,'dbver','1')", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    makeZip(d + "marked.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "marked.bak")}});
    // One of ours that lost a column.
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "column.bak"));
    {
        sqlite3 *h = db::openSqliteFile(d + "column.bak");
        ASSERT_EQ(sqlite3_exec(h, "alter table xt_baklog drop column operator", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }

    const QString failed = "验证备份文件失败！详细信息：";
    const struct { const char *file; QString starts; const char *contains; } cases[] = {
        {"text.zip", "备份文件不是有效的zip压缩文件！", ""},
        {"notes.txt", "无效的备份文件！", ""},
        {"escape.zip", failed, "../evil.bak"},
        {"absolute.zip", failed, "/tmp/evil.rpt"},
        {"damaged.zip", failed, "已损坏"},
        {"damaged.bak", failed, "已损坏"},
        {"newer.zip", failed, "数据版本(15)高于本软件的数据版本(14)"},
        {"newer.bak", failed, "高于"},
        {"foreign.zip", failed, ""},
        {"marked.zip", failed, "不是本软件的数据文件（缺少数据表“aa_"},
        {"marked.bak", failed, "个数据表"},
        {"column.bak", failed, "不是本软件的数据文件（数据表“xt_baklog”缺少字段“operator”）"},
    };
    for (const auto &c : cases) {
        QVector<RestoreEntry> entries;
        const QString r = VerifyBackupFile(d + c.file, entries);
        EXPECT_TRUE(r.startsWith(c.starts) && r.contains(QString::fromUtf8(c.contains))) << c.file << ": " << r.toStdString();
        EXPECT_TRUE(entries.isEmpty()) << c.file;
        EXPECT_TRUE(QDir(StagingFolder()).isEmpty()) << c.file;
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/evil.bak"));
    EXPECT_FALSE(QFile::exists("/tmp/evil.rpt"));
    EXPECT_EQ(marker(m.app), "current");
    EXPECT_EQ(db::checkDatabase(DataFilePath()), "ok");
}

TEST(Restore, ArchiveOfTheBackupEngineComesBackWithItsTemplates)
{
    AppWithModule m;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<Report v='backup'/>");
    setMarker(m.app, "new");
    Clt_DM1->B_print0 = 1;
    const QString archive = m.app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(m.app, "old");
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<Report v='changed'/>");

    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].description, "数据文件");
    EXPECT_EQ(entries[0].flag, "0");
    EXPECT_EQ(entries[1].name, "Print/Sample_Sale.rpt");
    EXPECT_EQ(entries[1].description, "打印样式");

    // A connection on loan elsewhere is waited for, then the file is replaced.
    EXPECT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_EQ(marker(m.app), "new");
    EXPECT_EQ(db::checkDatabase(DataFilePath()), "ok");
    EXPECT_EQ(readFile(m.app.file("Print/Sample_Sale.rpt")), "<Report v='backup'/>");
    // The file replaced is kept, whole.
    const QStringList kept = QDir(KeptDataFolder()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(scalarOf(KeptDataFolder() + kept[0], "select op_name from xt_log where logid=999999"), "old");
    EXPECT_FALSE(QFile::exists(DataFilePath() + ".restore"));
    // The pool works on the new file, which takes writes again.
    setMarker(m.app, "after");
    EXPECT_EQ(marker(m.app), "after");

    // Restart: the next start may pass the single-instance lock once.
    int restarted = 0;
    RestartProgramHook = [&] { ++restarted; };
    RestartAfterRestore();
    RestartProgramHook = nullptr;
    EXPECT_EQ(restarted, 1);
    EXPECT_EQ(IniFile(m.app.file("config.ini")).readInteger("Other", "MoreSoft", 0), 1);
}

// Every part is made ready before the data file is replaced: a template that cannot even be
// staged replaces nothing, and says so; one that fails only in its last move is named, the data
// is said to be back and the program restarts on it.
TEST(Restore, WhatIsSaidMatchesWhatWasReplaced)
{
    AppWithModule m;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<Report v='backup'/>");
    writeFile(m.app.file("Print/Other.rpt"), "<Report v='other backup'/>");
    setMarker(m.app, "new");
    Clt_DM1->B_print0 = 1;
    const QString archive = m.app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(m.app, "old");
    auto leftovers = [&] {
        QStringList out;
        for (const QString &f : {m.app.path(), m.app.file("Print")})
            out << QDir(f).entryList({"*.restore", "restore.pending*"}, QDir::Files | QDir::Hidden);
        return out;
    };

    // The print folder cannot be made (a file has its name): nothing is replaced.
    ASSERT_TRUE(QDir(m.app.file("Print")).removeRecursively());
    writeFile(m.app.file("Print"), "a file where the print folder belongs");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    ASSERT_EQ(entries.size(), 3);
    // The staged copy of the data is readable by its owner only, as the data file is kept.
    EXPECT_EQ(QFileInfo(entries[0].path).permissions() & 0x0077, QFileDevice::Permissions());
    bool replaced = true;
    QString r = RestoreBackupFiles(entries, archive, &replaced);
    EXPECT_TRUE(r.startsWith("恢复备份文件失败！详细信息：")) << r.toStdString();
    EXPECT_FALSE(replaced);
    EXPECT_EQ(marker(m.app), "old");
    EXPECT_TRUE(QDir(KeptDataFolder()).isEmpty());
    EXPECT_EQ(leftovers(), QStringList());

    // One template's place is taken by a folder: its copy is staged, the swap is made, and
    // only its last move fails.
    ASSERT_TRUE(QFile::remove(m.app.file("Print")));
    ASSERT_TRUE(QDir().mkpath(m.app.file("Print/Sample_Sale.rpt")));
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    r = RestoreBackupFiles(entries, archive, &replaced);
    EXPECT_TRUE(r.startsWith("数据已恢复，但以下打印样式未能恢复：“Sample_Sale.rpt”")) << r.toStdString();
    EXPECT_FALSE(r.contains("Other.rpt")) << r.toStdString();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(marker(m.app), "new");
    EXPECT_EQ(readFile(m.app.file("Print/Other.rpt")), "<Report v='other backup'/>");
    EXPECT_EQ(leftovers(), QStringList());
    const QString row = m.app.scalar("select opcontent from xt_log where logflag=100 order by logid desc limit 1");
    EXPECT_TRUE(row.contains("未能恢复的打印样式：“Sample_Sale.rpt”")) << row.toStdString();
}

// An older file counts what the schema upgrade adds to it; the check leaves it as it was.
TEST(Restore, OlderFileCountsWhatTheUpgradeAdds)
{
    AppWithModule m;
    QTemporaryDir dir;
    const QString old = dir.path() + "/old.bak";
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), old));
    {
        sqlite3 *h = db::openSqliteFile(old);
        ASSERT_EQ(sqlite3_exec(h, "alter table xt_baklog drop column operator;"
                                  "update xt_accountset set cfgvalues='13' where cfgkey='dbver'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    QVector<RestoreEntry> entries;
    EXPECT_TRUE(VerifyBackupFile(old, entries).contains("缺少字段“operator”"));
    {
        db::Connection up(UpdateCfgConnDefName);
        up.exec("insert into detaildb(recid,versionno,flag,content) values(1,14,1,"
                "'alter table xt_baklog add column operator text default ''''')");
    }
    ASSERT_EQ(VerifyBackupFile(old, entries), QString());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(scalarOf(entries[0].path, "select count(*) from pragma_table_info('xt_baklog') where name='operator'"), "0");
    EXPECT_EQ(scalarOf(entries[0].path, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "13");
}

// A backup made before the sums kept beside the bills existed restores, and the figures read
// from the bills are right on it; a file lacking any other table is still refused.
TEST(Restore, FileWithoutTheKeptSumsRestoresAndReadsTheBills)
{
    AppWithModule m;
    m.app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag) values(1,'M1','水泥',1),(2,'M2','碎石',1),"
               "(3,'M3','砂',1)");
    m.app.exec("insert into aa_company(companyid,name) values(1,'城北一期')");
    {
        db::Connection c(DbConnDefName);
        for (qint64 k = 1; k <= 6; ++k)
            insertNote(c, k);
        c.exec("insert into pp_purchase(purchaseid,billdate,billstate) values(1,'2024-04-20',0),(2,'2024-05-20',0)");
        c.exec("insert into pp_purchasedetail(purchasedetailid,purchaseid,goodsid,qty,amt) values"
               "(1,1,1,40,4000),(2,1,2,30.5,900),(3,2,3,12,360)");
    }
    QTemporaryDir dir;
    const QString old = dir.path() + "/old.bak", other = dir.path() + "/other.bak", lone = dir.path() + "/lone.bak";
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), old));
    // The table gone but the triggers that write it left behind: no bill could be saved.
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), lone));
    {
        sqlite3 *h = db::openSqliteFile(lone);
        ASSERT_EQ(sqlite3_exec(h, "drop table ss_stockmonths", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    {
        sqlite3 *h = db::openSqliteFile(old);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "select group_concat('drop trigger '||name,';') from sqlite_master where "
                                        "type='trigger' and (sql like '%ss_projectstretches%' or sql like '%ss_stockmonths%')",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const std::string drops = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        ASSERT_EQ(sqlite3_exec(h, (drops + ";drop table ss_projectstretches;drop table ss_stockmonths").c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        // Moves the kept sums would have counted, had they been there.
        ASSERT_EQ(sqlite3_exec(h, "update ss_sale set billstate=2 where saleid=2;"
                                  "update ss_sale set billdate='2024-06-02' where saleid=3;"
                                  "update pp_purchase set billstate=2 where purchaseid=2;"
                                  "update ss_goodsdetail set qty=7.25 where goodsdetailid=42",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    ASSERT_NO_THROW(db::copyDatabase(old, other));
    {
        sqlite3 *h = db::openSqliteFile(other);
        ASSERT_EQ(sqlite3_exec(h, "drop table aa_unit", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    QVector<RestoreEntry> entries;
    EXPECT_EQ(VerifyBackupFile(other, entries), "验证备份文件失败！详细信息：other.bak：不是本软件的数据文件（缺少数据表“aa_unit”）");
    EXPECT_EQ(VerifyBackupFile(lone, entries), "验证备份文件失败！详细信息：lone.bak：不是本软件的数据文件（缺少数据表“ss_stockmonths”）");

    ASSERT_EQ(VerifyBackupFile(old, entries), QString());
    ASSERT_EQ(RestoreBackupFiles(entries), QString());
    // Brought to this program's schema before it came in.
    ASSERT_EQ(m.app.scalar("select count(*) from sqlite_master where name in ('ss_projectstretches','ss_stockmonths')"), "2");

    db::Connection c(DbConnDefName);
    for (const auto &[b, e] : {std::pair{QDate(2024, 5, 1), QDate(2024, 5, 31)}, std::pair{QDate(2024, 5, 16), QDate(2024, 6, 30)},
                               std::pair{QDate(2024, 4, 1), QDate(2024, 4, 30)}}) {
        db::ResultSet got;
        ASSERT_EQ(QueryStockSummary(StockGoodsWhere(false, {}), b, e, &got), "");
        const db::ResultSet want = c.query(StockSummaryOneStatement(StockGoodsWhere(false, {}), b, e));
        ASSERT_EQ(got.rows.size(), 3);
        ASSERT_EQ(got.rows.size(), want.rows.size());
        for (int r = 0; r < want.rows.size(); ++r)
            for (const QString &f : StockFigureFields())
                EXPECT_NEAR(got.value(r, f).toDouble(), RoundStatFigure(want.value(r, f).toDouble()), 1e-9)
                    << b.toString("yyyy-MM-dd").toStdString() << " " << r << " " << f.toStdString();
    }
    db::ResultSet may;
    ASSERT_EQ(QueryStockSummary(StockGoodsWhere(false, {}), QDate(2024, 5, 1), QDate(2024, 5, 31), &may), "");
    EXPECT_DOUBLE_EQ(may.value(0, "by_start_qty").toDouble(), 40);      // the voided stock-in bill counts nowhere
    EXPECT_DOUBLE_EQ(may.value(0, "by_curout_qty").toDouble(), 4 * 1.5); // notes 1, 4, 5, 6
    EXPECT_DOUBLE_EQ(may.value(2, "by_curin_qty").toDouble(), 0);

    RefreshProjectTotals(c, 1);
    EXPECT_EQ(c.scalar("select t_c_qty from aa_company where companyid=1").toInt(), 5);
    EXPECT_DOUBLE_EQ(c.scalar("select t_g_qty from aa_company where companyid=1").toDouble(),
                     c.scalar("select sum(c_g_qty) from ss_sale where billstate=0 and companyid=1").toDouble());
}

// The restored file's own backup log stops at its backup; the archives made since are listed
// again, the restore is in the system log, and the file keeps its permissions and owner.
TEST(Restore, BackupLogStaysWholeAndTheRestoreIsLogged)
{
    AppWithModule m;
    QTemporaryDir usb;
    const QString first = usb.path() + "/first.zip", gone = usb.path() + "/gone.zip";
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime().addSecs(-30), first), "备份成功！");
    ASSERT_EQ(BackupData(0, QDateTime::currentDateTime().addSecs(-20), QString()), QString());
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime().addSecs(-10), gone), "备份成功！");
    const QString logged = "select group_concat(bakfile,'|') from (select bakfile from xt_baklog order by bakdate)";
    const QStringList before = m.app.scalar(logged).split('|');
    ASSERT_EQ(before.size(), 3);
    ASSERT_TRUE(QFile::remove(gone));

    const PrivateDataFile data;
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(first, entries), QString());
    ASSERT_EQ(RestoreBackupFiles(entries, first), QString());

    EXPECT_EQ(m.app.scalar(logged).split('|'), before.mid(0, 2));
    EXPECT_EQ(m.app.scalar("select count(distinct baklogid) from xt_baklog"), "2");
    const QString row = m.app.scalar("select opcontent from xt_log where logflag=100");
    EXPECT_TRUE(row.startsWith("【恢复数据】备份文件：" + first + "，数据文件：" + entries[0].name + "，恢复前的数据保存为："
                               + KeptDataFolder()))
        << row.toStdString();
    // The row shows in the system log like the other tasks' rows: no bill code of its own.
    EXPECT_EQ(m.app.scalar("select billcode from xt_log where logflag=100"), "");
    // The key counter moved with the rows carried over: the next backup gets a key of its own.
    ASSERT_EQ(BackupData(0, QDateTime::currentDateTime(), QString()), QString());
    EXPECT_EQ(m.app.scalar("select count(distinct baklogid) from xt_baklog"), "3");
    data.expectKept();
}

TEST(Restore, BareCopyAndUntickedTemplates)
{
    AppWithModule m;
    setMarker(m.app, "copy");
    QTemporaryDir dir;
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/Mine.BAK"));
    setMarker(m.app, "old");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/Mine.BAK", entries), QString());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "Mine.BAK");
    EXPECT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_EQ(marker(m.app), "copy");
    EXPECT_FALSE(QDir(m.app.file("Print")).exists() && !QDir(m.app.file("Print")).isEmpty());
}

// A damaged data file, the usual reason for a restore, is replaced all the same: its backup
// log cannot be read, so none is carried over.
TEST(Restore, DamagedDataFileIsReplaced)
{
    AppWithModule m;
    setMarker(m.app, "copy");
    QTemporaryDir dir;
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/c.bak"));
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/c.bak", entries), QString());
    db::ConnectionPool::instance().closeAll();
    {
        QFile f(DataFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const int page = scalarOf(DataFilePath(), "pragma page_size").toInt();
        const int root = scalarOf(DataFilePath(), "select rootpage from sqlite_master where name='xt_baklog'").toInt();
        ASSERT_GT(root, 1);
        ASSERT_TRUE(f.seek(qint64(root - 1) * page));
        f.write(QByteArray(page, char(0x5A)));
    }
    ASSERT_NE(db::checkDatabase(DataFilePath()), "ok");
    EXPECT_EQ(RestoreBackupFiles(entries, dir.path() + "/c.bak"), QString());
    EXPECT_EQ(marker(m.app), "copy");
    EXPECT_EQ(db::checkDatabase(DataFilePath()), "ok");
}

// Another program writes to the file past the busy wait: nothing is replaced, and neither is
// the outcome lost when its log row cannot be written either: the journal stays, and the next
// start tells it once.
TEST(Restore, FileWrittenByAnotherProgramIsNotReplacedAndTheOutcomeIsNotLost)
{
    AppWithModule m;
    setMarker(m.app, "copy");
    QTemporaryDir dir;
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/c.bak"));
    setMarker(m.app, "old");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/c.bak", entries), QString());
    const QString r = whileAnotherProgramWrites([&] { return RestoreBackupFiles(entries); });
    EXPECT_TRUE(r.startsWith("恢复备份文件失败！详细信息：写入数据文件“" + DataFilePath() + "”失败：")) << r.toStdString();
    EXPECT_EQ(marker(m.app), "old");
    EXPECT_TRUE(QDir(KeptDataFolder()).isEmpty());
    EXPECT_EQ(m.app.scalar("select count(*) from xt_log where logflag=100"), "0");
    EXPECT_EQ(RestoreJournals().size(), 1);
    // The next start: nothing was replaced, said once.
    const QString told = FinishInterruptedRestore();
    EXPECT_TRUE(told.startsWith("上次恢复数据未完成，数据未改变")) << told.toStdString();
    EXPECT_EQ(RestoreJournals(), QStringList());
    EXPECT_EQ(m.app.scalar("select count(*) from xt_log where logflag=100 and opcontent like '【恢复数据】%'"), "1");
    EXPECT_EQ(FinishInterruptedRestore(), QString());
    // The staged file is as it was, for another try, which now succeeds.
    EXPECT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_EQ(marker(m.app), "copy");
    EXPECT_EQ(m.app.scalar("select count(*) from xt_log where logflag=100 and opcontent like '【恢复数据】%'"), "1");
}

} // namespace
