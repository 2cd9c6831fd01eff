/*
 * Checks how a sale note's material lines and product line are worked out before a save. The
 * fixture seeds a material template in the test database and loads it, the note's stored material
 * lines and an empty product table into memory. The tests rebuild the material table from the
 * template, and the cost that the rebuild returns then goes into the product line, so the two
 * steps run in that order. The last test drives both through one preparation call, steered by
 * header values and global settings.
 */
#include <gtest/gtest.h>

#include "core/load_dataset.h"
#include "core/money.h"
#include "delivery/logic/sale_figures.h"
#include "delivery/logic/sale_material_lines.h"
#include "delivery/logic/sale_save_prep.h"
#include "delivery_fixture.h"
#include "platform/db/mem_table.h"
#include "save/save_request.h"
#include "test_env.h"

namespace {

// The app member is declared before the tables, so it is created before them and destroyed after
// them.
class SaleMaterialLinesTest : public DeliveryGlobals
{
protected:
    TestAppDir app;
    db::MemTable tpl, materials, products;

    void SetUp() override
    {
        // This override hides the base SetUp, which gtest would not run by itself, so it is called
        // here, before any data is written.
        DeliveryGlobals::SetUp();
        app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,goodsmodal,"
                 "unit_name,qty,price,d_remark,suserdef1,suserdef6) values"
                 "(9001,77,501,'M02','砂','中砂','t',0.8,60,'河砂','a1','f1'),"
                 "(9002,77,502,'M01','水泥','P.O42.5','t',0.3,400,'','',''),"
                 "(9003,78,503,'M03','石子','','t',1,50,'','','')");
        // A stored note's old material line, which the rebuild must delete.
        app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,matchnoid,goodsid,name,qty,price)"
                 " values(8001,300,76,509,'旧料',1,1)");
        // Sorting by tablecode turns the insert order round: row 0 is 9002 (M01) and row 1 is 9001
        // (M02). The row numbers used in the tests rest on this.
        LoadDataSet(tpl, 0, "aa_matchnodetail a", "*", "tablecode asc", 1, "matchnoid=77");
        LoadDataSet(materials, 0, "ss_goodsdetail a", "*", "goodsdetailid asc", 1, "saleid=300");
        // No note has saleid 0, so this gives an empty table that still has its columns, ready for
        // appended lines.
        LoadDataSet(products, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on half-loaded
        // tables.
        ASSERT_EQ(tpl.rowCount(), 2);
        ASSERT_EQ(materials.rowCount(), 1);
    }
};

// The lines handed out one by one make the same rows for the engine as the lines built into the
// table and collected from its change log.
TEST_F(SaleMaterialLinesTest, LinesHandedOutMakeTheRowsOfTheLinesBuilt)
{
    // The quote, the character outside the basic Unicode plane and the nine-decimal quantity make
    // the text comparison below cover escaping and number formatting as well as plain values.
    app.exec("update aa_matchnodetail set d_remark='O''Neil 𠮷',qty=0.123456789 where matchnodetailid=9001");
    LoadDataSet(tpl, 0, "aa_matchnodetail a", "*", "tablecode asc", 1, "matchnoid=77");
    DetailRowCollector collector(materials.fields(), "goodsdetailid");
    QVector<InsertedDetailRow> handed;
    // Runs while materials still holds just the stored line, so the rows handed out cannot come
    // from the lines built afterwards.
    const double handedCost = ForEachMaterialLine(tpl, 77, 8.5, 7.25, materials,
                                                  [&](std::span<const int> to, std::span<const QVariant> values) {
                                                      // Spans own nothing, so each line is turned into a
                                                      // row of its own while the callback still has the
                                                      // values.
                                                      handed.push_back(collector.inserted(to, values));
                                                  });
    EXPECT_EQ(BuildMaterialLines(tpl, 77, 8.5, 7.25, materials), handedCost);
    QVector<InsertedDetailRow> built;
    CollectDetailDelta(materials, "goodsdetailid", &built);
    ResetDetailDelta();
    // Both sizes are asserted fatally because the loop indexes the two lists side by side.
    ASSERT_EQ(handed.size(), 2);
    ASSERT_EQ(built.size(), handed.size());
    for (int r = 0; r < built.size(); ++r) {
        EXPECT_EQ(handed[r].columns, built[r].columns);
        EXPECT_EQ(handed[r].values.text(), built[r].values.text());
        EXPECT_EQ(handed[r].keyColumn, "goodsdetailid");
    }
    EXPECT_TRUE(built[1].values.text().contains("'O''Neil 𠮷'")) << built[1].values.text().toStdString();
}

