// The amounts of imported notes are kept as the notes show them: a typed 总金额 in the amount
// decimals, so a note's amount is one figure in its cells, its capital words, its digit boxes
// and the sums over notes.
#include <gtest/gtest.h>

#include "../save/save_fixture.h"
#include "core/money.h"
#include "import_fixture.h"
#include "test_env.h"

using namespace importtest;

namespace {

const QStringList kHeader = {"工程名称", "产品名称", "本车方量", "单价", "总金额"};

class ImportAmounts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = {PointQty, PointAmt, FactQtyType};
        savedMinus_ = AmtMinus;
        PointQty = 2;
        FactQtyType = 0;
        AmtMinus = false;
        EnsureDeltaLists();
    }
    void TearDown() override
    {
        PointQty = saved_[0];
        PointAmt = saved_[1];
        FactQtyType = saved_[2];
        AmtMinus = savedMinus_;
    }
    TestAppDir app;
    std::array<int, 3> saved_{};
    bool savedMinus_ = false;
};

} // namespace

// Volumes of three thousandths at 1 a cubic metre, with 总金额 as a sheet computes it (the
// second one a hair below its half): each note keeps the cents it shows, in 总金额 and 实际金额
// alike, and the sums over the notes agree.
TEST_F(ImportAmounts, ATypedTotalIsKeptInTheAmountDecimals)
{
    struct Case
    {
        int pointAmt;
        QStringList qty, typed, kept; // per note; kept as the database writes it
        double sum;
    } cases[] = {
        {2, {"4.335", "101.475", "8.005"}, {"4.335", "101.4749999999999", "8.005"}, {"4.34", "101.48", "8.01"}, 113.83},
        {0, {"4.335", "101.475"}, {"4.335", "101.4749999999999"}, {"4.0", "101.0"}, 105},
    };
    for (const Case &c : cases) {
        PointAmt = c.pointAmt;
        app.exec("delete from ss_saledetail; delete from ss_goodsdetail; delete from ss_sale");
        QVector<QStringList> rows;
        for (int i = 0; i < c.qty.size(); ++i)
            rows << QStringList{"城北工地", "C30", c.qty[i], "1", c.typed[i]};
        const auto out = run(imp::Notes, kHeader, rows);
        ASSERT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString();
        QStringList expected;
        for (const QString &k : c.kept) {
            const QString words = AmtToCN(k.toDouble());
            expected << QStringList{k, k, k, words, words, AmountDigits(k.toDouble()).join(QString())}.join('|');
        }
        EXPECT_EQ(app.scalar("select group_concat(a,',') from (select s.totalamt||'|'||s.f_totalamt||'|'||d.amt||'|'||"
                             "s.cnamt||'|'||s.f_cnamt||'|'||s.f1||s.j1||s.y1||s.s1||s.b1||s.q1||s.w1||s.sw1||s.bw1||"
                             "s.qw1||s.yy1||s.sy1||s.by1||s.qy1 as a from ss_sale s join ss_saledetail d on "
                             "d.saleid=s.saleid order by s.saleid)"),
                  expected.join(','))
            << "amount decimals " << c.pointAmt;
        // The group's 小计 and the footer add the same figures for 总金额 and 实际金额.
        const QString sum = QString::number(c.sum, 'f', 6);
        EXPECT_EQ(app.scalar("select printf('%.6f',sum(totalamt))||'|'||printf('%.6f',sum(f_totalamt)) from ss_sale"),
                  sum + "|" + sum);
    }
}

// A total that only its rounding takes to the limit is refused like one typed beyond it.
TEST_F(ImportAmounts, ATotalRoundedToTheLimitIsRefused)
{
    PointAmt = 2;
    const auto out = run(imp::Notes, kHeader, {{"城北工地", "C30", "1", "1", "999999999999.996"}});
    EXPECT_EQ(out.failed, QStringList({"导入失败！第(1)笔送货单！总金额不能超过999,999,999,999.99！"}));
    EXPECT_EQ(app.scalar("select count(*) from ss_sale"), "0");
}
