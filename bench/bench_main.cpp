// Benchmark of the database foundation at plant scale: builds (once) a copy of the main data
// file holding 1,000,000 delivery notes with 8 material lines each, about 2,000 projects and
// 300 products, then times the list loader, bill codes and the record writer beside a bare
// fsync'd one-row insert transaction.
//   kmx_bench [--rebuild] [--dir FOLDER] [--save-only | --list-only | --save-during-year |
//             --list-beside-commits] [--saves N]
// --save-during-year: only the saves made while another process loads a year of 出库明细统计
// (stats_bench, built beside this program), each save's wait beside that load.
// --list-beside-commits: only new searches of the delivery-note list (page 1, running totals)
// while another process (this program with --committer), and then a worker of this process,
// commits every 2 ms, each beside the bare count of its matches; the committer's commits,
// refusals and longest wait.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <ctime>
#include <sqlite3.h>
#include <thread>
#include <vector>

#include "core/bill_code.h"
#include "core/conn_pool.h"
#include "core/date_presets.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/startup.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"
#include "delivery/SS_SaleQuery1_logic.h"
#include "delivery/logic/sale_query_conditions.h"
#include "bench_data.h"

#include "bench_util.h"

namespace {

using namespace benchdata;
using bench::measure;
using bench::Timing;

void reportTiming(const char *what, const Timing &t, const char *target = "")
{
    std::printf("%-62s %9.3f ms  (min %8.3f, max %8.3f) %s\n", what, t.median, t.min, t.max, target);
}

// The delivery-note list's pages beside a bare count of the same matches, in one table. A new
// search counts; page turns keep its count (ListPageCache) and find their keys from the page
// shown before (page 2), or from the list's ends (a deep page, the last page).
void benchListPages()
{
    struct Search
    {
        const char *what;
        QString cond;
        int deepPage;
    };
    const Search searches[] = {
        {"dates 2021-2024", "b.billdate>='2021-01-01' and b.billdate<='2024-12-31'", 20000},
        {"全部 (all notes)", "1=1", 20000},
        {"全部, project \"城东新区1号\"", SaleSearchCondition(SaleSearchProject, "城东新区1号", "1=1").condition, 0},
        {"全部, one bill code", SaleSearchCondition(SaleSearchBillCode, "SH-20230505-0001", "1=1").condition, 0},
        {"全部, fuzzy \"SH-20230505-0001\"", SaleSearchCondition(SaleSearchFuzzy, "SH-20230505-0001", "1=1").condition, 0},
        {"全部, fuzzy \"云A10037\" (车号)", SaleSearchCondition(SaleSearchFuzzy, "云A10037", "1=1").condition, 0},
        {"全部, fuzzy \"城东新区1号\"", SaleSearchCondition(SaleSearchFuzzy, "城东新区1号", "1=1").condition, 0},
    };
    const int runs = 9;
    std::printf("\ndelivery-note list, %d rows a page, medians of %d runs (ms; x = times the bare count, which a\n"
                "process linking only SQLite runs, interleaved with the rest)\n", PageSize, runs);
    std::printf("%-30s %10s %16s %16s %16s %16s %18s %16s %16s\n", "search", "matches", "bare count", "same, in process",
                "new search+count",
                "page 1", "page 2", "deep page", "last page");
    db::MemTable list;
    for (const Search &s : searches) {
        // Bare counts alternate with new searches, so that both see the same load.
        std::vector<double> bare, pooled, search;
        qint64 matches = 0;
        ListPageCache searched; // after a new search: its count and page 1
        for (int i = 0; i < runs; ++i) {
            bare.push_back(bench::bareCount("ss_sale", s.cond, &matches));
            pooled.push_back(bench::pooledCount("ss_sale", s.cond));
            QElapsedTimer t;
            t.start();
            searched = ListPageCache();
            LoadSaleListPage(list, 1, 1, s.cond, nullptr, &searched);
            search.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(bare.begin(), bare.end());
        std::sort(search.begin(), search.end());
        const double b = bare[bare.size() / 2], inProcess = bench::median(pooled);
        const Timing tSearch{search[search.size() / 2], search.front(), search.back()};
        const int pages = int((searched.recordCount + PageSize - 1) / PageSize);
        auto turn = [&](int page) {
            if (page < 1 || page > pages)
                return Timing{-1, -1, -1};
            ListPageCache c;
            const Timing t = measure(runs, [&] {
                c = searched; // each run starts from the list as the search left it
                LoadSaleListPage(list, 1, page, s.cond, nullptr, &c);
            });
            const int expected = std::min(PageSize, searched.recordCount - (page - 1) * PageSize);
            if (list.rowCount() != expected)
                std::printf("  (!) %s page %d: %d rows instead of %d\n", s.what, page, list.rowCount(), expected);
            return t;
        };
        const int deep = s.deepPage ? s.deepPage : pages / 2 + 1;
        const Timing t1 = turn(1), t2 = turn(2), tDeep = turn(deep), tLast = turn(pages);
        auto cell = [b](const Timing &t) {
            char buf[32];
            if (t.median < 0)
                std::snprintf(buf, sizeof buf, "-");
            else
                std::snprintf(buf, sizeof buf, "%7.2f %5.2fx", t.median, t.median / b);
            return std::string(buf);
        };
        char deepName[24];
        std::snprintf(deepName, sizeof deepName, "p%d", deep);
        std::printf("%-30s %10lld %16.2f %16s %16s %16s %18s %16s %16s  (deep page %s, %d pages)\n", s.what,
                    static_cast<long long>(matches), b, cell(Timing{inProcess, 0, 0}).c_str(), cell(tSearch).c_str(),
                    cell(t1).c_str(), cell(t2).c_str(),
                    cell(tDeep).c_str(), cell(tLast).c_str(), deepName, pages);
    }
    std::printf("targets: the count in process at most 1.1x the bare count; page turns and a new search with its count\n"
                "at most 1.5x it\n\n");
}

// A new delivery note saved through the save engine: code, keys, header, one product line,
// 8 material lines with their stock moves, project totals, dictionary look-ups, log.
class NoteSaver
{
public:
    NoteSaver()
    {
        EnsureDeltaLists();
        CurUserName = QStringLiteral("管理员");
        {
            db::Connection c(DbConnDefName);
            products.load(c.query("select * from ss_saledetail where 1=0"));
            materials.load(c.query("select * from ss_goodsdetail where 1=0"));
        }
        products.append();
        products.setFieldValue("goodsid", 4);
        products.setFieldValue("tablecode", "CP0004");
        products.setFieldValue("name", "C30-4");
        products.setFieldValue("unit_name", "方");
        products.setFieldValue("qty", 8.0);
        products.setFieldValue("price", 320.0);
        products.setFieldValue("amt", 2560.0);
        products.post();
        for (int k = 0; k < kLinesPerNote; ++k) {
            materials.append();
            materials.setFieldValue("goodsid", 61 + k * 29);
            materials.setFieldValue("tablecode", QString("CP%1").arg(61 + k * 29, 4, 10, QChar('0')));
            materials.setFieldValue("name", "料" + QString::number(k));
            materials.setFieldValue("unit_name", "吨");
            materials.setFieldValue("qty", 0.8 + k * 0.1);
            materials.setFieldValue("f_qty", 0.8 + k * 0.1);
            materials.setFieldValue("price", 300.0);
            materials.setFieldValue("amt", 240.0 + k * 30);
            materials.post();
        }
        // Notes saved by earlier runs would widen today's numbering range from run to run.
        db::Connection c(DbConnDefName);
        const QString today = "billcode like 'SH-" + QDate::currentDate().toString("yyyyMMdd") + "-%'";
        c.exec("delete from ss_goodsdetail where saleid in (select saleid from ss_sale where " + today + ");"
               "delete from ss_saledetail where saleid in (select saleid from ss_sale where " + today + ");"
               "delete from ss_sale where " + today);
    }

    // The engine's reply: its message, and the new note's key (0 when the save failed).
    QJsonObject save()
    {
        const int project = 1 + int(std::min(double(kProjects - 1), skew(rng) * kProjects / 4.0));
        QJsonObject r;
        AddJsonPair(r, "modalflag", "1");
        AddJsonPair(r, "billflag", "0");
        AddJsonPair(r, "updateflag", "1");
        AddJsonPair(r, "m_tbname", "ss_sale");
        AddJsonPair(r, "m_fldname", "billdate,billsource,billtype,op_name,companyid,kh_name,sgdw_name,sgbw_name,sgfs_name,"
                                    "goodsid,goodsno,goodsname,qddj_name,tld_name,c_g_qty,f_g_qty,carno_name,driver_name,"
                                    "scx_name,skfs_name,price,totalqty,totalamt,cnamt,fh_time");
        AddJsonPair(r, "m_content", QString("'2024-12-31',0,0,'管理员',%1,'城东新区%1号地块项目','第%2建筑工程有限公司',"
                                            "'基础垫层','泵送',4,'CP0004','C30-4','C30','180±20',8,8,'云A10037','司机1',"
                                            "'1号线','现金',320,8,2560,'贰仟伍佰陆拾元整','2024-12-31 08:30:00'")
                                        .arg(project).arg(project % 97 + 1));
        AddJsonPair(r, "m_pkname", "saleid");
        r.insert("m_pkid", 0);
        AddJsonPair(r, "m_billcodde", "");
        AddJsonPair(r, "m_billid", "4");
        AddJsonPair(r, "d_tbcnt", "2");
        AddJsonPair(r, "m_checkfld", "");
        // The new lines travel as bound rows, as the entry frame's save hands them over.
        BoundDetailRows bound;
        AddDetailDelta(products, r, 0, "ss_saledetail", "saledetailid", &bound);
        AddDetailDelta(materials, r, 1, "ss_goodsdetail", "goodsdetailid", &bound);
        const QJsonObject reply = ExecuteSaveRequest(r, &bound);
        ResetDetailDelta();
        return reply;
    }

private:
    db::MemTable products, materials;
    std::mt19937 rng{7};
    std::gamma_distribution<double> skew{0.6, 1.0};
};

// Saves alternate with bare inserts, so that both see the same disk load.
void benchSave(const QString &dir, int runs)
{
    NoteSaver saver;
    QString saveMsg;
    const bench::AlternateTimes times =
        bench::AlternateWithBareInsert(runs, [&](int) { saveMsg = saver.save().value("msg").toString(); });
    const auto timing = bench::TimingOf;
    const Timing tSave = timing(times.ms), tBareAlt = timing(times.bareMs);
    std::printf("  (last save: \"%s\"; data folder on %s)\n", qPrintable(saveMsg),
                QStorageInfo(dir).fileSystemType().constData());
    reportTiming("save of a new delivery note, 8 material lines (ExecuteSaveRequest)", tSave, "target <= 4x bare insert");
    reportTiming("bare one-row insert transaction, alternating with the saves", tBareAlt);
    reportTiming("  processor time per save", timing(times.cpuMs));
    reportTiming("  processor time per bare insert transaction (its own process)", timing(times.bareCpuMs));
    std::printf("  (save / bare insert transaction: %.2f x median, target <= 4 x)\n", tSave.median / tBareAlt.median);
}

// Notes saved one after another, each as the entry frame's worker saves it (waiting out the
// locks it meets, under its wait box), while another process loads a year of 出库明细统计 as
// stats_bench's child does: every save's wait beside that load's time.
void benchSaveDuringYearLoad(const QString &dir)
{
    NoteSaver saver;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/stats_bench", {"--dir", dir, "--load-year-main"});
    if (!child.waitForStarted()) {
        std::fprintf(stderr, "stats_bench did not start: %s\n", qPrintable(child.errorString()));
        std::exit(1);
    }
    std::vector<double> waits;
    int refused = 0;
    QString refusal;
    while (child.state() != QProcess::NotRunning) {
        QElapsedTimer t;
        t.start();
        QJsonObject reply;
        {
            const db::PatientWaits patient;
            reply = saver.save();
        }
        db::endBusyWait();
        waits.push_back(t.nsecsElapsed() / 1e6);
        if (reply.value("m_pkid").toDouble() == 0) {
            ++refused;
            refusal = reply.value("msg").toString();
        }
        child.waitForFinished(20); // a pause between saves, as an operator's are
    }
    const QByteArray out = child.readAllStandardOutput();
    const QRegularExpressionMatch m = QRegularExpression("year-load rows (\\S+) ms (\\S+)").match(QString::fromUtf8(out));
    if (child.exitCode() != 0 || !m.hasMatch()) {
        std::fprintf(stderr, "the year's load gave no figures: %s\n", out.constData());
        std::exit(1);
    }
    const Timing w = bench::TimingOf(waits);
    std::printf("saves while another process loads a year of 出库明细统计 (%.0f rows in %.1f ms): %d saves, %d refused%s\n"
                "  longest save %.1f ms (median %.1f ms), target: none refused, the longest at most the year's load\n",
                m.captured(1).toDouble(), m.captured(2).toDouble(), int(waits.size()), refused,
                refusal.isEmpty() ? "" : qPrintable(" (\"" + refusal + "\")"), w.max, w.median);
}

// What a committer of --list-beside-commits did: its commits, those refused, its longest.
struct CommitFigures
{
    int commits = 0, refused = 0;
    double longestMs = 0;
};

// A note's print count committed every 2 ms, each in a write transaction with the program's own
// waits for the lock (the usual 8 s), until `stop`; `commit` answers whether it went in.
CommitFigures commitEvery2ms(const std::function<bool(qint64 round)> &commit, const std::function<bool()> &stop)
{
    CommitFigures f;
    for (qint64 round = 0; !stop(); ++round) {
        QElapsedTimer t;
        t.start();
        (commit(round) ? f.commits : f.refused)++;
        f.longestMs = std::max(f.longestMs, t.nsecsElapsed() / 1e6);
        QThread::msleep(2);
    }
    return f;
}

// The notes whose print counts the committers raise: the latest thousand.
qint64 countedNote(qint64 round) { return NoteCount() - round % 1000; }

// The other process of --list-beside-commits: commits until the stop file exists, saying "ready"
// first and "commits <n> refused <n> longest <ms>" at the end.
void commitInThisProcess(const QString &file, const QString &stop)
{
    sqlite3 *h = db::openSqliteFile(file);
    std::printf("ready\n");
    std::fflush(stdout);
    const CommitFigures f = commitEvery2ms(
        [h](qint64 round) {
            const QByteArray sql = "begin immediate; update ss_sale set printqty=printqty+1 where saleid="
                                   + QByteArray::number(countedNote(round)) + "; commit;";
            const bool in = sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!in)
                sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            db::endBusyWait();
            return in;
        },
        [&stop] { return QFile::exists(stop); });
    sqlite3_close(h);
    std::printf("commits %d refused %d longest %.1f\n", f.commits, f.refused, f.longestMs);
    std::fflush(stdout);
}

// Commits beside the list: another process (this program with --committer), or a worker of this
// process on a pooled connection, as a save in another window of the same program.
class Committer
{
public:
    Committer(bool otherProcess, const QString &dir) : otherProcess_(otherProcess), stop_(dir + "/stop-committer")
    {
        QFile::remove(stop_);
        if (!otherProcess_) {
            worker_ = std::thread([this] {
                figures_ = commitEvery2ms(
                    [](qint64 round) {
                        try {
                            db::Connection c(DbConnDefName);
                            db::Transaction tx(c);
                            c.exec("update ss_sale set printqty=printqty+1 where saleid=?1", {countedNote(round)});
                            tx.commit();
                            return true;
                        } catch (const std::exception &) {
                            return false;
                        }
                    },
                    [this] { return stopping_.load(); });
            });
            return;
        }
        child_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child_.start(QCoreApplication::applicationFilePath(), {"--dir", dir, "--committer", stop_});
        QByteArray out;
        while (child_.waitForStarted() && !out.contains("ready\n") && child_.waitForReadyRead(600000))
            out += child_.readAllStandardOutput();
        if (!out.contains("ready\n")) {
            std::fprintf(stderr, "the committing process did not start\n");
            std::exit(1);
        }
    }

