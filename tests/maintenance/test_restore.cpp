// Restore: what is refused before anything is replaced, and a restore from an archive made by
// the backup engine.
#include <QDateTime>
#include <sqlite3.h>

#include "core/error_log.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "zip_fixtures.h"
#include "platform/files/ini_file.h"

using namespace mainttest;

namespace {

void setMarker(TestAppDir &app, const QString &text)
{
    app.exec("insert or replace into xt_log(logid,op_name) values(999999,'" + text + "')");
}
QString marker(TestAppDir &app) { return app.scalar("select op_name from xt_log where logid=999999"); }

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
    makeZip(d + "absolute.zip", {{"/tmp/evil.rpt", "<report/>"}});
    makeZip(d + "damaged.zip", {{"12.1_a_手动备份_1_data.bak", damaged}});
    makeZip(d + "newer.zip", {{"12.1_a_手动备份_1_data.bak", readFile(d + "newer.bak")}});
    makeZip(d + "foreign.zip", {{"x.bak", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')}});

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
    // An archive without data file or template lists nothing and says nothing.
    makeZip(d + "empty.zip", {{"readme.txt", "hello"}});
    QVector<RestoreEntry> entries;
    EXPECT_EQ(VerifyBackupFile(d + "empty.zip", entries), QString());
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(marker(m.app), "current");
    EXPECT_EQ(db::checkDatabase(DataFilePath()), "ok");
}

TEST(Restore, ArchiveOfTheBackupEngineComesBackWithItsTemplates)
{
    AppWithModule m;
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report v='backup'/>");
    setMarker(m.app, "new");
    Clt_DM1->B_print0 = 1;
    const QString archive = m.app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(m.app, "old");
    writeFile(m.app.file("Print/Sample_Sale.rpt"), "<report v='changed'/>");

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
    EXPECT_EQ(readFile(m.app.file("Print/Sample_Sale.rpt")), "<report v='backup'/>");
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

TEST(Restore, FileHeldByAnotherProgramIsNotReplaced)
{
    AppWithModule m;
    setMarker(m.app, "copy");
    QTemporaryDir dir;
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/c.bak"));
    setMarker(m.app, "old");
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/c.bak", entries), QString());
    // A connection outside the pool (another program) keeps the file open.
    sqlite3 *other = db::openSqliteFile(DataFilePath());
    sqlite3_exec(other, "select count(*) from xt_log", nullptr, nullptr, nullptr);
    RestoreBusyMs = 300;
    const QString r = RestoreBackupFiles(entries);
    RestoreBusyMs = 10000;
    sqlite3_close(other);
    EXPECT_TRUE(r.startsWith("恢复备份文件失败！详细信息：")) << r.toStdString();
    EXPECT_EQ(marker(m.app), "old");
    // The staged file is back for another try, which now succeeds.
    EXPECT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_EQ(marker(m.app), "copy");
}

} // namespace