TEST_F(SaleMaterialLinesTest, TemplateTimesVolumesGivesMaterialLinesAndCost)
{
    // The cost is for one unit of product: the volumes 8 and 7.5 change the lines but not this
    // figure.
    const double cost = BuildMaterialLines(tpl, 77, 8, 7.5, materials);
    EXPECT_DOUBLE_EQ(cost, 168); // 0.3 × 400 + 0.8 × 60
    ASSERT_EQ(materials.rowCount(), 2);
    // The rebuild replaces lines instead of editing them: the stored line is logged as deleted and
    // both template lines as inserted.
    ASSERT_EQ(materials.deletedRows().size(), 1);
    EXPECT_EQ(materials.insertedRows().size(), 2);

    struct Line { const char *code, *name; double qty, fQty, price, amt, fAmt; };
    // M01 worked through: 0.3 × 8 = 2.4 and 2.4 × 400 = 960 for the note volume, 0.3 × 7.5 = 2.25
    // and 2.25 × 400 = 900 for the actual volume.
    const Line lines[] = {{"M01", "水泥", 2.4, 2.25, 400, 960, 900}, {"M02", "砂", 6.4, 6, 60, 384, 360}};
    for (int r = 0; r < 2; ++r) {
        const Line &l = lines[r];
        EXPECT_EQ(materials.value(r, "tablecode").toString(), l.code);
        EXPECT_EQ(materials.value(r, "name").toString(), l.name);
        EXPECT_EQ(materials.value(r, "matchnoid").toInt(), 77);
        // Products such as 0.3 × 8 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(materials.value(r, "qty").toDouble(), l.qty, 1e-9);
        EXPECT_NEAR(materials.value(r, "f_qty").toDouble(), l.fQty, 1e-9);
        EXPECT_EQ(materials.value(r, "price").toDouble(), l.price);
        EXPECT_DOUBLE_EQ(materials.value(r, "amt").toDouble(), l.amt);
        EXPECT_DOUBLE_EQ(materials.value(r, "f_amt").toDouble(), l.fAmt);
        EXPECT_TRUE(materials.value(r, "saleid").isNull()); // the save engine links the lines
    }
    EXPECT_EQ(materials.value(1, "goodsid").toInt(), 501);
    EXPECT_EQ(materials.value(1, "goodsmodal").toString(), "中砂");
    EXPECT_EQ(materials.value(1, "d_remark").toString(), "河砂");
    EXPECT_EQ(materials.value(1, "suserdef6").toString(), "f1");
    EXPECT_EQ(materials.value(0, "b1").toString(), "9");
    for (int r = 0; r < 2; ++r) {
        const QStringList digits = AmountDigits(lines[r].amt);
        for (int p = 0; p < 14; ++p)
            EXPECT_EQ(materials.value(r, AmountDigitColumns[p]).toString(), digits[p]) << r << " " << AmountDigitColumns[p];
    }

    SaleProductLineInput in;
    in.matchnoId = 77;
    in.goodsId = 12;
    in.goodsCode = "C30";
    in.goodsName = "混凝土C30";
    in.qty = 8;
    in.factQty = 7.5;
    in.price = 365.5;
    // With material lines present, their unit cost becomes the cost price: 168 × 8 = 1344 and 168
    // × 7.5 = 1260, while the sale amount is 365.5 × 8 = 2924.
    FillSaleProductLine(products, in, materials.rowCount() > 0, cost);
    ASSERT_EQ(products.rowCount(), 1);
    EXPECT_EQ(products.value(0, "costprice").toDouble(), 168);
    EXPECT_DOUBLE_EQ(products.value(0, "costamt").toDouble(), 1344);
    EXPECT_DOUBLE_EQ(products.value(0, "amt").toDouble(), 2924);
    EXPECT_DOUBLE_EQ(products.value(0, "f_costamt").toDouble(), 1260);
    EXPECT_EQ(products.value(0, "tablecode").toString(), "C30");
    EXPECT_EQ(products.value(0, "y1").toString(), "4");
}

TEST_F(SaleMaterialLinesTest, BuiltLinesAreWhatTheLineHookGives)
{
    // Volumes whose amounts round at the cent: each line must be what the entry grid's own
    // before-post hook makes of it, column for column.
    BuildMaterialLines(tpl, 77, 7.35, 6.95, materials);
    ASSERT_EQ(materials.rowCount(), 2);
    for (int r = 0; r < materials.rowCount(); ++r) {
        // The row is copied before the edit, so the hook's result is compared with the line as it
        // was built.
        const db::Row built = materials.row(r);
        materials.setCurrentRow(r);
        materials.edit();
        MaterialLineBeforePost(materials);
        materials.post();
        EXPECT_EQ(materials.row(r), built) << r;
    }
}