    CommitFigures stop()
    {
        if (!otherProcess_) {
            stopping_ = true;
            worker_.join();
            return figures_;
        }
        QFile(stop_).open(QIODevice::WriteOnly);
        child_.waitForFinished(60000);
        const QByteArray out = child_.readAllStandardOutput();
        const QRegularExpressionMatch m =
            QRegularExpression("commits (\\d+) refused (\\d+) longest (\\S+)").match(QString::fromUtf8(out));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "the committing process gave no figures: %s\n", out.constData());
            std::exit(1);
        }
        QFile::remove(stop_);
        return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toDouble()};
    }

private:
    bool otherProcess_;
    QString stop_;
    QProcess child_;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
    CommitFigures figures_;
};

// New searches of the delivery-note list, as its window loads them (page 1 with its count and
// running totals), while another process, and then a worker of this one, commits every 2 ms;
// each search beside the bare count of its matches, run meanwhile by the process that links only
// SQLite.
void benchListBesideCommits(const QString &dir)
{
    const QDate dataToday(2024, 12, 31); // the last day of the generated notes
    const struct
    {
        const char *what;
        QString cond;
    } searches[] = {
        {"全部 (all notes)", QStringLiteral("1=1")},
        {"今年 (this year)", "1=1 and " + DatePresetCondition(QStringLiteral("今年"), QStringLiteral("billdate"), dataToday)},
        {"本月 (this month)", "1=1 and " + DatePresetCondition(QStringLiteral("本月"), QStringLiteral("billdate"), dataToday)},
    };
    const int runs = 10;
    db::MemTable list;
    for (const bool otherProcess : {true, false}) {
        std::printf("\nnew searches of the delivery-note list (page 1, count, running totals) while %s commits\n"
                    "every 2 ms; %d of each, the bare count of the same matches (its own process) after each\n",
                    otherProcess ? "another process" : "a worker of this process", runs);
        std::printf("%-22s %10s %12s %12s %12s %12s %14s\n", "search", "matches", "load median", "load max",
                    "bare median", "bare max", "loads over 1 s");
        Committer committer(otherProcess, dir);
        for (const auto &s : searches) {
            std::vector<double> loads, bare;
            qint64 matches = 0;
            int slow = 0;
            for (int i = 0; i < runs; ++i) {
                ListPageCache fresh;
                LoadCounts counts;
                QElapsedTimer t;
                t.start();
                LoadSaleListPage(list, 1, 1, s.cond, &counts, &fresh);
                loads.push_back(t.nsecsElapsed() / 1e6);
                slow += loads.back() > 1000;
                bare.push_back(bench::bareCount("ss_sale", s.cond, &matches));
                if (counts.recordCount != matches)
                    std::printf("  (!) %s: counted %d, the bare count %lld\n", s.what, counts.recordCount,
                                static_cast<long long>(matches));
            }
            const Timing l = bench::TimingOf(loads), b = bench::TimingOf(bare);
            std::printf("%-22s %10lld %9.1f ms %9.1f ms %9.1f ms %9.1f ms %14d\n", s.what,
                        static_cast<long long>(matches), l.median, l.max, b.median, b.max, slow);
        }
        const CommitFigures f = committer.stop();
        std::printf("the committer: %d commits, %d refused, longest commit %.1f ms\n", f.commits, f.refused,
                    f.longestMs);
    }
    std::printf("goal: no load over 1 s, no commit refused\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-data", "--saves", 200, 1);
    const QString &dir = opt.dir;
    const bool saveOnly = opt.has("--save-only"); // for profiling the save: only the save part runs
    const bool listOnly = opt.has("--list-only"); // only the delivery-note list's searches and pages
    const int saves = int(opt.count);
    const QString data = prepareBenchData(dir, opt.rebuild);
    if (opt.has("--committer")) {
        const int at = QCoreApplication::arguments().indexOf("--committer");
        commitInThisProcess(data, QCoreApplication::arguments().value(at + 1));
        return 0;
    }
    InitConnectionPool();
    PageSize = 30;
    {
        db::Connection c(DbConnDefName);
        std::printf("data file: %s  notes %s, material lines %s, projects %s, products %s\n\n", qPrintable(data),
                    qPrintable(c.scalar("select count(*) from ss_sale").toString()),
                    qPrintable(c.scalar("select count(*) from ss_goodsdetail").toString()),
                    qPrintable(c.scalar("select count(*) from aa_company").toString()),
                    qPrintable(c.scalar("select count(*) from aa_goods").toString()));
    }
    if (saveOnly) {
        benchSave(dir, saves);
        return 0;
    }
    if (opt.has("--list-beside-commits")) {
        benchListBesideCommits(dir);
        return 0;
    }
    if (opt.has("--save-during-year")) {
        benchSaveDuringYearLoad(dir);
        return 0;
    }

    std::vector<double> bareInserts;
    for (int i = 0; i < 50; ++i)
        bareInserts.push_back(bench::bareInsert().ms);
    reportTiming("bare one-row insert transaction (fsync'd, rollback journal, synchronous=full, own process)", bench::TimingOf(bareInserts));

    db::MemTable list;
    benchListPages();
    if (listOnly)
        return 0;

    // The delivery-note query list's first page as the window loads it (search "1=1" plus the
    // date node), with its count. The footer sums are the grid's over the loaded page: no query.
    {
        const QDate dataToday(2024, 12, 31); // the last day of the generated notes
        const struct
        {
            const char *what;
            QString cond;
        } lists[] = {
            {"query list 本月, page 1 with count (LoadSaleListPage)",
             "1=1 and " + DatePresetCondition(QStringLiteral("本月"), QStringLiteral("billdate"), dataToday)},
            {"query list 全部, page 1 with count (LoadSaleListPage)", QStringLiteral("1=1")},
        };
        for (const auto &l : lists) {
            LoadCounts counts;
            double qty = 0, amt = 0;
            const Timing t = measure(20, [&] {
                LoadSaleListPage(list, 1, 1, l.cond, &counts);
                qty = amt = 0;
                for (int r = 0; r < list.rowCount(); ++r) {
                    qty += list.value(r, "c_g_qty").toDouble();
                    amt += list.value(r, "totalamt").toDouble();
                }
            });
            std::printf("  (%d rows of %d, %d pages; footer 本车方量 %.2f, 总金额 %.2f)\n", list.rowCount(),
                        counts.recordCount, counts.pageCount, qty, amt);
            reportTiming(l.what, t, "target <= 100 ms");
        }
    }

    QString code;
    const Timing tCode = measure(50, [&] { code = NewBillCode(4); });
    std::printf("  (code %s)\n", qPrintable(code));
    reportTiming("NewBillCode (delivery-note rule)", tCode, "target <= 2 ms");
    const Timing tCodeDay = measure(50, [&] { code = NewBillCode(4, QDate(2024, 12, 31)); });
    std::printf("  (code %s)\n", qPrintable(code));
    reportTiming("NewBillCode on a day that already has ~550 notes", tCodeDay, "target <= 2 ms");

    int car = 0;
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    const Timing tInsert = measure(50, [&] {
        const QString name = QString("测A%1-%2").arg(stamp).arg(++car);
        InsertRecord(0, nullptr, "aa_carno", "name,namecode,driver", "'" + name + "','CA','张师傅'", "name='" + name + "'",
                     "车号", "carnoid", 0, 0, "", "");
    });
    reportTiming("InsertRecord (vehicle, duplicate check, key, one transaction)", tInsert);

    benchSave(dir, saves);
    db::ConnectionPool::instance().closeAll();
    return 0;
}
