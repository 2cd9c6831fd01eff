// The backup engine: archive names and members, the log row, the folder rules, the consistent
// copy, the purge by age and the settings it reads.
#include <QDateTime>
#include <QDirIterator>
#include <QSet>
#include <atomic>
#include <sys/stat.h>
#include <thread>

#include "core/error_log.h"
#include "core/text_routines.h"
#include "log_reader.h"
#include "core/bak_cfg.h"
#include "maintenance/backup_data.h"
#include "maintenance/leftovers.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "platform/files/held_temp.h"
#include "platform/files/ini_file.h"

using namespace mainttest;

namespace {

// Backups are stamped now: older ones would fall to the purge that follows each backup.
const QDateTime kTime = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
const QString kStamp = kTime.toString("yyyyMMddHHmmss");

QStringList archivesIn(const QString &folder)
{
    return QDir(folder).entryList({"*.zip"}, QDir::Files, QDir::Name);
}

TEST(Backup, ExitArchiveHoldsTheDataCopyNamedLikeIt)
{
    AppWithModule m;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report/>");
    CurUserName = QStringLiteral("王'五");
    Clt_DM1->B_print0 = 0;
    EXPECT_EQ(BackupData(0, kTime, QString()), QString());

    const QString folder = m.app.file("自动备份数据");
    ASSERT_EQ(archivesIn(folder), QStringList({"12.1_王'五_退出备份_" + kStamp + ".zip"}));
    const QString archive = folder + "/" + archivesIn(folder).first();
    EXPECT_EQ(memberNames(archive), QStringList({"12.1_王'五_退出备份_" + kStamp + "_data.bak"}));
    // The log row, the operator's apostrophe included; the staging folder is empty again.
    EXPECT_EQ(m.app.scalar("select accountname||'|'||bakdate||'|'||operator||'|'||bakfile from xt_baklog"),
              "退出备份|" + kTime.toString("yyyy-MM-dd HH:mm:ss") + "|王'五|" + archive);
    EXPECT_TRUE(QDir(m.app.file("T_Zip")).isEmpty());
    EXPECT_FALSE(IniFile(m.app.file("config.ini")).readString("Bak_Cfg", "B_lastdate0").isEmpty());
    EXPECT_TRUE(Clt_DM1->AttachmentList.isEmpty()); // no send-out target is on
}

TEST(Backup, TemplatesGoUnderPrintAndTheManualArchiveWhereChosen)
{
    AppWithModule m;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report a/>");
    writeFile(m.app.file("Print/sub/Mine2.rpt"), "<report b/>");
    Clt_DM1->B_print0 = 1;
    Clt_DM1->F_flag = 1; // a send-out target on: the archive is handed over
    const QString chosen = m.app.file("picked/my backup"); // no ".zip": used as typed
    QDir().mkpath(m.app.file("picked"));
    writeFile(chosen, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')); // an older, empty archive
    EXPECT_EQ(BackupData(3, kTime, chosen), "备份成功！");
    EXPECT_EQ(memberNames(chosen), QStringList({"12.1_管理员_手动备份_" + kStamp + "_data.bak",
                                                "Print/Sample_Sale.rpt", "Print/sub/Mine2.rpt"}));
    EXPECT_EQ(Clt_DM1->AttachmentList, QStringList({"", chosen, "12.1.zip"}));
    EXPECT_EQ(m.app.scalar("select accountname from xt_baklog"), "手动备份");
    // No folder left to the archive: nothing besides it in the chosen folder.
    EXPECT_EQ(QDir(m.app.file("picked")).entryList(QDir::Files | QDir::Hidden), QStringList({"my backup"}));
}

TEST(Backup, FolderRulesAndNamesWithoutSeparators)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    // A missing configured folder falls back to the default one.
    Clt_DM1->B_path = m.app.file("nowhere/");
    CurUserName = QStringLiteral("a/b\\c");
    ASSERT_EQ(BackupData(0, kTime, QString()), QString());
    EXPECT_EQ(archivesIn(m.app.file("自动备份数据")), QStringList({"12.1_a_b_c_退出备份_" + kStamp + ".zip"}));
    // An existing folder is used, with or without its closing separator.
    QDir().mkpath(m.app.file("mine"));
    for (const QString &p : {m.app.file("mine"), m.app.file("mine/")}) {
        Clt_DM1->B_path = p;
        ASSERT_EQ(BackupData(0, kTime.addSecs(p.endsWith('/') ? 1 : 2), QString()), QString());
    }
    EXPECT_EQ(archivesIn(m.app.file("mine")).size(), 2);
    EXPECT_EQ(SafeFileNamePart("x/../y\\z"), "x_.._y_z");
}

TEST(Backup, NothingOnExitWhenSwitchedOffAndNeverOverTheDataFile)
{
    AppWithModule m;
    Clt_DM1->B_flag0 = 0;
    BackupOnExit();
    EXPECT_FALSE(QDir(m.app.file("自动备份数据")).exists());
    EXPECT_EQ(m.app.scalar("select count(*) from xt_baklog"), "0");

    // A manual backup is never written over one of the program's own files, nor over a file
    // that is no archive: each is refused with the reason and left alone.
    m.app.exec("insert into xt_log(logid,op_name) values(1,'mark')");
    writeFile(m.app.file("config.ini"), "[Other]\nMoreSoft=0\n");
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report/>");
    writeFile(m.app.file("notes.txt"), "a note");
    QDir().mkpath(m.app.file("folder.zip"));
    const struct { QString target; const char *why; } cases[] = {
        {DataFilePath(), "是本软件自己的文件"},
        {m.app.file("config.ini"), "是本软件自己的文件"},
        {m.app.file("Print/Sample_Sale.rpt"), "是本软件自己的文件"},
        {m.app.file("Print/new.zip"), "是本软件自己的文件"},
        {m.app.file("notes.txt"), "已存在且不是备份文件"},
        {m.app.file("folder.zip"), "是一个文件夹"},
    };
    for (const auto &c : cases) {
        const QByteArray before = readFile(c.target);
        const QString r = BackupData(3, kTime, c.target);
        EXPECT_TRUE(r.startsWith("备份失败！\r\n原因：") && r.contains("“" + c.target + "”" + c.why)) << r.toStdString();
        EXPECT_EQ(readFile(c.target), before) << c.target.toStdString();
    }
    EXPECT_FALSE(QFile::exists(m.app.file("Print/new.zip")));
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=1"), "mark");
    EXPECT_EQ(db::checkDatabase(DataFilePath()), "ok");
    EXPECT_EQ(m.app.scalar("select count(*) from xt_baklog"), "0");
    EXPECT_TRUE(readTodayErrorLog().contains("[S_10000]"));
}

// A backup is whole and logged, or it fails saying which step failed and why, and leaves
// nothing: no archive under its name, no part file, no log row.
TEST(Backup, FailsWholeWithTheStepAndTheReasonAndLeavesNothing)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 1;
    const QString folder = m.app.file("usb");
    QDir().mkpath(folder);
    auto nothingLeft = [&](const char *context) {
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << context;
        EXPECT_EQ(m.app.scalar("select count(*) from xt_baklog"), "0") << context;
        EXPECT_TRUE(QDir(m.app.file("T_Zip")).isEmpty()) << context;
    };
    // A template that cannot be read (a link to nothing) is not silently left out.
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report/>");
    ASSERT_TRUE(QFile::link(m.app.file("gone.rpt"), m.app.file("Print/Broken.rpt")));
    QString r = BackupData(3, kTime, folder + "/a.zip");
    EXPECT_TRUE(r.startsWith("备份失败！\r\n原因：复制打印样式失败：复制“" + m.app.file("Print/Broken.rpt") + "”失败："))
        << r.toStdString();
    nothingLeft("template");
    ASSERT_TRUE(QFile::remove(m.app.file("Print/Broken.rpt")));

