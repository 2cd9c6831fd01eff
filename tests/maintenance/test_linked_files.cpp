// config.ini and the data file may be symbolic links to files kept elsewhere: a save, a restore
// and a compaction replace the file the link names and leave the link, and what a run cut
// short leaves is known as the program's own and cleared at the next start.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "maintenance/backup_data.h"
#include "maintenance/compact_repair.h"
#include "maintenance/leftovers.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "platform/files/file_swap.h"
#include "platform/files/held_temp.h"
#include "platform/files/ini_file.h"

using namespace mainttest;

namespace {

QString linkTarget(const QString &link) { return QFileInfo(link).symLinkTarget(); }

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList filesIn(const QString &folder)
{
    return withoutHoldMarks(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System));
}

// The data file moved to "<app>/elsewhere/data.db", its old name now a relative link to it.
QString linkDataFile(const TestAppDir &app)
{
    db::ConnectionPool::instance().closeAll();
    const QString real = app.file("elsewhere/data.db");
    QDir().mkpath(app.file("elsewhere"));
    EXPECT_TRUE(QFile::rename(DataFilePath(), real));
    EXPECT_EQ(::symlink("elsewhere/data.db", QFile::encodeName(DataFilePath()).constData()), 0);
    return real;
}

void setMarker(const TestAppDir &app, const QString &text)
{
    app.exec("insert or replace into xt_log(logid,op_name) values(999999,'" + text + "')");
}
QString markerOf(const QString &file) { return scalarOf(file, "select op_name from xt_log where logid=999999"); }

