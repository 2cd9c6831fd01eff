// Other copies of the program keep saving notes through the save engine while a restore or a
// compaction runs, to its end or killed at a random moment: every note reported saved is in the
// data file in place or, once the backup's data came in, in the copy kept of the data before;
// no saver is told the file is damaged; notes begun after the restore are in the file in place.
// KMX_LIVE_FILE_ROUNDS=N runs N killed rounds of each (a few by default).
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "../save/save_fixture.h"
#include "maintenance/backup_data.h"
#include "maintenance/compact_repair.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "platform/files/file_swap.h"

using namespace mainttest;

namespace {

const char *const kDirVar = "KMX_LIVE_FILE_DIR";
const char *const kNameVar = "KMX_LIVE_FILE_NAME";
const char *const kModeVar = "KMX_LIVE_FILE_MODE";
const char *const kArchiveVar = "KMX_LIVE_FILE_ARCHIVE";

// Per group of savers ("r<round>"; a saver is "r<round>p<i>").
QString stopFile(const QString &dir, const QString &group) { return dir + "/savers." + group + ".stop"; }
// Exists from the moment the restore or compaction ended: notes begun later are marked so.
QString afterFile(const QString &dir, const QString &group) { return dir + "/savers." + group + ".after"; }

// A copy of the program saving notes in a loop, each marked "<name>-<n>" in its remark
// ("<name>-a<n>" when begun after the job ended), one line per outcome: "S mark" saved,
// "F mark text" refused or failed.
class Saver
{
public:
    Saver(const QString &dir, const QString &name) : name_(name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDirVar, dir);
        env.insert(kNameVar, name);
        p_.setProcessEnvironment(env);
        p_.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LiveFile.DISABLED_Saver", "--gtest_also_run_disabled_tests"});
        p_.waitForStarted(-1); // until then its state is not "running" and no output is awaited
    }
    // Reads on until `n` more notes are reported saved (or the saver ended).
    void awaitSaves(int n)
    {
        const int want = saves() + n;
        while (saves() < want && lines('F').size() < 20 && p_.state() == QProcess::Running && p_.waitForReadyRead(-1))
            out_ += p_.readAllStandardOutput();
    }
    void finish()
    {
        p_.waitForFinished(-1);
        out_ += p_.readAllStandardOutput();
    }
    int saves() const { return int(out_.count("\nS ") + out_.startsWith("S ")); }
    QByteArray output() const { return out_; }
    QStringList lines(char kind) const
    {
        QStringList out;
        for (const QByteArray &l : out_.split('\n'))
            if (l.startsWith(QByteArray(1, kind) + ' '))
                out << QString::fromUtf8(l.mid(2));
        return out;
    }

private:
    QString name_;
    QProcess p_;
    QByteArray out_;
};

QSet<QString> remarksIn(const QString &file)
{
    QSet<QString> out;
    const QString all = scalarOf(file, "select group_concat(m_remark,'|') from ss_sale where m_remark<>''");
    for (const QString &r : all.split('|', Qt::SkipEmptyParts))
        out.insert(r);
    return out;
}

// Every saved note in the file in place, or in the kept copy; notes begun after the job in
// the file in place; nobody told of a damaged file.
void expectEveryNote(const std::vector<std::unique_ptr<Saver>> &savers, const QString &kept, const std::string &context)
{
    db::ConnectionPool::instance().closeAll();
    ASSERT_EQ(db::checkDatabase(DataFilePath(), false), "ok") << context;
    const QSet<QString> live = remarksIn(DataFilePath());
    const QSet<QString> before = kept.isEmpty() ? QSet<QString>() : remarksIn(kept);
    int saved = 0;
    for (const auto &s : savers) {
        for (const QString &mark : s->lines('S')) {
            ++saved;
            if (mark.contains("-a"))
                EXPECT_TRUE(live.contains(mark)) << context << ": " << mark.toStdString() << " begun after the job";
            else
                EXPECT_TRUE(live.contains(mark) || before.contains(mark)) << context << ": " << mark.toStdString();
        }
        for (const QString &f : s->lines('F'))
            EXPECT_FALSE(f.contains("malformed") || f.contains("损坏")) << context << ": " << f.toStdString();
    }
    EXPECT_GT(saved, 0) << context << ": " << savers.front()->output().right(2000).toStdString();
}

