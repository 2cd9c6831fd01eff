// The stock summary's figures against a recount of the remembered movements: bills before,
// on the first day, inside, on the last day and after the range, voided ones, a start after
// the end, movements that cancel out, the search and the banded layout.
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <array>
#include <cmath>
#include <random>
#include <thread>

#include "core/grid/grid_cfg.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_types.h"
#include "maintenance/compact_repair.h"
#include "printing/RE_InOut_Total2.h"
#include "printing/stat_figures.h"
#include "printing/stock_summary.h"
#include "stock_fixture.h"
#include "wait_for.h"

using namespace stockfx;

namespace {

class StockSummaryTest : public StockTest
{
protected:
    // The sixteen figures of a material, recounted from the remembered movements.
    std::array<double, 16> recount(int goodsId, const QDate &b, const QDate &e) const
    {
        const QString from = b.toString("yyyy-MM-dd"), to = e.toString("yyyy-MM-dd");
        double sIn = 0, sInA = 0, sOut = 0, sOutA = 0, sOutF = 0, sOutFA = 0;
        double cIn = 0, cInA = 0, cOut = 0, cOutA = 0, cOutF = 0, cOutFA = 0;
        for (const Move &m : moves) {
            if (m.goodsId != goodsId || !m.valid)
                continue;
            const QString day = m.date.left(10);
            const bool before = day < from, inside = day >= from && day <= to;
            if (m.in) {
                (before ? sIn : cIn) += (before || inside) ? m.qty : 0;
                (before ? sInA : cInA) += (before || inside) ? m.amt : 0;
            } else {
                (before ? sOut : cOut) += (before || inside) ? m.qty : 0;
                (before ? sOutA : cOutA) += (before || inside) ? m.amt : 0;
                (before ? sOutF : cOutF) += (before || inside) ? m.fqty : 0;
                (before ? sOutFA : cOutFA) += (before || inside) ? m.famt : 0;
            }
        }
        return {sIn - sOut, sInA - sOutA, sIn - sOutF, sInA - sOutFA, cIn, cInA, cIn, cInA, cOut, cOutA, cOutF, cOutFA,
                sIn - sOut + cIn - cOut, sInA - sOutA + cInA - cOutA, sIn - sOutF + cIn - cOutF,
                sInA - sOutFA + cInA - cOutFA};
    }
    db::ResultSet load(const QDate &b, const QDate &e, const QString &where = StockGoodsWhere(false, {}))
    {
        db::ResultSet rs;
        EXPECT_EQ(QueryStockSummary(where, b, e, &rs), "");
        return rs;
    }
    void expectRecount(const db::ResultSet &rs, const QDate &b, const QDate &e)
    {
        for (int r = 0; r < rs.rows.size(); ++r) {
            const int id = rs.value(r, "by_id").toInt();
            const auto want = recount(id, b, e);
            for (int i = 0; i < 16; ++i) {
                const QVariant got = rs.value(r, StockFigureFields()[i]);
                ASSERT_FALSE(got.isNull()) << StockFigureFields()[i].toStdString();
                EXPECT_NEAR(got.toDouble(), want[size_t(i)], 1e-6)
                    << "material " << id << " " << StockFigureFields()[i].toStdString();
            }
        }
    }
    // Bills of material 1 and 2 around the range [2024-05-10, 2024-05-20].
    void movesAroundTheRange()
    {
        purchase(QDate(2024, 4, 2), 1, {{1, 100, 300}, {2, 50, 80}});                 // before
        purchase(QDate(2024, 5, 10), 2, {{1, 10, 310}});                                // first day
        purchase(QDate(2024, 5, 15), 1, {{1, 7.5, 305}, {2, 20, 82.5}});                // inside
        const int voided = purchase(QDate(2024, 5, 16), 1, {{1, 1000, 1}});             // inside, voided
        voidPurchase(voided);
        const int voidedBefore = purchase(QDate(2024, 4, 20), 1, {{2, 999, 1}});         // before, voided
        voidPurchase(voidedBefore);
        purchase(QDate(2024, 5, 20), 2, {{2, 3, 80}});                                  // last day
        purchase(QDate(2024, 5, 21), 1, {{1, 40, 300}});                                // day after the end
        note("2024-04-28", 0, {{1, 30, 9000, 29.5, 8850}, {2, 12, 960, 12, 960}});       // before
        note("2024-05-10 06:00:00", 0, {{1, 2.25, 675, 2.2, 660}});                     // first day, with a time
        note("2024-05-20 23:59:59", 0, {{2, 4, 320, 3.9, 312}});                        // last day, late
        note("2024-05-18", 2, {{1, 500, 1, 500, 1}});                                    // voided
        note("2024-05-21", 0, {{1, 8, 2400, 8, 2400}});                                  // after the end
    }
};

} // namespace

