// The stock-in statistics against sums computed here: every grouping with and without months,
// the detail rows, the conditions (void-date range with its last day, literal searches, quotes)
// and the window's opening.
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/Clt_SendActMail.h"
#include "printing/RE_PP_Purchase1.h"
#include "printing/print_engine.h"
#include "printing/purchase_stat.h"
#include "shell/print_fields.h"
#include "stock_fixture.h"
#include "wait_for.h"

using namespace stockfx;

namespace {

// Adds a spread of bills and the grouping key of a remembered line, so a summary can be rebuilt
// from moves in the same shape as the query's result.
class PurchaseStatTest : public StockTest
{
protected:
    // Bills over three months ending this month, one voided.
    void threeMonths()
    {
        // The first day of the month two months back: on 2024-05-20 this is 2024-03-01, and bills
        // at steps of five days run up to i = 16, which falls on 2024-05-20 itself.
        const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-2);
        for (int i = 0; i < 18; ++i) {
            const QDate d = first.addDays(i * 5);
            // No bill is dated in the future, so the window's range from the first of the month to
            // today holds all of this month's bills.
            if (d > QDate::currentDate())
                break;
            // Supplier and first material alternate together, while quoted names come at every
            // third and fourth bill. Bill 0 has both a quoted salesman and a quoted department, so
            // a grouping has to cope with quotes in its values.
            const int id = purchase(d, 1 + i % 2, {{1 + i % 2, 0.1 * (i + 1), 300.5}, {3, 2.25, 88}, {5, 0.3, 10}},
                                    i % 3 ? "赵一" : "钱'二", i % 4 ? "采购部" : "物资'部");
            // Bill 7 lies 35 days after the start, so it is reached whatever today's date is and
            // falls in the second month.
            if (i == 7)
                voidPurchase(id);
        }
    }
    // The item numbers are those passed to QueryPurchaseStat, and they must keep the same order.
    QString keyOf(const Move &m, int item) const
    {
        switch (item) {
        case 0: return m.code;
        case 1: return m.name;
        case 2: return m.supplier;
        case 3: return m.salesman;
        case 4: return m.department;
        // Item 5 groups by month: "2024-05-01" gives "2024-05".
        default: return m.date.left(7);
        }
    }
};

} // namespace

TEST_F(PurchaseStatTest, EveryGroupingMatchesIndependentSums)
{
    threeMonths();
    // Leaves voided bills out of the query, as m.valid does in the recount. A condition needs both
    // its tick and its text.
    const QString where = PurchaseStatWhere([] {
        PurchaseStatInput in;
        in.ticked[PStatBillState] = true;
        in.text[PStatBillState] = QStringLiteral("未作废");
        return in;
    }());
    for (int item = 0; item < 6; ++item) {
        for (bool months : {false, true}) {
            QMap<QString, std::pair<double, double>> want;
            for (const Move &m : moves)
                if (m.in && m.valid) {
                    // With months the key looks like "2024-05|M01", so one product gives a group
                    // per month. A new entry starts at zero for both sums.
                    auto &s = want[(months ? m.date.left(7) + "|" : QString()) + keyOf(m, item)];
                    s.first += m.qty;
                    s.second += m.amt;
                }
            db::ResultSet rs;
            ASSERT_EQ(QueryPurchaseStat(PurchaseStatSummary, item, months, where, &rs), "");
            // Compared before the loop, which visits returned rows and so could not notice a group
            // that is absent.
            ASSERT_EQ(rs.rows.size(), want.size()) << item << months;
            QString prev;
            for (int r = 0; r < rs.rows.size(); ++r) {
                const QString key = (months ? rs.value(r, "by_date").toString() + "|" : QString())
                                    + rs.value(r, "by_name").toString();
                // Checked before want[key] is read, because the map's operator[] would insert an
                // absent key with zeros.
                ASSERT_TRUE(want.contains(key)) << key.toStdString();
                EXPECT_NEAR(rs.value(r, "by_t_qty").toDouble(), want[key].first, 1e-9) << key.toStdString();
                EXPECT_NEAR(rs.value(r, "by_t_amt").toDouble(), want[key].second, 1e-9) << key.toStdString();
                // Newest month first with months, else by name.
                if (months && r > 0) {
                    // Months written as yyyy-MM sort as text in date order; equal neighbours are
                    // allowed, since a month can hold several groups.
                    EXPECT_GE(prev, rs.value(r, "by_date").toString());
                }
                prev = rs.value(r, "by_date").toString();
            }
        }
    }
}

