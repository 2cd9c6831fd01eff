// Backups of several programs on one program folder: each run stages in a folder of its own,
// an archive without the data file's copy is never taken for a backup, and a failed copy names
// the file that failed.
#include <QDateTime>
#include <csignal>
#include <iostream>
#include <string>
#include <sys/resource.h>

#include "core/bak_cfg.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "platform/files/held_temp.h"
#include "maintenance_fixture.h"

using namespace mainttest;

namespace {

constexpr char kDirVar[] = "KMX_BAKSTAGE_DIR";
constexpr char kTimeVar[] = "KMX_BAKSTAGE_TIME";
constexpr char kHoldVar[] = "KMX_BAKSTAGE_HOLD";

QString archiveOf(const QDateTime &time)
{
    return DefaultBackupFolder() + BackupBaseName(0, CurUserName, time) + ".zip";
}

int logRows(const QString &file)
{
    return scalarOf(DataFilePath(), "select count(*) from xt_baklog where bakfile='" + file + "'").toInt();
}

struct Child
{
    QProcess p;
    QByteArray out;
    Child(const QString &dir, qint64 time, bool hold)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDirVar, dir);
        env.insert(kTimeVar, QString::number(time));
        if (hold)
            env.insert(kHoldVar, "1");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=Backup.DISABLED_StagingChild", "--gtest_also_run_disabled_tests"});
    }
    // Waits until the child printed `line` or ended.
    void waitFor(const QByteArray &line)
    {
        while (!out.contains(line) && p.state() != QProcess::NotRunning && p.waitForReadyRead(120000))
            out += p.readAllStandardOutput();
    }
    void finish()
    {
        p.closeWriteChannel();
        p.waitForFinished(120000);
        out += p.readAllStandardOutput();
    }
};

} // namespace

// The copy fails on the side that failed: a source that is no database names the source; a
// copy that cannot be written (the file size limit stands in for a broken disk) names the copy.
TEST(Backup, CopyFailureNamesTheFileThatFailed)
{
    AppWithModule m;
    {
        db::Connection c(DbConnDefName);
        addNoise(c, 2 << 20);
    }
    const QString target = m.app.file("out/copy.bak");
    QDir().mkpath(m.app.file("out"));
    const QString notDb = m.app.file("not.db");
    writeFile(notDb, QByteArray(64 << 10, 'x'));

    auto messageOf = [&](const QString &source, bool limitWrites) {
        struct rlimit old;
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (limitWrites) {
            struct rlimit small = old;
            small.rlim_cur = 256 << 10;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        QString what;
        try {
            db::copyDatabase(source, target);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return what;
    };
    const QString reading = messageOf(notDb, false);
    EXPECT_TRUE(reading.contains(notDb)) << reading.toStdString();
    EXPECT_FALSE(reading.contains(target)) << reading.toStdString();
    const QString writing = messageOf(DataFilePath(), true);
    EXPECT_TRUE(writing.contains(target)) << writing.toStdString();
    EXPECT_FALSE(writing.contains(DataFilePath())) << writing.toStdString();
}

// The check after packing wants the data file's copy in the archive at its size, even when the
// folder packed lost it (another run emptied it) and archive and folder agree.
TEST(Backup, ArchiveCheckWantsTheWholeDataMember)
{
    AppWithModule m;
    const QString folder = m.app.file("stage/");
    const QString member = "12.1_管理员_退出备份_20240515120000_data.bak";
    QDir().mkpath(folder);
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), folder + member));
    writeFile(folder + "Print/送货单.fr3", "template");
    const qint64 size = QFileInfo(folder + member).size();
    const QString whole = m.app.file("whole.zip");
    ASSERT_EQ(files::zipFolder(folder, whole), QString());
    EXPECT_EQ(VerifyBackupArchive(whole, folder, member, size), QString());
    EXPECT_TRUE(VerifyBackupArchive(whole, folder, member, size + 1).contains("不完整")) << VerifyBackupArchive(whole, folder, member, size + 1).toStdString();

    ASSERT_TRUE(QFile::remove(folder + member));
    const QString lacking = m.app.file("lacking.zip");
    ASSERT_EQ(files::zipFolder(folder, lacking), QString());
    ASSERT_EQ(files::verifyZipOfFolder(lacking, folder), QString()); // what the check alone used to see
    EXPECT_EQ(VerifyBackupArchive(lacking, folder, member, size), "备份文件中没有数据文件“" + member + "”");
}