TEST_F(StockSummaryTest, FiguresMatchTheRecountAroundTheRange)
{
    movesAroundTheRange();
    const QDate b(2024, 5, 10), e(2024, 5, 20);
    const db::ResultSet rs = load(b, e);
    // Every material, products never; in code order.
    ASSERT_EQ(rs.rows.size(), 4);
    EXPECT_EQ(rs.value(0, "tablecode").toString(), "M01");
    EXPECT_EQ(rs.value(3, "tablecode").toString(), "M05");
    EXPECT_EQ(rs.value(0, "by_goodstype").toString(), "胶凝材料");
    EXPECT_TRUE(rs.value(3, "by_goodstype").isNull() || rs.value(3, "by_goodstype").toString().isEmpty());
    expectRecount(rs, b, e);
    // Written out once for material 1: opening 100-30, in 10+7.5, out 2.25, closing.
    EXPECT_DOUBLE_EQ(rs.value(0, "by_start_qty").toDouble(), 70);
    EXPECT_DOUBLE_EQ(rs.value(0, "by_start_f_qty").toDouble(), 70.5);
    EXPECT_DOUBLE_EQ(rs.value(0, "by_curin_qty").toDouble(), 17.5);
    EXPECT_DOUBLE_EQ(rs.value(0, "by_curout_qty").toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(rs.value(0, "by_end_qty").toDouble(), 85.25);
    EXPECT_DOUBLE_EQ(rs.value(0, "by_end_f_qty").toDouble(), 70.5 + 17.5 - 2.2);
}

TEST_F(StockSummaryTest, OtherRangesMatchTheRecount)
{
    movesAroundTheRange();
    const QDate ranges[][2] = {{QDate(2024, 1, 1), QDate(2024, 12, 31)}, {QDate(2024, 5, 11), QDate(2024, 5, 19)},
                               {QDate(2024, 5, 21), QDate(2024, 5, 21)}, {QDate(2023, 1, 1), QDate(2023, 1, 31)}};
    for (const auto &r : ranges)
        expectRecount(load(r[0], r[1]), r[0], r[1]);
}

// A note saved by another connection between the reads of the opening and the closing counts in
// neither: the run sees the file as it was when it began (the save waits for its read to end),
// the next run sees the note.
TEST_F(StockSummaryTest, NoteSavedWhileTheSummaryReadsCountsInNeitherHalf)
{
    movesAroundTheRange();
    const QDate b(2024, 5, 10), e(2024, 5, 20);
    int saved = 0;
    std::thread saver;
    StockSummaryBetweenReadsHook = [&] {
        if (saved++ == 0)
            saver = std::thread([this] {
                app.exec("insert into ss_sale(saleid,billcode,billdate,billstate) values(900,'SH900','2024-05-05',0);"
                         "insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,qty,amt,f_qty,f_amt) "
                         "values(9000,900,1,60,18000,60,18000)");
            });
    };
    const db::ResultSet during = load(b, e);
    StockSummaryBetweenReadsHook = nullptr;
    if (saver.joinable())
        saver.join();
    ASSERT_EQ(saved, 1);
    expectRecount(during, b, e);
    const db::ResultSet after = load(b, e);
    EXPECT_DOUBLE_EQ(after.value(0, "by_start_qty").toDouble(), 70 - 60);
    EXPECT_DOUBLE_EQ(after.value(0, "by_curout_qty").toDouble(), 2.25);
}

TEST_F(StockSummaryTest, StartAfterEndGivesOpeningAsClosingAndNothingInTheRange)
{
    movesAroundTheRange();
    const QDate b(2024, 5, 16), e(2024, 5, 12);
    const db::ResultSet rs = load(b, e);
    ASSERT_EQ(rs.rows.size(), 4);
    for (int r = 0; r < rs.rows.size(); ++r) {
        for (const char *f : {"by_curin_qty", "by_curin_amt", "by_curout_qty", "by_curout_amt", "by_curout_f_qty",
                              "by_curout_f_amt"})
            EXPECT_EQ(rs.value(r, f).toDouble(), 0.0) << f;
        for (const char *f : {"qty", "amt", "f_qty", "f_amt"})
            EXPECT_EQ(rs.value(r, QString("by_start_") + f).toDouble(), rs.value(r, QString("by_end_") + f).toDouble());
    }
    // The opening holds everything before the start, also what lies between the end and the start.
    const auto want = recount(1, b, b.addDays(-1));
    EXPECT_NEAR(rs.value(0, "by_start_qty").toDouble(), want[0], 1e-9);
    EXPECT_DOUBLE_EQ(rs.value(0, "by_start_qty").toDouble(), 100 + 10 + 7.5 - 30 - 2.25);
}

TEST_F(StockSummaryTest, MovementsThatCancelOutAreNoMovement)
{
    // 0.1 + 0.2 in and 0.3 out before the range: SQLite's sum leaves 5.55e-17.
    purchase(QDate(2024, 4, 1), 1, {{5, 0.1, 1}});
    purchase(QDate(2024, 4, 2), 1, {{5, 0.2, 1}});
    note("2024-04-03", 0, {{5, 0.3, 0.3, 0.3, 0.3}});
    purchase(QDate(2024, 5, 12), 1, {{2, 1, 1}});
    db::MemTable t;
    t.load(load(QDate(2024, 5, 1), QDate(2024, 5, 31)));
    const int row = t.locate("tablecode", "M05");
    ASSERT_GE(row, 0);
    for (const QString &f : StockFigureFields())
        EXPECT_EQ(t.value(row, f).toString(), "0") << f.toStdString();
    EXPECT_FALSE(StockRowMoves(t, row));
    EXPECT_TRUE(StockRowMoves(t, t.locate("tablecode", "M02")));
    // The idle filter leaves only the material that moved.
    StockIdleFilter(t, true);
    int shown = 0;
    for (int r = 0; r < t.rowCount(); ++r)
        shown += t.rowPassesFilter(r) ? 1 : 0;
    EXPECT_EQ(shown, 1);
    StockIdleFilter(t, false);
    EXPECT_TRUE(t.rowPassesFilter(row));
}

TEST_F(StockSummaryTest, SearchIsLiteralAndNeverShowsProducts)
{
    struct Case
    {
        bool on;
        QString text;
        QStringList codes;
    } cases[] = {{false, "M01", {"M01", "M02", "M03", "M05"}}, {true, "", {"M01", "M02", "M03", "M05"}},
                 {true, "O'Neil", {"M03"}},                       {true, "ss", {"M02"}},
                 {true, "C30", {}},                                {true, "%", {}},
                 {true, "5-25", {"M02"}}};
    for (const Case &c : cases) {
        const db::ResultSet rs = load(QDate(2024, 5, 1), QDate(2024, 5, 31), StockGoodsWhere(c.on, c.text));
        QStringList got;
        for (int r = 0; r < rs.rows.size(); ++r)
            got << rs.value(r, "tablecode").toString();
        EXPECT_EQ(got, c.codes) << c.text.toStdString();
    }
}

TEST_F(StockSummaryTest, OneStatementAndStagedLoadAgree)
{
    movesAroundTheRange();
    const QDate b(2024, 5, 10), e(2024, 5, 20);
    db::Connection c(DbConnDefName);
    const db::ResultSet one = c.query(StockSummaryOneStatement(StockGoodsWhere(false, {}), b, e));
    const db::ResultSet staged = load(b, e);
    ASSERT_EQ(one.rows.size(), staged.rows.size());
    for (int r = 0; r < one.rows.size(); ++r)
        for (const QString &f : StockFigureFields())
            EXPECT_NEAR(one.value(r, f).toDouble(), staged.value(r, f).toDouble(), 1e-6) << f.toStdString();
}

namespace {

// Opens a stock-in bill as its window does and saves it again dated `date`: its first line's
// quantity changed, its last line deleted when it has several, one line added.
void EditPurchase(int id, const QDate &date, double qty, const Line &added)
{
    db::MemTable master{"FDM_Master1"}, stored{"FDM_Detail1"};
    testutil::loadTable(master, "select * from pp_purchase where purchaseid=" + QString::number(id));
    master.first();
    testutil::loadTable(stored, "select * from pp_purchasedetail where purchaseid=" + QString::number(id)
                                    + " order by purchasedetailid");
    stored.setBeforePost(PurchaseLineBeforePost);
    stored.setCurrentRow(0);
    stored.setFieldValue("qty", qty);
    stored.post();
    if (stored.rowCount() > 1) {
        stored.setCurrentRow(stored.rowCount() - 1);
        stored.deleteCurrent();
    }
    stored.append();
    stored.setFieldValue("goodsid", added.goodsId);
    stored.setFieldValue("qty", added.qty);
    stored.setFieldValue("price", added.price);
    stored.post();
    PurchaseSaveInput in;
    in.editMode = 1;
    in.billId = id;
    in.bill.billDate = date;
    in.bill.billCode = master.fieldValue("billcode").toString();
    in.bill.providerId = master.fieldValue("providerid").toLongLong();
    in.bill.csName = master.fieldValue("cs_name").toString();
    const PurchaseTotals t = PurchaseLineTotals(stored);
    in.totalQty = t.qty;
    in.totalAmt = t.amt;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, stored), "");
}

