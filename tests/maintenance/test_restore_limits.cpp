// Restore of an archive that would unpack to far more than it holds: refused with the reason
// before the disk fills, nothing staged.
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "zip_fixtures.h"

using namespace mainttest;

TEST(Restore, ArchiveThatUnpacksBeyondReasonIsRefusedWithTheReason)
{
    AppWithModule m;
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "good.bak"));
    makeZip(d + "bomb.zip", {{"12.1_a_手动备份_1_data.bak", QByteArray(64 << 20, '\0')}});
    makeZip(d + "overrun.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "good.bak")}});
    setStatedSize(d + "overrun.zip", 4096);
    makeZip(d + "good.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "good.bak")}});

    const QString failed = "验证备份文件失败！详细信息：备份文件中的“12.1_a_手动备份_1_data.bak”";
    const struct { const char *file; QString message; } cases[] = {
        {"bomb.zip", failed + "压缩后只有"},
        {"overrun.zip", failed + "解压后超出了它记录的大小"},
        {"good.zip", QString()},
    };
    for (const auto &c : cases) {
        QVector<RestoreEntry> entries;
        const QString r = VerifyBackupFile(d + c.file, entries);
        EXPECT_TRUE(r.startsWith(c.message) && r.isEmpty() == c.message.isEmpty()) << c.file << ": " << r.toStdString();
        EXPECT_EQ(entries.size(), c.message.isEmpty() ? 1 : 0) << c.file;
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(QDir(StagingFolder()).isEmpty()) << c.file;
        }
    }
}
