// Benchmark of the restore and the compaction on the plant-scale data file (1,000,000 notes, or
// KMX_BENCH_NOTES): each round copies the built file into a program folder of its own (not
// timed) and measures, side by side, `cp` of the file, the sqlite3 tool's `.backup` of it and
// its `VACUUM` of a copy (the anchors), the program's check of a ".bak" copy, its restore of
// that copy over the data file, and its compaction of the data file.
//   restore_bench [--rebuild] [--dir FOLDER] [--rounds N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_data.h"
#include "bench_util.h"
#include "core/conn_pool.h"
#include "core/globals.h"
#include "maintenance/compact_repair.h"
#include "maintenance/restore_logic.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"

namespace {

double msOf(const std::function<bool()> &fn, bool *ok)
{
    QElapsedTimer t;
    t.start();
    *ok = fn();
    return t.nsecsElapsed() / 1e6;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A program folder of its own holding a fresh copy of the built data file (not timed).
void freshFolder(const QString &built, const QString &folder)
{
    db::ConnectionPool::instance().clearDefinitions();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const char *n : {"TP_gridcfg12.1.db", "TP_updatecfg12.1.db", "TP_datacfg12.1.db"})
        QFile::copy(QFileInfo(built).absolutePath() + "/" + n, folder + "/" + n);
    AppPath = folder;
    InitConnectionPool();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-data", "--rounds", 2, 1);
    const QString built = benchdata::prepareBenchData(opt.dir, opt.rebuild);
    InitConnectionPool();
    CurUserName = QStringLiteral("管理员");
    const QString work = opt.dir + "/restore-work";
    const QString app2 = work + "/app";
    const QString bak = work + "/data.bak";
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    db::copyDatabase(built, bak);
    {
        db::Connection c(DbConnDefName);
        std::printf("data file: %s, %.1f MB, %s notes; backup copy %.1f MB\n", qPrintable(built),
                    QFileInfo(built).size() / 1048576.0, qPrintable(c.scalar("select count(*) from ss_sale").toString()),
                    QFileInfo(bak).size() / 1048576.0);
    }
    std::vector<double> cp, backup, vacuum, check, restore, compact;
    bool allOk = true;
    for (int round = 0; round < opt.count; ++round) {
        bool ok = true;
        const QString target = work + "/anchor.db";
        QFile::remove(target);
        cp.push_back(msOf([&] { return run("cp", {built, target}); }, &ok));
        allOk &= ok;
        QFile::remove(target);
        backup.push_back(msOf([&] { return run("sqlite3", {built, ".backup '" + target + "'"}); }, &ok));
        allOk &= ok;
        vacuum.push_back(msOf([&] { return run("sqlite3", {target, "VACUUM"}); }, &ok));
        allOk &= ok;
        QFile::remove(target);

        freshFolder(built, app2);
        QVector<RestoreEntry> entries;
        check.push_back(msOf([&] { return VerifyBackupFile(bak, entries).isEmpty() && entries.size() == 1; }, &ok));
        allOk &= ok;
        // Where the restore's time goes: the moment each of its steps is reached.
        QElapsedTimer sinceStart;
        QStringList steps;
        RestoreStepHook = [&](RestoreStep s) { steps << QString("%1@%2").arg(int(s)).arg(sinceStart.elapsed()); };
        sinceStart.start();
        restore.push_back(msOf([&] { return RestoreBackupFiles(entries, bak).isEmpty(); }, &ok));
        RestoreStepHook = nullptr;
        std::printf("restore steps (step@ms): %s\n", qPrintable(steps.join(' ')));
        allOk &= ok;
        freshFolder(built, app2);
        compact.push_back(msOf([&] { return CompactDataFile() == QStringLiteral("压缩成功！"); }, &ok));
        allOk &= ok;
        std::printf("round %d: cp %8.1f ms | sqlite3 .backup %8.1f ms | sqlite3 VACUUM %8.1f ms | check %8.1f ms | "
                    "restore %8.1f ms | compaction %8.1f ms\n",
                    round, cp.back(), backup.back(), vacuum.back(), check.back(), restore.back(), compact.back());
        std::fflush(stdout);
    }
    db::ConnectionPool::instance().clearDefinitions();
    QDir(work).removeRecursively();
    using bench::median;
    std::printf("\nmedians: cp %.1f ms, sqlite3 .backup %.1f ms, sqlite3 VACUUM %.1f ms; check %.1f ms, restore %.1f ms "
                "(%.2f x .backup), compaction %.1f ms (%.2f x VACUUM)%s\n",
                median(cp), median(backup), median(vacuum), median(check), median(restore),
                median(restore) / median(backup), median(compact), median(compact) / median(vacuum),
                allOk ? "" : "  SOME RUNS FAILED");
    return allOk ? 0 : 1;
}
