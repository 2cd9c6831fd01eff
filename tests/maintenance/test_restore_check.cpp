// The check of a backup before it is offered: a data member that is no data file of ours is
// refused by its first megabyte, unpacking leaves the disk its reserve, and a template named
// twice in an archive is staged once.
#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <thread>
#include <zip.h>

#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "platform/db/db_head.h"
#include "zip_fixtures.h"

using namespace mainttest;

namespace {

const QString kFailed = QStringLiteral("验证备份文件失败！详细信息：");
const QString kDataMember = QStringLiteral("12.1_a_手动备份_1_data.bak");

QString mb(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1) + " MB"; }

// An archive of one member of `size` zero bytes, deflated as it is read: no gigabyte in memory.
void makeZerosZip(const QString &path, const QString &member, zip_uint64_t size)
{
    struct Zeros
    {
        zip_uint64_t size, pos = 0;
    };
    auto callback = [](void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto *z = static_cast<Zeros *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            z->pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min(len, z->size - z->pos);
            std::memset(data, 0, size_t(n));
            z->pos += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = z->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            std::memset(data, 0, 2 * sizeof(int));
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            delete z;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
        }
    };
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    zip_source_t *src = zip_source_function(za, callback, new Zeros{size});
    ASSERT_NE(src, nullptr);
    const zip_int64_t idx = zip_file_add(za, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(idx, 0);
    ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1), 0);
    ASSERT_EQ(zip_close(za), 0);
}

// The most bytes the staging folder held while `check` ran.
qint64 mostStagedDuring(const std::function<void()> &check)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> most{0};
    std::thread sampler([&] {
        while (!stop) {
            qint64 total = 0;
            QDirIterator it(StagingFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                total += it.fileInfo().size();
            }
            most = std::max<qint64>(most, total);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    check();
    stop = true;
    sampler.join();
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
    if (QStorageInfo(m.app.path()).bytesAvailable() < (qint64(3) << 30))
        GTEST_SKIP() << "too little free disk for a gigabyte's room";
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    makeZerosZip(d + "zeros.zip", kDataMember, zip_uint64_t(1) << 30);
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
        const qint64 most = mostStagedDuring([&] { r = VerifyBackupFile(d + file, entries); });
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

// The reserve a test sets: an archive stating more than the disk can give above it is refused
// before a byte is unpacked, and with the reserve the program picks, it comes back.
TEST(RestoreCheck, StatedSizeThatWouldCrossTheReserveIsRefusedBeforeUnpacking)
{
    AppWithModule m;
    QTemporaryDir dir;
    makeZip(dir.path() + "/big.zip", {{kDataMember, paddedDataFile(dir.path(), 40 << 20)}});
    QVector<files::ZipMember> members;
    ASSERT_EQ(files::listZip(dir.path() + "/big.zip", &members), QString());
    QDir().mkpath(StagingFolder());
    RestoreDiskReserve = QStorageInfo(StagingFolder()).bytesAvailable() - (8 << 20);
    QVector<RestoreEntry> entries;
    QString r;
    const qint64 most = mostStagedDuring([&] { r = VerifyBackupFile(dir.path() + "/big.zip", entries); });
    const qint64 reserve = RestoreDiskReserve;
    RestoreDiskReserve = -1;
    EXPECT_TRUE(r.startsWith(kFailed + "备份文件解压需要 " + mb(members[0].size) + "，磁盘剩余空间 ")) << r.toStdString();
    EXPECT_TRUE(r.endsWith("，其中 " + mb(reserve) + " 须留给数据文件的保存，空间不足，请清理磁盘后再恢复")) << r.toStdString();
    EXPECT_EQ(most, 0);
    EXPECT_TRUE(entries.isEmpty());
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/big.zip", entries), QString());
    EXPECT_EQ(entries.size(), 1);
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

// One target, one staged file: of two members naming one template the last counts, as the last
// data file does, and what is said is what is on disk.
TEST(RestoreCheck, TemplateNamedTwiceIsStagedOnceAndTheLastCounts)
{
    AppWithModule m;
    m.app.exec("insert or replace into xt_log(logid,op_name) values(999999,'copy')");
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    db::ConnectionPool::instance().closeAll();
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "c.bak"));
    makeZip(d + "dup.zip", {{kDataMember, readFile(d + "c.bak")},
                            {"Print/Sample_Sale.rpt", "<report v='first'/>"},
                            {"Sample_Sale.rpt", "<report v='second'/>"}});
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report v='old'/>");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(d + "dup.zip", entries), QString());
    ASSERT_EQ(entries.size(), 3);
    bool replaced = false;
    EXPECT_EQ(RestoreBackupFiles(entries, d + "dup.zip", &replaced), QString());
    EXPECT_TRUE(replaced);
    EXPECT_EQ(readFile(m.app.file("Print/Sample_Sale.rpt")), "<report v='second'/>");
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "copy");
    const QString row = m.app.scalar("select opcontent from xt_log where logflag=100 order by logid desc limit 1");
    EXPECT_TRUE(row.endsWith("，打印样式1个")) << row.toStdString();
    EXPECT_EQ(QDir(m.app.file("Print")).entryList(QDir::Files | QDir::Hidden), QStringList{"Sample_Sale.rpt"});
}

} // namespace
