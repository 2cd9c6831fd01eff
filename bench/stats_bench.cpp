// Benchmark of the delivery and outbound statistics at plant scale (the data file of
// bench_data.h: 1,000,000 notes with 8 material lines each, or KMX_BENCH_NOTES), every report
// beside a plain statement giving the same rows or the same groups' inputs, run out of this
// process by bench/sqlite_anchor (every row stepped), interleaved, medians of several runs, wall
// time and (in brackets, the ratio of) processor time:
//   - 出库明细统计 and 送货明细统计 of the last month with the shipped layout's fields (the load,
//     the row limit and the running totals), and the latter without its running totals: beside a
//     plain join of the notes, their lines and look-ups with the same select list and order, the
//     running totals as zeros;
//   - 出库汇总统计 and 送货汇总统计 of the last year (by project and month; the outbound one
//     also by material name): beside one pass over the same lines or notes selecting the
//     grouping values and the summed columns, without a sort; SQLite's own GROUP BY of them
//     is timed once beside, for reference;
//   - grouping the month's material lines in the grid;
//   - memory: every report of a month and of a year loaded as its window loads it, into a
//     table a grid with the layout's columns shows: the heap the loaded result holds per line
//     over the heap before the read, the peak resident size while it was read and loaded, what
//     closing it leaves; and on the loaded year of 出库明细统计, a page turn, a sort, a group and
//     an export to each format with its peak resident size above the window's;
//   - the loaded year of 出库明细统计 in a fresh process per run, loaded on the main thread as
//     above and as its window loads it (统计 pressed, the load on the window's worker): rows,
//     the heap it holds, resident size before, peak resident (the process's own high-water
//     mark), what closing leaves resident and in the heap, the load's time beside the plain
//     join of the year out of process in the same run.
//   stats_bench [--rebuild] [--dir FOLDER] [--runs N] [--as-written]
// --as-written also times the outbound detail with the running totals as one correlated
// sub-select per row (the list's shared field list), once. --load-year-main and
// --load-year-window make the process one such child: it loads the year once and prints its figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "bench_data.h"
#include "bench_memory.h"
#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_export.h"
#include "core/load_dataset.h"
#include "core/running_totals.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/RE_SS_Sale1.h"
#include "printing/sale_stat.h"
#include "printing/stat_report.h"