    // More files than a restore takes: refused here, not found out at the restore.
    writeFile(m.app.file("Print/Other.rpt"), "<report/>");
    RestoreMaxMembers = 2;
    r = BackupData(3, kTime, folder + "/many.zip");
    RestoreMaxMembers = 1000;
    EXPECT_TRUE(r.startsWith("备份失败！\r\n原因：复制打印样式失败：备份中有3个文件，恢复时最多只能有2个")) << r.toStdString();
    nothingLeft("too many files");

    // The log row cannot be written: the finished archive goes again.
    m.app.exec("create trigger no_log before insert on xt_baklog begin select raise(abort,'log refused'); end");
    r = BackupData(3, kTime, folder + "/b.zip");
    EXPECT_TRUE(r.startsWith("备份失败！\r\n原因：写入备份日志失败：")) << r.toStdString();
    nothingLeft("log row");
    m.app.exec("drop trigger no_log");

    // A disk too small for the archive: the step, the archive's own name and the disk's room.
    {
        db::Connection c(DbConnDefName);
        addNoise(c, 3 << 20);
    }
    SmallDisk disk(folder, "1m");
    if (!disk.mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    r = BackupData(3, kTime, folder + "/c.zip");
    EXPECT_TRUE(r.startsWith("备份失败！\r\n原因：写入备份文件“" + folder + "/c.zip”失败：磁盘已满")) << r.toStdString();
    nothingLeft("small disk");
    // The exit backup says the same in the same words, naming its archive.
    Clt_DM1->B_path = folder + "/";
    r = BackupData(0, kTime, QString());
    EXPECT_TRUE(r.startsWith("写入备份文件“" + folder + "/12.1_管理员_退出备份_" + kStamp + ".zip”失败：磁盘已满"))
        << r.toStdString();
    nothingLeft("exit backup");
}

TEST(Backup, CopyHoldsRowsCommittedByAConnectionStillOpen)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    // 500 committed rows while a connection stays open.
    db::Connection keep(DbConnDefName);
    {
        db::Transaction tx(keep);
        for (int i = 1; i <= 500; ++i)
            keep.exec("insert into xt_log(logid,op_name) values(?1,'w')", {i});
        tx.commit();
    }
    QTemporaryDir bytes;

