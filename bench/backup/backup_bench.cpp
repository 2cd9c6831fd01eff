// Benchmark of the backup and the restore on a data file of about 100 MB: builds the file once
// (realistic notes with eight material lines each), then measures side by side, three times in
// turn: `zip -6` of a consistent copy of the file (the anchor), the program's backup of the
// live file (copy, check, zip, log row) and the restore of that archive (unpack, checks, swap).
// Targets: backup <= 1.25 x the anchor, restore <= 2 x the backup.
//   backup_bench [--rebuild] [--dir FOLDER] [--mb SIZE]
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

#include "../bench_util.h"
#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/startup.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"

namespace {

using bench::bindText;
using bench::check;
using bench::exec;
using bench::median;

// Notes over four years with eight material lines each until the file reaches `bytes`.
void generate(const QString &file, qint64 bytes)
{
    // This runs before main calls InitConnectionPool, so it works on a bare SQLite connection of
    // its own and closes it at the end.
    sqlite3 *h = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    // Write-ahead logging with synchronous off makes the bulk load quick; a power cut in mid-build
    // could ruin the file. A negative cache_size counts KiB, so this allows about 200 MB.
    exec(h, "pragma journal_mode=wal; pragma synchronous=off; pragma cache_size=-200000");
    sqlite3_stmt *note, *line;
    // Numbered parameters let one bind fill several columns: ?8 is both goodsname and qddj_name,
    // ?9 is c_g_qty, f_g_qty and totalqty. The bind indexes below are these numbers, not column
    // positions.
    check(sqlite3_prepare_v2(h,
        "insert into ss_sale(saleid,billcode,billdate,billstate,op_name,companyid,kh_name,sgdw_name,sgbw_name,"
        "sgfs_name,goodsid,goodsname,qddj_name,tld_name,c_g_qty,f_g_qty,carno_name,driver_name,price,totalqty,"
        "totalamt,m_remark,fh_time) values(?1,?2,?3,0,'管理员',?4,?5,?6,'基础垫层','泵送',?7,?8,?8,'180±20',?9,?9,"
        "?10,?11,?12,?9,?13,?14,?15)", -1, &note, nullptr), h, "note");
    check(sqlite3_prepare_v2(h,
        "insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,tablecode,name,unit_name,qty,f_qty,price,amt) "
        "values(?1,?2,?3,?4,?5,'吨',?6,?6,300,?7)", -1, &line, nullptr), h, "line");
    const QStringList grades = {"C15", "C20", "C25", "C30", "C35", "C40", "C45", "C50"};
    const QStringList materials = {"P.O42.5水泥", "粉煤灰", "矿粉", "中砂", "碎石5-25", "碎石5-31.5", "减水剂", "水"};
    const QStringList remarks = {"", "正常送货", "加急送货", "现场签收", "夜间浇筑，注意安全"};
    // The fixed seed makes rebuilds with the same standard library draw the same values. An extra
    // draw anywhere in the loop shifts all the later ones.
    std::mt19937 rng(20240515);
    std::uniform_real_distribution<double> vol(2.0, 14.0);
    const QDate start(2021, 1, 1);
    int lineId = 0;
    exec(h, "begin");
    for (int i = 1;; ++i) {
        // Day and serial roll over together, which keeps bill codes unique: note 59 is serial 0060
        // of 1 January 2021, note 60 is serial 0001 of 2 January.
        const QDate day = start.addDays(i / 60);
        const int project = 1 + int(rng() % 800);
        // Rounds to half units: a draw of 7.3 becomes 14.6, then 15, then 7.5.
        const double q = std::round(vol(rng) * 2) / 2;
        const double price = 280 + (i % 40) * 5;
        sqlite3_bind_int(note, 1, i);
        bindText(note, 2, QString("SH-%1-%2").arg(day.toString("yyyyMMdd")).arg(i % 60 + 1, 4, 10, QChar('0')));
        bindText(note, 3, day.toString("yyyy-MM-dd"));
        sqlite3_bind_int(note, 4, project);
        bindText(note, 5, QString("城东新区%1号地块项目").arg(project));
        bindText(note, 6, QString("第%1建筑工程有限公司").arg(project % 97 + 1));
        sqlite3_bind_int(note, 7, 1 + i % 60);
        bindText(note, 8, grades[i % grades.size()]);
        sqlite3_bind_double(note, 9, q);
        bindText(note, 10, QString("云A%1").arg(10000 + int(rng() % 120) * 37));
        bindText(note, 11, QString("司机%1").arg(rng() % 120));
        sqlite3_bind_double(note, 12, price);
        sqlite3_bind_double(note, 13, q * price);
        bindText(note, 14, remarks[int(rng() % remarks.size())]);
        bindText(note, 15, day.toString("yyyy-MM-dd") + QString(" %1:%2:00").arg(6 + i % 14, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')));
        check(sqlite3_step(note), h, "note");
        sqlite3_reset(note);
        for (int k = 0; k < 8; ++k) {
            // The eight lines take 10% to 59% of the note's quantity, kept to three decimals: q =
            // 8 and k = 2 give 8 x 0.24 = 1.92.
            const double lq = std::round(q * (0.1 + k * 0.07) * 1000) / 1000;
            sqlite3_bind_int(line, 1, ++lineId);
            sqlite3_bind_int(line, 2, i);
            sqlite3_bind_int(line, 3, 61 + k);
            bindText(line, 4, QString("CP%1").arg(61 + k, 4, 10, QChar('0')));
            bindText(line, 5, materials[k]);
            sqlite3_bind_double(line, 6, lq);
            sqlite3_bind_double(line, 7, lq * 300);
            check(sqlite3_step(line), h, "line");
            sqlite3_reset(line);
        }
        // The size is tested only here, so the file can pass `bytes` by up to one batch of 5000
        // notes. The commit must precede the checkpoint, which moves the logged pages into the
        // main file; without it the size read below would miss them. Leaving before the next
        // "begin" means no transaction is open when the journal mode is changed back.
        if (i % 5000 == 0) {
            exec(h, "commit");
            exec(h, "pragma wal_checkpoint(truncate)");
            if (QFileInfo(file).size() >= bytes)
                break;
            exec(h, "begin");
        }
    }
    sqlite3_finalize(note);
    sqlite3_finalize(line);
    // The loop above chose the keys itself, so the highest ones are written to xt_tablekey to
    // match the rows.
    exec(h, "insert or replace into xt_tablekey(tablename,maxkey) select 'ss_sale',max(saleid) from ss_sale "
            "union all select 'ss_goodsdetail',max(goodsdetailid) from ss_goodsdetail");
    exec(h, "pragma journal_mode=delete"); // left as the program keeps every file
    sqlite3_close(h);
}

// Runs `fn` once and returns its time in milliseconds with fractions. The time comes back even
// when `fn` fails, so callers must look at `*ok`, which each call overwrites.
double msOf(const std::function<bool()> &fn, bool *ok)
{
    QElapsedTimer t;
    t.start();
    *ok = fn();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "backup-bench-data", "--mb", 100);
    const qint64 mb = opt.count;
    const QString data = bench::PrepareBenchFolder(opt.dir, opt.rebuild, [mb](const QString &file) {
        std::fprintf(stderr, "Building a data file of about %lld MB in %s ...\n", mb, qPrintable(file));
        // The shift turns MB into bytes in 64 bits: 100 becomes 104,857,600.
        generate(file, mb << 20);
    });
    InitConnectionPool();
    CurUserName = QStringLiteral("管理员");
    {
        // The inner block gives the connection up before the rounds begin, so main holds none
        // while the restore swaps the data file.
        db::Connection c(DbConnDefName);
        std::printf("data file: %s, %.1f MB, %s notes, %s material lines; %d cores\n", qPrintable(data),
                    QFileInfo(data).size() / 1048576.0, qPrintable(c.scalar("select count(*) from ss_sale").toString()),
                    qPrintable(c.scalar("select count(*) from ss_goodsdetail").toString()), QThread::idealThreadCount());
    }
    const QString work = opt.dir + "/work";
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    std::vector<double> anchor, backup, restore;
    bool allOk = true;
    for (int round = 1; round <= 3; ++round) {
        // The anchor: the zip tool at level 6 on a consistent copy of the same file.
        const QString copy = work + "/TP_datacfg12.1_copy.db";
        // The copy is made outside the timer, so the anchor is charged for zip alone, while the
        // backup's figure includes its own copy and checks.
        db::copyDatabase(data, copy);
        const QString toolZip = work + "/tool.zip";
        // zip updates an archive that already exists, so the last round's must go first for each
        // round to do the same work.
        QFile::remove(toolZip);
        bool ok = false;
        anchor.push_back(msOf([&] { return QProcess::execute("zip", {"-q", "-6", "-j", toolZip, copy}) == 0; }, &ok));
        allOk = allOk && ok;
        QFile::remove(copy);

        const QString ours = work + QString("/ours%1.zip").arg(round);
        // Success is recognised by the exact message, so a change to BackupData's wording would
        // make this count as a failure.
        backup.push_back(msOf([&] { return BackupData(3, QDateTime::currentDateTime(), ours) == "备份成功！"; }, &ok));
        // `ok` is folded in before the next msOf call replaces it. After a first failure the &&
        // skips the unzip test, as the run is already lost.
        allOk = allOk && ok && QProcess::execute("unzip", {"-tqq", ours}) == 0;

        // An empty answer means success for both calls. The check fills `entries`, which the
        // restore then takes, and a refused archive is never restored.
        restore.push_back(msOf([&] {
            QVector<RestoreEntry> entries;
            return VerifyBackupFile(ours, entries).isEmpty() && RestoreBackupFiles(entries).isEmpty();
        }, &ok));
        allOk = allOk && ok;
        std::printf("round %d: zip -6 of a copy %8.1f ms (%.1f MB) | backup %8.1f ms (%.1f MB) | restore %8.1f ms\n", round,
                    anchor.back(), QFileInfo(toolZip).size() / 1048576.0, backup.back(),
                    QFileInfo(ours).size() / 1048576.0, restore.back());
    }
    const double a = median(anchor), b = median(backup), r = median(restore);
    std::printf("\nmedians: zip -6 %.1f ms, backup %.1f ms (%.2f x zip -6, target <= 1.25), restore %.1f ms "
                "(%.2f x backup, target <= 2)\n", a, b, b / a, r, r / b);
    std::printf("archives valid and every step succeeded: %s\n", allOk ? "yes" : "NO");
    QDir(work).removeRecursively();
    QDir(KeptDataFolder()).removeRecursively();
    // The exit code is 0 only when every step worked and both ratios hold: with an anchor of 1000
    // ms the backup may take 1250 ms, and the restore then 2500 ms.
    return allOk && b <= 1.25 * a && r <= 2 * b ? 0 : 1;
}
