// The check of a backup before it is offered: a data member that is no data file of ours is
// refused by its first megabyte, unpacking leaves the disk its reserve, a template is read as
// the print engine reads it, an archive with nothing to restore is refused at once, and a
// template named twice in an archive is staged once.
#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <atomic>
#include <cstdio>
#include <limits>
#include <sqlite3.h>
#include <thread>

#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "streamed_zip.h"
#include "platform/db/db_head.h"
#include "platform/files/zip_archive.h"
#include "zip_fixtures.h"

using namespace mainttest;

namespace {

const QString kFailed = QStringLiteral("验证备份文件失败！详细信息：");
const QString kDataMember = QStringLiteral("12.1_a_手动备份_1_data.bak");

QString mb(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1) + " MB"; }

qint64 stagedBytes()
{
    qint64 total = 0;
    QDirIterator it(StagingFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Runs `check` on a staging disk that had `free` bytes free before it began, whatever others do
// to the real one; answers the most bytes the staging folder held when the unpacking asked for
// the free space (before it starts and after each piece it writes) or when a sampler looked.
// Beyond `cap` staged bytes the disk is full, so a check that unpacks what it should refuse
// stops there.
qint64 mostStagedDuring(qint64 free, const std::function<void()> &check, qint64 cap = std::numeric_limits<qint64>::max())
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> most{0};
    auto note = [&] {
        const qint64 now = stagedBytes();
        most = std::max<qint64>(most, now);
        return now;
    };
    files::setFreeSpaceProbe([&](const QString &) {
        const qint64 staged = note();
        return staged > cap ? 0 : free - staged;
    });
    std::thread sampler([&] {
        while (!stop) {
            note();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    check();
    stop = true;
    sampler.join();
    files::setFreeSpaceProbe({});
    return most;
}

// A copy of the data file grown by `bytes` of zeros: a file of ours that packs to little.
QByteArray paddedDataFile(const QString &dir, qint64 bytes)
{
    const QString file = dir + "/padded.bak";
    db::ConnectionPool::instance().closeAll();
    EXPECT_NO_THROW(db::copyDatabase(DataFilePath(), file));
    sqlite3 *h = db::openSqliteFile(file);
    EXPECT_EQ(sqlite3_exec(h, ("create table pad(b blob); insert into pad values(zeroblob(" + std::to_string(bytes) + "))").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    return readFile(file);
}

TEST(RestoreCheck, MemberThatIsNoDataFileOfOursIsRefusedWithinItsFirstMegabyte)
{
    AppWithModule m;
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    // A member of a gigabyte of zeros, deflated as it is written.
    ASSERT_TRUE(ziptest::writeStreamedZip(QFile::encodeName(d + "zeros.zip"),
                                          {{kDataMember.toUtf8(), ziptest::repeated({}, QByteArray(1, '\0'), qint64(1) << 30)}}));
    // Another program's database, larger than the megabyte that tells it.
    {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(d + "foreign.db").constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, "create table t(b blob); insert into t values(randomblob(3000000))", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    makeZip(d + "foreign.zip", {{kDataMember, readFile(d + "foreign.db")}});
    for (const char *file : {"zeros.zip", "foreign.zip"}) {
        QVector<RestoreEntry> entries;
        QString r;
        const qint64 most = mostStagedDuring(qint64(4) << 30, [&] { r = VerifyBackupFile(d + file, entries); }, 2 << 20);
        EXPECT_EQ(r, kFailed + kDataMember + "：不是本软件的数据文件") << file;
        EXPECT_LE(most, qint64(1) << 20) << file;
        EXPECT_TRUE(entries.isEmpty()) << file;
        EXPECT_TRUE(QDir(StagingFolder()).isEmpty()) << file;
    }
}

// The first megabyte of our data file, and of the copy a backup holds, holds its whole schema:
// the check finds our settings table there. A shorter head leaves the judgement to the full
// check after unpacking.
TEST(RestoreCheck, SchemaOfOurDataFileIsReadFromItsFirstMegabyte)
{
    AppWithModule m;
    const QString archive = m.app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    QTemporaryDir dir;
    const QString copy = unpackDataMember(archive, dir.path());
    db::ConnectionPool::instance().closeAll();
    const QStringList tables = scalarOf(DataFilePath(), "select group_concat(name) from sqlite_master where type='table'")
                                   .split(',');
    ASSERT_GT(tables.size(), 30);
    for (const QString &file : {DataFilePath(), copy}) {
        const QByteArray head = readFile(file).left(files::kZipHeadBytes);
        const db::FileHead h = db::readFileHead(head);
        EXPECT_TRUE(h.isDatabase && h.tablesComplete) << file.toStdString();
        EXPECT_EQ(QSet<QString>(h.tables.begin(), h.tables.end()), QSet<QString>(tables.begin(), tables.end()));
        const db::FileHead part = db::readFileHead(head.left(h.pageSize));
        EXPECT_TRUE(part.isDatabase);
        EXPECT_FALSE(part.tablesComplete);
    }
    EXPECT_FALSE(db::readFileHead(QByteArray(4096, '\0')).isDatabase);
}

// The reserve a test sets, on a disk of known free space: an archive stating a byte more than the
// disk can give above the reserve is refused before a byte is unpacked, one that just fits is
// unpacked, and with the reserve the program picks it comes back.
TEST(RestoreCheck, StatedSizeThatWouldCrossTheReserveIsRefusedBeforeUnpacking)
{
    AppWithModule m;
    QTemporaryDir dir;
    const QString archive = dir.path() + "/big.zip";
    makeZip(archive, {{kDataMember, paddedDataFile(dir.path(), 40 << 20)}});
    QVector<files::ZipMember> members;
    ASSERT_EQ(files::listZip(archive, &members), QString());
    const qint64 stated = members[0].size;
    const qint64 free = qint64(1) << 30;
    for (const qint64 reserve : {free - stated + 1, free - stated, qint64(-1)}) {
        SCOPED_TRACE(reserve);
        RestoreDiskReserve = reserve;
        QVector<RestoreEntry> entries;
        QString r;
        const qint64 most = mostStagedDuring(free, [&] { r = VerifyBackupFile(archive, entries); });
        RestoreDiskReserve = -1;
        if (reserve == free - stated + 1) {
            EXPECT_EQ(r, kFailed + "备份文件解压需要 " + mb(stated) + "，磁盘剩余空间 " + mb(free) + "，其中 " + mb(reserve)
                             + " 须留给数据文件的保存，空间不足，请清理磁盘后再恢复");
            EXPECT_EQ(most, 0);
            EXPECT_TRUE(entries.isEmpty());
        } else {
            EXPECT_EQ(r, QString());
            EXPECT_EQ(entries.size(), 1);
        }
    }
}

const char *const kDiskApp = "KMX_RESERVE_DISK_APP";
const char *const kDiskBackup = "KMX_RESERVE_DISK_BACKUP";

TEST(RestoreCheck, DISABLED_SmallDiskChild)
{
    const QString dir = qEnvironmentVariable(kDiskApp);
    if (dir.isEmpty())
        GTEST_SKIP();
    AppPath = dir;
    InitConnectionPool();
    QVector<RestoreEntry> entries;
    const QString r = VerifyBackupFile(qEnvironmentVariable(kDiskBackup), entries);
    std::printf("result %s\n", r.toUtf8().constData());
    std::fflush(stdout);
}

// A small archive stating, truthfully, more than half of what a nearly full disk has free: the
// reserve the program picks keeps that half for the notes saved meanwhile.
TEST(RestoreCheck, ArchiveThatWouldNearlyFillTheDiskIsRefusedBeforeUnpacking)
{
    AppWithModule m;
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_SKIP() << "no mount namespace with a small file system here";
    QTemporaryDir dir;
    const QString archive = dir.path() + "/big.zip";
    makeZip(archive, {{kDataMember, paddedDataFile(dir.path(), 40 << 20)}});
    QVector<files::ZipMember> members;
    ASSERT_EQ(files::listZip(archive, &members), QString());
    db::ConnectionPool::instance().closeAll();
    QDir().mkpath(m.app.file("T_Zip"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDiskApp, m.app.path());
    env.insert(kDiskBackup, archive);
    child.setProcessEnvironment(env);
    child.start("unshare", {"-m", "sh", "-c",
                            "mount -t tmpfs -o size=64m kmxreserve \"$0\" && exec \"$1\" --gtest_also_run_disabled_tests "
                            "--gtest_filter=RestoreCheck.DISABLED_SmallDiskChild",
                            m.app.file("T_Zip"), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(60000));
    QString r;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("result "))
            r = QString::fromUtf8(line.mid(7));
    if (r.isEmpty() && child.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace with a small file system here";
    EXPECT_EQ(r, kFailed + "备份文件解压需要 " + mb(members[0].size)
                     + "，磁盘剩余空间 64.0 MB，其中 32.0 MB 须留给数据文件的保存，空间不足，请清理磁盘后再恢复");
}

// A template is read as the print engine reads it before anything is offered: one that does not
// read, whose page no printer takes, or that is no plain file is refused by its name, and the
// plant's templates stay as they are.
TEST(RestoreCheck, TemplateThatDoesNotReadOrIsNoPlainFileIsRefusedByName)
{
    AppWithModule m;
    m.app.copyShippedTemplates();
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    db::ConnectionPool::instance().closeAll();
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "c.bak"));
    const QByteArray data = readFile(d + "c.bak");
    const QByteArray good = readFile(m.app.file("Print/Sample_Sale.rpt"));
    ASSERT_TRUE(good.startsWith("<?xml")) << "the shipped template is in place";
    const QByteArray account = readFile(m.app.file("Print/Sample_Account.rpt"));
    const struct
    {
        const char *what;
        QVector<QPair<QString, QByteArray>> members;
        int link; // the member stored as a symbolic link, -1 none
        QString reason;
    } cases[] = {
        {"garbage beside good data", {{kDataMember, data}, {"Print/Sample_Sale.rpt", QByteArray("garbage\0\x01 not a template", 24)}}, -1,
         "Print/Sample_Sale.rpt：报表模板“Sample_Sale.rpt”已损坏"},
        {"a band of no kind, alone", {{"Print/Sample_Account.rpt", "<Report><Band type=\"Nope\"/></Report>"}}, -1,
         "Print/Sample_Account.rpt：报表模板“Sample_Account.rpt”已损坏，无法读取。\n第 1 行：区域类型“Nope”无效"},
        {"a page no printer takes", {{kDataMember, data}, {"Print/Sample_Sale.rpt", "<Report><Page width=\"2000\" height=\"2000\"/></Report>"}}, -1,
         "纸张宽度 2000 毫米超出了打印机能用的纸张范围（10～1200 毫米）"},
        {"a link, however it reads", {{kDataMember, data}, {"Print/Sample_Sale.rpt", good}}, 1,
         "备份文件中的“Print/Sample_Sale.rpt”不是普通文件"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        makeZip(d + "t.zip", c.members);
        if (c.link >= 0)
            markAsLink(d + "t.zip", c.link);
        QVector<RestoreEntry> entries;
        const QString r = VerifyBackupFile(d + "t.zip", entries);
        EXPECT_TRUE(r.startsWith(kFailed) && r.contains(c.reason)) << r.toStdString();
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_TRUE(QDir(StagingFolder()).isEmpty());
        EXPECT_EQ(readFile(m.app.file("Print/Sample_Sale.rpt")), good);
        EXPECT_EQ(readFile(m.app.file("Print/Sample_Account.rpt")), account);
    }
}

// An archive without data file or template is refused at once, before a byte is unpacked, with
// that reason (its member states 4 GB: unpacking it would have been refused for the disk).
TEST(RestoreCheck, ArchiveWithNothingToRestoreIsRefusedAtOnce)
{
    AppWithModule m;
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    makeZip(d + "empty.zip", {{"readme.txt", "hello"}});
    setStatedSize(d + "empty.zip", 0xfffffff0u);
    makeZip(d + "folders.zip", {{"Print/", ""}, {"notes.txt", "x"}});
    for (const char *file : {"empty.zip", "folders.zip"}) {
        QVector<RestoreEntry> entries;
        EXPECT_EQ(VerifyBackupFile(d + file, entries),
                  kFailed + "备份文件中没有可恢复的数据文件（.bak）或打印样式（.rpt），不是本软件的备份") << file;
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_TRUE(QDir(StagingFolder()).isEmpty());
    }
}

// One target, one staged file: of two members naming one template the last counts, as the last
// data file does, and what is said is what is on disk. The template replaced is kept beside the
// copy of the data, and the log row says where.
TEST(RestoreCheck, TemplateNamedTwiceIsStagedOnceAndTheLastCounts)
{
    AppWithModule m;
    m.app.exec("insert or replace into xt_log(logid,op_name) values(999999,'copy')");
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    db::ConnectionPool::instance().closeAll();
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "c.bak"));
    makeZip(d + "dup.zip", {{kDataMember, readFile(d + "c.bak")},
                            {"Print/Sample_Sale.rpt", "<Report v='first'/>"},
                            {"Sample_Sale.rpt", "<Report v='second'/>"}});
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<Report v='old'/>");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(d + "dup.zip", entries), QString());
    ASSERT_EQ(entries.size(), 3);
    bool replaced = false;
    QString keptTemplates;
    EXPECT_EQ(RestoreBackupFiles(entries, d + "dup.zip", &replaced, &keptTemplates), QString());
    EXPECT_TRUE(replaced);
    EXPECT_EQ(readFile(m.app.file("Print/Sample_Sale.rpt")), "<Report v='second'/>");
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "copy");
    EXPECT_EQ(QDir(m.app.file("Print")).entryList(QDir::Files | QDir::Hidden), QStringList{"Sample_Sale.rpt"});
    // The old template, kept in a folder of the restore's own beside the copy of the data.
    const QStringList folders = QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(folders[0].startsWith(KeptTemplatesPrefix()));
    EXPECT_EQ(keptTemplates, KeptDataFolder() + folders[0] + "/");
    EXPECT_EQ(QDir(keptTemplates).entryList(QDir::Files), QStringList{"Sample_Sale.rpt"});
    EXPECT_EQ(readFile(keptTemplates + "Sample_Sale.rpt"), "<Report v='old'/>");
    const QString row = m.app.scalar("select opcontent from xt_log where logflag=100 order by logid desc limit 1");
    EXPECT_TRUE(row.endsWith("，打印样式1个，恢复前的打印样式保存在：" + keptTemplates)) << row.toStdString();

    // A template new to the plant replaces none: nothing is kept for it. The kept folders age
    // with the copies of the data, the newest staying.
    QFile::remove(m.app.file("Print/Sample_Sale.rpt"));
    ASSERT_EQ(VerifyBackupFile(d + "dup.zip", entries), QString());
    EXPECT_EQ(RestoreBackupFiles(entries, d + "dup.zip", &replaced, &keptTemplates), QString());
    EXPECT_EQ(keptTemplates, QString());
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    ASSERT_TRUE(QDir().mkpath(KeptDataFolder() + KeptTemplatesPrefix() + "20200101000000"));
    PurgeKeptDataCopies(30);
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
}

} // namespace
