/*
 * Follows a stock-in bill from its lines to the stored rows: the line rule works out amounts and
 * digits, the refusal check decides whether the bill may be saved, and the save builds a request,
 * runs it and moves the stock. The tests share the fixture's tables: new bills are saved from the
 * lines table, and stored ones are reopened into a second table with the header in master. Before
 * an edited bill is saved again, its line totals must be taken anew and its stored bill number
 * copied back. Stock is checked both as fixed figures and as a recount from the stored lines.
 */
#include <gtest/gtest.h>
#include <stdexcept>

#include "purchase_fixture.h"

using namespace purchasetest;

namespace {

// The amounts are rounded to two places: 3 × 2.345 = 7.035 becomes 7.04, and -2 × 1.005 becomes
// -2.01.
TEST_F(PurchaseSave, LineAmountRoundsAndFillsDigits)
{
    addLine(7, 3, 2.345);
    addLine(8, -2, 1.005);
    EXPECT_DOUBLE_EQ(lines.value(0, "amt").toDouble(), 7.04);
    EXPECT_EQ(lines.value(0, "f1").toString(), "4");
    EXPECT_EQ(lines.value(0, "j1").toString(), "0");
    EXPECT_EQ(lines.value(0, "y1").toString(), "7");
    // Places above the highest digit are empty, while a zero inside the number, like the 0 in
    // 7.04, is written.
    EXPECT_EQ(lines.value(0, "s1").toString(), "");
    EXPECT_DOUBLE_EQ(lines.value(1, "amt").toDouble(), -2.01);
}

TEST_F(PurchaseSave, EmptiedQuantityOrPriceCountsAsZero)
{
    addLine(7, 2, 5);
    addLine(8, QString(), 4);   // quantity cell emptied
    addLine(9, 3, QVariant());  // price cell emptied
    EXPECT_DOUBLE_EQ(lines.value(1, "amt").toDouble(), 0);
    EXPECT_DOUBLE_EQ(lines.value(2, "amt").toDouble(), 0);
    // The quantity and price of this line still give 10, yet the total must be 0: the totals add
    // up the amounts as they stand and do not multiply again.
    lines.setValue(0, "amt", QString()); // an amount emptied by hand
    const PurchaseTotals t = PurchaseLineTotals(lines);
    EXPECT_DOUBLE_EQ(t.qty, 5);
    EXPECT_DOUBLE_EQ(t.amt, 0);
}

// Each step repairs only the fault just reported, so the next message shows which check comes
// after it.
TEST_F(PurchaseSave, RefusalsInTheirOrder)
{
    PurchaseHeaderValues h;
    // The caption is passed with its colon, and the message must appear without it.
    const QString cap = QStringLiteral("厂商名称：");
    EXPECT_EQ(PurchaseSaveRefusal(h, lines, cap, {}), "厂商名称不能为空，请重新选择！");
    h.csName = QStringLiteral("新厂商");
    EXPECT_EQ(PurchaseSaveRefusal(h, lines, cap, {}), "产品明细不能为空，请添加！");
    addLine(7, 1, 10);
    // This line has a quantity but no material. The message counts rows from 1, so the second row
    // is reported as 2.
    lines.append();
    lines.setFieldValue("qty", 1);
    lines.post();
    EXPECT_EQ(PurchaseSaveRefusal(h, lines, cap, {}), "产品明细：第(2)行为空，请删除！");
    lines.setValue(1, "goodsid", 8);
    EXPECT_EQ(PurchaseSaveRefusal(h, lines, cap, {1, -5}), "总金额不能为负数！");
    // With the switch on, the same negative total passes. SetUp turns it off again for each test.
    AmtMinus = true;
    EXPECT_EQ(PurchaseSaveRefusal(h, lines, cap, {1, -5}), "");
}

TEST_F(PurchaseSave, NewBillRequestAndStockOfEachMaterial)
{
    addLine(7, 3, 300);
    addLine(8, 2.5, 80);
    addLine(9, 4, 60);
    PurchaseSaveInput in = newBill();
    in.bill.remark = QStringLiteral("O'Neil");
    int newId = 0;
    QJsonObject sent;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines, &newId, &sent), "");
    EXPECT_GT(newId, 0);
    EXPECT_EQ(sent.value("billflag").toString(), "1");
    EXPECT_EQ(sent.value("updateflag").toString(), "1");
    EXPECT_EQ(sent.value("m_tbname").toString(), "pp_purchase");
    EXPECT_EQ(sent.value("m_billid").toString(), "6");
    EXPECT_EQ(sent.value("d_tbcnt").toString(), "1");
    // Header texts left empty, such as phone and address, are missing from the list. The totals
    // are 3 + 2.5 + 4 = 9.5 and 900 + 200 + 240 = 1340.
    EXPECT_EQ(sent.value("m_fldname").toString(),
              "billsource,billdate,op_name,billtype,providerid,cs_name,fkr_name,m_remark,totalqty,totalamt,cnamt,"
              "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1");
    EXPECT_EQ(sent.value("m_content").toString(),
              "0,'2024-05-15','张三',0,3,'华通建材','李四','O''Neil',9.5,1340,'壹仟叁佰肆拾元整',"
              "'0','0','0','4','3','1','','','','','','','',''");
    EXPECT_TRUE(DeltaInserts->isEmpty()); // reset after the run

    // Stock of each material rose by its line, as a recount from the stored lines says.
    EXPECT_EQ(stock(7), "13.0/13.0");
    EXPECT_EQ(stock(8), "2.5/2.5");
    EXPECT_EQ(stock(9), "9.0/9.0");
    EXPECT_EQ(stock(7), recount(7, 10));
    EXPECT_EQ(stock(8), recount(8, 0));
    EXPECT_EQ(stock(9), recount(9, 5));
    EXPECT_EQ(app.scalar("select totalamt||'/'||(billcode<>'') from pp_purchase where purchaseid="
                         + QString::number(newId)),
              "1340.0/1");

    // Opened again: nothing changed is "no"; a changed line quantity moves the stock by the
    // difference and sends the totals with their words and digits.
    db::MemTable stored("FDM_Detail1");
    reopen(newId, stored, true);
    PurchaseSaveInput edit = in;
    edit.editMode = 1;
    edit.billId = newId;
    // The bill was saved without a number and got one while saving. Left empty here, it would
    // differ from the stored row and the result could not be "no".
    edit.bill.billCode = master.fieldValue("billcode").toString();
    EXPECT_EQ(BuildPurchaseSaveRequest(edit, master, stored), "no");

    stored.setCurrentRow(0);
    // Going from 3 to 1 takes 2 off the stock, 13 to 11, and leaves the totals 7.5 and 300 + 200 +
    // 240 = 740.
    stored.setFieldValue("qty", 1);
    stored.post();
    const PurchaseTotals t = PurchaseLineTotals(stored);
    edit.totalQty = t.qty;
    edit.totalAmt = t.amt;
    ASSERT_EQ(BuildPurchaseSaveRequest(edit, master, stored, nullptr, &sent), "");
    EXPECT_EQ(sent.value("updateflag").toString(), "2");
    // The SET starting with totalqty shows that no other header column was sent ahead of it.
    EXPECT_TRUE(sent.value("m_content").toString().startsWith("totalqty=7.5,totalamt=740,cnamt='柒佰肆拾元整',f1='0'"));
    EXPECT_EQ(stock(7), "11.0/11.0");
    EXPECT_EQ(stock(7), recount(7, 10));
}