// The data file with some megabytes of notes, marked; its backup marked "new".
QString prepareApp(TestAppDir &app)
{
    {
        db::Connection c(DbConnDefName);
        for (qint64 k = 1; k <= 2500; ++k)
            insertNote(c, k, QString(400, QChar(char16_t(u'a' + k % 26))));
    }
    app.exec("insert or replace into xt_log(logid,op_name) values(999999,'new')");
    writeFile(app.file("config.ini"), "[Bak_Cfg]\r\nB_print0=0\r\n");
    const QString archive = app.file("new.zip");
    EXPECT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    app.exec("update xt_log set op_name='old' where logid=999999");
    db::ConnectionPool::instance().closeAll();
    return archive;
}

QString keptCopy()
{
    const QStringList kept = QDir(KeptDataFolder()).entryList(QDir::Files);
    return kept.size() == 1 ? KeptDataFolder() + kept[0] : QString();
}

std::vector<std::unique_ptr<Saver>> startSavers(const QString &dir, int round)
{
    QFile::remove(stopFile(dir, QString("r%1").arg(round)));
    QFile::remove(afterFile(dir, QString("r%1").arg(round)));
    std::vector<std::unique_ptr<Saver>> savers;
    for (int i = 0; i < 2; ++i)
        savers.push_back(std::make_unique<Saver>(dir, QString("r%1p%2").arg(round).arg(i)));
    for (auto &s : savers)
        s->awaitSaves(3);
    return savers;
}

void stopSavers(const QString &dir, int round, std::vector<std::unique_ptr<Saver>> &savers)
{
    // Each saves on after the job (into the file in place) before it is stopped.
    writeFile(afterFile(dir, QString("r%1").arg(round)), "");
    for (auto &s : savers)
        s->awaitSaves(3);
    writeFile(stopFile(dir, QString("r%1").arg(round)), "");
    for (auto &s : savers)
        s->finish();
}

int rounds()
{
    const int n = qEnvironmentVariableIntValue("KMX_LIVE_FILE_ROUNDS");
    return n > 0 ? n : 3;
}

TEST(LiveFile, RestoreAndCompactionWhileOtherProgramsSaveLoseNoNote)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    const QString archive = prepareApp(app);
    {
        auto savers = startSavers(app.path(), 0);
        QVector<RestoreEntry> entries;
        ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
        bool replaced = false;
        EXPECT_EQ(RestoreBackupFiles(entries, archive, &replaced), QString());
        EXPECT_TRUE(replaced);
        stopSavers(app.path(), 0, savers);
        EXPECT_EQ(scalarOf(DataFilePath(), "select op_name from xt_log where logid=999999"), "new");
        expectEveryNote(savers, keptCopy(), "restore");
    }
    {
        app.exec("delete from ss_goodsdetail where saleid%3=0; delete from ss_sale where saleid%3=0");
        auto savers = startSavers(app.path(), 1);
        EXPECT_EQ(CompactDataFile(), "压缩成功！");
        stopSavers(app.path(), 1, savers);
        expectEveryNote(savers, QString(), "compaction");
    }
}