// Every figure of the summary against the one statement that sums all the lines afresh.
void ExpectAsSummedAfresh(const QDate &b, const QDate &e)
{
    SCOPED_TRACE(QString("%1 .. %2").arg(b.toString("yyyy-MM-dd"), e.toString("yyyy-MM-dd")).toStdString());
    db::ResultSet got;
    ASSERT_EQ(QueryStockSummary(StockGoodsWhere(false, {}), b, e, &got), "");
    db::Connection c(DbConnDefName);
    const db::ResultSet want = c.query(StockSummaryOneStatement(StockGoodsWhere(false, {}), b, e));
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (int r = 0; r < want.rows.size(); ++r)
        for (const QString &f : StockFigureFields())
            EXPECT_NEAR(got.value(r, f).toDouble(), RoundStatFigure(want.value(r, f).toDouble()), 1e-6)
                << "material " << want.value(r, "by_id").toInt() << " " << f.toStdString();
}

} // namespace

TEST_F(StockSummaryTest, KeptMonthsGiveTheFiguresOfAllLinesOverRandomPeriods)
{
    // Fifteen months of stock-in bills saved, edited, voided, restored and deleted through the
    // saves, and delivery notes (some dated with a time, some voided from the start) changed
    // line by line and as whole notes.
    std::mt19937 rng(20241213);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QDate first(2023, 11, 1);
    auto day = [&] { return first.addDays(pick(455)); };
    const int materials[] = {1, 2, 3, 5};
    auto line = [&] { return Line{materials[pick(4)], 1 + pick(900) / 10.0, 50 + pick(3000) / 10.0}; };
    std::vector<int> bills;
    for (int i = 0; i < 160; ++i) {
        const QDate d = day();
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: {
            std::vector<Line> ls;
            for (int k = 0, n = 1 + pick(3); k < n; ++k)
                ls.push_back(line());
            bills.push_back(purchase(d, 1 + pick(2), ls));
            break;
        }
        case 3:
        case 4: {
            const QString date = d.toString("yyyy-MM-dd") + (pick(2) ? QString(" %1:30:00").arg(pick(24), 2, 10, QChar('0')) : QString());
            std::vector<std::array<double, 5>> ls;
            for (int k = 0, n = 1 + pick(3); k < n; ++k) {
                const double q = 1 + pick(300) / 10.0, p = 100 + pick(200);
                ls.push_back({double(materials[pick(4)]), q, q * p, q + pick(10) / 10.0, (q + 0.5) * p});
            }
            if (pick(4)) {
                note(date, pick(8) == 0 ? 1 : 0, ls);
                break;
            }
            // Lines written before their note's header.
            const int id = ++noteId_;
            for (const auto &l : ls)
                app.exec(QString("insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,qty,amt,f_qty,f_amt) "
                                 "values(%1,%2,%3,%4,%5,%6,%7)")
                             .arg(++noteLineId_).arg(id).arg(int(l[0])).arg(l[1]).arg(l[2]).arg(l[3]).arg(l[4]));
            app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate) values(%1,'SH%1','%2',0)").arg(id).arg(date));
            break;
        }
        case 5: // a valid bill opened and saved again
            if (const int id = bills.empty() ? 0 : bills[size_t(pick(int(bills.size())))];
                id && app.scalar(QString("select billstate from pp_purchase where purchaseid=%1").arg(id)) == "0")
                EditPurchase(id, d, 1 + pick(500) / 10.0, line());
            break;
        case 6:
            if (!bills.empty())
                ChangeBillState(1, BillStateOp(pick(3)), bills[size_t(pick(int(bills.size())))]);
            if (noteId_ > 0)
                ChangeBillState(0, BillStateOp(pick(3)), 1 + pick(noteId_));
            break;
        case 7:
            if (noteId_ > 0) {
                const int id = 1 + pick(noteId_);
                switch (pick(4)) {
                case 0: // a note whose date is cleared (it counts nowhere until it has one again)
                    app.exec(QString("update ss_sale set billdate=null where saleid=%1").arg(id));
                    break;
                case 1: // a note given another key: its lines stay behind, belonging to no note
                    app.exec(QString("update ss_sale set saleid=%1 where saleid=%2").arg(++noteId_).arg(id));
                    break;
                default: // a note moved to another day
                    app.exec(QString("update ss_sale set billdate='%1' where saleid=%2").arg(d.toString("yyyy-MM-dd")).arg(id));
                }
            }
            break;
        case 8:
            if (noteLineId_ > 0 && pick(3)) // a material line changed: another material, other figures
                app.exec(QString("update ss_goodsdetail set goodsid=%1,qty=qty+%2,f_amt=f_amt-%3 where goodsdetailid=%4")
                             .arg(materials[pick(4)]).arg(pick(50) / 10.0).arg(pick(90)).arg(1 + pick(noteLineId_)));
            else if (noteLineId_ > 0) // a line moved to another note, or its material cleared
                app.exec(QString("update ss_goodsdetail set saleid=%1,goodsid=case when %2 then null else goodsid end "
                                 "where goodsdetailid=%3")
                             .arg(1 + pick(noteId_ + 1)).arg(pick(2)).arg(1 + pick(noteLineId_)));
            if (!bills.empty()) // a stock-in line given another material and quantity, or none
                app.exec(QString("update pp_purchasedetail set goodsid=%1,qty=%2 where purchasedetailid="
                                 "(select min(purchasedetailid) from pp_purchasedetail where purchaseid=%3)")
                             .arg(pick(2) ? QString::number(materials[pick(4)]) : QString("null"))
                             .arg(1 + pick(400) / 10.0)
                             .arg(bills[size_t(pick(int(bills.size())))]));
            break;
        default:
            if (noteLineId_ > 0 && pick(2))
                app.exec(QString("delete from ss_goodsdetail where goodsdetailid=%1").arg(1 + pick(noteLineId_)));
            else if (noteId_ > 0) // a valid note's header deleted before its lines
                app.exec(QString("delete from ss_sale where saleid=%1").arg(1 + pick(noteId_)));
            break;
        }
    }
    // Each rarer change at least once, whatever the draws gave: a valid note's date cleared, a
    // valid note given another key (its lines left behind), a line moved between valid notes of
    // different months, lines whose material is cleared.
    app.exec("update ss_sale set billdate=null where saleid=(select min(b.saleid) from ss_sale b join ss_goodsdetail l "
             "on l.saleid=b.saleid where b.billstate=0 and b.billdate is not null)");
    app.exec(QString("update ss_sale set saleid=%1 where saleid=(select max(b.saleid) from ss_sale b join ss_goodsdetail l "
                     "on l.saleid=b.saleid where b.billstate=0 and b.billdate is not null)").arg(++noteId_));
    app.exec("update ss_goodsdetail set saleid=(select max(saleid) from ss_sale where billstate=0 and billdate<'2024-03') "
             "where goodsdetailid=(select max(l.goodsdetailid) from ss_goodsdetail l join ss_sale b on l.saleid=b.saleid "
             "where b.billstate=0 and b.billdate>'2024-06')");
    app.exec("update ss_goodsdetail set goodsid=null where goodsdetailid=(select min(l.goodsdetailid) from ss_goodsdetail l "
             "join ss_sale b on l.saleid=b.saleid where b.billstate=0 and b.billdate is not null)");
    app.exec("update pp_purchasedetail set goodsid=null where purchasedetailid=(select min(l.purchasedetailid) from "
             "pp_purchasedetail l join pp_purchase b on l.purchaseid=b.purchaseid where b.billstate=0)");
    ASSERT_GT(app.scalar("select count(*) from pp_purchase where billstate<>0").toInt(), 0);
    ASSERT_GT(app.scalar("select count(*) from ss_sale where billstate<>0").toInt(), 0);
    ASSERT_GT(app.scalar("select count(*) from ss_stockmonths").toInt(), 0);
    ASSERT_GT(app.scalar("select count(*) from ss_sale where billdate is null").toInt(), 0);
    ASSERT_GT(app.scalar("select count(*) from ss_goodsdetail where goodsid is null").toInt(), 0);
    ASSERT_GT(app.scalar("select count(*) from ss_goodsdetail l where not exists(select 1 from ss_sale b where b.saleid=l.saleid)").toInt(), 0);
    ASSERT_GT(app.scalar("select count(*) from pp_purchasedetail where goodsid is null").toInt(), 0);

    // Whole months, the month still open, days inside a month, a start after the end, a range
    // beyond every bill, and random ranges.
    std::vector<std::pair<QDate, QDate>> periods{{{2024, 12, 1}, {2024, 12, 31}}, {{2025, 1, 1}, {2025, 1, 31}},
                                                 {{2024, 2, 10}, {2024, 2, 29}}, {{2024, 6, 15}, {2024, 6, 15}},
                                                 {{2024, 8, 20}, {2024, 3, 5}},  {{2023, 1, 1}, {2026, 12, 31}},
                                                 {{2026, 1, 1}, {2026, 1, 31}},  {{2020, 1, 1}, {2020, 1, 31}}};
    for (int i = 0; i < 30; ++i) {
        const QDate b = day();
        periods.push_back({b, b.addDays(pick(120) - 10)});
    }
    for (const auto &[b, e] : periods)
        ExpectAsSummedAfresh(b, e);
    // The repair rebuilds every table, the bills' and the sums' own: the sums stay right.
    ASSERT_EQ(RepairData(2), "修复成功！");
    for (const auto &[b, e] : periods)
        ExpectAsSummedAfresh(b, e);
    // A file made before the months were kept gives the same figures by reading every line.
    app.exec("drop table ss_stockmonths");
    for (const auto &[b, e] : periods)
        ExpectAsSummedAfresh(b, e);
}