TEST_F(PurchaseSave, OnlyPayerChangedSendsOnlyThatColumn)
{
    addLine(7, 1, 10);
    PurchaseSaveInput in = newBill();
    int id = 0;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines, &id), "");
    db::MemTable stored("FDM_Detail1");
    // Opened without the line rule, since no line is touched: the payer must be the only
    // difference found.
    reopen(id, stored, false, true);
    in.editMode = 1;
    in.billId = id;
    in.bill.billCode = master.fieldValue("billcode").toString();
    in.bill.fkrName = QStringLiteral("王五");
    QJsonObject sent;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, stored, nullptr, &sent), "");
    EXPECT_EQ(sent.value("m_content").toString(), "fkr_name='王五'");
    EXPECT_EQ(sent.value("m_pkid").toInt(), id);
}

TEST_F(PurchaseSave, FailureBeforeTheRequestExistsIsNeverSaved)
{
    addLine(7, 3, 300);
    // The hook throws while the save is still being prepared. The caller must get the failure
    // message rather than the exception, with its id, the bill table and the stock untouched.
    PurchaseHeaderTextsBuilt = [] { throw std::runtime_error("boom"); };
    int id = -1;
    const QString outcome = BuildPurchaseSaveRequest(newBill(), master, lines, &id);
    EXPECT_EQ(outcome, "保存失败！");
    EXPECT_EQ(id, -1);
    EXPECT_EQ(app.scalar("select count(*) from pp_purchase"), "0");
    EXPECT_EQ(stock(7), "10.0/10.0");
    // The lines keep their change log, so the operator can save again.
    PurchaseHeaderTextsBuilt = nullptr;
    // The same lines table is used without filling it again, so this succeeds only if the failed
    // attempt left its pending inserts in place.
    EXPECT_EQ(BuildPurchaseSaveRequest(newBill(), master, lines, &id), "");
    EXPECT_EQ(stock(7), "13.0/13.0");
}

TEST_F(PurchaseSave, LinesNamingNoProductOrAnUnknownUnitAreCompleted)
{
    // Goods id 0 stands for a line whose product was typed instead of picked, so the save has to
    // find or create it by name.
    auto line = [this](qint64 goodsId, const QString &name, const QString &unit, double qty) {
        lines.append();
        lines.setFieldValue("goodsid", goodsId);
        lines.setFieldValue("name", name);
        lines.setFieldValue("unit_name", unit);
        lines.setFieldValue("qty", qty);
        lines.setFieldValue("price", 10);
        lines.post();
    };
    line(7, "水泥", "吨", 1);         // picked, unit known: left alone
    line(0, "新矿粉", "包", 2);       // typed: product and unit made
    line(8, "中砂", "立方", 3);       // picked, unit unknown: unit made
    line(0, "新矿粉", "包", 4);       // the same typed name: the product made above
    ASSERT_EQ(BuildPurchaseSaveRequest(newBill(), master, lines), "");
    const QString made = app.scalar("select goodsid from aa_goods where name='新矿粉'");
    // The subquery fixes the line order, so the result shows that both typed lines got the same
    // new key.
    EXPECT_EQ(app.scalar("select group_concat(goodsid,',') from (select goodsid from pp_purchasedetail "
                         "order by purchasedetailid)"),
              "7," + made + ",8," + made);
    // One product was made, not two, and its stock is the sum of both lines, 2 + 4 = 6.
    EXPECT_EQ(app.scalar("select count(*)||'/'||curstock||'/'||unit_name from aa_goods where name='新矿粉'"), "1/6.0/包");
    // A count of 3 also shows that the unit typed on two lines was created only once.
    EXPECT_EQ(app.scalar("select count(*) from aa_unit where name in ('包','立方','吨')"), "3");
    EXPECT_EQ(stock(7), "11.0/11.0");
    EXPECT_EQ(stock(8), "3.0/3.0");
}

} // namespace