    ASSERT_EQ(BackupData(3, kTime, m.app.file("b.zip")), "备份成功！");
    const QString copy = unpackDataMember(m.app.file("b.zip"), bytes.path() + "/x");
    EXPECT_EQ(scalarOf(copy, "select count(*) from xt_log"), "500");
    EXPECT_EQ(db::checkDatabase(copy), "ok");
    EXPECT_EQ(scalarOf(copy, "pragma journal_mode"), "delete"); // stands alone, no side file needed
}

TEST(Backup, TakenWhileAnotherThreadSavesHoldsEveryEarlierNote)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    std::atomic<qint64> committed{0};
    std::atomic<bool> stop{false};
    // Two writers on connections of their own keep saving notes all along.
    auto writer = [&](qint64 first) {
        db::Connection c(DbConnDefName);
        for (qint64 k = first; !stop; k += 2) {
            insertNote(c, k);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            qint64 prev = committed.load();
            while (k > prev && !committed.compare_exchange_weak(prev, k)) {
            }
        }
    };
    std::thread w1(writer, 1), w2(writer, 2);
    QTemporaryDir out;
    for (int round = 0; round < 3; ++round) {
        while (committed.load() < 200 * (round + 1))
            std::this_thread::yield();
        // The notes committed before the backup starts, each with its eight lines.
        QSet<qint64> before;
        {
            db::Connection probe(DbConnDefName);
            for (const db::Row &r : probe.query("select saleid from ss_sale").rows)
                before.insert(r.value(0).toLongLong());
        }
        const QString archive = out.path() + QString("/r%1.zip").arg(round);
        ASSERT_EQ(BackupData(3, kTime.addSecs(round), archive), "备份成功！");
        const QString copy = unpackDataMember(archive, out.path() + QString("/u%1").arg(round));
        EXPECT_EQ(db::checkDatabase(copy), "ok");
        QSet<qint64> held;
        for (const QString &k : scalarOf(copy, "select group_concat(saleid) from ss_sale").split(','))
            held.insert(k.toLongLong());
        EXPECT_TRUE(held.contains(before)) << before.size() << " before, " << held.size() << " held";
        EXPECT_EQ(scalarOf(copy, "select count(*) from ss_sale s where (select count(*) from ss_goodsdetail d "
                                 "where d.saleid=s.saleid)<>8"), "0");
    }
    stop = true;
    w1.join();
    w2.join();
}