namespace {

using bench::Timing;

QStringList layoutFields(int mode)
{
    QStringList out;
    for (const GridColumnCfg &c : LoadGridColumns(SaleStatGridName(mode)))
        out << c.field;
    return out;
}

// The plain join a detail report's rows come from: its select list and order, the notes and
// their lines joined inside (the list's outer joins lead with the lines), the same look-ups.
QString plainDetailSql(int mode, const QString &where, const QStringList &fields)
{
    const QString own = SaleStatDetailSql(mode, 0, where, fields); // no sub-select in its list
    const QString list = own.mid(7, own.indexOf(QLatin1String(" from ")) - 7);
    const QString source = mode == StatOutDetail ? QStringLiteral("ss_sale b join ss_goodsdetail c on c.saleid=b.saleid ")
                                                 : QStringLiteral("ss_sale b ");
    return "select " + list + " from " + source
           + "left join aa_company a on b.companyid=a.companyid left join aa_carno d on b.carno_name=d.name where "
           + where + " order by b.billcode";
}

// One pass over the rows a summary sums: the grouping values and the summed columns.
QString plainPassSql(int mode, const QString &group, bool months, const QString &where)
{
    const QString month = months ? QStringLiteral("substr(b.billdate,1,7),") : QString();
    if (mode == StatOutSummary)
        return "select " + month + group + ",c.qty,c.amt,c.f_qty,c.f_amt from ss_sale b join ss_goodsdetail c on "
               "c.saleid=b.saleid where " + where;
    return "select " + month + group + ",b.c_g_qty,b.totalamt,b.totalcostamt,b.totalprofit,b.f_g_qty,b.f_totalamt,"
           "b.f_totalcostamt,b.f_totalprofit from ss_sale b where " + where;
}

// Wall and processor medians of the program's runs and of the anchor's.
struct Pair
{
    Timing ours, plain, oursCpu, plainCpu;
};

void row(const char *what, const Pair &p, int rows)
{
    auto ratio = [](const Timing &a, const Timing &b) { return b.median > 0 ? a.median / b.median : 0.0; };
    std::printf("%-50s %9.1f ms  plain %9.1f ms  %5.2fx  (processor %5.2fx)  rows %7d  target <= 1.5x\n", what,
                p.ours.median, p.plain.median, ratio(p.ours, p.plain), ratio(p.oursCpu, p.plainCpu), rows);
}

double processMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// `runs` interleaved runs of the program's and the anchor's statement: their medians, wall and
// processor time (the latter less moved by other work on the machine). The program's result of
// a run is dropped before the next, untimed: a run's cost is making its rows, as the anchor's.
Pair interleaved(int runs, const QString &anchorSql, db::ResultSet &result, const std::function<void()> &ours)
{
    std::vector<double> a, o, ac, oc;
    for (int i = 0; i < runs; ++i) {
        const bench::AnchorResult r = bench::Anchor::data().run(anchorSql);
        a.push_back(r.ms);
        ac.push_back(r.cpuMs);
        result = db::ResultSet();
        const double cpu = processMs();
        o.push_back(bench::measure(1, ours).median);
        oc.push_back(processMs() - cpu);
    }
    return {bench::TimingOf(o), bench::TimingOf(a), bench::TimingOf(oc), bench::TimingOf(ac)};
}

// Runs the event loop until `done` holds.
void waitUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

// What a fresh process's load of the year left: the line a child prints, read by the parent.
struct LoadFigures
{
    double rows = 0, ms = 0, heldMb = 0, beforeMb = 0, peakMb = 0, leftMb = 0, leftHeapMb = 0;
};
constexpr const char *kLoadLine = "year-load rows %lf ms %lf held %lf before %lf peak %lf left %lf heap-left %lf";

// The child: the year of 出库明细统计 loaded once in this process, on the main thread into a
// table a grid shows, or by the window itself (its 统计 with the year's dates, the load on its
// worker), then the table or the window closed. The resident size before is taken once the
// window (or the grid) stands, the peak is the process's high-water mark.
int loadYearOnce(bool window)
{
    const QStringList fields = layoutFields(StatOutDetail);
    const QString year = SaleStatOpeningWhere(QDate(2024, 1, 1), QDate(2024, 12, 31));
    LoadFigures f;
    QElapsedTimer t;
    size_t heapBefore = 0;
    auto before = [&] {
        f.beforeMb = bench::StatusMb("VmRSS");
        heapBefore = bench::HeapInUse();
        t.start();
    };
    auto loaded = [&](int rows) {
        f.ms = double(t.nsecsElapsed()) / 1e6;
        f.rows = rows;
        f.heldMb = (double(bench::HeapInUse()) - double(heapBefore)) / 1048576.0;
    };
    if (window) {
        Clt_DM1 = new TClt_DM1;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        TFrm_RE_SS_Sale1::LargeLoadQuestion = [](QWidget *, int) { return true; };
        SaleReportMode = StatOutDetail;
        QPointer<TFrm_RE_SS_Sale1> w = new TFrm_RE_SS_Sale1;
        int runs = 0;
        QObject::connect(w, &StatReport::statLoaded, [&runs] { ++runs; });
        w->show(); // opens on this month
        waitUntil([&] { return runs == 1 && w->isEnabled(); });
        w->DateTimePicker1->setDate(QDate(2024, 1, 1));
        w->DateTimePicker2->setDate(QDate(2024, 12, 31));
        before();
        w->SpeedButton3->click();
        waitUntil([&] { return runs == 2 && w->isEnabled(); });
        loaded(w->FDM_Master1.rowCount());
        w->close();
        waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        });
    } else {
        auto table = std::make_unique<db::MemTable>();
        auto grid = std::make_unique<ui::DataGrid>();
        grid->resize(1200, 700);
        grid->setTable(table.get());
        grid->setColumns(SaleStatColumns(StatOutDetail, true, LoadGridColumns(SaleStatGridName(StatOutDetail))));
        before();
        db::ResultSet rs;
        QuerySaleStat(StatOutDetail, 0, true, year, fields, &rs, TFrm_RE_SS_Sale1::RowLimit, [](int) { return true; },
                      true);
        table->load(std::move(rs));
        loaded(table->rowCount());
        grid.reset();
        table.reset();
    }
    f.peakMb = bench::StatusMb("VmHWM");
    f.leftMb = bench::StatusMb("VmRSS") - f.beforeMb;
    f.leftHeapMb = (double(bench::HeapInUse()) - double(heapBefore)) / 1048576.0;
    std::printf(kLoadLine, f.rows, f.ms, f.heldMb, f.beforeMb, f.peakMb, f.leftMb, f.leftHeapMb);
    std::printf("\n");
    db::ConnectionPool::instance().closeAll();
    return 0;
}