// A material's figures are the exact totals of its lines, in a file with the kept months and in
// one without: the doubles of these lines add up a millionth low, shown a cent low.
TEST_F(StockSummaryTest, FiguresAreTheExactTotalsOfTheLines)
{
    struct Case
    {
        int goodsId;
        const char *date; // before the range: an opening of the issued lines' total, negative
        const char *figure;
        int lines;
        const char *opening, *issued;
    };
    const Case cases[] = {
        {1, "2024-05-12", "12345678.905", 39, "0", "481481477.295"},  // doubles: 481481477.294999
        {2, "2024-04-30", "7654321.015", 53, "-405679013.795", "0"}, // doubles: 405679013.794999
    };
    for (const Case &c : cases) {
        const int id = ++noteId_;
        app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate) values(%1,'SH%1','%2',0)").arg(id).arg(c.date));
        for (int i = 0; i < c.lines; ++i)
            app.exec(QString("insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,qty,amt,f_qty,f_amt) "
                             "values(%1,%2,%3,%4,%4,%4,%4)").arg(++noteLineId_).arg(id).arg(c.goodsId).arg(c.figure));
    }
    const QDate b(2024, 5, 1), e(2024, 5, 31);
    for (const bool kept : {true, false}) {
        if (!kept)
            app.exec("drop table ss_stockmonths");
        const db::ResultSet rs = load(b, e);
        for (const Case &c : cases) {
            int row = 0;
            while (row < rs.rows.size() && rs.value(row, "by_id").toInt() != c.goodsId)
                ++row;
            ASSERT_LT(row, rs.rows.size());
            const double opening = QString(c.opening).toDouble(), issued = QString(c.issued).toDouble();
            for (const char *f : {"qty", "amt", "f_qty", "f_amt"}) {
                const QString field = QString::fromLatin1(f);
                EXPECT_EQ(rs.value(row, "by_start_" + field).toDouble(), opening) << kept << " " << f;
                EXPECT_EQ(rs.value(row, "by_curout_" + field).toDouble(), issued) << kept << " " << f;
                EXPECT_EQ(rs.value(row, "by_end_" + field).toDouble(), opening - issued) << kept << " " << f;
            }
        }
    }
}

