// Benchmark of the restore and the compaction on the plant-scale data file (1,000,000 notes, or
// KMX_BENCH_NOTES): each round copies the built file into a program folder of its own (not
// timed) and measures, side by side, `cp` of the file, the sqlite3 tool's `.backup` of it, its
// `VACUUM` of a copy and its `.restore` of the file over that copy (the anchors), the program's check of a ".bak" copy, its restore of
// that copy over the data file, and its compaction of the data file; for the restore also the
// hold (the data file's write lock, from Locked to Replaced) and what each of its steps wrote,
// and, for each, the peak disk use beyond what the folder held before (in multiples of the data
// file): the fall of the disk's free space, which other programs' writes swell, and for the
// restore also the growth of the program folder's own files.
//   restore_bench [--rebuild] [--dir FOLDER] [--rounds N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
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

// What the sqlite3 tool prints for `sql` on `file` (empty when it fails).
QString sqliteSays(const QString &file, const QString &sql)
{
    QProcess p;
    p.start("sqlite3", {file, sql});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
               ? QString::fromUtf8(p.readAllStandardOutput())
               : QString();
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

// Bytes this process has handed to write calls so far (every thread's, as /proc tells them).
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// What the files in `folder` and below take on the disk (their allocated blocks).
qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st;
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0)
            bytes += qint64(st.st_blocks) * 512;
    }
    return bytes;
}