TEST(Backup, PurgeByAgeAtTheDayBoundaryOfAutomaticArchivesOnly)
{
    AppWithModule m;
    const QDate today(2024, 5, 15);
    const QString dir = m.app.file("自动备份数据/");
    QTemporaryDir chosen, usb;
    const QString mine = chosen.path() + "/", stick = usb.path() + "/";
    const QString exitKind = "退出备份", manual = "手动备份";
    struct Row { int id; QString kind; QString date; QString file; bool stays; };
    const QVector<Row> rows = {
        {1, exitKind, "2024-04-15 23:59:59", dir + "a.zip", true},     // 30 days before: kept
        {2, exitKind, "2024-04-14 23:59:59", dir + "b.zip", false},    // 31 days before: purged with its file
        {3, exitKind, "2024-04-14 00:00:00", dir + "gone.zip", false}, // its file already gone: the row goes all the same
        {4, exitKind, "2024-05-15 08:00:00", dir + "c.zip", true},
        {5, exitKind, "2024-01-01 08:00:00", dir + "keep.db", false},  // a row naming something that is no archive: the file stays
        {6, "软件定时备份", "2024-01-01 08:00:00", mine + "d.zip", false}, // the backup folder set in B_path
        {7, manual, "2024-01-01 08:00:00", dir + "m.zip", true},       // by hand, even in the backup folder
        {8, manual, "2024-01-01 08:00:00", stick + "u.zip", true},     // by hand on a stick
        {9, exitKind, "2024-01-01 08:00:00", stick + "e.zip", true},   // outside the backup folders
    };
    for (const Row &r : rows) {
        if (!r.file.endsWith("gone.zip"))
            writeFile(r.file, r.file.endsWith(".zip") ? QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') : "data");
        m.app.exec(QString("insert into xt_baklog(baklogid,accountname,bakdate,bakfile) values(%1,'%2','%3','%4')")
                       .arg(QString::number(r.id), r.kind, r.date, r.file));
    }
    PurgeOldBackups(0, mine, today);
    EXPECT_EQ(m.app.scalar("select count(*) from xt_baklog"), "9");
    PurgeOldBackups(30, mine, today);
    EXPECT_EQ(m.app.scalar("select group_concat(baklogid) from (select baklogid from xt_baklog order by baklogid)"), "1,4,7,8,9");
    for (const Row &r : rows) {
        if (!r.file.endsWith("gone.zip")) {
            EXPECT_EQ(QFile::exists(r.file), r.stays || r.file.endsWith(".db")) << r.id;
        }
    }
    EXPECT_FALSE(IsDeletableArchive(DataFilePath()));
}

// A backup cut short leaves its packing folder beside the archives; the next backup removes the
// ones no running program holds, by their locks and never by their age, and nothing else.
TEST(Backup, NextBackupRemovesThePackingFoldersOfOnesCutShort)
{
    AppWithModule m;
    const QString dir = m.app.file("自动备份数据/");
    QDir().mkpath(dir);
    // A run killed while packing: its folder, the library's half-written archive in it, and its
    // lock file, which nobody holds any more.
    writeFile(dir + ".backup_zip_AbC123/12.1_x.zip", QByteArray(4096, 'x'));
    writeFile(dir + ".backup_zip_AbC123/.zipping_Q1w2E3/part.zip.xYz789", QByteArray(4096, 'x'));
    writeFile(dir + ".backup_zip_AbC123.lock", QByteArray());
    // Another program's backup still packing, begun long ago.
    const files::HeldTempFolder running(dir, ".backup_zip_");
    ASSERT_EQ(running.error(), QString());
    writeFile(running.path() + "/12.1_y.zip", QByteArray(4096, 'y'));
    const QStringList notOurs = {".backup_zip_AbC1234/a", ".zip_AbC123.part", "notes.part"};
    for (const QString &f : notOurs)
        writeFile(dir + f, QByteArray(4096, 'x'));
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    for (const QString &f : {running.path() + "/12.1_y.zip", dir + ".zip_AbC123.part"}) {
        QFile h(f);
        ASSERT_TRUE(h.open(QIODevice::ReadWrite) && h.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(BackupData(0, kTime, QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(dir + ".backup_zip_AbC123"));
    EXPECT_FALSE(QFileInfo::exists(dir + ".backup_zip_AbC123.lock"));
    EXPECT_TRUE(QFileInfo::exists(running.path() + "/12.1_y.zip"));
    for (const QString &f : notOurs)
        EXPECT_TRUE(QFileInfo::exists(dir + f)) << f.toStdString();
    EXPECT_EQ(archivesIn(dir).size(), 1);
    // The backup's own packing folder is gone with it.
    const QString held = QFileInfo(running.path()).fileName();
    const QStringList left = QDir(dir).entryList({".backup_zip_*", ".zipping_*"}, QDir::AllEntries | QDir::Hidden);
    EXPECT_EQ(QSet<QString>(left.cbegin(), left.cend()), QSet<QString>({".backup_zip_AbC1234", held, held + ".lock"}));
}

TEST(Backup, CopiesKeptByRestoresAgeOutButTheNewestStays)
{
    AppWithModule m;
    const QDate today(2024, 5, 15);
    const QString kept = KeptDataFolder(), base = QFileInfo(DataFilePath()).completeBaseName();
    auto copyOf = [&](const char *stamp) { return base + "_" + stamp + ".db"; };
    // (The second restore of a second keeps its copy as "_2".)
    for (const QString &name : {copyOf("20240101080000"), copyOf("20240414235959"), copyOf("20240414235959_2"),
                                QString("notes.db"), QString("other_20240101080000.db")})
        writeFile(kept + name, "copy");
    PurgeOldBackups(30, QString(), today);
    // All copies are old: the newest of them stays, and what a restore did not make.
    EXPECT_EQ(QDir(kept).entryList(QDir::Files, QDir::Name),
              QStringList({copyOf("20240414235959_2"), "notes.db", "other_20240101080000.db"}));
    // An empty copy is the name a restore under way made: the newest copy of data stays beside it.
    writeFile(kept + copyOf("20240515080000"), "");
    PurgeKeptDataCopies(30, today);
    EXPECT_EQ(QDir(kept).entryList({base + "*"}, QDir::Files, QDir::Name),
              QStringList({copyOf("20240414235959_2"), copyOf("20240515080000")}));
    QFile::remove(kept + copyOf("20240515080000"));
    writeFile(kept + copyOf("20240415000000"), "copy");
    PurgeKeptDataCopies(30, today);
    EXPECT_EQ(QDir(kept).entryList({base + "*"}, QDir::Files, QDir::Name), QStringList({copyOf("20240415000000")}));
    PurgeKeptDataCopies(0, today.addYears(1));
    EXPECT_EQ(QDir(kept).entryList({base + "*"}, QDir::Files).size(), 1);
    // The start-up ages them out as well, on days without a backup.
    const QString now = base + "_" + QDateTime::currentDateTime().toString("yyyyMMddHHmmss") + ".db";
    writeFile(kept + now, "copy");
    EXPECT_EQ(ClearMaintenanceLeftovers(30), QString());
    EXPECT_EQ(QDir(kept).entryList({base + "*"}, QDir::Files), QStringList({now}));
}

TEST(BackupSettings, LoaderReadsEveryKeyAndMovesAnOverdueTime)
{
    QTemporaryDir dir;
    const QString ini = dir.path() + "/config.ini";
    BakCfgFields d;
    LoadBakCfgFields(d, ini, QDateTime::currentDateTime()); // no file: the load defaults
    EXPECT_EQ(std::make_tuple(d.B_flag0, d.B_flag1, d.B_flag2, d.B_print0, d.B_intervaldays, d.B_retentiondays,
                              d.E_port, d.F_port, d.E_flag, d.F_flag, d.B_N_flag, d.B_N_expires_in),
              std::make_tuple(1, 0, 0, 1, 1, 30, 25, 21, 0, 0, 0, 0));
    EXPECT_TRUE(d.B_cfgdate.isEmpty() && d.B_nextdate1.isEmpty() && d.BackupTimeOfDay.isEmpty());
    EXPECT_FALSE(QFile::exists(ini));

    writeFile(ini, "[Bak_Cfg]\r\nB_flag0=0\r\nB_flag1=1\r\nB_flag2=1\r\nB_print0=0\r\nB_intervaldays=3\r\n"
                   "B_cfgdate=2024-01-01 02:30:00\r\nB_path=/srv/bak/\r\nB_retentiondays=7\r\nB_nextdate1=2024-05-14 02:30:00\r\n"
                   "[Email_Cfg]\r\nE_flag=1\r\nE_host=smtp.example.com\r\nE_port=465\r\nE_username=a@b.c\r\nE_password=pw\r\n"
                   "E_rcvname=x@y.z,u@v.w\r\n[Ftp_Cfg]\r\nF_flag=1\r\nF_host=ftp.example.com\r\nF_port=2121\r\nF_username=fu\r\n"
                   "F_password=fp\r\nF_folder=/b\r\n[Baidu_NetDisk_Cfg]\r\nB_N_flag=1\r\nB_N_code=c1\r\nB_N_folder=/apps/x\r\n"
                   "B_N_username=nu\r\nB_N_password=np\r\nB_N_access_token=at\r\nB_N_refresh_token=rt\r\nB_N_expires_in=2592000\r\n"
                   "B_N_date_token=2024-05-01 10:00:00\r\n");
    BakCfgFields c;
    const QDateTime now(QDate(2024, 5, 15), QTime(10, 0, 0));
    LoadBakCfgFields(c, ini, now);
    EXPECT_EQ(std::make_tuple(c.B_flag0, c.B_flag1, c.B_flag2, c.B_print0, c.B_intervaldays, c.B_retentiondays),
              std::make_tuple(0, 1, 1, 0, 3, 7));
    EXPECT_EQ(QStringList({c.B_cfgdate, c.B_path, c.BackupTimeOfDay}),
              QStringList({"2024-01-01 02:30:00", "/srv/bak/", "02:30:00"}));
    EXPECT_EQ(QStringList({c.E_host, c.E_username, c.E_password, c.E_rcvname, QString::number(c.E_port), QString::number(c.E_flag)}),
              QStringList({"smtp.example.com", "a@b.c", "pw", "x@y.z,u@v.w", "465", "1"}));
    EXPECT_EQ(QStringList({c.F_host, c.F_username, c.F_password, c.F_folder, QString::number(c.F_port), QString::number(c.F_flag)}),
              QStringList({"ftp.example.com", "fu", "fp", "/b", "2121", "1"}));
    EXPECT_EQ(QStringList({c.B_N_code, c.B_N_folder, c.B_N_username, c.B_N_password, c.B_N_access_token, c.B_N_refresh_token,
                           c.B_N_date_token, QString::number(c.B_N_expires_in), QString::number(c.B_N_flag)}),
              QStringList({"c1", "/apps/x", "nu", "np", "at", "rt", "2024-05-01 10:00:00", "2592000", "1"}));
    // Yesterday's due time moved to today + 3 days at the set time, and written back.
    EXPECT_EQ(c.B_nextdate1, "2024-05-18 02:30:00");
    EXPECT_EQ(IniFile(ini).readString("Bak_Cfg", "B_nextdate1"), "2024-05-18 02:30:00");
    // The file holds passwords: it keeps its owner's and group's permissions, none for everyone.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(BackupSettings, EmptyDueTimeStillAheadTodayStaysInMemory)
{
    QTemporaryDir dir;
    const QString ini = dir.path() + "/config.ini";
    const QByteArray text = "[Bak_Cfg]\r\nB_cfgdate=2023-02-03 02:30:00\r\nB_intervaldays=3\r\n";
    writeFile(ini, text);
    BakCfgFields c;
    LoadBakCfgFields(c, ini, QDateTime(QDate(2024, 5, 15), QTime(1, 0, 0)));
    EXPECT_EQ(c.B_nextdate1, "2024-05-15 02:30:00");
    EXPECT_EQ(readFile(ini), text);
    // Once that time has passed the same file moves it on and keeps it.
    LoadBakCfgFields(c, ini, QDateTime(QDate(2024, 5, 15), QTime(3, 0, 0)));
    EXPECT_EQ(c.B_nextdate1, "2024-05-18 02:30:00");
    // A time that does not parse leaves the step alone.
    writeFile(ini, "[Bak_Cfg]\r\nB_cfgdate=soon\r\nB_nextdate1=later\r\n");
    BakCfgFields bad;
    LoadBakCfgFields(bad, ini, QDateTime::currentDateTime());
    EXPECT_EQ(bad.B_nextdate1, "later");
    EXPECT_TRUE(bad.BackupTimeOfDay.isEmpty());
}

} // namespace