TEST_F(StockSummaryTest, ShippedLayoutGivesTheFourBandsWithTwoSubBands)
{
    const StockSummaryLayout l = StockSummaryBands(LoadGridColumns(QStringLiteral("库存汇总统计")));
    QStringList captions;
    for (const ui::GridBand &b : l.bands)
        captions << QString::number(b.level) + b.caption;
    EXPECT_EQ(captions, QStringList({"0产品", "0期初", "0本期", "1入库", "1出库", "0期末"}));
    // A band's columns stand together, in the order of the bands.
    QStringList order;
    for (const GridColumnCfg &c : l.cols)
        order << c.field;
    for (const ui::GridBand &b : l.bands) {
        const int first = int(order.indexOf(b.fields.first()));
        for (int i = 0; i < b.fields.size(); ++i)
            EXPECT_EQ(order.value(first + i), b.fields[i]) << b.caption.toStdString();
    }
    EXPECT_EQ(l.bands[0].style, 1);
    EXPECT_EQ(l.bands[1].style, 2);
    EXPECT_EQ(l.bands[3].style, 4);
}

TEST_F(StockSummaryTest, LayoutRowsOfUnknownBandsComeLastAndTheOtherSubBandTakesItsFirstCaption)
{
    auto col = [](const char *f, const char *band, const char *sub = "") {
        GridColumnCfg c;
        c.field = f;
        c.byField = QString::fromUtf8(band);
        c.groupFormat = QString::fromUtf8(sub);
        return c;
    };
    const StockSummaryLayout l = StockSummaryBands({col("by_end_qty", "期末"), col("x", "别处"), col("tablecode", ""),
                                                    col("by_curout_qty", "本期", "出库"), col("by_curin_qty", "本期", "入库"),
                                                    col("by_curout_amt", "本期", "发出")});
    QStringList order;
    for (const GridColumnCfg &c : l.cols)
        order << c.field;
    EXPECT_EQ(order, QStringList({"by_end_qty", "tablecode", "by_curout_qty", "by_curout_amt", "by_curin_qty", "x"}));
    QStringList captions;
    for (const ui::GridBand &b : l.bands)
        captions << b.caption;
    EXPECT_EQ(captions, QStringList({"期末", "产品", "本期", "出库", "入库"}));
}

