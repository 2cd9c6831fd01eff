// Backups made to break the restore check: each is refused with the reason in the operator's
// words, nothing is staged, and the live data file and the print templates stay as they were.
#include <limits>

#include "hostile_files.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "zip_fixtures.h"

using namespace mainttest;

// Builds three zip files, runs each through VerifyBackupFile and compares the outcome with a
// marker row and the template bytes read beforehand. Two of them hold a schemaPage made with the
// largest 64-bit number; the third holds a good copy of the database beside a record with a false
// size. The cases share one app folder, so a change made by one would also show in those after it.
TEST(HostileArchives, CraftedBackupsAreRefusedAndChangeNothing)
{
    AppWithModule m;
    m.app.copyShippedTemplates();
    m.app.exec("insert or replace into xt_log(logid,op_name) values(999999,'live')");
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), d + "good.bak"));
    const QByteArray good = readFile(d + "good.bak");
    const QString dataMember = "12.1_a_手动备份_1_data.bak";
    const quint64 huge = std::numeric_limits<quint64>::max();
    makeZip(d + "name.zip", {{dataMember, hostile::schemaPage(23, huge)}});
    makeZip(d + "type.zip", {{dataMember, hostile::schemaPage(huge, 17, "table")}});
    // The first record declares its real size. The second holds one byte but declares 2^63-1, so a
    // signed 64-bit total of the two would overflow; the refusal has to name this second record.
    writeFile(d + "wrap.zip", hostile::zip64Archive({{dataMember, good, quint64(good.size())},
                                                     {"12.1_b_data.bak", "x", quint64(std::numeric_limits<qint64>::max())}}));
    const QString tpl = m.app.file("Print/Sample_Sale.rpt");
    const QByteArray tplBefore = readFile(tpl);
    ASSERT_FALSE(tplBefore.isEmpty());

    const QString failed = "验证备份文件失败！详细信息：";
    const struct { const char *file; QString reason; } cases[] = {
        {"name.zip", "数据文件已损坏"},
        {"type.zip", "数据文件已损坏"},
        {"wrap.zip", "备份文件中的“12.1_b_data.bak”记录的解压大小超出了任何磁盘的容量"},
    };
    for (const auto &c : cases) {
        QVector<RestoreEntry> entries;
        const QString r = VerifyBackupFile(d + c.file, entries);
        EXPECT_TRUE(r.startsWith(failed) && r.contains(c.reason)) << c.file << ": " << r.toStdString();
        EXPECT_FALSE(r.contains("std::") || r.contains("bad_alloc")) << r.toStdString();
        EXPECT_TRUE(entries.isEmpty()) << c.file;
        // A staging folder that is absent and one that is there but empty both count as nothing
        // staged.
        EXPECT_TRUE(!QDir(StagingFolder()).exists() || QDir(StagingFolder()).isEmpty()) << c.file;
        EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "live") << c.file;
        EXPECT_EQ(readFile(tpl), tplBefore) << c.file;
    }
}