TEST_F(PurchaseStatTest, SumsAreRoundedSoLinesThatCancelShowZero)
{
    // As doubles, 0.1 + 0.2 - 0.3 leaves about 5.55e-17 instead of zero. At price 1 the amounts
    // cancel in the same way, so both columns test the rounding.
    purchase(QDate(2024, 5, 1), 1, {{1, 0.1, 1}, {1, 0.2, 1}, {1, -0.3, 1}});
    db::ResultSet rs;
    ASSERT_EQ(QueryPurchaseStat(PurchaseStatSummary, 0, false, "1=1", &rs), "");
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.value(0, "by_t_qty").toString(), "0");
    EXPECT_EQ(rs.value(0, "by_t_amt").toString(), "0");
}

// A group's totals are the exact totals of its lines: 25 lines of 3,829,352,451.743 are
// 95,733,811,293.575, which the summed doubles hold as 95,733,811,293.57494 (a cent low).
TEST_F(PurchaseStatTest, GroupTotalsAreTheExactTotalsOfTheirLines)
{
    purchase(QDate(2024, 5, 1), 1, std::vector<Line>(25, Line{1, 1, 1}));
    // Writes the large figures straight into the 25 stored lines, past the save. The amounts are
    // negative so that rounding away from zero is tested on both sides: .575 becomes .58 and -.575
    // becomes -.58.
    app.exec("update pp_purchasedetail set qty=3829352451.743,amt=-3829352451.743");
    for (bool months : {false, true}) {
        db::ResultSet rs;
        ASSERT_EQ(QueryPurchaseStat(PurchaseStatSummary, 0, months, "1=1", &rs), "");
        ASSERT_EQ(rs.rows.size(), 1);
        EXPECT_EQ(formatFloat("#,##0.00", rs.value(0, "by_t_qty").toDouble()), "95,733,811,293.58");
        EXPECT_EQ(formatFloat("#,##0.00", rs.value(0, "by_t_amt").toDouble()), "-95,733,811,293.58");
    }
}

TEST_F(PurchaseStatTest, DetailRowsByConditions)
{
    // The May bills sit on the first and last day of the range used below, and the June bill on
    // the day after it, so both ends are tested.
    const int a = purchase(QDate(2024, 5, 1), 1, {{1, 5, 300}, {2, 3, 80}});
    const int b = purchase(QDate(2024, 5, 31), 2, {{2, 7, 81}});
    const int c = purchase(QDate(2024, 6, 1), 2, {{3, 1, 90}});
    voidPurchase(b);
    Q_UNUSED(a);
    Q_UNUSED(c);
    // The voided bill's void date: today with a time. Its day is the last day of the range.
    auto rows = [](const PurchaseStatInput &in) {
        // Returns each row as product code and day, such as "M01@2024-05-01", in the order the
        // query gave them.
        db::ResultSet rs;
        EXPECT_EQ(QueryPurchaseStat(PurchaseStatDetail, 0, false, PurchaseStatWhere(in), &rs), "");
        QStringList out;
        for (int r = 0; r < rs.rows.size(); ++r)
            out << rs.value(r, "tablecode").toString() + "@" + rs.value(r, "billdate").toString().left(10);
        return out;
    };
    PurchaseStatInput in;
    in.ticked[PStatBillDate] = true;
    in.billFrom = QDate(2024, 5, 1);
    in.billTo = QDate(2024, 5, 31);
    EXPECT_EQ(rows(in).size(), 3); // both May bills, the voided one too: no state condition
    in.ticked[PStatBillState] = true;
    in.text[PStatBillState] = QStringLiteral("未作废");
    EXPECT_EQ(rows(in), QStringList({"M01@2024-05-01", "M02@2024-05-01"}));
    in.text[PStatBillState] = QStringLiteral("已作废");
    EXPECT_EQ(rows(in), QStringList({"M02@2024-05-31"}));
    PurchaseStatInput v;
    v.ticked[PStatVoidDate] = true;
    v.voidFrom = QDate::currentDate().addDays(-3);
    v.voidTo = QDate::currentDate();
    EXPECT_EQ(rows(v), QStringList({"M02@2024-05-31"}));
    // Ending the range yesterday drops the bill voided today, which shows that the upper end does
    // limit the result.
    v.voidTo = QDate::currentDate().addDays(-1);
    EXPECT_TRUE(rows(v).isEmpty());
    // Supplier with a quote, a product text, an empty ticked text adding nothing.
    PurchaseStatInput s;
    s.ticked[PStatSupplier] = true;
    s.text[PStatSupplier] = QStringLiteral("O'Neil 石场");
    // The voided May line and the June line: without a state condition both of this supplier's
    // bills count.
    EXPECT_EQ(rows(s).size(), 2);
    s.ticked[PStatProduct] = true;
    s.text[PStatProduct] = QStringLiteral("粉煤");
    // Conditions narrow each other, so of the supplier's two lines the one with the matching
    // product is left.
    EXPECT_EQ(rows(s), QStringList({"M03@2024-06-01"}));
    PurchaseStatInput e;
    e.ticked[PStatProduct] = true;
    e.ticked[PStatRemark] = true;
    // Ticks without text leave the neutral condition, which keeps the statement valid and lets all
    // rows through.
    EXPECT_EQ(PurchaseStatWhere(e), "1=1");
    e.text[PStatProduct] = QStringLiteral("50%");
    EXPECT_TRUE(rows(e).isEmpty());
}