TEST_F(StockSummaryTest, WindowFiltersIdleMaterialsGroupsByCategoryAndReadsThePickersOnlyOnStat)
{
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    purchase(first, 1, {{1, 10, 300}});
    purchase(first.addMonths(-1), 1, {{2, 5, 80}});
    note(first.toString("yyyy-MM-dd"), 0, {{1, 4, 1200, 4, 1200}});
    TFrm_RE_InOut_Total2 w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    int loads = 0;
    QObject::connect(&w, &StatReport::statLoaded, [&] { ++loads; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return loads == 1 && w.isEnabled(); }));
    EXPECT_EQ(w.LB_Msg->text(), "按开单日期统计");
    EXPECT_EQ(w.BeginDateText, first.toString("yyyy-MM-dd"));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 4);
    EXPECT_EQ(w.cxGrid1->rowCount(), 2); // M01 moved this month, M02 has an opening; M03, M05 idle
    EXPECT_EQ(w.cxGrid1->bands().size(), 6);
    w.CB_Filter->click();
    EXPECT_EQ(w.cxGrid1->rowCount(), 4);
    EXPECT_EQ(loads, 1); // no new query
    w.CB_Filter->click();
    w.CheckBox23->click();
    ASSERT_TRUE(waitFor([&] { return loads == 2 && w.isEnabled(); }));
    EXPECT_EQ(w.cxGrid1->groupField(), "by_goodstype");
    EXPECT_EQ(w.cxGrid1->groupCount(), 2);
    EXPECT_EQ(w.cxGrid1->groupSummaryText(0, "tablecode"), "小计");
    // The export's one header row names the band of a caption the bands repeat.
    QStringList captions;
    for (const files::ExportColumn &c : w.cxGrid1->exportSheet().columns)
        captions << c.caption;
    for (const char *c : {"产品编号", "期初-数量", "期初-实际金额", "本期-入库-数量", "本期-出库-实际数量", "期末-金额"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c))) << c;
    // 刷新 keeps the captured range; a preset reads it anew.
    w.DateTimePicker1->setDate(first.addYears(-3));
    w.Refresh1->trigger();
    ASSERT_TRUE(waitFor([&] { return loads == 3 && w.isEnabled(); }));
    EXPECT_EQ(w.BeginDateText, first.toString("yyyy-MM-dd"));
    w.SelectDatePreset(QStringLiteral("去年"));
    ASSERT_TRUE(waitFor([&] { return loads == 4 && w.isEnabled(); }));
    EXPECT_EQ(w.BeginDateText, QDate(today.year() - 1, 1, 1).toString("yyyy-MM-dd"));
    EXPECT_EQ(w.PM_SelDate->actions().size(), 10);
    // The search applies only when ticked.
    w.Edit3->setText("碎石");
    w.SpeedButton3->click();
    ASSERT_TRUE(waitFor([&] { return loads == 5 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 4);
    w.CheckBox6->setChecked(true);
    w.SpeedButton3->click();
    ASSERT_TRUE(waitFor([&] { return loads == 6 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 1);
}

TEST_F(StockSummaryTest, CellColours)
{
    ui::DataGrid grid;
    auto style = [&](const char *field, const QVariant &v) {
        ui::CellStyle s;
        DrawStockSummaryCell(grid, 0, field, v, s);
        return s;
    };
    EXPECT_EQ(style("by_end_qty", -3.5).text, ui::fromTColor(0xFF0000));
    EXPECT_EQ(style("by_start_amt", 12.0).background, ui::fromTColor(0x1A8CFF));
    EXPECT_EQ(style("by_curin_qty", 0.0).text, ui::fromTColor(0x808080));
    EXPECT_FALSE(style("by_curin_qty", 4.0).text.isValid());
    EXPECT_FALSE(style("name", 0).text.isValid());
}