// The PC whose disk holds the program folder runs a restore, a compaction and a repair while
// another program saves: the data file's header says rollback journal throughout and after, and
// no write-ahead log or index appears beside it at any time (watched from a process of its own,
// which may open the file without dropping a connection's locks).
TEST(LiveFile, RestoreCompactionAndRepairLeaveTheFileInTheRollbackJournal)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    const QString archive = prepareApp(app);
    QProcess watcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDirVar, app.path());
    watcher.setProcessEnvironment(env);
    watcher.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=LiveFile.DISABLED_Watcher", "--gtest_also_run_disabled_tests"});
    QByteArray watched;
    while (!watched.contains("watching") && watcher.waitForReadyRead(30000))
        watched += watcher.readAllStandardOutput();
    ASSERT_TRUE(watched.contains("watching")) << watched.toStdString();
    auto savers = startSavers(app.path(), 0);
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    EXPECT_EQ(RestoreBackupFiles(entries, archive), QString());
    EXPECT_EQ(CompactDataFile(), "压缩成功！");
    EXPECT_EQ(RepairData(2), "修复成功！");
    stopSavers(app.path(), 0, savers);
    writeFile(stopFile(app.path(), "watch"), "");
    ASSERT_TRUE(watcher.waitForFinished(60000));
    watched += watcher.readAllStandardOutput();
    EXPECT_TRUE(watched.contains("\nbad 0\n")) << watched.toStdString();
    EXPECT_FALSE(watched.contains("looks 0\n")) << watched.toStdString(); // the last look after the repair
    expectEveryNote(savers, keptCopy(), "restore, compaction and repair");
}

// Runs a restore or a compaction in a child, killed `killAfterUs` after it began (never when
// -1); answers how long it ran when it ran to its end.
qint64 runJob(const QString &dir, const QString &mode, const QString &archive, qint64 killAfterUs)
{
    qint64 ms = -1;
    runKilledChild("LiveFile.DISABLED_Job", {{kDirVar, dir}, {kModeVar, mode}, {kArchiveVar, archive}}, killAfterUs, &ms);
    return ms;
}

TEST(LiveFile, RestoreAndCompactionKilledWhileOtherProgramsSaveLoseNoNote)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    const QString archive = prepareApp(app);
    const QString snapshot = app.file("old.snapshot");
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), snapshot));
    auto reset = [&] {
        db::ConnectionPool::instance().closeAll();
        for (const char *s : {"-wal", "-shm", "-journal"})
            QFile::remove(DataFilePath() + s);
        ASSERT_EQ(files::copyFileSynced(snapshot, DataFilePath() + ".reset"), QString());
        ASSERT_EQ(files::replaceFile(DataFilePath() + ".reset", DataFilePath()), QString());
        QDir(KeptDataFolder()).removeRecursively();
    };
    const unsigned seed = unsigned(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    int round = 0;
    for (const char *mode : {"restore", "compact"}) {
        // How long the job takes while the others save: the kills spread over all of it.
        reset();
        auto calibration = startSavers(app.path(), round);
        const qint64 whole = runJob(app.path(), mode, archive, -1);
        stopSavers(app.path(), round++, calibration);
        ASSERT_GE(whole, 0) << mode;
        int outcomes[2] = {0, 0};
        for (int r = 0; r < rounds(); ++r, ++round) {
            reset();
            auto savers = startSavers(app.path(), round);
            const qint64 killAt = qint64(rng() % quint64(whole * 1300 + 1));
            runJob(app.path(), mode, archive, killAt);
            const std::string context = QString("%1 round %2, kill after %3 us").arg(mode).arg(r).arg(killAt).toStdString();
            // The next start (in this process) finishes or undoes the restore while the others save.
            const QString told = FinishInterruptedRestore();
            stopSavers(app.path(), round, savers);
            const QString marker = scalarOf(DataFilePath(), "select op_name from xt_log where logid=999999");
            ASSERT_TRUE(marker == "old" || marker == "new") << context;
            ++outcomes[marker == "new"];
            if (marker == "new")
                EXPECT_TRUE(told.isEmpty() || told.startsWith("上次恢复数据已完成：")) << context << told.toStdString();
            else
                EXPECT_TRUE(told.isEmpty() || told.startsWith("上次恢复数据未完成，数据未改变")) << context << told.toStdString();
            expectEveryNote(savers, marker == "new" ? keptCopy() : QString(), context);
        }
        std::printf("%s: %d rounds left the old data, %d the new (%lld ms whole)\n", mode, outcomes[0], outcomes[1], whole);
    }
}

