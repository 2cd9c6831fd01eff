// The stock-in query list without its window: the search items within the date nodes, paged
// loads, the batch void / un-void / delete with its failure list, and stock after each change
// and after an edit, against a recount from the bill lines.
#include <stdexcept>

#include "core/globals.h"
#include "core/date_presets.h"
#include "platform/db/connection.h"
#include "query_fixture.h"
#include "save/bill_state.h"
#include "save/save_request.h"
#include "stockin/logic/purchase_query.h"
#include "stockin/logic/purchase_save.h"
#include "table_helpers.h"

using namespace stockinq;

namespace {

// Runs a search and a date node through the same condition builder and page loader, and reduces
// the result to bill ids in list order.
class PurchaseQuery : public QueryTest
{
protected:
    // Mode 0 brings the whole result and mode 1 a single page of PageSize rows; counts may be left
    // null when only the ids matter.
    QVector<int> load(const QString &search, const QString &preset, int mode = 0, int page = 1,
                      LoadCounts *counts = nullptr)
    {
        db::MemTable t;
        LoadPurchaseListPage(t, mode, page, BillListCondition(search, preset), counts);
        return ids(t);
    }
};

TEST_F(PurchaseQuery, SearchItemsFindTheirBillsInsideTheDateNodeNewestFirst)
{
    // The window uses a search item's constant as its index in the combo box, so the number and
    // order of the names matter and not just their wording.
    ASSERT_EQ(PurchaseSearchItems().size(), 18);
    EXPECT_EQ(PurchaseSearchItems()[PurchaseSearchSupplier], "按厂商查询");
    EXPECT_EQ(PurchaseSearchItems().back(), "显示全部");
    struct Case
    {
        // An empty preset sets no date limit. An item of -1 in this table means no search at all,
        // and the loop then passes 1=1.
        const char *preset;
        int item;
        QString text;
        QVector<int> want;
    };
    const Case cases[] = {
        {"今日", -1, "", {7, 6, 5, 4}},
        {"", -1, "", {7, 6, 5, 4, 3, 2, 1}},                    // 全部: voided bills too
        {"已作废", -1, "", {7}},                                  // every date
        {"昨日", -1, "", {3}},
        {"今日", PurchaseSearchSupplier, "华通", {4}},          // the search stays inside the node
        {"", PurchaseSearchSupplier, "华通", {4, 3, 1}},
        {"", PurchaseSearchSupplier, "吴经理", {7, 5, 2}},      // the contact person too
        {"", PurchaseSearchFuzzy, "O'Neil", {6}},               // the quote is doubled, not an error
        {"", PurchaseSearchFuzzy, "50%", {}},                   // % is searched literally
        {"", PurchaseSearchBillCode, "RK-3", {3}},
        {"", PurchaseSearchOperator, "李开单", {5}},
        {"", PurchaseSearchPayer, "张付款", {4}},
        {"", PurchaseSearchRemark, "急用", {3}},
        {"", PurchaseSearchVoidedBy, "王五", {7}},
        {"", PurchaseSearchVoidDate, QDate::currentDate().toString("yyyy-MM"), {7}},
        {"", PurchaseSearchProductName, "中砂", {6, 3, 1}},     // bills with such a line
        {"今日", PurchaseSearchProductName, "中砂", {6}},
        {"", PurchaseSearchProductCode, "M7", {5, 4, 1}},
        {"", PurchaseSearchProductModel, "5-25", {7, 4, 2}},
    };
    for (const Case &c : cases) {
        const QString search = c.item < 0 ? QStringLiteral("1=1") : PurchaseSearchCondition(c.item, c.text, "1=1").condition;
        EXPECT_EQ(load(search, QString::fromUtf8(c.preset)), c.want) << c.preset << " " << c.item << " " << c.text.toStdString();
    }

    // An empty text resets the search whatever the item; 显示全部 with a text does nothing;
    // no item selected keeps the condition and reloads.
    EXPECT_EQ(PurchaseSearchCondition(PurchaseSearchProductName, "", "x").condition, " 1=1");
    // load tells the caller whether to query again; here the condition must also come back
    // unchanged.
    EXPECT_FALSE(PurchaseSearchCondition(PurchaseSearchShowAll, "华通", "cur").load);
    EXPECT_EQ(PurchaseSearchCondition(PurchaseSearchShowAll, "华通", "cur").condition, "cur");
    EXPECT_EQ(PurchaseSearchCondition(-1, "华通", "cur").condition, "cur");
    EXPECT_TRUE(PurchaseSearchCondition(-1, "华通", "cur").load);
}

TEST_F(PurchaseQuery, PagedLoadCountsEveryMatchAndFetchesOnePageWithTheSupplierName)
{
    // Seven bills at three a page make pages of 3, 3 and 1, so page 3 holds just bill 1, the
    // oldest. TearDown puts PageSize back.
    PageSize = 3;
    LoadCounts counts;
    EXPECT_EQ(load("1=1", "", 1, 1, &counts), (QVector<int>{7, 6, 5}));
    EXPECT_EQ(counts.recordCount, 7);
    EXPECT_EQ(counts.pageCount, 3);
    EXPECT_EQ(load("1=1", "", 1, 3, &counts), (QVector<int>{1}));
    EXPECT_EQ(load("1=1", "", 0, 1).size(), 7); // 全部: every row at once

    db::MemTable t;
    // Reads named bills afresh with the joined supplier name, which is what a batch needs to
    // refresh its rows in the list.
    ReadPurchaseRows(t, {6, 2});
    EXPECT_EQ(ids(t), (QVector<int>{6, 2}));
    EXPECT_EQ(t.value(t.locate("purchaseid", 6), "by_providername").toString(), "O'Neil 建材");
    ReadPurchaseRows(t, {});
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_TRUE(t.hasField("by_providername")); // the list's structure all the same
}

TEST_F(PurchaseQuery, LinesSelectListKeepsOnlyColumnsOfTheLinesTable)
{
    QVector<GridColumnCfg> cols = LoadGridColumns(PurchaseLinesGridName);
    ASSERT_FALSE(cols.isEmpty());
    // A configured column that the lines table does not have. Left in the select list, it would
    // make the whole query fail.
    GridColumnCfg dropped;
    dropped.field = QStringLiteral("by_gone");
    cols << dropped;
    const QString select = PurchaseLinesSelectList(cols, PurchaseLineFieldNames());
    // The two key columns lead the list, ahead of the configured ones.
    EXPECT_TRUE(select.startsWith("purchaseid,purchasedetailid,tablecode,name,goodsmodal"));
    EXPECT_FALSE(select.contains("by_gone"));
    db::MemTable lines;
    LoadPurchaseQueryLines(lines, select, 4);
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.value(0, "tablecode").toString(), "M7"); // in the entered order
    EXPECT_DOUBLE_EQ(lines.value(1, "qty").toDouble(), 6);
}

