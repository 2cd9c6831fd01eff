/*
 * Checks that a stored delivery note can serve as the template for a new one. The fixture stores a
 * project, a vehicle and one filled note, then loads that note into source. The header tests build
 * a fresh proposal with NewSaleHeader and lay the source over it with ApplyCopiedSaleHeader, which
 * also sets the global bases, rates and price policy that later recalculations read. Product lines
 * take a separate path through CopySaleDetailLines, from one loaded table into another.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/load_dataset.h"
#include "delivery/logic/sale_copy.h"
#include "delivery_fixture.h"
#include "platform/db/mem_table.h"
#include "test_env.h"

namespace {

class SaleCopyTest : public DeliveryGlobals
{
protected:
    TestAppDir app;
    db::MemTable source;
    // A fixed time, so the proposed date can be compared exactly and differs from the source's
    // dates in March.
    const QDateTime now{QDate(2026, 12, 12), QTime(9, 30, 5)};

    void SetUp() override
    {
        // Runs first so that the globals are saved before a copy overwrites them.
        DeliveryGlobals::SetUp();
        CurUserName = "小李";
        // The project has delivered 308 m³ in 26 loads, the source note's 8 m³ included.
        app.exec("insert into aa_company(companyid,name,p_g_qty,t_g_qty,t_c_qty,useprice,changerate)"
                 " values(41,'城南工地',2000,308,26,2,95)");
        app.exec("insert into aa_carno(carnoid,name,changerate) values(61,'浙A12345',102.5)");
        app.exec("insert into ss_sale(saleid,billcode,billdate,billstate,printqty,op_name,zf_name,zfdate,"
                 "companyid,kh_name,sgdw_name,sgbw_name,sgfs_name,goodsid,goodsno,goodsname,qddj_name,"
                 "tld_name,matchnoid,matchno_name,stone_name,cement_name,p_g_qty,c_g_qty,f_g_qty,t_g_qty,"
                 "t_c_qty,pactno,carno_name,driver_name,carno_index,carno_range,zjy_name,fh_time,dd_time,"
                 "xh_time,scx_name,department_name,zg_name,kj_name,skr_name,skfs_name,m_remark,price,"
                 "totalqty,totalamt,cnamt,totalcostamt,f1,y1)"
                 " values(500,'SH20260301001','2026-03-01',2,3,'老王','老王','2026-03-02',"
                 "41,'城南工地','一建','底板','泵送',12,'C30','商砼C30','C30','180',77,'P-01','5-25',"
                 "'P.O42.5',1500,8,7.6,308,26,'HT-9','浙A12345','张师傅','3','12km','老周',"
                 "'2026-03-01 08:15:30',NULL,'','1号线','销售部','赵主管','钱会计','孙收款','转账',"
                 "'含泵送''费''',365.5,8,2900,'贰仟玖佰元整',1344,'0','0')");
        // Loaded after the inserts, because the project's totals and both rates are read from the
        // project and vehicle rows at this moment.
        LoadDataSet(source, 0, SaleListFrom, SaleListFields, "saleid asc", 1, "saleid=500");
        ASSERT_EQ(source.rowCount(), 1);
    }
};

TEST_F(SaleCopyTest, CopyTakesTheNoteButKeepsTheNewProposal)
{
    SaleHeaderValues note = NewSaleHeader("SH20261212007", now);
    // Still 100 before the copy, so the 95 checked further down can only come from
    // ApplyCopiedSaleHeader.
    EXPECT_EQ(ProjectChangeRate, 100);
    ApplyCopiedSaleHeader(note, source);

    // Kept from the new proposal
    EXPECT_EQ(note.billCode, "SH20261212007");
    EXPECT_EQ(note.billDate, QDate(2026, 12, 12));
    EXPECT_EQ(note.opName, "小李");
    EXPECT_FALSE(note.ddTime.isValid()); // empty in the source: the new note's empty box stays
    EXPECT_FALSE(note.xhTime.isValid());

    // Taken from the source
    const std::pair<QString, QString> texts[] = {
        {note.khName, "城南工地"}, {note.sgdwName, "一建"},    {note.sgbwName, "底板"},
        {note.sgfsName, "泵送"},   {note.goodsNo, "C30"},      {note.goodsName, "商砼C30"},
        {note.qddjName, "C30"},    {note.tldName, "180"},      {note.matchnoName, "P-01"},
        {note.stoneName, "5-25"},  {note.cementName, "P.O42.5"}, {note.pactNo, "HT-9"},
        {note.carnoName, "浙A12345"}, {note.driverName, "张师傅"}, {note.carnoIndex, "3"},
        {note.carnoRange, "12km"}, {note.zjyName, "老周"},     {note.scxName, "1号线"},
        {note.departmentName, "销售部"}, {note.zgName, "赵主管"}, {note.kjName, "钱会计"},
        {note.skrName, "孙收款"},  {note.skfsName, "转账"},    {note.remark, "含泵送'费'"},
    };
    for (const auto &[got, want] : texts)
        EXPECT_EQ(got, want);
    EXPECT_EQ(note.companyId, 41);
    EXPECT_EQ(note.goodsId, 12);
    EXPECT_EQ(note.matchnoId, 77);
    // Unlike billDate, fhTime comes over with the source's own day and time.
    EXPECT_EQ(note.fhTime, QDateTime(QDate(2026, 3, 1), QTime(8, 15, 30)));

    // Figures: the project's totals are the bases, this copy counts on top of them.
    const SaleFigures &f = note.figures;
    EXPECT_EQ(f.projectId, 41);
    // The project's current plan of 2000, not the 1500 stored in the source note.
    EXPECT_EQ(f.planQty, 2000);
    EXPECT_EQ(f.qty, 8);
    EXPECT_EQ(f.factQty, 7.6);
    // 308 delivered + 8 on this copy = 316, and 26 loads + 1 = 27.
    EXPECT_EQ(f.cumulativeQty, 316);
    EXPECT_EQ(f.tripCount, 27);
    EXPECT_EQ(f.price, 365.5);
    EXPECT_EQ(f.amount, 2900); // the hand-typed total, not 8 × 365.5
    EXPECT_EQ(f.cnAmt, "贰仟玖佰元整");
    // The base stays at the full 308, although the source's 8 is part of it, because the copy is a
    // further load. Taking the 8 off, as is done when a stored note is opened, would count one
    // load too few.
    EXPECT_EQ(ProjectQtyBase, 308);
    EXPECT_EQ(ProjectTripsBase, 26);
    EXPECT_EQ(PricePolicy, 2);
    EXPECT_EQ(ProjectChangeRate, 95);
    EXPECT_EQ(CarChangeRate, 102.5);

    // Changing the volume shows that the globals set by the copy are in use: 308 + 6 = 314, while
    // the load count stays 27. The hand-typed 2900 gives way to 6 × 365.5 = 2193.
    SaleFigures g = f;
    g.qty = 6;
    OnSaleQtyChanged(g);
    EXPECT_EQ(g.cumulativeQty, 314);
    EXPECT_EQ(g.tripCount, 27);
    EXPECT_EQ(g.amount, 2193);
}

TEST_F(SaleCopyTest, CopyOfATypedProjectCountsOneLoad)
{
    app.exec("update ss_sale set companyid=0,kh_name='临时工地',carno_name='' where saleid=500");
    // source still holds the row as SetUp loaded it, so it has to be read again after the update.
    LoadDataSet(source, 0, SaleListFrom, SaleListFields, "saleid asc", 1, "saleid=500");
    SaleHeaderValues note = NewSaleHeader("X", now);
    ApplyCopiedSaleHeader(note, source);
    EXPECT_EQ(note.companyId, 0);
    EXPECT_EQ(note.khName, "临时工地");
    // The note row still stores 308 and 26 as its project totals, but without a project key they
    // are not used: the copy shows its own 8 and one load.
    EXPECT_EQ(note.figures.cumulativeQty, 8);
    EXPECT_EQ(note.figures.tripCount, 1);
    EXPECT_EQ(note.figures.planQty, 0);
    // No project or vehicle row: the empty joined rates count as 100, as on a fresh note,
    // so the actual volume of rules 2 and 3 is not wiped out.
    EXPECT_EQ(ProjectChangeRate, 100);
    EXPECT_EQ(CarChangeRate, 100);
    EXPECT_EQ(note.fhTime, QDateTime(QDate(2026, 3, 1), QTime(8, 15, 30)));
}

TEST_F(SaleCopyTest, ProductLinesAreCopiedWithoutKeysAndRecomputed)
{
    // amt, costamt and profit are stored as 1, a value the inputs can't give, so a figure that was
    // copied instead of computed would show.
    app.exec("insert into ss_saledetail(saledetailid,saleid,matchnoid,goodsid,tablecode,name,unit_name,qty,"
             "f_qty,price,costprice,amt,costamt,profit,d_remark,suserdef2)"
             " values(700,500,77,12,'C30','商砼C30','m³',8,7.6,365.5,168,1,1,1,'说明','x2')");
    db::MemTable src, lines;
    LoadDataSet(src, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=500");
    // No line has saleid 0, so this loads an empty table with the right columns to receive the
    // copies; isActive tells that apart from a table that was not loaded.
    LoadDataSet(lines, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");
    ASSERT_EQ(src.rowCount(), 1);
    ASSERT_TRUE(lines.isActive());

    QString code, name;
    ASSERT_TRUE(CopySaleDetailLines(src, lines, code, name));
    EXPECT_EQ(code, "C30");
    EXPECT_EQ(name, "商砼C30");
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.rowState(0), db::MemTable::RowState::Inserted);
    EXPECT_TRUE(lines.value(0, "saledetailid").isNull());
    EXPECT_TRUE(lines.value(0, "saleid").isNull());
    EXPECT_EQ(lines.value(0, "goodsid").toLongLong(), 12);
    EXPECT_EQ(lines.value(0, "matchnoid").toLongLong(), 77);
    EXPECT_EQ(lines.value(0, "unit_name").toString(), "m³");
    EXPECT_EQ(lines.value(0, "d_remark").toString(), "说明");
    EXPECT_EQ(lines.value(0, "suserdef2").toString(), "x2");
    EXPECT_EQ(lines.value(0, "suserdef1").toString(), "");
    EXPECT_DOUBLE_EQ(lines.value(0, "amt").toDouble(), 2924);       // stored 1, computed again
    // 8 × 168 = 1344. The profit below uses the actual volume instead: 7.6 × 365.5 = 2777.8 less
    // 7.6 × 168 = 1276.8.
    EXPECT_DOUBLE_EQ(lines.value(0, "costamt").toDouble(), 1344);
    EXPECT_DOUBLE_EQ(lines.value(0, "f_profit").toDouble(), 1501); // 2777.8 − 1276.8
    EXPECT_EQ(lines.value(0, "q1").toString(), "2");

    db::MemTable none;
    LoadDataSet(none, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=-5");
    // A source without lines makes the function return false.
    EXPECT_FALSE(CopySaleDetailLines(none, lines, code, name));
}

} // namespace