// A run whose staged copy went missing before packing fails: no archive, no log row.
TEST(Backup, RunWithoutTheDataCopyFailsAndLeavesNothing)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 1;
    writeFile(m.app.file("Print/送货单.fr3"), "template");
    const QDateTime time = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    BackupStagedHook = [](const QString &run) {
        for (const QString &f : QDir(run).entryList({"*_data.bak"}, QDir::Files))
            QFile::remove(run + "/" + f);
    };
    const QString r = BackupData(0, time, QString());
    BackupStagedHook = nullptr;
    EXPECT_TRUE(r.startsWith("校验备份文件“")) << r.toStdString();
    EXPECT_TRUE(r.contains("没有数据文件")) << r.toStdString();
    EXPECT_FALSE(QFile::exists(archiveOf(time)));
    EXPECT_EQ(logRows(archiveOf(time)), 0);
    EXPECT_EQ(QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Where the file system keeps no locks a run stages in a folder of its own all the same and
// leaves nothing in the staging folder.
TEST(Backup, WithoutFolderLocksARunBacksUpAndLeavesNothing)
{
    AppWithModule m;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    files::failRunLocksForTest(ENOLCK);
    const QString r = BackupData(0, time, QString());
    files::failRunLocksForTest(0);
    EXPECT_EQ(r, QString());
    EXPECT_TRUE(QFile::exists(archiveOf(time)));
    EXPECT_EQ(logRows(archiveOf(time)), 1);
    EXPECT_EQ(QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Two programs on one folder back up at once, the first held at its staging step while the
// second starts (clearing the staging folder as a starting program does), backs up and checks
// its archive as the restore does. Both archives hold the data and pass the restore's check;
// with the same second's name, the one left under it is whole.
TEST(Backup, TwoProgramsBackingUpAtOnceEachArchiveHoldsTheData)
{
    for (const int apart : {0, 1}) {
        SCOPED_TRACE(apart);
        AppWithModule m;
        {
            db::Connection c(DbConnDefName);
            insertNote(c, 1);
        }
        db::ConnectionPool::instance().closeAll();
        const qint64 first = QDateTime::currentSecsSinceEpoch();
        Child a(AppPath, first, true);
        a.waitFor("staged\n");
        ASSERT_TRUE(a.out.contains("staged\n")) << a.out.toStdString();
        Child b(AppPath, first + apart, false);
        b.finish();
        a.finish();
        for (Child *c : {&a, &b}) {
            EXPECT_TRUE(c->out.contains("result:\n")) << c->out.toStdString();
            EXPECT_TRUE(c->out.contains("verify::data\n")) << c->out.toStdString();
        }
        CurUserName = QStringLiteral("王五");
        for (const qint64 t : {first, first + apart}) {
            const QString archive = archiveOf(QDateTime::fromSecsSinceEpoch(t));
            QVector<RestoreEntry> entries;
            EXPECT_EQ(VerifyBackupFile(archive, entries), QString()) << archive.toStdString();
            EXPECT_TRUE(memberNames(archive).contains(QFileInfo(archive).completeBaseName() + "_data.bak")) << memberNames(archive).join(",").toStdString();
            EXPECT_GE(logRows(archive), 1);
            const QString copy = unpackDataMember(archive, m.app.file(QString("unpacked%1").arg(t)));
            EXPECT_EQ(scalarOf(copy, "select count(*) from ss_sale where saleid=1"), "1");
        }
        ClearStagingFolder();
        EXPECT_EQ(QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// One program of the test above: backs up at the given second (held at its staging step until
// told to go on when asked), then checks its archive as the restore does.
TEST(Backup, DISABLED_StagingChild)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP();
    const bool hold = qEnvironmentVariableIsSet(kHoldVar);
    if (!hold) // a program starting on the folder empties its staging folder
        delete new TClt_DM1;
    BackupStagedHook = [hold](const QString &) {
        std::cout << "staged" << std::endl;
        if (hold) {
            std::string line;
            std::getline(std::cin, line);
        }
    };
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qEnvironmentVariable(kTimeVar).toLongLong());
    const QString result = BackupData(0, time, QString());
    BackupStagedHook = nullptr;
    std::cout << "result:" << result.toStdString() << std::endl;
    QVector<RestoreEntry> entries;
    const QString verify = VerifyBackupFile(archiveOf(time), entries);
    bool data = false;
    for (const RestoreEntry &e : std::as_const(entries))
        data = data || (e.flag == "0" && e.name == BackupBaseName(0, CurUserName, time) + "_data.bak");
    std::cout << "verify:" << verify.toStdString() << (data ? ":data" : ":none") << std::endl;
}
