// Maintenance runs of two programs on one folder: two begun in one second each keep a file of
// their own and each log row names a file that holds what it says; a failed run removes only its
// own; a start while another program's restore runs leaves that restore alone.
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>

#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"

using namespace mainttest;

namespace {

const char *const kDirVar = "KMX_SECOND_DIR";
const char *const kTaskVar = "KMX_SECOND_TASK"; // "backup", "restore", or "held" (a restore that waits at Kept)
const char *const kArchiveVar = "KMX_SECOND_ARCHIVE";
const char *const kAtVar = "KMX_SECOND_AT";
const char *const kHoldAtVar = "KMX_SECOND_HOLD_AT"; // the step a "held" restore waits at, Kept unless set
// The second both runs begin in: today's (older backups and copies would age out), the parent's.
QDateTime at()
{
    static const QDateTime t = qEnvironmentVariableIsSet(kAtVar)
                                   ? QDateTime::fromString(qEnvironmentVariable(kAtVar), Qt::ISODate)
                                   : QDateTime(QDate::currentDate(), QTime(8, 30, 15));
    return t;
}
QString stamp() { return at().toString("yyyyMMddHHmmss"); }

QString markerOf(const QString &file) { return scalarOf(file, "select op_name from xt_log where logid=999999"); }
void setMarker(const TestAppDir &app, const QString &text)
{
    app.exec("insert or replace into xt_log(logid,op_name) values(999999,'" + text + "')");
}

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

TEST(SameSecond, DISABLED_Child)
{
    if (!enterChildFolder(kDirVar))
        GTEST_SKIP();
    const QString task = qEnvironmentVariable(kTaskVar);
    QString result;
    if (task == "backup") {
        say("go");
        result = BackupData(0, at(), QString());
    } else {
        RestoreClockHook = [] { return at(); };
        const QString archive = qEnvironmentVariable(kArchiveVar);
        QVector<RestoreEntry> entries;
        ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
        if (task == "held") {
            const RestoreStep at = qEnvironmentVariableIsSet(kHoldAtVar) ? RestoreStep(qEnvironmentVariableIntValue(kHoldAtVar))
                                                                         : RestoreStep::Kept;
            RestoreStepHook = [at](RestoreStep s) {
                if (s != at)
                    return;
                say("go");
                while (!QFile::exists(AppPath + "/go-on"))
                    QThread::msleep(20);
            };
        } else {
            say("go");
        }
        result = RestoreBackupFiles(entries, archive);
    }
    say("result " + result.toUtf8());
    say("done");
}

QProcess *startChild(const TestAppDir &app, const QString &task, const QString &archive = QString(),
                     const QProcessEnvironment &extra = QProcessEnvironment())
{
    auto *child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    env.insert(kDirVar, app.path());
    env.insert(kTaskVar, task);
    env.insert(kArchiveVar, archive);
    env.insert(kAtVar, at().toString(Qt::ISODate));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=SameSecond.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    child->waitForStarted(30000);
    return child;
}

// The child's outcome once it ended ("result …" line), or its output when it did not say.
QString resultOf(QProcess *child)
{
    child->waitForFinished(120000);
    const QByteArray out = child->readAllStandardOutput();
    delete child;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("result"))
            return QString::fromUtf8(line.mid(7));
    return "no result: " + QString::fromUtf8(out);
}

QStringList rowsOf(const QString &file, const QString &sql)
{
    return scalarOf(file, "select group_concat(x,'|') from (" + sql + ")").split('|', Qt::SkipEmptyParts);
}

// The copy of the old data a restore's log row in `file` names.
QString keptNamedIn(const QString &file)
{
    const QStringList rows = rowsOf(file, "select opcontent as x from xt_log where logflag=100 and opcontent like '【恢复数据】%'");
    if (rows.size() != 1)
        return "rows: " + rows.join("|");
    const QRegularExpressionMatch m = QRegularExpression("恢复前的数据保存为：(.*\\.db)").match(rows[0]);
    return m.hasMatch() ? m.captured(1) : "no copy named: " + rows[0];
}

QString keptName(int run) { return "TP_datacfg12.1_" + stamp() + (run > 1 ? "_" + QString::number(run) : QString()) + ".db"; }

TEST(SameSecond, TwoBackupsOfOneSecondEachKeepTheirOwnArchive)
{
    TestAppDir app;
    setMarker(app, "data");
    db::ConnectionPool::instance().closeAll();
    QProcess *first = startChild(app, "backup"), *second = startChild(app, "backup");
    EXPECT_EQ(resultOf(first), QString());
    EXPECT_EQ(resultOf(second), QString());
    const QString folder = DefaultBackupFolder();
    const QString base = "12.1_王五_退出备份_" + stamp();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({base + ".zip", base + "_2.zip"}));
    // Each row names an archive of its own, which holds the data.
    const QStringList logged = rowsOf(DataFilePath(), "select bakfile as x from xt_baklog order by bakfile");
    EXPECT_EQ(logged, QStringList({folder + base + ".zip", folder + base + "_2.zip"}));
    QTemporaryDir unpacked;
    for (const QString &archive : logged) {
        const QString data = unpackDataMember(archive, unpacked.path() + "/" + QFileInfo(archive).baseName());
        EXPECT_EQ(markerOf(data), "data") << archive.toStdString();
    }
}

