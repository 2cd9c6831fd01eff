// Restore of archives that would unpack to far more than they should: refused with the reason
// before the disk fills, nothing staged; while every archive the program makes comes back,
// however well it packs.
#include <QDateTime>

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
    makeZip(d + "overrun.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "good.bak")}});
    setStatedSize(d + "overrun.zip", 4096);
    makeZip(d + "good.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "good.bak")}});
    QVector<QPair<QString, QByteArray>> many{{"12.1_a_手动备份_1_data.bak", readFile(d + "good.bak")}};
    for (int i = 0; i < RestoreMaxMembers; ++i)
        many.push_back({QString("Print/s%1.rpt").arg(i), "<Report/>"});
    makeZip(d + "many.zip", many);

    const QString failed = "验证备份文件失败！详细信息：";
    const struct { const char *file; QString message; } cases[] = {
        {"overrun.zip", failed + "备份文件中的“12.1_a_手动备份_1_data.bak”解压后超出了它记录的大小"},
        {"many.zip", failed + QString("备份文件中有 %1 个文件，超过了 %2 个").arg(RestoreMaxMembers + 1).arg(RestoreMaxMembers)},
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

// A data file whose freed pages are zeros (cleared of a large import) packs far beyond any
// ratio a hostile archive is judged by elsewhere; the program's own archive of it restores.
TEST(Restore, ArchiveOfAFileOfEmptyPagesComesBack)
{
    AppWithModule m;
    m.app.exec("create table big(b blob)");
    m.app.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<4096) "
               "insert into big select zeroblob(8192) from n");
    {
        db::Connection c(DbConnDefName);
        c.exec("pragma secure_delete=on");
        c.exec("drop table big");
        c.exec("pragma secure_delete=off");
    }
    m.app.exec("insert or replace into xt_log(logid,op_name) values(999999,'packed')");
    db::ConnectionPool::instance().closeAll();
    const QString archive = m.app.file("own.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    QVector<files::ZipMember> members;
    ASSERT_EQ(files::listZip(archive, &members), QString());
    ASSERT_EQ(members.size(), 1);
    EXPECT_GT(members[0].size, 200 * members[0].packed) << members[0].size << " from " << members[0].packed;

    m.app.exec("update xt_log set op_name='later' where logid=999999");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "packed");
}