TEST(LinkedFiles, ResolvedPathFollowsLinksToTheFileTheyName)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(d + "/a/b");
    QDir().mkpath(d + "/c");
    ASSERT_TRUE(QFile::link(d + "/a/b", d + "/lb"));                                    // a linked folder
    ASSERT_EQ(::symlink("../c/x.ini", QFile::encodeName(d + "/a/rel.ini").constData()), 0); // relative
    ASSERT_EQ(::symlink("../rel.ini", QFile::encodeName(d + "/lb/chain.ini").constData()), 0);
    const struct
    {
        QString path, resolved;
    } cases[] = {
        {d + "/a/plain.ini", d + "/a/plain.ini"}, // no link, need not exist
        {d + "/a/rel.ini", d + "/c/x.ini"},       // dangling: the file it would name
        {d + "/lb/chain.ini", d + "/c/x.ini"},    // ".." from the folder "lb" names, not from d
        {d + "/lb/../plain.ini", d + "/a/plain.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::resolvedPath(c.path), c.resolved) << c.path.toStdString();
}

TEST(LinkedFiles, ConfigBehindALinkIsWrittenThroughItKeepingItsMode)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("settings/plant.ini");
    writeFile(real, "[Email_Cfg]\r\nE_password=old\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    QDir().mkpath(dir.filePath("app"));
    const QString link = dir.filePath("app/config.ini");
    ASSERT_EQ(::symlink("../settings/plant.ini", QFile::encodeName(link).constData()), 0);
    for (const char *value : {"new", "newer"}) {
        IniFile ini(link);
        ini.writeString("Email_Cfg", "E_password", value);
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(linkTarget(link), real);
        EXPECT_EQ(IniFile(real).readString("Email_Cfg", "E_password"), value);
        EXPECT_EQ(modeOf(real), 0600u);
    }
    EXPECT_EQ(filesIn(dir.filePath("app")), QStringList({"config.ini"}));
    EXPECT_EQ(filesIn(dir.filePath("settings")), QStringList({"plant.ini"}));
}

const char *const kIniVar = "KMX_LINKED_INI";

// The child: saves a large config.ini over and over until it is killed.
TEST(LinkedFiles, DISABLED_SavingChild)
{
    const QString path = qEnvironmentVariable(kIniVar);
    if (path.isEmpty())
        GTEST_SKIP();
    IniFile ini(path);
    ini.writeString("Email_Cfg", "E_password", "secret");
    ini.writeString("Other", "Padding", QString(8 << 20, QChar('x')));
    std::printf("go\n");
    std::fflush(stdout);
    for (;;)
        ini.save();
}

// A save killed midway leaves a full copy of the settings, private from its creation, under a
// name the next start knows as the program's own and removes once no running program holds its
// lock; nothing else there goes with it, nor a copy of a save still going (another PC's).
TEST(LinkedFiles, SaveKilledMidwayLeavesAPrivateFileTheStartClears)
{
    TestAppDir app;
    const QString real = app.file("settings/plant.ini");
    writeFile(real, "[Other]\r\nMoreSoft=0\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0664), 0);
    ASSERT_EQ(::symlink("settings/plant.ini", QFile::encodeName(app.file("config.ini")).constData()), 0);
    writeFile(app.file("settings/plant.ini.backup"), "the plant's own copy");
    writeFile(app.file("settings/plant.ini.1_abcdef.swap"), "a run still going");
    files::RunLock going;
    ASSERT_TRUE(going.create(files::lockFileOf(app.file("settings/plant.ini.1_abcdef.swap"))));
    QStringList leftovers;
    for (int attempt = 0; attempt < 5 && leftovers.isEmpty(); ++attempt) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kIniVar, app.file("config.ini"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LinkedFiles.DISABLED_SavingChild", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray out;
        while (!out.contains("go\n") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        const QString own = "plant.ini." + QString::number(child.processId()) + "_";
        // Killed while a temporary of its own is there, half written; never readable by others
        // (at most by the file's own group, once it takes the file's mode).
        QElapsedTimer t;
        t.start();
        QStringList seen;
        while (seen.isEmpty() && t.elapsed() < 10000) {
            seen = filesIn(app.file("settings")).filter(own).filter(QRegularExpression("\\.swap$"));
            for (const QString &name : std::as_const(seen))
                EXPECT_EQ(modeOf(app.file("settings/" + name)) & ~0660u, 0u) << name.toStdString();
        }
        QThread::msleep(attempt * 3);
        child.kill();
        child.waitForFinished(30000);
        leftovers = filesIn(app.file("settings")).filter(own).filter(QRegularExpression("\\.swap$"));
    }
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_TRUE(leftovers[0].endsWith(".swap")) << leftovers[0].toStdString();
    EXPECT_EQ(modeOf(app.file("settings/" + leftovers[0])) & ~0660u, 0u);
    // The file itself is whole, one save or another, and the link stays a link.
    EXPECT_EQ(IniFile(app.file("config.ini")).readString("Email_Cfg", "E_password", "secret"), "secret");
    EXPECT_TRUE(QFileInfo(app.file("config.ini")).isSymLink());

    ClearMaintenanceLeftovers(0);
    EXPECT_EQ(filesIn(app.file("settings")),
              QStringList({"plant.ini", "plant.ini.1_abcdef.swap", "plant.ini.1_abcdef.swap.lock", "plant.ini.backup"}));
}

// A template put in place from a copy of this user's own by a start cut short leaves the copy
// in the print folder: the next start removes it, never a copy another run still holds, nor a
// name the program does not write.
TEST(LinkedFiles, StartClearsTemplateCopiesOfRunsThatEnded)
{
    TestAppDir app;
    writeFile(app.file("Print/送货单.rpt"), "template");
    writeFile(app.file("Print/送货单.rpt.4242_abcdef.swap"), "half a copy");
    writeFile(app.file("Print/送货单.rpt.4242_abcdef.swap.lock"), ""); // its run's lock, held by nobody
    writeFile(app.file("Print/对账单.rpt.1_ghijkl.swap"), "a run still going");
    files::RunLock going;
    ASSERT_TRUE(going.create(files::lockFileOf(app.file("Print/对账单.rpt.1_ghijkl.swap"))));
    writeFile(app.file("Print/notes.swap"), "not the program's");
    ClearMaintenanceLeftovers(0);
    EXPECT_EQ(filesIn(app.file("Print")), QStringList({"notes.swap", "对账单.rpt.1_ghijkl.swap",
                                                       "对账单.rpt.1_ghijkl.swap.lock", "送货单.rpt"}));
}

TEST(LinkedFiles, RestoreAndCompactionReplaceTheFileTheDataLinkNames)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    setMarker(m.app, "backup");
    const QString archive = m.app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(m.app, "before");
    const QString real = linkDataFile(m.app);
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);

    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    ASSERT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_EQ(linkTarget(DataFilePath()), real);
    EXPECT_EQ(markerOf(real), "backup");
    EXPECT_EQ(modeOf(real), 0640u);
    // The copy kept of the replaced data is that data, not a link to the file now in place.
    const QStringList kept = QDir(KeptDataFolder()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_FALSE(QFileInfo(KeptDataFolder() + kept[0]).isSymLink());
    EXPECT_EQ(markerOf(KeptDataFolder() + kept[0]), "before");

    setMarker(m.app, "compacted");
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    EXPECT_EQ(linkTarget(DataFilePath()), real);
    EXPECT_EQ(markerOf(real), "compacted");
    EXPECT_EQ(modeOf(real), 0640u);
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(filesIn(m.app.file("elsewhere")), QStringList({"data.db"}));
}

// The file a link names on another file system: it is replaced there through a copy of its own,
// and nothing is left beside it.
TEST(LinkedFiles, DataOnAnotherDiskIsReplacedThere)
{
    AppWithModule m;
    Clt_DM1->B_print0 = 0;
    setMarker(m.app, "backup");
    const QString archive = m.app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(m.app, "before");
    db::ConnectionPool::instance().closeAll();
    SmallDisk disk(m.app.file("elsewhere"), "64m");
    if (!disk.mounted)
        GTEST_SKIP() << "no file system can be mounted here";
    QFile::remove(DataFilePath() + "-wal");
    QFile::remove(DataFilePath() + "-shm");
    ASSERT_EQ(files::copyFileSynced(DataFilePath(), m.app.file("elsewhere/data.db")), QString());
    ASSERT_TRUE(QFile::remove(DataFilePath()));
    ASSERT_EQ(::symlink("elsewhere/data.db", QFile::encodeName(DataFilePath()).constData()), 0);
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    ASSERT_EQ(RestoreBackupFiles(entries), QString());
    EXPECT_TRUE(QFileInfo(DataFilePath()).isSymLink());
    EXPECT_EQ(markerOf(m.app.file("elsewhere/data.db")), "backup");
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    EXPECT_TRUE(QFileInfo(DataFilePath()).isSymLink());
    EXPECT_EQ(markerOf(m.app.file("elsewhere/data.db")), "backup");
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(filesIn(m.app.file("elsewhere")), QStringList({"data.db"}));
}

// Starts the child of the crash tests (two threads saving notes while it restores or compacts)
// and kills it `killAfterUs` after it began (never when -1). Answers its output, and the time
// it took when it ran to its end.
QByteArray runCrashChild(const QString &dir, const QString &mode, const QString &archive, qint64 base,
                         qint64 killAfterUs, qint64 *msToDone = nullptr)
{
    return runKilledChild("MaintenanceCrash.DISABLED_Child",
                          {{"KMX_MAINT_CRASH_DIR", dir}, {"KMX_MAINT_CRASH_MODE", mode}, {"KMX_MAINT_CRASH_ARCHIVE", archive},
                           {"KMX_MAINT_CRASH_BASE", QString::number(base)}},
                          killAfterUs, msToDone);
}

QString checkedFile()
{
    db::ConnectionPool::instance().closeAll();
    try {
        db::Connection c(DbConnDefName);
        return c.scalar("pragma quick_check").toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Kills of a restore or a compaction of a linked data file while notes are saved on several
// connections: the link stays, and the file it names is the old one or the new one, whole.
TEST(LinkedFiles, RestoreOrCompactionKilledAtAnyMomentKeepsTheLinkAndAWholeFile)
{
    TestAppDir app;
    {
        db::Connection c(DbConnDefName);
        for (qint64 k = 1; k <= 1500; ++k)
            insertNote(c, k, QString(400, QChar(char16_t(u'a' + k % 26))));
    }
    setMarker(app, "new");
    const QString archive = app.file("new.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(app, "old");
    const QString real = linkDataFile(app);
    const QString snapshot = app.file("old.snapshot");
    ASSERT_NO_THROW(db::copyDatabase(real, snapshot));
    auto reset = [&] {
        db::ConnectionPool::instance().closeAll();
        for (const char *s : {"-wal", "-shm", "-journal"})
            QFile::remove(real + s);
        ASSERT_EQ(files::copyFileSynced(snapshot, real + ".reset"), QString());
        ASSERT_EQ(files::replaceFile(real + ".reset", DataFilePath()), QString());
    };
    const unsigned seed = unsigned(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (const char *mode : {"restore", "compact"}) {
        reset();
        qint64 ms = -1;
        const QByteArray calib = runCrashChild(app.path(), mode, archive, 1000000, -1, &ms);
        ASSERT_GE(ms, 0) << calib.toStdString();
        ASSERT_EQ(markerOf(real), QString(mode) == "restore" ? "new" : "old");
        int outcomes[2] = {0, 0};
        for (int round = 0; round < 8; ++round) {
            reset();
            const qint64 killAt = qint64(rng() % quint64(ms * 1300 + 1));
            runCrashChild(app.path(), mode, archive, 1000000 * (round + 2), killAt);
            const std::string context = QString("%1 round %2, kill after %3 us").arg(mode).arg(round).arg(killAt).toStdString();
            EXPECT_EQ(linkTarget(DataFilePath()), real) << context;
            ASSERT_EQ(checkedFile(), "ok") << context;
            const QString marker = markerOf(real);
            ASSERT_TRUE(marker == "old" || marker == "new") << context << " " << marker.toStdString();
            ++outcomes[marker == "new"];
            // The next start clears what the kill left beside the link and beside the file.
            ClearMaintenanceLeftovers(0);
            EXPECT_EQ(filesIn(app.file("elsewhere")).filter(QRegularExpression("^data\\.db\\.")), QStringList()) << context;
            EXPECT_EQ(QDir(app.path()).entryList({"*.restore", "*.compact*", "*.parked*", "*.swap"}, QDir::Files | QDir::Hidden),
                      QStringList()) << context;
            EXPECT_TRUE(QFileInfo(DataFilePath()).isSymLink()) << context;
        }
        // A compaction keeps the data: its rounds all read "old", from the old file or the new.
        std::printf("%s: %d rounds read the old data, %d the new (%lld ms whole)\n", mode, outcomes[0], outcomes[1], ms);
    }
}

} // namespace