TEST_F(PurchaseQuery, BatchVoidListsTheVoidedRowAndStockFollowsEveryChange)
{
    db::MemTable list;
    LoadPurchaseListPage(list, 0, 1, BillListCondition("1=1", "今日")); // 7 6 5 4
    // Rows 1..3 ticked: 7 (voided already), 6 and 5.
    const QVector<SelectedBill> ticked = {{0, 7}, {1, 6}, {2, 5}};
    // Each ticked entry is a zero-based list row and a bill id. The failure text counts rows from
    // one, so row 0 is reported as 序号1.
    BillBatchOutcome o = RunBillStateBatch(1, BillVoid, ticked, ChangeBillState);
    EXPECT_EQ(o.failures, "序号1：单据状态已改变或已删除！\r\n");
    EXPECT_EQ(o.changed, (QVector<qint64>{5, 6})); // visited from the last ticked row
    db::MemTable fresh;
    ReadPurchaseRows(fresh, o.changed);
    // The list takes over the fresh rows without reloading the page, and they must not count as
    // edits of the user, hence the hasChanges check below.
    ApplyBillBatch(list, "purchaseid", o, fresh);
    EXPECT_EQ(list.value(list.locate("purchaseid", 5), "billstate").toInt(), 2);
    EXPECT_EQ(list.value(list.locate("purchaseid", 6), "zf_name").toString(), "管理员");
    EXPECT_FALSE(list.value(list.locate("purchaseid", 6), "zfdate").toString().isEmpty());
    EXPECT_FALSE(list.hasChanges());
    // With 5, 6 and 7 void, the stocks of materials 7, 8 and 9 are 114, 57 and 9.
    expectStockMatchesRecount("after void");

    // Bill 7 was void from the start, so this is the first time its 9 of material 9 enters the
    // stock, which rises from 9 to 18.
    o = RunBillStateBatch(1, BillUnvoid, {{0, 7}, {1, 6}, {3, 4}}, ChangeBillState);
    EXPECT_EQ(o.failures, "序号4：单据状态已改变或已删除！\r\n"); // 4 was never voided
    // A valid bill again: state 0, an empty name and a null date shown as a dash. A null name
    // would turn the whole joined text null and fail the check.
    EXPECT_EQ(app.scalar("select billstate||zf_name||ifnull(zfdate,'-') from pp_purchase where purchaseid=7"), "0-");
    expectStockMatchesRecount("after un-void");

    // A voided bill cannot be deleted; a normal one leaves with its lines.
    o = RunBillStateBatch(1, BillDelete, {{2, 5}, {3, 4}}, ChangeBillState);
    // Bill 5 is still void from the first batch, so only bill 4 goes.
    EXPECT_EQ(o.failures, "序号3：单据状态已改变或已删除！\r\n");
    EXPECT_EQ(o.deleted, (QVector<qint64>{4}));
    ApplyBillBatch(list, "purchaseid", o, fresh);
    EXPECT_EQ(ids(list), (QVector<int>{7, 6, 5}));
    EXPECT_EQ(app.scalar("select count(*) from pp_purchasedetail where purchaseid=4"), "0");
    expectStockMatchesRecount("after delete");
    // One log row per change that succeeded: two voids, two un-voids and one delete. The three
    // refused bills add none.
    EXPECT_EQ(app.scalar("select count(*) from xt_log where logflag=1"), "5");

    // An exception ends the batch; the rows done before stay done.
    int calls = 0;
    // The callback stands in for ChangeBillState, where an empty text means done and anything else
    // is a failure to list. Bills are visited from the end: 3 succeeds, 2 throws and 1 is never
    // reached, so no "x" shows up in the failures.
    o = RunBillStateBatch(1, BillVoid, {{0, 1}, {1, 2}, {2, 3}}, [&](int kind, int, qint64 key) -> QString {
        EXPECT_EQ(kind, 1);
        if (++calls == 2)
            throw std::runtime_error("磁盘已满");
        return key == 3 ? QString() : QString("x");
    });
    EXPECT_EQ(o.failures, "操作失败：磁盘已满！\r\n");
    EXPECT_EQ(o.changed, (QVector<qint64>{3}));
}