TEST(SameSecond, TwoRestoresOfOneSecondEachKeepTheDataTheyReplaced)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    setMarker(app, "backup");
    const QString archive = app.file("b.zip");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(app, "before");
    db::ConnectionPool::instance().closeAll();
    // Together: each stages and journals on its own, and they go in one after the other.
    QProcess *first = startChild(app, "restore", archive), *second = startChild(app, "restore", archive);
    EXPECT_EQ(resultOf(first), QString());
    EXPECT_EQ(resultOf(second), QString());
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files, QDir::Name), QStringList({keptName(1), keptName(2)}));
    // The data in place names the copy the later restore kept: the earlier one's data, which
    // names the copy of the data before both.
    const QString later = keptNamedIn(DataFilePath());
    EXPECT_EQ(markerOf(later), "backup");
    const QString earlier = keptNamedIn(later);
    EXPECT_NE(earlier, later);
    EXPECT_TRUE(earlier == KeptDataFolder() + keptName(1) || earlier == KeptDataFolder() + keptName(2)) << earlier.toStdString();
    EXPECT_EQ(markerOf(earlier), "before");
    EXPECT_EQ(QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(SameSecond, AFailedRestoreRemovesOnlyItsOwnCopy)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    setMarker(app, "backup");
    QTemporaryDir dir;
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/c.bak"));
    setMarker(app, "first");
    RestoreClockHook = [] { return at(); };
    QVector<RestoreEntry> entries;
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/c.bak", entries), QString());
    EXPECT_EQ(RestoreBackupFiles(entries), QString());
    const QString firstCopy = KeptDataFolder() + keptName(1);
    ASSERT_EQ(markerOf(firstCopy), "first");
    // The second restore of the second fails: another program holds the file.
    ASSERT_EQ(VerifyBackupFile(dir.path() + "/c.bak", entries), QString());
    const QString r = whileAnotherProgramWrites([&] { return RestoreBackupFiles(entries); });
    RestoreClockHook = {};
    EXPECT_TRUE(r.startsWith("恢复备份文件失败！")) << r.toStdString();
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({keptName(1)}));
    EXPECT_EQ(markerOf(firstCopy), "first");
    // Its journal, undone at the next start, takes nothing of the first restore either.
    EXPECT_TRUE(FinishInterruptedRestore().startsWith("上次恢复数据未完成")) ;
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({keptName(1)}));
    EXPECT_EQ(RestoreJournals(), QStringList());
}

// An archive of data and a template marked "new" at `archive`, then both marked "old" in place.
void backUpNewThenMakeOld(const TestAppDir &app, const QString &archive)
{
    CurUserName = QStringLiteral("管理员");
    writeFile(app.file("Print/Sample_Sale.rpt"), "<Report v='new'/>");
    writeFile(app.file("config.ini"), "[Bak_Cfg]\r\nB_print0=1\r\n");
    setMarker(app, "new");
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    setMarker(app, "old");
    writeFile(app.file("Print/Sample_Sale.rpt"), "<Report v='old'/>");
}

TEST(SameSecond, AStartWhileAnotherProgramRestoresLeavesThatRestoreAlone)
{
    TestAppDir app;
    const QString archive = app.file("b.zip");
    ASSERT_NO_FATAL_FAILURE(backUpNewThenMakeOld(app, archive));
    db::ConnectionPool::instance().closeAll();
    QProcess *child = startChild(app, "held", archive);
    QByteArray out;
    while (!out.contains("go\n") && child->state() == QProcess::Running && child->waitForReadyRead(60000))
        out += child->readAllStandardOutput();
    ASSERT_TRUE(out.contains("go\n")) << (out + child->readAllStandardOutput() + child->readAllStandardError()).toStdString();
    const QStringList staged = QDir(app.file("Print")).entryList({"*.restore"}, QDir::Files);
    ASSERT_EQ(staged.size(), 1);
    ASSERT_EQ(RestoreJournals().size(), 1);

    // Another program starts meanwhile: it says so, and takes nothing of the restore's.
    EXPECT_EQ(clearLeftoversStep(), QStringList({"另一个程序（" + QSysInfo::machineHostName() + "，进程" + QString::number(child->processId())
                                        + "）正在恢复备份文件“" + archive + "”，恢复完成后数据将被替换。"}));
    EXPECT_EQ(RestoreJournals().size(), 1);
    EXPECT_EQ(QDir(app.file("Print")).entryList({"*.restore"}, QDir::Files), staged);
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files), QStringList({keptName(1)}));

    writeFile(app.file("go-on"), "");
    EXPECT_EQ(resultOf(child), QString());
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(markerOf(DataFilePath()), "new");
    EXPECT_EQ(readFile(app.file("Print/Sample_Sale.rpt")), "<Report v='new'/>");
    EXPECT_EQ(keptNamedIn(DataFilePath()), KeptDataFolder() + keptName(1));
    EXPECT_EQ(markerOf(KeptDataFolder() + keptName(1)), "old");
    EXPECT_EQ(RestoreJournals(), QStringList());
    EXPECT_EQ(nextStart(), QStringList());
}

