// Benchmark of the stock reports at plant scale: the data file of bench_data.h (1,000,000
// delivery notes with 8 material lines each) plus 100,000 stock-in bills of 3 lines and 360
// materials with limits, in one run:
//   - the stock summary for this month, a month a year before, a whole year, an early month and
//     a mid-month period, each beside the plain SQLite aggregates of the same movements (the
//     opening and the period, stock-in and stock-out, as four plain GROUP BY statements) run
//     out of process; it says whether the file keeps the monthly sums (a file without them
//     reads every line);
//   - the stock-warning list over the materials.
//   stock_bench [--rebuild] [--dir FOLDER] [--as-written]
// A folder holding a copy of another bench's notes file (and its ".complete" mark) gets the
// stock-in bills added on the first run.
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
    bench::exec(h, "commit; pragma journal_mode=delete");
    sqlite3_close(h);
}

bool KeptMonths(db::Connection &conn)
{
    return conn.scalar("select count(*) from sqlite_master where type='table' and name='ss_stockmonths'").toInt() > 0;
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
    {
        // A copy of another bench's notes file gets its stock-in bills here, once.
        sqlite3 *h = nullptr;
        bench::check(sqlite3_open(data.toUtf8().constData(), &h), h, "open");
        sqlite3_stmt *st = nullptr;
        bench::check(sqlite3_prepare_v2(h, "select count(*) from pp_purchase", -1, &st, nullptr), h, "count");
        bench::check(sqlite3_step(st), h, "count");
        const bool none = sqlite3_column_int(st, 0) == 0;
        sqlite3_finalize(st);
        sqlite3_close(h);
        if (none) {
            std::fprintf(stderr, "Adding %d stock-in bills to %s ...\n", kBills, qPrintable(data));
            addStockIn(data);
        }
    }
    InitConnectionPool();
    BuildSharedListQueries();
    db::Connection conn(DbConnDefName);
    std::printf("data file: %s  notes %s, material lines %s, stock-in bills %s, lines %s, materials %s\n\n",
                qPrintable(data), qPrintable(conn.scalar("select count(*) from ss_sale").toString()),
                qPrintable(conn.scalar("select count(*) from ss_goodsdetail").toString()),
                qPrintable(conn.scalar("select count(*) from pp_purchase").toString()),
                qPrintable(conn.scalar("select count(*) from pp_purchasedetail").toString()),
                qPrintable(conn.scalar("select count(*) from aa_goods where goodsflag=1").toString()));
    const int runs = 5;
    const QString where = StockGoodsWhere(false, {});
    std::printf("monthly sums kept (ss_stockmonths): %s\n\n", KeptMonths(conn) ? "yes" : "no: every line is read");
    // Each period beside the same movements summed plainly out of process (the opening and the
    // period, stock-in and stock-out, as four plain GROUP BY statements), runs interleaved.
    const struct
    {
        const char *what;
        QDate begin, end;
        const char *target;
    } periods[] = {
        {"stock summary, this month (Dec 2024)", {2024, 12, 1}, {2024, 12, 31}, "target <= 300 ms"},
        {"stock summary, a year before (Dec 2023)", {2023, 12, 1}, {2023, 12, 31}, "target <= this month's"},
        {"stock summary, a whole year (2024)", {2024, 1, 1}, {2024, 12, 31}, ""},
        {"stock summary, an early month (Feb 2020)", {2020, 2, 1}, {2020, 2, 29}, ""},
        {"stock summary, mid-month to mid-month", {2024, 11, 16}, {2024, 12, 15}, ""},
    };
    for (const auto &p : periods) {
        const QString from = p.begin.toString("yyyy-MM-dd"), upTo = p.end.addDays(1).toString("yyyy-MM-dd");
        const QString in = "select a.goodsid,sum(a.qty),sum(a.amt) from pp_purchasedetail a join pp_purchase b on "
                           "a.purchaseid=b.purchaseid where b.billstate=0 and ";
        const QString out = "select a.goodsid,sum(a.qty),sum(a.amt),sum(a.f_qty),sum(a.f_amt) from ss_goodsdetail a "
                            "join ss_sale b on a.saleid=b.saleid where b.billstate=0 and ";
        const QString before = "b.billdate<'" + from + "' group by a.goodsid;";
        const QString within = "b.billdate>='" + from + "' and b.billdate<'" + upTo + "' group by a.goodsid;";
        const QString plain = in + before + out + before + in + within + out + within;
        db::ResultSet rs;
        std::vector<double> ours, bare;
        for (int i = 0; i < runs; ++i) {
            // A few more samples of a fast summary between the anchor's runs, for a steady median.
            double spent = 0;
            for (int k = 0; k < 5 && spent < 500; ++k) {
                ours.push_back(bench::measure(1, [&] { QueryStockSummary(where, p.begin, p.end, &rs); }).median);
                spent += ours.back();
            }
            bare.push_back(bench::Anchor::data().run(plain).ms);
        }
        const double o = bench::median(ours), a = bench::median(bare);
        std::printf("%-44s %9.1f ms  plain, out of process %9.1f ms  ratio %5.2fx  rows %4d  %s\n", p.what, o, a,
                    a > 0 ? o / a : 0.0, int(rs.rows.size()), p.target);
    }
    if (asWritten) {
        const bench::Timing once = bench::measure(1, [&] { conn.query(StockSummaryOneStatement(where, {2024, 12, 1}, {2024, 12, 31})); });
        std::printf("%-44s %9.1f ms  (one statement, four grouped sub-selects)\n", "stock summary as one statement",
                    once.median);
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
