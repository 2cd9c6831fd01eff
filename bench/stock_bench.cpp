// Benchmark of the stock reports at plant scale: the data file of bench_data.h (1,000,000
// delivery notes with 8 material lines each) plus 100,000 stock-in bills of 3 lines and 360
// materials with limits, in one run:
//   - one month's stock summary beside the plain SQLite aggregates of the same movements (the
//     opening and the month, stock-in and stock-out, as four plain GROUP BY statements);
//   - the stock-warning list over the materials.
//   stock_bench [--rebuild] [--dir FOLDER] [--as-written]
// --as-written also times the summary as one statement with four grouped sub-selects, once.
#include <QApplication>
#include <cstdio>

#include "bench_data.h"
#include "core/conn_pool.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "printing/stock_summary.h"
#include "stock/stock_warn.h"

namespace {

constexpr int kBills = 100000;
constexpr int kBillLines = 3;
constexpr int kExtraMaterials = 60; // 240 materials among the 300 products, 60 more: 300 in all

// Stock-in bills spread over the notes' five years, 1 in 100 voided; limits on every material.
void addStockIn(const QString &file)
{
    sqlite3 *h = nullptr;
    bench::check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    bench::exec(h, "pragma journal_mode=wal; pragma cache_size=-400000; begin");
    sqlite3_stmt *g, *bill, *line;
    bench::check(sqlite3_prepare_v2(h, "insert into aa_goods(goodsid,tablecode,name,goodsflag,unit_name,goodstypeid) "
                                       "values(?,?,?,1,'吨',0)", -1, &g, nullptr), h, "goods");
    for (int i = 1; i <= kExtraMaterials; ++i) {
        sqlite3_bind_int(g, 1, benchdata::kProducts + i);
        bench::bindText(g, 2, QString("CL%1").arg(i, 4, 10, QChar('0')));
        bench::bindText(g, 3, QString("外加剂%1").arg(i));
        bench::check(sqlite3_step(g), h, "goods");
        sqlite3_reset(g);
    }
    sqlite3_finalize(g);
    bench::exec(h, "update aa_goods set minstock=500+goodsid%7*100, maxstock=5000+goodsid%5*1000 where goodsflag=1");
    bench::check(sqlite3_prepare_v2(h, "insert into pp_purchase(purchaseid,billcode,billdate,billstate,providerid,cs_name,"
                                       "totalqty,totalamt) values(?,?,?,?,1,'华通建材',?,?)", -1, &bill, nullptr), h, "bill");
    bench::check(sqlite3_prepare_v2(h, "insert into pp_purchasedetail(purchasedetailid,purchaseid,goodsid,tablecode,name,"
                                       "qty,price,amt) values(?,?,?,?,'材料',?,?,?)", -1, &line, nullptr), h, "line");
    std::mt19937 rng(7);
    const QDate start(2020, 1, 1);
    const int days = int(start.daysTo(QDate(2024, 12, 31))) + 1;
    const int materials = benchdata::kProducts - 60 + kExtraMaterials;
    int lineId = 0;
    for (int i = 1; i <= kBills; ++i) {
        const QDate day = start.addDays(qint64(i - 1) * days / kBills);
        double tq = 0, ta = 0;
        for (int k = 0; k < kBillLines; ++k) {
            const int idx = int(rng() % materials);
            const int goods = idx < benchdata::kProducts - 60 ? 61 + idx : benchdata::kProducts + 1 + idx - (benchdata::kProducts - 60);
            const double q = 10 + rng() % 400 / 10.0, p = 200 + rng() % 100;
            sqlite3_bind_int(line, 1, ++lineId);
            sqlite3_bind_int(line, 2, i);
            sqlite3_bind_int(line, 3, goods);
            bench::bindText(line, 4, QString("G%1").arg(goods));
            sqlite3_bind_double(line, 5, q);
            sqlite3_bind_double(line, 6, p);
            sqlite3_bind_double(line, 7, q * p);
            bench::check(sqlite3_step(line), h, "line");
            sqlite3_reset(line);
            tq += q;
            ta += q * p;
        }
        sqlite3_bind_int(bill, 1, i);
        bench::bindText(bill, 2, QString("RK%1").arg(i, 8, 10, QChar('0')));
        bench::bindText(bill, 3, day.toString("yyyy-MM-dd"));
        sqlite3_bind_int(bill, 4, rng() % 100 == 0 ? 2 : 0);
        sqlite3_bind_double(bill, 5, tq);
        sqlite3_bind_double(bill, 6, ta);
        bench::check(sqlite3_step(bill), h, "bill");
        sqlite3_reset(bill);
    }
    sqlite3_finalize(bill);
    sqlite3_finalize(line);
    bench::exec(h, "commit; pragma wal_checkpoint(truncate)");
    sqlite3_close(h);
}

void row(const char *what, const bench::Timing &ours, const bench::Timing &plain, int rows, const char *target)
{
    std::printf("%-52s %9.1f ms  plain %9.1f ms  ratio %5.2fx  rows %5d  %s\n", what, ours.median, plain.median,
                plain.median > 0 ? ours.median / plain.median : 0.0, rows, target);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "stock-bench-data");
    const bool asWritten = opt.has("--as-written");
    const QString data = bench::PrepareBenchFolder(opt.dir, opt.rebuild, [](const QString &file) {
        std::fprintf(stderr, "Building the notes and %d stock-in bills in %s ...\n", kBills, qPrintable(file));
        benchdata::generate(file);
        addStockIn(file);
    });
    InitConnectionPool();
    BuildSharedListQueries();
    db::Connection conn(DbConnDefName);
    std::printf("data file: %s  notes %s, material lines %s, stock-in bills %s, lines %s, materials %s\n\n",
                qPrintable(data), qPrintable(conn.scalar("select count(*) from ss_sale").toString()),
                qPrintable(conn.scalar("select count(*) from ss_goodsdetail").toString()),
                qPrintable(conn.scalar("select count(*) from pp_purchase").toString()),
                qPrintable(conn.scalar("select count(*) from pp_purchasedetail").toString()),
                qPrintable(conn.scalar("select count(*) from aa_goods where goodsflag=1").toString()));
    const int runs = 3;
    const QDate b(2024, 12, 1), e(2024, 12, 31);
    const QString where = StockGoodsWhere(false, {});
    {
        db::ResultSet rs;
        const bench::Timing ours = bench::measure(runs, [&] { QueryStockSummary(where, b, e, &rs); });
        // The same movements summed plainly: opening and month, in and out, by material.
        const QString in = "select a.goodsid,sum(a.qty),sum(a.amt) from pp_purchasedetail a join pp_purchase b on "
                           "a.purchaseid=b.purchaseid where b.billstate=0 and ";
        const QString out = "select a.goodsid,sum(a.qty),sum(a.amt),sum(a.f_qty),sum(a.f_amt) from ss_goodsdetail a "
                            "join ss_sale b on a.saleid=b.saleid where b.billstate=0 and ";
        const QString before = "b.billdate<'2024-12-01' group by a.goodsid";
        const QString month = "b.billdate>='2024-12-01' and b.billdate<'2025-01-01' group by a.goodsid";
        const bench::Timing plain = bench::measure(runs, [&] {
            conn.query(in + before);
            conn.query(out + before);
            conn.query(in + month);
            conn.query(out + month);
        });
        row("stock summary, one month (Dec 2024)", ours, plain, int(rs.rows.size()), "target <= 300 ms");
        // The program's connections keep temporary b-trees in memory, which makes a GROUP BY
        // over millions of lines slow; the same four statements with the sorter on files.
        {
            sqlite3 *h = nullptr;
            bench::check(sqlite3_open_v2(data.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr), h, "open");
            const bench::Timing files = bench::measure(runs, [&] {
                for (const QString &q : {in + before, out + before, in + month, out + month})
                    bench::exec(h, q.toUtf8().constData());
            });
            sqlite3_close(h);
            std::printf("%-52s %9.1f ms  (plain, temp_store default)\n", "  the four aggregates, sorter on files", files.median);
        }
        const bench::Timing first = bench::measure(runs, [&] { QueryStockSummary(where, QDate(2020, 2, 1), QDate(2020, 2, 29), &rs); });
        std::printf("%-52s %9.1f ms\n", "stock summary, an early month (Feb 2020)", first.median);
        const bench::Timing yearAgo = bench::measure(runs, [&] { QueryStockSummary(where, QDate(2023, 12, 1), QDate(2023, 12, 31), &rs); });
        std::printf("%-52s %9.1f ms  target <= this month's\n", "stock summary, a year before (Dec 2023)", yearAgo.median);
        const bench::Timing midMonth = bench::measure(runs, [&] { QueryStockSummary(where, QDate(2024, 11, 16), QDate(2024, 12, 15), &rs); });
        std::printf("%-52s %9.1f ms\n", "stock summary, mid-month to mid-month", midMonth.median);
        if (asWritten) {
            const bench::Timing once = bench::measure(1, [&] { conn.query(StockSummaryOneStatement(where, b, e)); });
            std::printf("%-52s %9.1f ms  (one statement, four grouped sub-selects)\n", "stock summary as one statement",
                        once.median);
        }
    }
    {
        db::MemTable t;
        const bench::Timing warn = bench::measure(5, [&] { QueryStockWarnList(QString(), t); });
        std::printf("%-52s %9.1f ms  (min %.1f, max %.1f; %d materials)  target < 100 ms\n", "stock-warning list",
                    warn.median, warn.min, warn.max, t.rowCount());
    }
    db::ConnectionPool::instance().closeAll();
    return 0;
}