// The templates of a restore are staged on the print folder's disk, which keeps its reserve.
TEST(LiveFile, TemplatesAreNotStagedBelowTheDiskReserve)
{
    AppWithModule m;
    SmallDisk disk(m.app.file("Print"), "8m");
    if (!disk.mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    QTemporaryDir staged;
    QVector<RestoreEntry> entries;
    for (int i = 0; i < 4; ++i) {
        const QString f = staged.path() + QString("/style%1.rpt").arg(i);
        writeFile(f, QByteArray(1 << 20, char('a' + i)));
        entries.push_back({QFileInfo(f).fileName(), "打印样式", "1", f});
    }
    const QStorageInfo print(m.app.file("Print"));
    // Room for two of them above the reserve.
    RestoreDiskReserve = print.bytesAvailable() - (5 << 19);
    const QString r = RestoreBackupFiles(entries);
    RestoreDiskReserve = -1;
    EXPECT_TRUE(r.startsWith("恢复备份文件失败！详细信息：复制打印样式“")) << r.toStdString();
    EXPECT_TRUE(r.contains("须留给数据文件的保存")) << r.toStdString();
    QStorageInfo after(m.app.file("Print"));
    after.refresh();
    EXPECT_GE(after.bytesAvailable(), print.bytesAvailable());
    EXPECT_EQ(QDir(m.app.file("Print")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The saver: runs only when started by the tests above.
TEST(LiveFile, DISABLED_Saver)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP();
    const QString dir = AppPath;
    const QString name = qEnvironmentVariable(kNameVar);
    const QString group = name.section('p', 0, 0);
    for (int n = 0; !QFile::exists(stopFile(dir, group)); ++n) {
        const QString mark = name + (QFile::exists(afterFile(dir, group)) ? "-a" : "-") + QString::number(n);
        savetest::Note note;
        savetest::appendLine(note.products, 0, 1);
        for (int g = 1; g <= 8; ++g)
            savetest::appendLine(note.materials, g, 1.5);
        const QJsonObject reply = note.save(1, {"billdate,companyid,kh_name,c_g_qty,totalqty,op_name,m_remark",
                                                "'2024-05-15',0,'城北一期',2,2,'王五','" + mark + "'"});
        const QString msg = reply.value("msg").toString();
        if (msg.isEmpty())
            std::printf("S %s\n", qPrintable(mark));
        else
            std::printf("F %s %s %s\n", qPrintable(mark), qPrintable(msg), qPrintable(reply.value("detail").toString()));
        std::fflush(stdout);
        QThread::usleep(2000);
    }
}

// The watcher: looks at the data file's header and for its write-ahead log and index until told
// to stop, then says how many looks found either ("bad N") and the first of them.
TEST(LiveFile, DISABLED_Watcher)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP();
    const QString data = dir + "/TP_datacfg12.1.db";
    std::printf("watching\n");
    std::fflush(stdout);
    int looks = 0, bad = 0;
    QString first;
    while (!QFile::exists(stopFile(dir, "watch"))) {
        ++looks;
        QFile f(data);
        QByteArray mode;
        if (f.open(QIODevice::ReadOnly) && f.seek(18))
            mode = f.read(2);
        f.close();
        QString found;
        if (mode.size() == 2 && mode != QByteArray("\x01\x01", 2))
            found = QString("header %1,%2").arg(int(mode[0])).arg(int(mode[1]));
        for (const char *side : {"-wal", "-shm"})
            if (QFile::exists(data + side))
                found += QString(" %1 there").arg(side);
        if (!found.isEmpty() && bad++ == 0)
            first = found;
        QThread::usleep(500);
    }
    std::printf("looks %d\nbad %d\n%s\n", looks, bad, qPrintable(first));
    std::fflush(stdout);
}

// The job: runs only when started by the test above.
TEST(LiveFile, DISABLED_Job)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP();
    QVector<RestoreEntry> entries;
    const bool restore = qEnvironmentVariable(kModeVar) == "restore";
    if (restore) {
        ASSERT_EQ(VerifyBackupFile(qEnvironmentVariable(kArchiveVar), entries), QString());
    }
    std::printf("go\n");
    std::fflush(stdout);
    std::printf("result %s\n", qPrintable(restore ? RestoreBackupFiles(entries) : CompactDataFile()));
    std::printf("done\n");
    std::fflush(stdout);
}

} // namespace
