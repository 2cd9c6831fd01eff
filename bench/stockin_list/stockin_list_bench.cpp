// Benchmark of the stock-in query list (入库查询) at plant scale: builds (once) a copy of the
// main data file holding 100,000 stock-in bills with 3 lines each from 300 suppliers, then
// times the list's loads as the window makes them (new search: count, then page 1) beside a
// bare SQLite count of the same rows, measured alternately in the same run.
//   stockin_list_bench [--rebuild] [--dir FOLDER] [--runs N]
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

#include "bench_util.h"
#include "core/conn_pool.h"
#include "core/date_presets.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/startup.h"
#include "delivery/logic/bill_query_logic.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "stockin/logic/purchase_query.h"

namespace {

// With 1,827 days from kFirstDay to kLastDay, these figures give 54 or 55 bills a day and 300,000
// lines in all.
constexpr int kBills = 100000;
constexpr int kLinesPerBill = 3;
constexpr int kSuppliers = 300;
constexpr int kMaterials = 40;
const QDate kFirstDay(2020, 1, 1), kLastDay(2024, 12, 31);

using bench::bindText;
using bench::check;
using bench::exec;

// Bills spread evenly over five years, busier suppliers delivering more often (a skewed
// choice), each bill three materials with quantities and prices; one bill in a hundred voided.
void generate(const QString &file)
{
    // The tables are filled here but not created, so the file must already hold the schema when
    // generate is called.
    sqlite3 *h = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    // These settings come before "begin" because SQLite cannot switch to or from WAL inside a
    // transaction. The negative cache size is in KiB, so about 200 MB.
    exec(h, "pragma journal_mode=wal; pragma synchronous=off; pragma cache_size=-200000");
    // One transaction covers the whole build; without it each inserted row would be a commit of
    // its own.
    exec(h, "begin");
    // The fixed seed makes a rebuild with the same standard library draw the same data, so timings
    // stay comparable. Adding, removing or reordering a draw below changes what follows it.
    std::mt19937 rng(20240516);
    const QStringList kinds = {"P.O42.5水泥", "粉煤灰", "矿粉", "中砂", "碎石5-25", "碎石5-31.5", "减水剂", "速凝剂"};
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(h, "insert into aa_provider(providerid,tablecode,name,namecode,linkman,phone,adr) "
                                "values(?,?,?,?,?,?,?)", -1, &st, nullptr), h, "provider");
    for (int i = 1; i <= kSuppliers; ++i) {
        sqlite3_bind_int(st, 1, i);
        bindText(st, 2, QString("GYS%1").arg(i, 4, 10, QChar('0')));
        bindText(st, 3, QString("华通%1号建材有限公司").arg(i));
        bindText(st, 4, QString("HT%1JCYXGS").arg(i));
        bindText(st, 5, QString("联系人%1").arg(i));
        bindText(st, 6, QString("1380000%1").arg(i, 4, 10, QChar('0')));
        bindText(st, 7, QString("城西工业园%1号").arg(i));
        check(sqlite3_step(st), h, "provider");
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, which does no harm here because all seven are set anew for the next supplier.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_prepare_v2(h, "insert into aa_goods(goodsid,tablecode,name,goodsmodal,goodsflag,unit_name,price,"
                                "curstock,f_curstock) values(?,?,?,?,1,'吨',?,0,0)", -1, &st, nullptr), h, "goods");
    // The eight kinds repeat with the material number appended, so names stay distinct: material 9
    // takes kinds[0] again and ends in 9.
    for (int i = 1; i <= kMaterials; ++i) {
        sqlite3_bind_int(st, 1, i);
        bindText(st, 2, QString("CL%1").arg(i, 4, 10, QChar('0')));
        bindText(st, 3, kinds[(i - 1) % kinds.size()] + QString::number(i));
        bindText(st, 4, QString("GG-%1").arg(i));
        // The bill lines below work out their price with the same formula, so the two must change
        // together. Material 7 costs 149 in both places.
        sqlite3_bind_double(st, 5, 100 + i * 7);
        check(sqlite3_step(st), h, "goods");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    sqlite3_stmt *bill = nullptr, *line = nullptr;
    check(sqlite3_prepare_v2(h, "insert into pp_purchase(purchaseid,billcode,billdate,billstate,op_name,providerid,"
                                "cs_name,linkman,phone,adr,fkr_name,fkfs_name,totalqty,totalamt,cnamt,zf_name,zfdate) "
                                "values(?,?,?,?,'管理员',?,?,?,?,?,'财务','转账',?,?,'',?,?)", -1, &bill, nullptr),
          h, "bill");
    check(sqlite3_prepare_v2(h, "insert into pp_purchasedetail(purchasedetailid,purchaseid,goodsid,tablecode,name,"
                                "goodsmodal,unit_name,qty,price,amt) values(?,?,?,?,?,?,'吨',?,?,?)", -1, &line, nullptr),
          h, "line");
    // Most draws from this distribution are small, which makes low supplier numbers the busy ones.
    // A draw of 0.5 gives 0.5 * 300 / 4 = 37.5, cut to 37, so supplier 38; large draws are capped
    // at supplier 300.
    std::gamma_distribution<double> skew(0.6, 1.0);
    std::uniform_real_distribution<double> qty(5.0, 60.0);
    const int days = int(kFirstDay.daysTo(kLastDay)) + 1;
    int lineId = 0, serial = 0;
    QDate prev;
    for (int i = 1; i <= kBills; ++i) {
        // Integer division spreads the bills in date order: bills 1 to 55 fall on the first day,
        // bill 56 on the second, and the last bill on kLastDay.
        const QDate day = kFirstDay.addDays(qint64(i - 1) * days / kBills);
        // The serial restarts when the day changes, which keeps bill codes unique because days
        // never go backwards. prev starts as an invalid date, so the first bill gets 1.
        serial = day == prev ? serial + 1 : 1;
        prev = day;
        const int s = 1 + int(std::min(double(kSuppliers - 1), skew(rng) * kSuppliers / 4.0));
        const bool voided = rng() % 100 == 0;
        double total = 0, amount = 0;
        // The lines are held here first because the bill row carries their totals and is inserted
        // ahead of them.
        struct L { int g; double q, p; } lines[kLinesPerBill];
        for (int k = 0; k < kLinesPerBill; ++k) {
            // The steps 0, 13 and 26 differ modulo 40, so a bill never repeats a material. Bill 1
            // gets materials 8, 21 and 34. Changing kMaterials or kLinesPerBill needs this checked
            // again.
            const int g = 1 + int((i * 7 + k * 13) % kMaterials);
            const double q = std::round(qty(rng) * 100) / 100;
            lines[k] = {g, q, 100.0 + g * 7};
            total += q;
            amount += q * lines[k].p;
        }
        sqlite3_bind_int(bill, 1, i);
        bindText(bill, 2, QString("RK-%1-%2").arg(day.toString("yyyyMMdd")).arg(serial, 4, 10, QChar('0')));
        bindText(bill, 3, day.toString("yyyy-MM-dd"));
        // State 0 is what the stock sum at the end of the build counts; voided bills get 2 and
        // keep their lines.
        sqlite3_bind_int(bill, 4, voided ? 2 : 0);
        // The supplier's details are repeated on the bill with the formulas used for aa_provider,
        // so both tables agree for the same number.
        sqlite3_bind_int(bill, 5, s);
        bindText(bill, 6, QString("华通%1号建材有限公司").arg(s));
        bindText(bill, 7, QString("联系人%1").arg(s));
        bindText(bill, 8, QString("1380000%1").arg(s, 4, 10, QChar('0')));
        bindText(bill, 9, QString("城西工业园%1号").arg(s));
        sqlite3_bind_double(bill, 10, total);
        // Quantities have two decimals and prices are whole, so rounding just clears
        // floating-point residue and the total still matches the sum of the line amounts.
        sqlite3_bind_double(bill, 11, std::round(amount * 100) / 100);
        bindText(bill, 12, voided ? "管理员" : "");
        // The null must be bound explicitly: bindings survive a reset, so a normal bill would
        // otherwise inherit the date of the last voided one.
        if (voided)
            bindText(bill, 13, day.toString("yyyy-MM-dd") + " 17:00:00");
        else
            sqlite3_bind_null(bill, 13);
        check(sqlite3_step(bill), h, "bill");
        sqlite3_reset(bill);
        for (const L &l : lines) {
            // Line ids run on across bills, so bill i owns ids 3i-2 to 3i.
            sqlite3_bind_int(line, 1, ++lineId);
            sqlite3_bind_int(line, 2, i);
            sqlite3_bind_int(line, 3, l.g);
            bindText(line, 4, QString("CL%1").arg(l.g, 4, 10, QChar('0')));
            bindText(line, 5, kinds[(l.g - 1) % kinds.size()] + QString::number(l.g));
            bindText(line, 6, QString("GG-%1").arg(l.g));
            sqlite3_bind_double(line, 7, l.q);
            sqlite3_bind_double(line, 8, l.p);
            sqlite3_bind_double(line, 9, std::round(l.q * l.p * 100) / 100);
            check(sqlite3_step(line), h, "line");
            sqlite3_reset(line);
        }
    }
    sqlite3_finalize(bill);
    sqlite3_finalize(line);
    // curstock can be summed once the lines are all in. Voided bills are left out, and ifnull
    // turns the sum for a material without lines into 0 instead of null.
    exec(h, "update aa_goods set curstock=(select ifnull(sum(d.qty),0) from pp_purchasedetail d join pp_purchase p on "
            "p.purchaseid=d.purchaseid where p.billstate=0 and d.goodsid=aa_goods.goodsid), f_curstock=curstock");
    // Old rows for these four tables go first, so the insert below leaves one row per table,
    // holding its highest id.
    exec(h, "delete from xt_tablekey where tablename in ('pp_purchase','pp_purchasedetail','aa_provider','aa_goods')");
    exec(h, "insert into xt_tablekey(tablename,maxkey) select 'pp_purchase',max(purchaseid) from pp_purchase union all "
            "select 'pp_purchasedetail',max(purchasedetailid) from pp_purchasedetail union all select 'aa_provider',"
            "max(providerid) from aa_provider union all select 'aa_goods',max(goodsid) from aa_goods");
    exec(h, "commit");
    // Leaving WAL has to wait for the commit and needs the file to itself.
    exec(h, "pragma journal_mode=delete"); // left as the program keeps every file
    sqlite3_close(h);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "stockin-bench-data", "--runs", 15, 1);
    const int runs = int(opt.count);
    const QString data = bench::PrepareBenchFolder(opt.dir, opt.rebuild, [](const QString &file) {
        std::fprintf(stderr, "Building %d stock-in bills x %d lines in %s ...\n", kBills, kLinesPerBill,
                     qPrintable(file));
        bench::TimedBuild([&] { generate(file); });
    });
    // The pool starts after the data is in place, so no pooled connection is open on the file
    // while the build changes its journal mode.
    InitConnectionPool();
    BuildSharedListQueries();
    PageSize = 30;
    {
        db::Connection c(DbConnDefName);
        std::printf("data file: %s  bills %s, lines %s\n", qPrintable(data),
                    qPrintable(c.scalar("select count(*) from pp_purchase").toString()),
                    qPrintable(c.scalar("select count(*) from pp_purchasedetail").toString()));
    }