// A program on another PC restores, its process number one no process here has (process numbers
// of two PCs collide): a start here and the clearing of the staging folder take nothing of it,
// and its lock file is every user's. Once it was killed (with the copy it reserved still empty,
// "_2" after another restore's of that second), the next start takes its staging folder, its
// staged template and that copy, and leaves the data as it was.
TEST(SameSecond, AnotherPcsRestoreIsLeftAloneWhileItRunsAndClearedOnceKilled)
{
    TestAppDir app;
    const QString archive = app.file("b.zip");
    ASSERT_NO_FATAL_FAILURE(backUpNewThenMakeOld(app, archive));
    writeFile(KeptDataFolder() + keptName(1), "an earlier restore's copy of that second");
    db::ConnectionPool::instance().closeAll();
    const QString pc = "pc-a", pid = "999999999"; // above any process number this system gives
    QProcessEnvironment posed;
    posed.insert("KMX_TEST_PC", pc + " " + pid);
    posed.insert(kHoldAtVar, QString::number(int(RestoreStep::TemplatesStaged)));
    QProcess *child = startChild(app, "held", archive, posed);
    QByteArray out;
    while (!out.contains("go\n") && child->state() == QProcess::Running && child->waitForReadyRead(60000))
        out += child->readAllStandardOutput();
    ASSERT_TRUE(out.contains("go\n")) << (out + child->readAllStandardOutput() + child->readAllStandardError()).toStdString();
    auto staging = [] { return QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    auto staged = [&] { return QDir(app.file("Print")).entryList({"*.restore"}, QDir::Files); };
    const QStringList stagingThen = staging(), stagedThen = staged();
    ASSERT_EQ(stagingThen.filter(QRegularExpression("^\\.restore_\\w{6}$")).size(), 1) << stagingThen.join(",").toStdString();
    ASSERT_EQ(stagedThen.size(), 1);
    ASSERT_EQ(RestoreJournals().size(), 1);
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files, QDir::Name), QStringList({keptName(1), keptName(2)}));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(RestoreJournals().first() + ".lock").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    EXPECT_EQ(clearLeftoversStep(), QStringList({"另一个程序（" + pc + "，进程" + pid + "）正在恢复备份文件“" + archive
                                        + "”，恢复完成后数据将被替换。"}));
    ClearStagingFolder(); // as a backup or the check of another backup does
    EXPECT_EQ(staging(), stagingThen);
    EXPECT_EQ(staged(), stagedThen);
    EXPECT_EQ(RestoreJournals().size(), 1);
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files, QDir::Name), QStringList({keptName(1), keptName(2)}));

    child->kill();
    child->waitForFinished(60000);
    delete child;
    EXPECT_EQ(nextStart().value(0).left(15), QStringLiteral("上次恢复数据未完成，数据未改变"));
    EXPECT_EQ(staging(), QStringList());
    EXPECT_EQ(staged(), QStringList());
    EXPECT_EQ(RestoreJournals(), QStringList());
    EXPECT_EQ(QDir(app.path()).entryList({"restore.*"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(KeptDataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({keptName(1)}));
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(markerOf(DataFilePath()), "old");
    EXPECT_EQ(readFile(app.file("Print/Sample_Sale.rpt")), "<Report v='old'/>");
}

// copyDatabase makes a new file: an existing one is never replaced or removed, and a copy that
// fails leaves nothing it made.
TEST(SameSecond, ADatabaseCopyNeverTakesAnExistingFileAndLeavesNothingWhenItFails)
{
    TestAppDir app;
    QTemporaryDir dir;
    const QString target = dir.path() + "/copy.db";
    writeFile(target, "another run's file");
    EXPECT_THROW(db::copyDatabase(DataFilePath(), target), std::exception);
    EXPECT_EQ(readFile(target), "another run's file");

    const QString notDb = dir.path() + "/not.db", fresh = dir.path() + "/fresh.db";
    writeFile(notDb, QByteArray(64 << 10, 'x'));
    EXPECT_THROW(db::copyDatabase(notDb, fresh), std::exception);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"copy.db", "not.db"}));
}

} // namespace
