// Why a file could not be written, told in the operator's words by the error the system gave;
// the system's own text follows only as 详细信息.
#include <QDateTime>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

#include "core/storage_reason.h"
#include "maintenance/backup_data.h"
#include "maintenance_fixture.h"
#include "printing/print_styles.h"
#include "read_only_path.h"

using namespace mainttest;

namespace {

const QDateTime kTime = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());

// A small file system mounted read-only over `path` (as root only); `mounted` says whether it is.
struct ReadOnlyDisk
{
    const QByteArray folder;
    bool mounted = false;
    explicit ReadOnlyDisk(const QString &path) : folder(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        mounted = ::mount("kmxro", folder.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    }
    ~ReadOnlyDisk()
    {
        if (mounted)
            ::umount2(folder.constData(), MNT_DETACH);
    }
};

TEST(FileReasons, EachErrorHasItsReasonWhateverWordsTheLibraryUsed)
{
    struct Case
    {
        int error;
        const char *reason;
    };
    const Case cases[] = {
        {EACCES, "没有写入权限"},  {EPERM, "没有写入权限"},   {EROFS, "磁盘只读"},
        {ENOSPC, "磁盘已满"},      {EDQUOT, "磁盘已满"},      {ENOENT, "路径不存在"},
        {ENOTDIR, "路径不存在"},   {EIO, "读写磁盘时出错"},   {EMFILE, "读写文件时出错"},
        {ETXTBSY, "读写文件时出错"},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath("a.zip");
    for (const Case &c : cases) {
        const QString sys = QString::fromLocal8Bit(std::strerror(c.error));
        EXPECT_EQ(FileErrorReason(c.error), QString::fromUtf8(c.reason)) << sys.toStdString();
        // The C library's text with the path, the zip library's, and Qt's own (maybe translated).
        for (const QString &text : {sys + " (" + target + ")", "Write error: " + sys, qt_error_string(c.error)}) {
            const QString r = FileWriteReason(target, text);
            EXPECT_TRUE(r.startsWith(QString::fromUtf8(c.reason) + "（")) << r.toStdString() << " for " << text.toStdString();
            EXPECT_TRUE(r.endsWith("详细信息：" + text + "）")) << r.toStdString();
        }
    }
    // A full disk also says its room and what the write needed.
    const QString full = FileWriteReason(target, QString::fromLocal8Bit(std::strerror(ENOSPC)), 5 << 20);
    EXPECT_TRUE(full.contains(" 剩余") && full.contains("，需要5120KB；详细信息：")) << full.toStdString();
    // No text at all: the folder tells; a writable one with room says no more than that it failed.
    EXPECT_EQ(FileWriteReason(target, QString()), "读写文件时出错");
    EXPECT_EQ(FileWriteReason(dir.filePath("gone/deeper/a.zip"), "  "), "读写文件时出错");
}

// A folder this user may not write (as root: one made immutable, which refuses root too): the
// library's text and the folder alone both say so, and so do the backup and the style export.
TEST(FileReasons, UnwritableFolderSaysNoPermission)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report/>");
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    QDir().mkpath(locked);
    ReadOnlyPath guard(locked);
    if (!guard.ok())
        GTEST_SKIP() << "cannot make a folder read-only here";
    QTemporaryFile probe(locked + "/.zip_XXXXXX.part");
    ASSERT_FALSE(probe.open());
    const QString r = FileWriteReason(locked + "/a.zip", probe.errorString());
    EXPECT_TRUE(r.startsWith("没有写入权限（详细信息：")) << r.toStdString();
    EXPECT_EQ(FileWriteReason(locked + "/a.zip", "Unknown error"), "没有写入权限（详细信息：Unknown error）");
    const QString b = BackupData(3, kTime, locked + "/a.zip");
    EXPECT_TRUE(b.startsWith("备份失败！\r\n原因：写入备份文件“" + locked + "/a.zip”失败：没有写入权限（详细信息：")) << b.toStdString();
    const QString e = ExportStyleTemplate("Sample_Sale.rpt", locked + "/x.rpt");
    EXPECT_TRUE(e.startsWith("导出失败！\r\n原因：没有写入权限（详细信息：")) << e.toStdString();
    EXPECT_TRUE(ExportStyleTemplate("Sample_Sale.rpt", dir.filePath("no/such/x.rpt"))
                    .startsWith("导出失败！\r\n原因：路径不存在（详细信息："));
}

// A read-only disk is read-only, not full, though it has almost no room either.
TEST(FileReasons, ReadOnlyDiskIsNotCalledFull)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ro");
    ReadOnlyDisk disk(folder);
    if (!disk.mounted)
        GTEST_SKIP() << "no file system can be mounted here";
    QTemporaryFile probe(folder + "/.zip_XXXXXX.part");
    ASSERT_FALSE(probe.open());
    EXPECT_TRUE(FileWriteReason(folder + "/a.zip", probe.errorString()).startsWith("磁盘只读（详细信息："));
    EXPECT_EQ(FileWriteReason(folder + "/a.zip", "Unknown error", 1 << 30), "磁盘只读（详细信息：Unknown error）");
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    const QString b = BackupData(3, kTime, folder + "/a.zip");
    EXPECT_TRUE(b.startsWith("备份失败！\r\n原因：写入备份文件“" + folder + "/a.zip”失败：磁盘只读（详细信息：")) << b.toStdString();
    EXPECT_FALSE(b.contains("磁盘已满") || b.contains("空间")) << b.toStdString();
}

} // namespace