    // Conditions as the window builds them: the search condition plus the date node's.
    auto search = [](int item, const QString &text) { return PurchaseSearchCondition(item, text, "1=1").condition; };
    const struct
    {
        const char *what;
        QString cond;
        // This flag just prints the 1.5x limit beside the result; a slower load does not change
        // the exit code.
        bool target;
    } cases[] = {
        {"全部, first page", BillListCondition("1=1", ""), true},
        {"本月 (data's last month), first page", "1=1 and " + DatePresetCondition("本月", "billdate", kLastDay), false},
        {"全部, supplier \"华通17号\" (按厂商查询)", BillListCondition(search(PurchaseSearchSupplier, "华通17号"), ""), true},
        {"全部, supplier \"华通2\" (按厂商查询)", BillListCondition(search(PurchaseSearchSupplier, "华通2"), ""), true},
        {"全部, fuzzy \"华通17号\" (模糊查询)", BillListCondition(search(PurchaseSearchFuzzy, "华通17号"), ""), false},
        {"全部, product name \"减水剂\" (按产品名称查询)", BillListCondition(search(PurchaseSearchProductName, "减水剂"), ""),
         false},
    };
    std::printf("\nstock-in query list, %d rows a page, medians of %d runs (ms; x = times the bare count)\n", PageSize,
                runs);
    std::printf("%-46s %9s %12s %22s %8s\n", "load (new search: count + page 1)", "matches", "bare count",
                "list page+count", "target");
    db::MemTable list;
    for (const auto &c : cases) {
        std::vector<double> bare, page;
        qint64 matches = 0;
        LoadCounts counts;
        for (int i = 0; i < runs; ++i) {
            // Alternated, so that both see the same cache and machine load.
            bare.push_back(bench::bareCount("pp_purchase", c.cond, &matches));
            ListPageCache fresh; // a new search counts afresh
            // The clock covers the count and the page load together, but not the bare count before
            // it.
            QElapsedTimer t;
            t.start();
            LoadPurchaseListPage(list, 1, 1, c.cond, &counts, &fresh);
            page.push_back(t.nsecsElapsed() / 1e6);
        }
        // Medians keep a single slow run, such as a cold first one, from shifting the ratio.
        const double b = bench::median(bare), p = bench::median(page);
        // The ratio means something only if both sides counted the same rows, so a difference is
        // reported.
        if (counts.recordCount != matches)
            std::printf("  (!) list counted %d, bare count %lld\n", counts.recordCount, static_cast<long long>(matches));
        // A full first page has PageSize rows and a small result has fewer: 12 matches should give
        // 12 rows, 100,000 should give 30.
        if (list.rowCount() != std::min<qint64>(PageSize, matches))
            std::printf("  (!) page holds %d rows\n", list.rowCount());
        std::printf("%-46s %9lld %9.2f ms %12.2f ms %5.2fx %8s\n", c.what, static_cast<long long>(matches), b, p,
                    p / b, c.target ? "<= 1.5x" : "");
    }
    return 0;
}