TEST_F(PurchaseStatTest, DetailRowsAreTheListStatementsInBillCodeOrder)
{
    threeMonths();
    // Codes equal but for the case of their letters (their bills then by key), one without a code,
    // and a line without a bill.
    db::Connection c(DbConnDefName);
    // The smallest key is the base for the changes below, which reach the other bills as offsets
    // from it.
    const QVariant first = c.scalar("select min(purchaseid) from pp_purchase");
    c.exec("update pp_purchase set billcode='rk-1' where purchaseid=?1", {first});
    c.exec("update pp_purchase set billcode='RK-1' where purchaseid=?1+3", {first});
    c.exec("update pp_purchase set billcode=null where purchaseid=?1+5", {first});
    c.exec("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,qty) values(99001,99999,'M9',1)");
    // No condition, valid bills only, and the opening condition over the last 70 days.
    for (const QString &where : {QString("1=1"), QString("b.billstate=0"),
                                 PurchaseStatOpeningWhere(QDate::currentDate().addDays(-70), QDate::currentDate())}) {
        SCOPED_TRACE(where.toStdString());
        // The reference is one plain statement with its order spelled out: bill code, then bill
        // key, then line key, so rows with equal codes still have a fixed place.
        const db::ResultSet want = c.query("select " + PurchaseDetailListFields + " from " + PurchaseDetailListFrom + " where "
                                           + where + " order by b.billcode,b.purchaseid,c.purchasedetailid");
        db::ResultSet got;
        ASSERT_EQ(QueryPurchaseStat(PurchaseStatDetail, 0, false, where, &got), "");
        // Guards against a comparison of two empty or tiny results, which would pass without
        // testing the order.
        ASSERT_GT(want.rows.size(), 10);
        ASSERT_EQ(got.rows.size(), want.rows.size());
        for (int r = 0; r < want.rows.size(); ++r)
            ASSERT_EQ(got.rows[r], want.rows[r]) << "row " << r;
    }
}

TEST_F(PurchaseStatTest, HeadingsAndGroupingItemsOfTheModes)
{
    EXPECT_EQ(PurchaseStatGroupCaptions(PurchaseStatDetail).size(), 5);
    EXPECT_EQ(PurchaseStatGroupCaptions(PurchaseStatSummary).last(), "年月统计");
    // The month flag is true here too, but the detail mode has no month subtotals and its heading
    // leaves the suffix out.
    EXPECT_EQ(PurchaseStatHeading(PurchaseStatDetail, 0, true), "产品编号统计");
    EXPECT_EQ(PurchaseStatHeading(PurchaseStatSummary, 0, true), "产品编号统计【按年月分组小计】");
    EXPECT_EQ(PurchaseStatHeading(PurchaseStatSummary, 2, false), "厂商名称统计");
    // 年月统计 with months: the month named twice, one row per month.
    EXPECT_TRUE(PurchaseStatSummarySql(5, true, "1=1")
                    .contains("group by substr(b.billdate,1,7),substr(b.billdate,1,7)"));
}