TEST_F(PurchaseQuery, StockAfterAnEditOfLinesMatchesTheRecount)
{
    EnsureDeltaLists();
    db::Connection c(DbConnDefName);
    db::MemTable master("FDM_Master1"), lines("FDM_Detail1");
    master.load(c.query("select * from pp_purchase where purchaseid=4"));
    master.first();
    lines.load(c.query("select * from pp_purchasedetail where purchaseid=4 order by purchasedetailid"));
    // Set before the edits, so that the posts below go through the same hook as the lines of a
    // real bill.
    lines.setBeforePost(PurchaseLineBeforePost);
    // 水泥 4 -> 10, 碎石 6 removed, 中砂 3 added.
    lines.setCurrentRow(0);
    // The order by in the query makes row 0 the cement line and row 1 the gravel line; the row
    // numbers used here depend on it.
    lines.edit();
    lines.setFieldValue("qty", 10);
    lines.post();
    lines.setCurrentRow(1);
    lines.deleteCurrent();
    lines.append();
    lines.setFieldValue("goodsid", 8);
    lines.setFieldValue("tablecode", "M8");
    lines.setFieldValue("name", "中砂");
    lines.setFieldValue("qty", 3);
    lines.setFieldValue("price", 100);
    lines.post();

    // Edit mode with the id of an existing bill, so the save has to replace what bill 4 did to the
    // stock and not add to it.
    PurchaseSaveInput in;
    in.editMode = 1;
    in.billId = 4;
    in.bill.billDate = QDate::currentDate();
    in.bill.billCode = QStringLiteral("RK-4");
    in.bill.providerId = 1;
    in.bill.csName = QStringLiteral("华通建材");
    in.bill.linkman = QStringLiteral("周经理");
    // The header totals are taken after the last post, from the same lines that are handed to the
    // save.
    const PurchaseTotals t = PurchaseLineTotals(lines);
    in.totalQty = t.qty;
    in.totalAmt = t.amt;
    // An empty text means success. Despite its name the call also carries out the save: the
    // database is read straight afterwards and must already hold the new lines.
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines), "");
    // The inner select is sorted because group_concat has no order of its own to rely on.
    EXPECT_EQ(app.scalar("select group_concat(goodsid||':'||qty) from (select * from pp_purchasedetail where "
                         "purchaseid=4 order by goodsid)"),
              "7:10.0,8:3.0");
    // Materials 7, 8 and 9 end at 100 + 10 + 10 + 1 = 121, 50 + 5 + 2 + 7 + 3 = 67 and 0 + 3 = 3.
    // Adding the new cement quantity without taking back the old 4 would give 125.
    expectStockMatchesRecount("after the edit");
}

} // namespace
