#include <gtest/gtest.h>

#include "core/pickers/price_proposal.h"
#include "test_env.h"

namespace {

ProductPriceInfo product(qint64 id, const char *code)
{
    ProductPriceInfo p;
    p.goodsid = id;
    p.tablecode = QString::fromLatin1(code);
    for (int i = 0; i < 6; ++i)
        p.price[i] = 300 + 10 * i; // price 300, price2 310 ... price6 350
    return p;
}

} // namespace

TEST(PriceProposal, RulesOfTheProjectPick)
{
    TestAppDir app;
    app.exec("insert into ss_sale (saleid, companyid, billstate) values (1, 10, 0), (2, 20, 2), (3, 10, 1)");
    // Product G1 on notes of projects 10 and 20; the line key decides, not the note's state.
    app.exec("insert into ss_saledetail (saledetailid, saleid, tablecode, price) values "
             "(5, 1, 'G1', 350), (7, 2, 'G1', 360), (6, 3, 'G1', 355), (8, 1, 'G2', 999), (9, 3, 'O''K', 42)");
    app.exec("insert into aa_goodsprice (goodspriceid, goodsid, companyid, price) values "
             "(2, 501, 10, 280), (1, 501, 10, 270), (3, 501, 20, 290), (4, 502, 10, 111)");

    const struct
    {
        int rule;
        qint64 goodsid;
        const char *code;
        qint64 project;
        double expected;
    } cases[] = {
        {0, 501, "G1", 10, 300},  {1, 501, "G1", 10, 310},  {2, 501, "G1", 10, 320},
        {5, 501, "G1", 10, 350},  {6, 501, "G1", 0, 360},   // newest line of the product
        {6, 509, "G9", 10, 0},    // never delivered
        {6, 510, "O'K", 10, 42},  // a quote in the code is data, not SQL
        {7, 501, "G1", 10, 270},  // lower key of two project prices
        {7, 501, "G1", 20, 290},  {7, 501, "G1", 30, 0},    {7, 501, "G1", 0, 0},
        {8, 501, "G1", 10, 355},  // newest line on this project's notes only
        {8, 501, "G1", 20, 360},  {8, 501, "G1", 30, 0},
        {9, 501, "G1", 10, 0},    {-1, 501, "G1", 10, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ProposedPrice(c.rule, product(c.goodsid, c.code), c.project).value_or(-1), c.expected)
            << "rule " << c.rule << " product " << c.code << " project " << c.project;

    // A look-up that fails proposes nothing, not 0; the rules without one still propose.
    app.exec("drop table aa_goodsprice");
    EXPECT_FALSE(ProposedPrice(7, product(501, "G1"), 10).has_value());
    EXPECT_DOUBLE_EQ(ProposedPrice(2, product(501, "G1"), 10).value_or(-1), 320);
}
