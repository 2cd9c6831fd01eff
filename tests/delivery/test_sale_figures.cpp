/*
 * Checks the arithmetic behind a delivery note: the amount and its words, a project's running
 * totals, the actual volume, the refusal of negative totals and the figures of each line. A test
 * sets a field of SaleFigures as if it had been typed, then calls the matching handler, which
 * recomputes what depends on it and returns a bit mask of the changed figures. Decimals, bases,
 * rates and rules come from globals that DeliveryGlobals resets around each test. Product and
 * material lines are computed in a before-post hook on their table, and SaleTotals then builds the
 * note's totals.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/money.h"
#include "delivery/logic/sale_figures.h"
#include "delivery_fixture.h"
#include "platform/db/mem_table.h"

namespace {

using SaleFiguresTest = DeliveryGlobals;

TEST_F(SaleFiguresTest, AmountFollowsVolumeAndPriceWithRounding)
{
    struct Case { int pointAmt; double qty, price, amount; const char *words; };
    // The row with one decimal shows the two rounding steps: 2.345 becomes 2.35 and then 2.4,
    // where a single step would give 2.3.
    const Case cases[] = {
        {2, 12.5, 365.5, 4568.75, "肆仟伍佰陆拾捌元柒角伍分"},
        {0, 12.5, 365.5, 4569, "肆仟伍佰陆拾玖元整"},
        {2, 1, 2.345, 2.35, "贰元叁角伍分"},       // half a cent rounds away from zero
        {2, -1, 2.345, -2.35, "负贰元叁角伍分"},
        {1, 1, 2.345, 2.4, "贰元肆角"},            // cents first, then the setting's decimals
        {2, 1.005, 1000, 1005, "壹仟零伍元整"},
    };
    for (const Case &c : cases) {
        PointAmt = c.pointAmt;
        SaleFigures f = NewSaleFigures();
        f.price = c.price;
        // The volume is still 0 here, so the price alone changes no amount, and the mask checked
        // below belongs to the volume change.
        OnSalePriceChanged(f);
        f.qty = c.qty;
        const unsigned changed = OnSaleQtyChanged(f);
        EXPECT_DOUBLE_EQ(f.amount, c.amount) << c.qty << " x " << c.price << " @" << c.pointAmt;
        EXPECT_EQ(f.cnAmt, QString::fromUtf8(c.words)) << c.qty << " x " << c.price;
        EXPECT_TRUE(changed & FigAmount);
        EXPECT_TRUE(changed & FigCnAmt);
    }
}

TEST_F(SaleFiguresTest, ZeroVolumeLeavesTheFreshAmountAndWords)
{
    SaleFigures f = NewSaleFigures();
    EXPECT_EQ(f.cnAmt, "零元整");
    f.price = 365.5;
    EXPECT_EQ(OnSalePriceChanged(f), 0u); // 0 × price is still 0: nothing to rewrite
    EXPECT_EQ(f.amount, 0);
    EXPECT_EQ(f.cnAmt, "零元整");
    f.qty = 2;
    OnSaleQtyChanged(f);
    EXPECT_EQ(f.amount, 731);
    f.qty = 0;
    OnSaleQtyChanged(f);
    EXPECT_EQ(f.amount, 0);
    // The words were rewritten on the way from 731 back to 0, so they are compared with AmtToCN;
    // the literal above is the text a fresh note starts with.
    EXPECT_EQ(f.cnAmt, AmtToCN(0));
}

TEST_F(SaleFiguresTest, TypedAmountWinsUntilVolumeOrPriceChange)
{
    SaleFigures f = NewSaleFigures();
    f.qty = 8;
    f.price = 100;
    OnSaleQtyChanged(f);
    f.amount = 750.5; // typed by hand
    // Only the words are reported. The typed amount is left alone, although 8 × 100 would be 800.
    EXPECT_EQ(OnSaleAmountChanged(f), unsigned(FigCnAmt));
    EXPECT_EQ(f.cnAmt, "柒佰伍拾元伍角");
    EXPECT_EQ(f.amount, 750.5);
    f.price = 110;
    OnSalePriceChanged(f);
    // 8 × 110 replaces the typed 750.5, as a price change computes the amount afresh.
    EXPECT_EQ(f.amount, 880);
    EXPECT_EQ(f.cnAmt, "捌佰捌拾元整");
}

TEST_F(SaleFiguresTest, RunningTotalsOfAPickedProject)
{
    SaleFigures f = NewSaleFigures();
    f.qty = 8;
    OnSaleQtyChanged(f);
    EXPECT_EQ(f.cumulativeQty, 8); // no project yet: base 0
    // The arguments after the key are the planned volume, the delivered volume and the delivered
    // loads. The last two become the bases: 300 + 8 = 308 and 25 + 1 = 26.
    OnSaleProjectPicked(f, 17, 1000, 300, 25);
    EXPECT_EQ(ProjectQtyBase, 300);
    EXPECT_EQ(ProjectTripsBase, 25);
    EXPECT_EQ(f.planQty, 1000);
    EXPECT_EQ(f.cumulativeQty, 308);
    EXPECT_EQ(f.tripCount, 26);

    f.qty = 10;
    OnSaleQtyChanged(f);
    EXPECT_EQ(f.cumulativeQty, 310);
    // A new volume is still the same load, so the count does not move.
    EXPECT_EQ(f.tripCount, 26);

    f.price = 50;
    const unsigned changed = OnSalePriceChanged(f);
    EXPECT_FALSE(changed & FigCumulativeQty);
    EXPECT_EQ(f.cumulativeQty, 310);

    // Another project whose delivered volume equals the shown running volume still counts
    // this load on top of it.
    OnSaleProjectPicked(f, 18, 0, 310, 3);
    // 310 + 10 = 320 and 3 + 1 = 4.
    EXPECT_EQ(f.cumulativeQty, 320);
    EXPECT_EQ(f.tripCount, 4);

    // A typed project has no key: no trip count, the running volume is this load alone.
    OnSaleProjectPicked(f, 0, 0, 0, 0);
    EXPECT_EQ(f.cumulativeQty, 10);
    EXPECT_EQ(f.tripCount, 0);
    EXPECT_EQ(OnSaleTripCountChanged(f), 0u);
}

TEST_F(SaleFiguresTest, RunningVolumeRoundsToCentsThenQuantityDecimals)
{
    PointQty = 1;
    SaleFigures f = NewSaleFigures();
    OnSaleProjectPicked(f, 1, 0, 100.004, 0);
    f.qty = 0.341;
    OnSaleQtyChanged(f);
    // Rounding 100.345 straight to one decimal would give 100.3, so this result needs both steps
    // in this order.
    EXPECT_DOUBLE_EQ(f.cumulativeQty, 100.4); // 100.345 -> 100.35 -> 100.4
}

TEST_F(SaleFiguresTest, StoredNoteShowsProjectTotalsAndCountsAgainstBasesWithoutIt)
{
    db::MemTable m;
    for (const char *n : {"companyid", "c_g_qty", "f_g_qty", "price", "totalamt", "cnamt", "by_p_g_qty",
                          "by_t_g_qty", "by_t_c_qty", "by_useprice", "by_gc_changerate", "by_ch_changerate"})
        m.addField(n, QMetaType::Double);
    m.append();
    // The loop below pairs values and fields by position, so both lists must keep the same order
    // and length.
    const QVariantList v = {5, 8, 7.5, 100, 777, "柒佰柒拾柒元整", 2000, 300, 25, 3, 95, 102.5};
    for (int i = 0; i < v.size(); ++i)
        m.setFieldValue(m.fields()[i].name, v[i]);
    m.post();

    SaleFigures f = StoredSaleFigures(m);
    EXPECT_EQ(f.cumulativeQty, 300);
    EXPECT_EQ(f.tripCount, 25);
    EXPECT_EQ(f.amount, 777); // as stored, not 8 × 100
    EXPECT_EQ(f.cnAmt, "柒佰柒拾柒元整");
    // The project's 300 already holds this note's 8, so the base is 300 − 8 = 292, and 25 − 1 = 24
    // loads. With the 8 left in, a change to 10 would show 310 instead of 302.
    EXPECT_EQ(ProjectQtyBase, 292);
    EXPECT_EQ(ProjectTripsBase, 24);
    EXPECT_EQ(PricePolicy, 3);
    EXPECT_EQ(ProjectChangeRate, 95);
    EXPECT_EQ(CarChangeRate, 102.5);

    f.qty = 10;
    OnSaleQtyChanged(f);
    EXPECT_EQ(f.cumulativeQty, 302);
    EXPECT_EQ(f.tripCount, 25);
    EXPECT_EQ(f.amount, 1000);
}

TEST_F(SaleFiguresTest, ActualVolumeByRule)
{
    struct Case { int rule, pointQty; double qty, typed, projectRate, carRate, expected; };
    // Rule 0 takes the note's volume and rule 1 the typed one. Rules 2 and 3 apply a percentage,
    // the project's or the vehicle's: 8 × 95 / 100 = 7.6 and 8 × 102.5 / 100 = 8.2. The result is
    // rounded to the quantity decimals, so 3.333 × 33.3 / 100 = 1.109889 gives 1.11.
    const Case cases[] = {
        {0, 2, 8, 5, 95, 102.5, 8},
        {1, 2, 8, 7.25, 95, 102.5, 7.25},
        {1, 2, 8, 0, 95, 102.5, 0},       // typed 0 is saved as typed
        {2, 2, 8, 5, 95, 102.5, 7.6},
        {3, 2, 8, 5, 95, 102.5, 8.2},
        {2, 0, 8, 5, 95, 102.5, 8},       // 7.6 at 0 quantity decimals
        {3, 2, 3.333, 0, 100, 33.3, 1.11},
        {7, 2, 8, 5, 95, 102.5, 8},       // unknown rule counts as 0
        {-1, 2, 8, 5, 95, 102.5, 8},
    };
    for (const Case &c : cases) {
        PointQty = c.pointQty;
        EXPECT_DOUBLE_EQ(SaleActualQty(c.rule, c.qty, c.typed, c.projectRate, c.carRate), c.expected)
            << "rule " << c.rule;
    }
    FactQtyType = 2;
    ProjectChangeRate = 95;
    SaleFigures f;
    f.qty = 8;
    // This overload takes the rule and the rates from the globals, so only the volume has to be
    // set in the figures.
    EXPECT_DOUBLE_EQ(SaleActualQty(f), 7.6);
}

TEST_F(SaleFiguresTest, NegativeTotalRefusedUnlessAllowed)
{
    struct Case { bool allowed; double total; bool refused; };
    const Case cases[] = {
        {false, -0.01, true}, {false, 0, false}, {false, 12, false},
        {true, -0.01, false}, {true, -500, false},
    };
    for (const Case &c : cases) {
        AmtMinus = c.allowed;
        // An empty string means the total is accepted. One cent below zero is already refused,
        // zero itself is not, and AmtMinus lifts the limit.
        EXPECT_EQ(SaleAmountRefusal(c.total),
                  c.refused ? QStringLiteral("总金额不能为负数！") : QString())
            << c.allowed << " " << c.total;
    }
}

TEST_F(SaleFiguresTest, ProductLinePostComputesAmountsCostProfitAndDigits)
{
    db::MemTable t;
    for (const char *n : {"qty", "f_qty", "price", "costprice", "amt", "costamt", "profit", "f_amt",
                          "f_costamt", "f_profit"})
        t.addField(n, QMetaType::Double);
    for (const char *n : AmountDigitColumns)
        t.addField(n, QMetaType::QString);
    // Only the four inputs are set below; the hook fills in the other columns during post, so it
    // has to be in place before that call.
    t.setBeforePost(SaleLineBeforePost);
    t.append();
    t.setFieldValue("qty", 8);
    t.setFieldValue("f_qty", 7.5);
    t.setFieldValue("price", 365.5);
    t.setFieldValue("costprice", 280);
    ASSERT_TRUE(t.post());

    // Plain figures use qty and the f_ ones use f_qty: 8 × 365.5 = 2924 less 8 × 280 = 2240 leaves
    // 684, and 7.5 × 365.5 = 2741.25 less 2100 leaves 641.25.
    const std::pair<const char *, double> expected[] = {{"amt", 2924},       {"costamt", 2240},
                                                        {"profit", 684},     {"f_amt", 2741.25},
                                                        {"f_costamt", 2100}, {"f_profit", 641.25}};
    for (const auto &[field, value] : expected)
        EXPECT_DOUBLE_EQ(t.value(0, field).toDouble(), value) << field;
    // The digits run from the cents upwards, so 2924.00 reads 0, 0, 4, 2, 9, 2. Places above the
    // highest digit are empty, not "0".
    const char *digits[14] = {"0", "0", "4", "2", "9", "2", "", "", "", "", "", "", "", ""};
    for (int p = 0; p < 14; ++p)
        EXPECT_EQ(t.value(0, AmountDigitColumns[p]).toString(), digits[p]) << AmountDigitColumns[p];

    // The profit is the line's own 684, not 3000 − 2240 = 760, so a typed total does not alter it.
    // fTotalAmt is the given price times the given actual volume, 365.5 × 7.5.
    const SaleSaveTotals s = SaleTotals(t, 3000, 365.5, 7.5);
    EXPECT_EQ(s.totalAmt, 3000); // the amount on the screen, typed or not
    EXPECT_DOUBLE_EQ(s.totalCostAmt, 2240);
    EXPECT_DOUBLE_EQ(s.totalProfit, 684);
    EXPECT_DOUBLE_EQ(s.fTotalAmt, 2741.25);
    EXPECT_DOUBLE_EQ(s.fTotalCostAmt, 2100);
    EXPECT_DOUBLE_EQ(s.fTotalProfit, 641.25);

    // A total typed finer than cents is kept as shown, one figure with 实际金额 at the same volume.
    for (const auto &[typed, kept] : {std::pair{4.335, 4.34}, {101.475, 101.48}, {8.005, 8.01}}) {
        // Price 1 and a volume equal to the typed total start both figures from the same number,
        // so any difference in how they are rounded would show in the exact comparison.
        const SaleSaveTotals fine = SaleTotals(t, typed, 1, typed);
        EXPECT_DOUBLE_EQ(fine.totalAmt, kept) << typed;
        EXPECT_EQ(fine.totalAmt, fine.fTotalAmt) << typed;
    }
}

TEST_F(SaleFiguresTest, MaterialLinePostComputesAmountsOnly)
{
    db::MemTable t;
    for (const char *n : {"qty", "f_qty", "price", "costprice", "amt", "costamt", "f_amt"})
        t.addField(n, QMetaType::Double);
    for (const char *n : AmountDigitColumns)
        t.addField(n, QMetaType::QString);
    t.setBeforePost(MaterialLineBeforePost);
    t.append();
    t.setFieldValue("qty", 2.4);
    t.setFieldValue("f_qty", 2.25);
    t.setFieldValue("price", 400.125);
    // A cost price is given on purpose: the material hook must leave costamt null even so.
    t.setFieldValue("costprice", 999);
    t.post();
    EXPECT_DOUBLE_EQ(t.value(0, "amt").toDouble(), 960.3);
    EXPECT_DOUBLE_EQ(t.value(0, "f_amt").toDouble(), 900.28); // 900.28125
    EXPECT_TRUE(t.value(0, "costamt").isNull());
    // The digits come from 960.30: j1 holds the 3 of the tenths and b1 the 9 of the hundreds.
    EXPECT_EQ(t.value(0, "j1").toString(), "3");
    EXPECT_EQ(t.value(0, "b1").toString(), "9");
}

} // namespace