TEST_F(SaleMaterialLinesTest, NoTemplateKeepsNoLinesAndTheProductsOwnCost)
{
    // The template table still holds two lines, but template id 0 yields none of them and a cost
    // of 0. The stored line is deleted all the same.
    EXPECT_EQ(BuildMaterialLines(tpl, 0, 8, 7.5, materials), 0);
    EXPECT_EQ(materials.rowCount(), 0);
    EXPECT_EQ(materials.deletedRows().size(), 1);

    // The product pick left a line with its own cost price; the save edits that line.
    products.append();
    products.setFieldValue("costprice", 250);
    products.post();
    SaleProductLineInput in;
    in.qty = 2;
    in.factQty = 2;
    in.price = 300;
    // Without material lines the cost price of 250 stays, and the profit is (300 − 250) × 2 = 100.
    // The existing row is edited, so the count stays at one.
    FillSaleProductLine(products, in, false, 0);
    ASSERT_EQ(products.rowCount(), 1);
    EXPECT_EQ(products.value(0, "costprice").toDouble(), 250);
    EXPECT_DOUBLE_EQ(products.value(0, "profit").toDouble(), 100);

    // A template whose lines are all free keeps the product's cost price too.
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,name,qty,price) values(9010,79,'水',0.2,0)");
    LoadDataSet(tpl, 0, "aa_matchnodetail a", "*", "tablecode asc", 1, "matchnoid=79");
    // This time a line exists but costs 0.2 × 0 = 0, so the presence of lines alone must not
    // overwrite the 250.
    const double cost = BuildMaterialLines(tpl, 79, 2, 2, materials);
    EXPECT_EQ(materials.rowCount(), 1);
    FillSaleProductLine(products, in, materials.rowCount() > 0, cost);
    EXPECT_EQ(products.value(0, "costprice").toDouble(), 250);
}

TEST_F(SaleMaterialLinesTest, SavePreparationByActualVolumeRuleAndSign)
{
    struct Case { int rule; double typed, amount; bool allowMinus, refused; double factQty; };
    // Rule 0 takes the note volume of 8, rule 1 the typed volume even when it is 0, rule 2 gives 8
    // × 95 % = 7.6 and rule 3 gives 8 × 102.5 % = 8.2. A negative amount is refused unless
    // allowed; zero passes.
    const Case cases[] = {
        {0, 0, 2924, false, false, 8},
        {1, 7.5, 2924, false, false, 7.5},
        {1, 0, 2924, false, false, 0},
        {2, 0, 2924, false, false, 7.6},   // project 95 %
        {3, 0, 2924, false, false, 8.2},   // vehicle 102.5 %
        {0, 0, -10, false, true, 0},
        {0, 0, -10, true, false, 8},
        {0, 0, 0, false, false, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " amount " << c.amount);
        // PrepareSaleSave gets no settings as arguments, so the globals must be set before each
        // call.
        FactQtyType = c.rule;
        AmtMinus = c.allowMinus;
        ProjectChangeRate = 95;
        CarChangeRate = 102.5;
        // Preparation changes both tables in place, so each case loads its own and starts with an
        // empty change log.
        db::MemTable mat, prod;
        LoadDataSet(mat, 0, "ss_goodsdetail a", "*", "goodsdetailid asc", 1, "saleid=300");
        LoadDataSet(prod, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");

        SaleHeaderValues note;
        note.matchnoId = 77;
        note.goodsId = 12;
        note.goodsNo = "C30";
        note.goodsName = "混凝土C30";
        note.figures.qty = 8;
        note.figures.factQty = c.typed;
        note.figures.price = 365.5;
        note.figures.amount = c.amount;
        const SaleSavePreparation p = PrepareSaleSave(note, tpl, prod, mat);

        // Checked before the refusal branch: a refused note still reports the amount from its
        // header.
        EXPECT_EQ(p.totals.totalAmt, c.amount);
        if (c.refused) {
            EXPECT_EQ(p.refusal, "总金额不能为负数！");
            EXPECT_FALSE(mat.hasChanges()); // nothing rebuilt
            EXPECT_EQ(prod.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(p.refusal, "");
        EXPECT_DOUBLE_EQ(p.factQty, c.factQty);
        ASSERT_EQ(mat.rowCount(), 2);
        // Row 0 is M01, so under rule 2 this is 0.3 × 7.6 = 2.28.
        EXPECT_NEAR(mat.value(0, "f_qty").toDouble(), 0.3 * c.factQty, 1e-9);
        ASSERT_EQ(prod.rowCount(), 1);
        EXPECT_DOUBLE_EQ(prod.value(0, "f_qty").toDouble(), c.factQty);
        EXPECT_DOUBLE_EQ(prod.value(0, "costprice").toDouble(), 168);
        // Cost follows the note volume, 168 × 8, and so is the same under every rule; only the
        // figures checked next move with the actual volume.
        EXPECT_DOUBLE_EQ(p.totals.totalCostAmt, 1344);
        EXPECT_DOUBLE_EQ(p.totals.fTotalAmt, RoundHalfUp(2, 365.5 * c.factQty));
        EXPECT_DOUBLE_EQ(p.totals.fTotalCostAmt, RoundHalfUp(2, 168 * c.factQty));
        // Holds for the cases with amount −10 and 0 too: the profit comes from price and volume,
        // not from the header amount.
        EXPECT_DOUBLE_EQ(p.totals.totalProfit, 2924 - 1344);
    }
}

} // namespace