// The most memory this process has held at once so far, in megabytes.
double peakRssMB()
{
    struct rusage u;
    return ::getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_maxrss / 1024.0 : -1;
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs st;
    return ::statvfs(QFile::encodeName(folder).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : 0;
}

// Runs `fn` while one thread watches the free space of `folder`'s disk (*peak: the most it fell,
// whoever wrote) and what the files in `folder` take (*folderPeak: the most they grew) and another, a writer of another program, tries to begin a write on the data file every 10 ms
// without waiting (*refusedMs: the time its tries were refused, the hold that saves would meet).
double msAndPeak(const QString &folder, const std::function<bool()> &fn, bool *ok, qint64 *peak, double *refusedMs,
                 qint64 *folderPeak)
{
    const qint64 before = freeBytes(folder), filesBefore = folderBytes(folder);
    std::atomic<bool> done{false};
    std::atomic<qint64> least{before}, most{filesBefore};
    std::thread watch([&] {
        while (!done) {
            const qint64 f = freeBytes(folder), inFolder = folderBytes(folder);
            if (f < least)
                least = f;
            if (inFolder > most)
                most = inFolder;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<qint64> refusedNs{0};
    std::thread writer([&] {
        sqlite3 *h = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(DataFilePath()).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(h);
            return;
        }
        QElapsedTimer t;
        while (!done) {
            t.start();
            const int rc = sqlite3_exec(h, "begin immediate", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (rc != SQLITE_OK)
                refusedNs += t.nsecsElapsed();
        }
        sqlite3_close(h);
    });
    const double ms = msOf(fn, ok);
    done = true;
    watch.join();
    writer.join();
    *peak = before - least;
    *folderPeak = most - filesBefore;
    *refusedMs = refusedNs / 1e6;
    return ms;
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
    QString notes;
    {
        db::Connection c(DbConnDefName);
        notes = c.scalar("select count(*) from ss_sale").toString();
        std::printf("data file: %s, %.1f MB, %s notes; backup copy %.1f MB\n", qPrintable(built),
                    QFileInfo(built).size() / 1048576.0, qPrintable(notes),
                    QFileInfo(bak).size() / 1048576.0);
    }
    std::vector<double> cp, backup, vacuum, overwrite, check, restore, compact, hold, restorePeak, restoreFolderPeak, compactPeak, restoreRefused,
        compactRefused;
    double refused = 0;
    const double fileBytes = double(QFileInfo(built).size());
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
        // The engine's own overwrite of an existing file by another's pages (the sqlite3 tool's
        // `.restore`, rollback journal, synchronous FULL): what the restore does under its lock
        // beside the copy of the old data.
        overwrite.push_back(msOf([&] { return run("sqlite3", {target, "pragma synchronous=full", ".restore '" + built + "'"}); }, &ok));
        allOk &= ok;
        QFile::remove(target);

        freshFolder(built, app2);
        QVector<RestoreEntry> entries;
        const qint64 checkFrom = bytesWritten();
        check.push_back(msOf([&] { return VerifyBackupFile(bak, entries).isEmpty() && entries.size() == 1; }, &ok));
        std::printf("check: written %.2f x file\n", (bytesWritten() - checkFrom) / fileBytes);
        allOk &= ok;
        // Where the restore's time and writes go: the moment each of its steps is reached and
        // what was written since the one before, in multiples of the data file.
        QElapsedTimer sinceStart;
        QStringList steps;
        qint64 lockedAt = -1, replacedAt = -1;
        qint64 writtenBefore = bytesWritten();
        const qint64 writtenAtStart = writtenBefore;
        RestoreStepHook = [&](RestoreStep s) {
            const qint64 w = bytesWritten();
            steps << QString("%1@%2(+%3)").arg(int(s)).arg(sinceStart.elapsed()).arg((w - writtenBefore) / fileBytes, 0, 'f', 2);
            writtenBefore = w;
            if (s == RestoreStep::Locked)
                lockedAt = sinceStart.elapsed();
            if (s == RestoreStep::Replaced)
                replacedAt = sinceStart.elapsed();
        };
        sinceStart.start();
        qint64 peak = 0, folderPeak = 0;
        // The staged file is there before the restore: counted with it, as the whole restore needs it.
        const qint64 staged = QFileInfo(entries.value(0).path).size();
        QString restoreSaid;
        const double rssBefore = peakRssMB();
        restore.push_back(msAndPeak(app2, [&] { return (restoreSaid = RestoreBackupFiles(entries, bak)).isEmpty(); }, &ok, &peak, &refused, &folderPeak));
        if (!ok)
            std::printf("restore failed: %s\n", qPrintable(restoreSaid));
        restoreRefused.push_back(refused);
        hold.push_back(double(replacedAt - lockedAt));
        restorePeak.push_back((peak + staged) / fileBytes + 1); // + the data file itself
        restoreFolderPeak.push_back((folderPeak + staged) / fileBytes + 1);
        RestoreStepHook = nullptr;
        std::printf("restore steps (step@ms(+written x file)): %s; written in all %.2f x file; peak memory of the process %.0f MB "
                    "before the restore, %.0f MB after\n",
                    qPrintable(steps.join(' ')), (bytesWritten() - writtenAtStart) / fileBytes, rssBefore, peakRssMB());
        allOk &= ok;
        // Not timed: the copy of the old data must be a whole file holding every note (on a
        // share it is read byte by byte under the lock, past the engine's lock page at 1 GiB).
        const QStringList kept = QDir(KeptDataFolder()).entryList({"*.db"}, QDir::Files);
        const QString keptSays = kept.size() == 1 ? sqliteSays(KeptDataFolder() + kept[0], "pragma quick_check; select count(*) from ss_sale")
                                                  : QString("%1 kept copies").arg(kept.size());
        const bool keptWhole = keptSays == "ok\n" + notes + "\n";
        std::printf("kept copy: %s\n", keptWhole ? "quick_check ok, every note" : qPrintable("WRONG: " + keptSays));
        allOk &= keptWhole;
        freshFolder(built, app2);
        compact.push_back(msAndPeak(app2, [&] { return CompactDataFile() == QStringLiteral("压缩成功！"); }, &ok, &peak, &refused, &folderPeak));
        compactRefused.push_back(refused);
        compactPeak.push_back(peak / fileBytes + 1);
        allOk &= ok;
        std::printf("round %d: cp %8.1f ms | sqlite3 .backup %8.1f ms | sqlite3 VACUUM %8.1f ms | sqlite3 .restore %8.1f ms | check %8.1f ms | "
                    "restore %8.1f ms (locked to replaced %.1f ms, writers refused %.1f ms, peak disk %.2f x file, of it the program folder's files %.2f x) | "
                    "compaction %8.1f ms (writers refused %.1f ms, peak disk %.2f x file)\n",
                    round, cp.back(), backup.back(), vacuum.back(), overwrite.back(), check.back(), restore.back(), hold.back(),
                    restoreRefused.back(), restorePeak.back(), restoreFolderPeak.back(), compact.back(), compactRefused.back(), compactPeak.back());
        std::fflush(stdout);
    }
    db::ConnectionPool::instance().clearDefinitions();
    QDir(work).removeRecursively();
    using bench::median;
    std::printf("\nmedians: cp %.1f ms, sqlite3 .backup %.1f ms, sqlite3 VACUUM %.1f ms, sqlite3 .restore %.1f ms; check %.1f ms, "
                "restore %.1f ms (%.2f x .backup, %.2f x .restore; locked to replaced %.1f ms, writers refused %.1f ms, peak disk %.2f x file, the program folder's files %.2f x), compaction "
                "%.1f ms (%.2f x VACUUM; writers refused %.1f ms, peak disk %.2f x file)%s\n",
                median(cp), median(backup), median(vacuum), median(overwrite), median(check), median(restore),
                median(restore) / median(backup), median(restore) / median(overwrite), median(hold), median(restoreRefused), median(restorePeak), median(restoreFolderPeak),
                median(compact), median(compact) / median(vacuum), median(compactRefused), median(compactPeak),
                allOk ? "" : "  SOME RUNS FAILED");
    return allOk ? 0 : 1;
}
