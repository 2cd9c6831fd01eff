// The room a backup asks for when a disk runs out: the packed archive's where the archive goes,
// the staging folder's where the copies are made, each beside what that disk has left.
#include <QStorageInfo>
#include <QTemporaryDir>

#include "maintenance/backup_data.h"
#include "maintenance_fixture.h"
#include "platform/files/zip_size.h"

using namespace mainttest;

namespace {

const QDateTime kTime = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());

QString kb(qint64 bytes) { return QString::number((bytes + 1023) / 1024) + "KB"; }
QString freeOn(const QString &folder) { return " 剩余" + QString::number(QStorageInfo(folder).bytesAvailable() / 1024) + "KB"; }

TEST(BackupRoom, PackedSizeIsWhatTheArchiveWritten)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    // A file large enough to be deflated on every core, and small ones, one in a subfolder.
    QByteArray large;
    for (qint64 i = 0; large.size() < (9 << 20); ++i)
        large += QByteArray::number(i * 7919) + ",C30,泵送\n";
    writeFile(src + "/data.bak", large);
    writeFile(src + "/Print/a.rpt", QByteArray(3000, 'a'));
    writeFile(src + "/b.txt", "b");
    ASSERT_EQ(files::zipFolder(src, dir.path() + "/out.zip"), QString());
    QString error;
    EXPECT_EQ(files::zippedFolderSize(src, files::kZipLevel, &error), QFileInfo(dir.path() + "/out.zip").size()) << error.toStdString();
    EXPECT_EQ(files::zippedFolderSize(dir.path() + "/missing", files::kZipLevel, &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

// An archive that does not fit where it goes: the message gives the archive's own size, the
// size with which the same backup then fits, not that of the unpacked copies.
TEST(BackupRoom, FullTargetAsksForThePackedArchive)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    QTemporaryDir dir;
    const QString folder = dir.path() + "/usb", archive = folder + "/c.zip";
    SmallDisk disk(folder, "1m");
    if (!disk.mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    writeFile(folder + "/filler", QByteArray(QStorageInfo(folder).bytesAvailable() - (12 << 10), 'x'));
    const QString r = BackupData(3, kTime, archive);
    ASSERT_TRUE(r.startsWith("备份失败！\r\n原因：写入备份文件“" + archive + "”失败：磁盘已满（")) << r.toStdString();
    const QString left = freeOn(folder);
    ASSERT_TRUE(QFile::remove(folder + "/filler"));
    ASSERT_EQ(BackupData(3, kTime, archive), "备份成功！");
    const qint64 packed = QFileInfo(archive).size();
    EXPECT_LT(packed, QFileInfo(DataFilePath()).size() / 2); // the case: a copy that packs well
    EXPECT_TRUE(r.contains(left + "，需要" + kb(packed) + "；")) << r.toStdString() << " archive " << packed;
}

// A staging folder on a disk too small for the copies: their size, the templates' included,
// beside the room that disk has once the part copied is gone.
TEST(BackupRoom, FullStagingAsksForTheCopies)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 1;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), QByteArray(40 << 10, 'r'));
    {
        db::Connection c(DbConnDefName);
        addNoise(c, 1 << 20);
    }
    const qint64 pages = m.app.scalar("pragma page_count").toLongLong() * m.app.scalar("pragma page_size").toLongLong();
    SmallDisk disk(StagingFolder(), "512k");
    if (!disk.mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    QTemporaryDir dir;
    const QString r = BackupData(3, kTime, dir.path() + "/c.zip");
    // The copy is staged in the run's own folder inside the staging folder.
    const QString copy = "/12.1_管理员_手动备份_" + kTime.toString("yyyyMMddHHmmss") + "_data.bak";
    EXPECT_TRUE(r.startsWith("备份失败！\r\n原因：复制数据文件到“" + StagingFolder() + BackupRunPrefix())) << r.toStdString();
    EXPECT_TRUE(r.contains(copy + "”失败：磁盘已满（")) << r.toStdString();
    EXPECT_TRUE(r.contains(freeOn(StagingFolder()) + "，需要" + kb(pages + (40 << 10)) + "；")) << r.toStdString();
    EXPECT_TRUE(QDir(StagingFolder()).isEmpty());
}

} // namespace