TEST_F(PurchaseStatTest, WindowOpensOnThisMonthInBothModes)
{
    threeMonths();
    for (int mode : {0, 1}) {
        // Set before the window is created, since the one class serves both modes.
        PurchaseReportMode = mode;
        auto *w = new TFrm_RE_PP_Purchase1;
        // The test deletes the window itself at the end of the loop, so closing must not delete it
        // first.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        int loads = 0;
        // Connected before show(), because opening the window starts the first load and its signal
        // must be counted.
        QObject::connect(w, &StatReport::statLoaded, [&] { ++loads; });
        w->show();
        ASSERT_TRUE(waitFor([&] { return loads == 1 && w->isEnabled(); }));
        const QString month = QDate::currentDate().toString("yyyy-MM");
        int want = 0;
        // Counts lines, not bills, because the detail grid has a row per line.
        for (const Move &m : moves)
            want += m.in && m.valid && m.date.startsWith(month) ? 1 : 0;
        if (mode == PurchaseStatDetail) {
            EXPECT_EQ(w->windowTitle(), "入库明细统计");
            EXPECT_EQ(w->LB_Msg->text(), "产品编号统计");
            EXPECT_EQ(w->FDM_Master1.rowCount(), want);
            EXPECT_EQ(w->cxGrid1->groupField(), "tablecode");
            EXPECT_TRUE(w->SpeedButton1->isVisible());
            EXPECT_FALSE(w->ProviderMail.isEmpty());
            // 发送邮件 proposes the first row's supplier for a stock-in statement.
            EXPECT_TRUE(w->N6->isVisible());
            // A value the dialog is not expected to give, so the check of type also proves that
            // the hook ran.
            int type = -1;
            QString mail;
            StatementPeriod period;
            StatReport::StatementMailShown = [&](TFrm_Clt_SendActMail &dlg) {
                type = dlg.ActType;
                mail = dlg.RcvMail;
                period = dlg.ActPeriod;
            };
            w->N6->trigger();
            // The hook is static and captures locals by reference, so it is emptied before they go
            // out of scope.
            StatReport::StatementMailShown = {};
            EXPECT_EQ(type, 1);
            EXPECT_EQ(mail, w->ProviderMail);
            EXPECT_EQ(period.from, QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
            EXPECT_EQ(period.to, QDate::currentDate());
            // 统计 without the date condition asks for no period.
            w->Ticks[PStatBillDate]->setChecked(false);
            // Remembers the count so that the wait ends on the load started by this click, not on
            // an earlier one.
            const int before = loads;
            w->SpeedButton3->click();
            ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
            EXPECT_FALSE(w->StatPeriod.from.isValid() || w->StatPeriod.to.isValid());
        } else {
            EXPECT_FALSE(w->N6->isVisible());
            EXPECT_EQ(w->windowTitle(), "入库汇总统计");
            EXPECT_EQ(w->LB_Msg->text(), "产品编号统计【按年月分组小计】");
            EXPECT_EQ(w->cxGrid1->groupField(), "by_date");
            EXPECT_FALSE(w->SpeedButton1->isVisible());
            EXPECT_EQ(w->RadioButtons->buttons().size(), 6);
            // Regrouping by supplier without months.
            const int before = loads;
            w->CheckBox23->click();
            ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
            w->RadioButtons->button(2)->click();
            // Two reloads are expected, one for the months box and one for the grouping. Waiting
            // past before + 1 keeps the heading from being read after the first of them.
            ASSERT_TRUE(waitFor([&] { return loads > before + 1 && w->isEnabled(); }));
            EXPECT_EQ(w->LB_Msg->text(), "厂商名称统计");
            // The grid was grouped by by_date, so without months no grouping remains.
            EXPECT_FALSE(w->cxGrid1->isGrouped());
        }
        delete w;
    }
}

TEST_F(PurchaseStatTest, AStatementOfAnEmptyResultIsAnsweredNotPreviewedBlank)
{
    app.copyShippedTemplates();
    BuildPrintFieldLists();
    int previews = 0;
    PrintOutput out;
    // Counts previews instead of opening one, so a blank statement would show up as a number above
    // zero.
    out.preview = [&](report::Report &, const QString &) { ++previews; };
    SetPrintOutput(out);
    QStringList told;
    // Replaces the fixture's handler to collect the texts; TearDown() removes it again.
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        told << text;
        return true;
    });
    PurchaseReportMode = PurchaseStatDetail;
    auto w = std::make_unique<TFrm_RE_PP_Purchase1>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    int loads = 0;
    QObject::connect(w.get(), &StatReport::statLoaded, [&] { ++loads; });
    w->show();
    ASSERT_TRUE(waitFor([&] { return loads == 1 && w->isEnabled(); }));
    // No stock-in bill this month: the window's result is empty.
    ASSERT_EQ(w->FDM_Master1.rowCount(), 0);
    w->PrintPurchaseStatement(5);
    // Exactly one message is expected, so a second prompt would fail the test as well.
    EXPECT_EQ(told, QStringList{"当前没有对账明细！"});
    EXPECT_EQ(previews, 0);
    // The installed output refers to the local counter and has to be replaced before the test
    // returns.
    SetPrintOutput({});
}
