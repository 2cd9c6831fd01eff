// Benchmark of the delivery and outbound statistics at plant scale (the data file of
// bench_data.h: 1,000,000 notes with 8 material lines each), each figure beside a plain
// SQLite select of the same rows and columns (for the groupings: the same GROUP BY) without
// the running totals, in one run:
//   - one month's outbound line detail with the notes' running totals, and its plain select;
//   - one month's delivery detail, and its plain select;
//   - a whole year grouped by project and month (notes and lines), and the plain GROUP BY;
//   - grouping the month's material lines in the grid.
//   stats_bench [--rebuild] [--dir FOLDER] [--as-written]
// --as-written also times the outbound detail with the running totals as one correlated
// sub-select per row (the list's shared field list), once.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_data.h"
#include "core/conn_pool.h"
#include "core/grid/grid_cfg.h"
#include "core/load_dataset.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/RE_SS_Sale1.h"
#include "printing/sale_stat.h"

namespace {

struct Timing
{
    double median = 0, min = 0, max = 0;
};

Timing measure(int runs, const std::function<void()> &fn)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void row(const char *what, const Timing &ours, const Timing &plain, int rows, const char *target)
{
    std::printf("%-58s %9.1f ms  plain %9.1f ms  ratio %5.2fx  rows %7d  %s\n", what, ours.median, plain.median,
                plain.median > 0 ? ours.median / plain.median : 0.0, rows, target);
}

QStringList gridFields(int mode, bool withRunningTotals)
{
    QStringList out;
    for (const GridColumnCfg &c : LoadGridColumns(SaleStatGridName(mode)))
        out << c.field;
    if (withRunningTotals)
        out << QStringLiteral("by_t_b_g_qty") << QStringLiteral("by_t_b_c_qty");
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-data");
    const bool asWritten = opt.has("--as-written");
    const QString data = benchdata::prepareBenchData(opt.dir, opt.rebuild);
    InitConnectionPool();
    BuildSharedListQueries();
    db::Connection conn(DbConnDefName);
    std::printf("data file: %s  notes %s, material lines %s\n\n", qPrintable(data),
                qPrintable(conn.scalar("select count(*) from ss_sale").toString()),
                qPrintable(conn.scalar("select count(*) from ss_goodsdetail").toString()));

    // The last month and year of the generated notes, as the window's opening condition.
    const QString month = SaleStatOpeningWhere(QDate(2024, 12, 1), QDate(2024, 12, 31));
    const QString year = SaleStatOpeningWhere(QDate(2024, 1, 1), QDate(2024, 12, 31));
    const int runs = 3;

    // Detail modes: the window's run (count against the row limit, the load, the staged
    // running totals) against the same statement run plainly.
    db::ResultSet outLines;
    for (int mode : {int(StatOutDetail), int(StatSaleDetail)}) {
        const QStringList fields = gridFields(mode, true);
        db::ResultSet rs;
        int rows = 0;
        const Timing ours = measure(runs, [&] {
            CountSaleStatRows(mode, month, TFrm_RE_SS_Sale1::RowLimit);
            QuerySaleStat(mode, 0, true, month, fields, &rs);
            rows = int(rs.rows.size());
        });
        const QString plainSql = SaleStatDetailSql(mode, 0, month, fields);
        const Timing plain = measure(runs, [&] { conn.query(plainSql); });
        const Timing count = measure(runs, [&] { CountSaleStatRows(mode, month, TFrm_RE_SS_Sale1::RowLimit); });
        const Timing load = measure(runs, [&] { QuerySaleStat(mode, 0, true, month, fields, &rs); });
        std::printf("  (of which the count against the row limit %.1f ms, the load with running totals %.1f ms)\n",
                    count.median, load.median);
        if (mode == StatOutDetail) {
            row("outbound line detail, one month, running totals", ours, plain, rows, "target <= 3x");
            outLines = rs;
        } else {
            row("delivery detail, one month, running totals", ours, plain, rows, "target <= 2x");
        }
    }
    if (asWritten) {
        db::MemTable t;
        const Timing once = measure(1, [&] { LoadDataSet(t, 0, SaleDetailListFrom, SaleDetailListFields, "b.billcode", 0, month); });
        std::printf("%-58s %9.1f ms  (one correlated sub-select per row, %d rows)\n",
                    "outbound line detail as the shared field list writes it", once.median, t.rowCount());
    }

    // Summary modes: a whole year by project and month, against the plain GROUP BY.
    {
        db::ResultSet rs;
        const Timing ours = measure(runs, [&] { QuerySaleStat(StatSaleSummary, 0, true, year, {}, &rs); });
        const QString plainSql =
            "select substr(b.billdate,1,7),b.kh_name,count(1),sum(b.c_g_qty),sum(b.totalamt),sum(b.totalcostamt),"
            "sum(b.totalprofit),sum(b.f_g_qty),sum(b.f_totalamt),sum(b.f_totalcostamt),sum(b.f_totalprofit) from ss_sale b "
            "where " + year + " group by substr(b.billdate,1,7),b.kh_name";
        const Timing plain = measure(runs, [&] { conn.query(plainSql); });
        row("delivery summary, one year by project and month", ours, plain, int(rs.rows.size()), "target <= 1.5x");
    }
    {
        db::ResultSet rs;
        const Timing ours = measure(runs, [&] { QuerySaleStat(StatOutSummary, 0, true, year, {}, &rs); });
        const QString plainSql =
            "select substr(b.billdate,1,7),b.kh_name,sum(c.qty),sum(c.amt),sum(c.f_qty),sum(c.f_amt) from "
            "ss_goodsdetail c left join ss_sale b on c.saleid=b.saleid where " + year +
            " group by substr(b.billdate,1,7),b.kh_name";
        const Timing plain = measure(runs, [&] { conn.query(plainSql); });
        row("outbound summary, one year by project and month", ours, plain, int(rs.rows.size()), "target <= 1.5x");
    }

    // The grid: the month's material lines grouped by project with the layout's summaries.
    {
        db::MemTable table;
        ui::DataGrid grid;
        grid.resize(1200, 700);
        grid.setTable(&table);
        grid.setColumns(SaleStatColumns(StatOutDetail, true, LoadGridColumns(SaleStatGridName(StatOutDetail))));
        table.load(outLines);
        const Timing group = measure(5, [&] {
            grid.setGroupField(QString());
            grid.setGroupField(QStringLiteral("kh_name"));
        });
        const Timing loadGrouped = measure(5, [&] {
            db::ResultSet copy = outLines;
            table.load(std::move(copy));
        });
        std::printf("%-58s %9.1f ms  (%d groups over %d rows)  target <= 1000 ms\n",
                    "grid: group the month's lines by project", group.median, grid.groupCount(), table.rowCount());
        std::printf("%-58s %9.1f ms  (the table reloaded while grouped)\n", "grid: reload the month's lines, grouped",
                    loadGrouped.median);
    }
    db::ConnectionPool::instance().closeAll();
    return 0;
}