// A child process of this program loading the year once as `flag` says; exits on a failure.
LoadFigures loadYearInChild(const QString &dir, const char *flag)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--dir"), dir, QString::fromLatin1(flag)});
    LoadFigures f;
    const QByteArray out = p.waitForFinished(-1) ? p.readAllStandardOutput() : QByteArray();
    const int at = int(out.indexOf("year-load"));
    if (at < 0 || std::sscanf(out.constData() + at, kLoadLine, &f.rows, &f.ms, &f.heldMb, &f.beforeMb, &f.peakMb,
                              &f.leftMb, &f.leftHeapMb) != 7) {
        std::fprintf(stderr, "the child %s gave no figures: %s\n", flag, out.constData());
        std::exit(1);
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-data", "--runs", 5, 1);
    const bool asWritten = opt.has("--as-written");
    const int runs = int(opt.count);
    const QString data = benchdata::prepareBenchData(opt.dir, opt.rebuild);
    InitConnectionPool();
    BuildSharedListQueries();
    for (bool window : {false, true})
        if (opt.has(window ? "--load-year-window" : "--load-year-main"))
            return loadYearOnce(window);
    db::Connection conn(DbConnDefName);
    std::printf("data file: %s  notes %s, material lines %s; medians of %d interleaved runs, plain = out of process\n\n",
                qPrintable(data), qPrintable(conn.scalar("select count(*) from ss_sale").toString()),
                qPrintable(conn.scalar("select count(*) from ss_goodsdetail").toString()), runs);

    // The last month and year of the generated notes, as the window's opening condition.
    const QString month = SaleStatOpeningWhere(QDate(2024, 12, 1), QDate(2024, 12, 31));
    const QString year = SaleStatOpeningWhere(QDate(2024, 1, 1), QDate(2024, 12, 31));

    // Detail reports: the window's run (the load, asking past the row limit, the staged running
    // totals) against the plain join; the delivery detail also without its running totals,
    // against the same join (the difference is their cost).
    db::ResultSet outLines;
    for (int mode : {int(StatOutDetail), int(StatSaleDetail)}) {
        const QStringList fields = layoutFields(mode);
        QStringList withoutTotals = fields;
        withoutTotals.removeAll(RunningVolumeField);
        withoutTotals.removeAll(RunningLoadsField);
        const bool totals = withoutTotals.size() != fields.size();
        for (bool all : {true, false}) {
            if (!all && !totals)
                continue;
            db::ResultSet rs;
            const Pair p = interleaved(runs, plainDetailSql(mode, month, fields), rs, [&] {
                QuerySaleStat(mode, 0, true, month, all ? fields : withoutTotals, &rs, TFrm_RE_SS_Sale1::RowLimit,
                              [](int) { return true; }, true);
            });
            const QString what = SaleStatCaption(mode) + (all ? ", one month" : ", without running totals");
            row(qPrintable(what), p, rs.rowCount());
            if (mode == StatOutDetail)
                outLines = rs;
        }
    }
    if (asWritten) {
        db::MemTable t;
        const Timing once = bench::measure(1, [&] { LoadDataSet(t, 0, SaleDetailListFrom, SaleDetailListFields, "b.billcode", 0, month); });
        std::printf("%-50s %9.1f ms  (one correlated sub-select per row, %d rows)\n",
                    "outbound detail as the shared field list writes it", once.median, t.rowCount());
    }

    // Summary reports: a year, against one pass over the same rows; SQLite's GROUP BY once.
    struct Summary
    {
        int mode, item;
        bool months;
        const char *by;
    };
    for (const Summary &s : {Summary{StatOutSummary, 0, true, "by project and month"},
                             Summary{StatOutSummary, 7, false, "by material name"},
                             Summary{StatSaleSummary, 0, true, "by project and month"}}) {
        db::ResultSet rs;
        const QString group = SaleStatGroupExpr(s.mode, s.item);
        const Pair p = interleaved(runs, plainPassSql(s.mode, group, s.months, year), rs,
                                   [&] { QuerySaleStat(s.mode, s.item, s.months, year, {}, &rs); });
        const QString what = SaleStatCaption(s.mode) + ", one year " + s.by;
        row(qPrintable(what), p, rs.rowCount());
        const double grouped = bench::Anchor::data().run(SaleStatSummarySql(s.mode, s.item, s.months, year)).ms;
        std::printf("  (SQLite's GROUP BY of the same, out of process, once: %.1f ms)\n", grouped);
    }

    // The grid: the month's material lines grouped by project with the layout's summaries.
    {
        db::MemTable table;
        ui::DataGrid grid;
        grid.resize(1200, 700);
        grid.setTable(&table);
        grid.setColumns(SaleStatColumns(StatOutDetail, true, LoadGridColumns(SaleStatGridName(StatOutDetail))));
        table.load(outLines);
        const Timing group = bench::measure(5, [&] {
            grid.setGroupField(QString());
            grid.setGroupField(QStringLiteral("kh_name"));
        });
        const Timing loadGrouped = bench::measure(5, [&] {
            db::ResultSet copy = outLines;
            table.load(std::move(copy));
        });
        std::printf("%-50s %9.1f ms  (%d groups over %d rows)  target <= 1000 ms\n",
                    "grid: group the month's lines by project", group.median, grid.groupCount(), table.rowCount());
        std::printf("%-50s %9.1f ms  (the table reloaded while grouped)\n", "grid: reload the month's lines, grouped",
                    loadGrouped.median);
    }

    // Memory: each report of a month and of a year loaded as its window loads it, into a table
    // a grid shows; the heap before is that before the grid and the table were made, what is
    // left is what remains once both are gone (the window closed).
    std::printf("\n");
    const QString lastMonth = month;
    for (int mode : {int(StatOutDetail), int(StatSaleDetail), int(StatOutSummary), int(StatSaleSummary)})
        for (bool wholeYear : {false, true}) {
            const bool detail = IsSaleStatDetail(mode);
            const QStringList fields = detail ? layoutFields(mode) : QStringList();
            const QVector<ui::GridColumn> columns = SaleStatColumns(mode, true, LoadGridColumns(SaleStatGridName(mode)));
            bench::MemoryProbe probe;
            probe.start();
            auto table = std::make_unique<db::MemTable>();
            auto grid = std::make_unique<ui::DataGrid>();
            grid->resize(1200, 700);
            grid->setTable(table.get());
            grid->setColumns(columns);
            QElapsedTimer t;
            t.start();
            db::ResultSet rs;
            QuerySaleStat(mode, 0, true, wholeYear ? year : lastMonth, fields, &rs, TFrm_RE_SS_Sale1::RowLimit,
                          [](int) { return true; }, true);
            table->load(std::move(rs));
            const double ms = double(t.nsecsElapsed()) / 1e6;
            const int rows = table->rowCount();
            const double perLine = probe.bytesPerLine(rows), held = probe.heldMb(), peak = probe.peakMb();
            const QString what = SaleStatCaption(mode) + (wholeYear ? ", one year" : ", one month") + ", memory";
            std::printf("%-50s %9.1f ms  rows %8d  held %7.1f MB  %6.0f bytes/line  peak resident %7.1f MB",
                        qPrintable(what), ms, rows, held, perLine, peak);
            if (mode == StatOutDetail && wholeYear) {
                // The loaded year in the grid: a page turn, a sort by a number, a group by project
                // and an export of what the grid shows, each with the peak resident size after it.
                QScrollBar *bar = grid->view()->verticalScrollBar();
                const Timing page = bench::measure(5, [&] {
                    bar->setValue(bar->value() + bar->pageStep());
                    grid->view()->viewport()->grab();
                });
                const Timing sort = bench::measure(1, [&] { grid->sortBy(QStringLiteral("qty"), Qt::AscendingOrder); });
                const double sortPeak = probe.peakMb();
                const Timing group = bench::measure(1, [&] { grid->setGroupField(QStringLiteral("kh_name")); });
                const double groupPeak = probe.peakMb();
                std::printf("\n%-50s page %.1f ms  sort %.1f ms (peak %.0f MB)  group %.1f ms (peak %.0f MB)",
                            "  the loaded year in the grid", page.median, sort.median, sortPeak, group.median,
                            groupPeak);
                // The grouped year exported to each format: its peak resident size above the
                // window's before it, beside the loaded result's size.
                for (ExportKind kind : {ExportKind::Xlsx, ExportKind::Xls, ExportKind::Text, ExportKind::Html,
                                        ExportKind::Xml}) {
                    static const char *const suffix[] = {"", "xlsx", "xls", "txt", "html", "xml"};
                    const QString file = opt.dir + "/export." + suffix[int(kind)];
                    malloc_trim(0); // what an earlier export freed is not the window's
                    const double window = bench::StatusMb("VmRSS");
                    bench::ResetPeakResident();
                    QString error;
                    const double cpu = processMs();
                    const Timing exported = bench::measure(1, [&] { error = ExportGridToFile(grid.get(), file, kind); });
                    const double cpuMs = processMs() - cpu, above = bench::StatusMb("VmHWM") - window;
                    std::printf("\n%-50s %9.1f ms (processor %.1f ms)  peak %7.1f MB above the window's %7.1f MB "
                                "(loaded result %.1f MB)  %s",
                                qPrintable(QStringLiteral("  export of the loaded year, ") + suffix[int(kind)]),
                                exported.median, cpuMs, above, window, held,
                                error.isEmpty() ? qPrintable(QString("file %1 MB").arg(QFileInfo(file).size() / 1048576.0, 0, 'f', 1))
                                                : qPrintable(error));
                    QFile::remove(file);
                }
            }
            grid.reset();
            table.reset();
            std::printf("  left after closing %.1f MB\n", probe.leftMb());
        }

    // The loaded year of 出库明细统计, each run in two fresh processes (on the main thread, by the
    // window on its worker), beside the plain join of the year out of process in the same run.
    {
        const QString year = SaleStatOpeningWhere(QDate(2024, 1, 1), QDate(2024, 12, 31));
        const QString plain = plainDetailSql(StatOutDetail, year, layoutFields(StatOutDetail));
        std::vector<double> anchor;
        std::vector<LoadFigures> ways[2];
        for (int i = 0; i < std::max(runs, 3); ++i) {
            anchor.push_back(bench::Anchor::data().run(plain).ms);
            ways[0].push_back(loadYearInChild(opt.dir, "--load-year-main"));
            ways[1].push_back(loadYearInChild(opt.dir, "--load-year-window"));
        }
        std::printf("\n%s, one year, a fresh process per run (medians of %d; plain join %.1f ms):\n",
                    qPrintable(SaleStatCaption(StatOutDetail)), int(anchor.size()), bench::TimingOf(anchor).median);
        for (int w : {0, 1}) {
            auto median = [&](double LoadFigures::*m) {
                std::vector<double> v;
                for (const LoadFigures &f : ways[w])
                    v.push_back(f.*m);
                return bench::TimingOf(v).median;
            };
            std::printf("  %-28s %9.1f ms  rows %8.0f  held %7.1f MB  resident before %6.1f MB  peak %7.1f MB  "
                        "left after closing %6.1f MB resident, %5.1f MB heap  target peak < 500 MB\n",
                        w ? "by the window, on its worker" : "on the main thread", median(&LoadFigures::ms),
                        median(&LoadFigures::rows), median(&LoadFigures::heldMb), median(&LoadFigures::beforeMb),
                        median(&LoadFigures::peakMb), median(&LoadFigures::leftMb), median(&LoadFigures::leftHeapMb));
        }
    }
    db::ConnectionPool::instance().closeAll();
    return 0;
}
