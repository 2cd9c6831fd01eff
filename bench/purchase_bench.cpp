// Benchmark of the stock-in bill save: a new bill of 20 material lines saved the way the entry
// frame saves it (BuildPurchaseSaveRequest: header texts, line deltas, ExecuteSaveRequest with
// its keys, supplier and product links, stock moves and log), beside a bare fsync'd one-row
// insert transaction of the same run. Runs on a copy of the main data file holding 100,000
// stock-in bills of 3 lines each, built once in the benchmark folder and reused.
//   purchase_bench [--rebuild] [--dir FOLDER] [--saves N] [--proposed]
// --proposed: every bill carries the code its frame would have proposed (taken before the
// save, untimed), which the save checks is still free.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sqlite3.h>
#include <vector>

#include "bench_util.h"
#include "core/bill_code.h"
#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/money.h"
#include "core/startup.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "save/save_request.h"
#include "stockin/logic/purchase_save.h"

namespace {

using bench::bindText;
using bench::check;
using bench::exec;
using bench::Timing;

constexpr int kBills = 100000;
constexpr int kLinesPerBill = 3;
constexpr int kProviders = 200;
constexpr int kProducts = 300;
constexpr int kSaveLines = 20;
// Stock as the valid bills' lines make it.
const char *const kRecountStock =
    "update aa_goods set curstock=(select total(d.qty) from pp_purchasedetail d join pp_purchase p on "
    "p.purchaseid=d.purchaseid where p.billstate=0 and d.goodsid=aa_goods.goodsid);update aa_goods set f_curstock=curstock";

// Bills spread over five years, a handful a day, from a skewed choice of suppliers; each line a
// material product, its stock raised by the lines as the engine would.
void generate(const QString &file)
{
    sqlite3 *h = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    exec(h, "pragma journal_mode=wal; pragma synchronous=off; pragma cache_size=-200000");
    exec(h, "begin");
    std::mt19937 rng(20240601);
    const QStringList materials = {"P.O42.5水泥", "粉煤灰", "矿粉", "中砂", "碎石5-25", "碎石5-31.5", "减水剂", "水"};
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(h, "insert into aa_goods(goodsid,tablecode,name,namecode,goodsflag,unit_name,price,costprice,"
                                "curstock,f_curstock) values(?,?,?,?,1,'吨',?,?,0,0)", -1, &st, nullptr), h, "goods");
    for (int i = 1; i <= kProducts; ++i) {
        sqlite3_bind_int(st, 1, i);
        bindText(st, 2, QString("CP%1").arg(i, 4, 10, QChar('0')));
        bindText(st, 3, materials[(i - 1) % materials.size()] + QString::number(i));
        bindText(st, 4, QByteArray("X") + QByteArray::number(i));
        sqlite3_bind_double(st, 5, 300 + i);
        sqlite3_bind_double(st, 6, 250 + i);
        check(sqlite3_step(st), h, "goods");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_prepare_v2(h, "insert into aa_provider(providerid,tablecode,name,namecode,linkman,phone,adr) "
                                "values(?,?,?,?,?,?,?)", -1, &st, nullptr), h, "provider");
    for (int i = 1; i <= kProviders; ++i) {
        sqlite3_bind_int(st, 1, i);
        bindText(st, 2, QString("CS%1").arg(i, 4, 10, QChar('0')));
        bindText(st, 3, QString("第%1建材有限公司").arg(i));
        bindText(st, 4, QString("D%1JCYXGS").arg(i));
        bindText(st, 5, QString("联系人%1").arg(i));
        bindText(st, 6, QString("1380000%1").arg(i, 4, 10, QChar('0')));
        bindText(st, 7, QString("建材路%1号").arg(i));
        check(sqlite3_step(st), h, "provider");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    sqlite3_stmt *bill = nullptr, *line = nullptr;
    check(sqlite3_prepare_v2(h,
        "insert into pp_purchase(purchaseid,billcode,billdate,billstate,op_name,providerid,cs_name,linkman,phone,adr,"
        "fkr_name,fkfs_name,totalqty,totalamt,cnamt) values(?,?,?,?,'管理员',?,?,?,?,?,'李四','转账',?,?,?)",
        -1, &bill, nullptr), h, "bill");
    check(sqlite3_prepare_v2(h,
        "insert into pp_purchasedetail(purchasedetailid,purchaseid,goodsid,tablecode,name,unit_name,qty,price,amt) "
        "values(?,?,?,?,?,'吨',?,?,?)", -1, &line, nullptr), h, "line");
    std::gamma_distribution<double> skew(0.6, 1.0);
    std::uniform_real_distribution<double> vol(5.0, 60.0);
    const QDate start(2020, 1, 1);
    const int days = int(start.daysTo(QDate(2024, 12, 31))) + 1;
    int lineId = 0, serialOfDay = 0;
    QDate prevDay;
    for (int i = 1; i <= kBills; ++i) {
        const QDate day = start.addDays(qint64(i - 1) * days / kBills);
        serialOfDay = day == prevDay ? serialOfDay + 1 : 1;
        prevDay = day;
        const int provider = 1 + int(std::min(double(kProviders - 1), skew(rng) * kProviders / 4.0));
        double qty = 0, amt = 0;
        struct L { int goods; double q, p; } ls[kLinesPerBill];
        for (int k = 0; k < kLinesPerBill; ++k) {
            ls[k].goods = 1 + int(rng() % kProducts);
            ls[k].q = std::round(vol(rng) * 10) / 10;
            ls[k].p = 300 + ls[k].goods;
            qty += ls[k].q;
            amt += RoundHalfUp(2, ls[k].q * ls[k].p);
        }
        sqlite3_bind_int(bill, 1, i);
        bindText(bill, 2, QString("RK-%1-%2").arg(day.toString("yyyyMMdd")).arg(serialOfDay, 4, 10, QChar('0')));
        bindText(bill, 3, day.toString("yyyy-MM-dd"));
        sqlite3_bind_int(bill, 4, rng() % 100 == 0 ? 2 : 0);
        sqlite3_bind_int(bill, 5, provider);
        bindText(bill, 6, QString("第%1建材有限公司").arg(provider));
        bindText(bill, 7, QString("联系人%1").arg(provider));
        bindText(bill, 8, QString("1380000%1").arg(provider, 4, 10, QChar('0')));
        bindText(bill, 9, QString("建材路%1号").arg(provider));
        sqlite3_bind_double(bill, 10, qty);
        sqlite3_bind_double(bill, 11, amt);
        bindText(bill, 12, AmtToCN(amt));
        check(sqlite3_step(bill), h, "bill");
        sqlite3_reset(bill);
        for (const L &l : ls) {
            sqlite3_bind_int(line, 1, ++lineId);
            sqlite3_bind_int(line, 2, i);
            sqlite3_bind_int(line, 3, l.goods);
            bindText(line, 4, QString("CP%1").arg(l.goods, 4, 10, QChar('0')));
            bindText(line, 5, materials[(l.goods - 1) % materials.size()] + QString::number(l.goods));
            sqlite3_bind_double(line, 6, l.q);
            sqlite3_bind_double(line, 7, l.p);
            sqlite3_bind_double(line, 8, RoundHalfUp(2, l.q * l.p));
            check(sqlite3_step(line), h, "line");
            sqlite3_reset(line);
        }
    }
    sqlite3_finalize(bill);
    sqlite3_finalize(line);
    exec(h, kRecountStock);
    exec(h, "delete from xt_tablekey where tablename in ('pp_purchase','pp_purchasedetail','aa_goods','aa_provider')");
    exec(h, "insert into xt_tablekey(tablename,maxkey) select 'pp_purchase',max(purchaseid) from pp_purchase union all "
            "select 'pp_purchasedetail',max(purchasedetailid) from pp_purchasedetail union all select 'aa_goods',"
            "max(goodsid) from aa_goods union all select 'aa_provider',max(providerid) from aa_provider");
    exec(h, "commit");
    exec(h, "pragma journal_mode=delete"); // left as the program keeps every file
    sqlite3_close(h);
}

void report(const char *what, const Timing &t, const char *target = "")
{
    std::printf("%-66s %9.3f ms  (min %8.3f, max %8.3f) %s\n", what, t.median, t.min, t.max, target);
}

// A new bill of 20 lines as the frame holds it when 保存 is pressed: every column of the line
// table, products picked (code, name, unit), quantity and price typed, amount and digits posted.
void fillLines(db::MemTable &lines)
{
    {
        db::Connection c(DbConnDefName);
        lines.load(c.query(QStringLiteral("select * from pp_purchasedetail a where purchaseid=0")));
    }
    lines.setBeforePost(PurchaseLineBeforePost);
    for (int k = 0; k < kSaveLines; ++k) {
        const int g = 1 + k * 13 % kProducts;
        lines.append();
        lines.setFieldValue("goodsid", g);
        lines.setFieldValue("tablecode", QString("CP%1").arg(g, 4, 10, QChar('0')));
        lines.setFieldValue("name", "料" + QString::number(g));
        lines.setFieldValue("goodsmodal", QStringLiteral("P.O42.5"));
        lines.setFieldValue("unit_name", QStringLiteral("吨"));
        lines.setFieldValue("qty", 10.5 + k);
        lines.setFieldValue("price", 300.0 + g);
        lines.setFieldValue("d_remark", QStringLiteral("第") + QString::number(k + 1) + QStringLiteral("车"));
        lines.post();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-purchase", "--saves", 200, 1);
    const int saves = int(opt.count);
    const QString data = bench::PrepareBenchFolder(opt.dir, opt.rebuild, [](const QString &file) {
        std::fprintf(stderr, "Building %d stock-in bills x %d lines in %s ...\n", kBills, kLinesPerBill, qPrintable(file));
        bench::TimedBuild([&] { generate(file); });
    });
    InitConnectionPool();
    EnsureDeltaLists();
    CurUserName = QStringLiteral("管理员");
    {
        db::Connection c(DbConnDefName);
        // Bills saved by earlier runs would widen today's numbering range from run to run.
        const QString today = "billcode like 'RK-" + QDate::currentDate().toString("yyyyMMdd") + "-%'";
        c.exec("delete from pp_purchasedetail where purchaseid in (select purchaseid from pp_purchase where " + today
               + ");delete from pp_purchase where " + today + ";" + kRecountStock);
        std::printf("data file: %s  stock-in bills %s, lines %s, suppliers %s, products %s\n", qPrintable(data),
                    qPrintable(c.scalar("select count(*) from pp_purchase").toString()),
                    qPrintable(c.scalar("select count(*) from pp_purchasedetail").toString()),
                    qPrintable(c.scalar("select count(*) from aa_provider").toString()),
                    qPrintable(c.scalar("select count(*) from aa_goods").toString()));
    }

    db::MemTable master("FDM_Master1"), lines("FDM_Detail1");
    fillLines(lines);
    PurchaseSaveInput in;
    in.bill.billDate = QDate::currentDate();
    in.bill.providerId = 17;
    in.bill.csName = QStringLiteral("第17建材有限公司");
    in.bill.linkman = QStringLiteral("联系人17");
    in.bill.phone = QStringLiteral("13800000017");
    in.bill.adr = QStringLiteral("建材路17号");
    in.bill.fkrName = QStringLiteral("李四");
    in.bill.fkfsName = QStringLiteral("转账");
    in.bill.remark = QStringLiteral("月底结清");
    const PurchaseTotals totals = PurchaseLineTotals(lines);
    in.totalQty = totals.qty;
    in.totalAmt = totals.amt;

    // Saves alternate with bare inserts, so that both see the same disk load. The line table
    // keeps its change log (as the frame's would until it starts the next bill), so every save
    // inserts the same 20 lines as a new bill; the bill code is left to the engine.
    QString outcome;
    const bench::AlternateTimes times = bench::AlternateWithBareInsert(saves, [&](int) {
        if (opt.has("--proposed")) {
            in.bill.billCode = NewBillCode(6);
            in.codeProposed = true;
        }
        outcome = BuildPurchaseSaveRequest(in, master, lines);
        if (!outcome.isEmpty()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(outcome));
            std::exit(1);
        }
    });
    // The builder's own share: header texts and line deltas, without the engine.
    const Timing tBuild = bench::measure(saves, [&] {
        QJsonObject r;
        const PurchaseInsertTexts t = PurchaseInsertColumns(in.bill, in.totalQty, in.totalAmt);
        r.insert("m_fldname", t.fields);
        AddDetailDelta(lines, r, 0, QStringLiteral("pp_purchasedetail"), QStringLiteral("purchasedetailid"));
        ResetDetailDelta();
    });
    const Timing tSave = bench::TimingOf(times.ms), tBare = bench::TimingOf(times.bareMs);
    std::printf("  (%d saves; data folder on %s)\n", saves, QStorageInfo(opt.dir).fileSystemType().constData());
    report("save of a new stock-in bill, 20 lines (BuildPurchaseSaveRequest)", tSave, "target <= 4x bare insert");
    report("bare one-row insert transaction, alternating with the saves", tBare);
    report("  processor time per save", bench::TimingOf(times.cpuMs));
    report("  processor time per bare insert transaction (its own process)", bench::TimingOf(times.bareCpuMs));
    report("  of a save: the request built (header values, 20 line deltas)", tBuild);
    std::printf("  (save / bare insert transaction: %.2f x median, target <= 4 x)\n", tSave.median / tBare.median);
    {
        db::Connection c(DbConnDefName);
        std::printf("  (stock of CP0001 %s, its lines %s)\n",
                    qPrintable(c.scalar("select curstock from aa_goods where goodsid=1").toString()),
                    qPrintable(c.scalar("select total(d.qty) from pp_purchasedetail d join pp_purchase p on p.purchaseid="
                                        "d.purchaseid where p.billstate=0 and d.goodsid=1").toString()));
    }
    db::ConnectionPool::instance().closeAll();
    return 0;
}
