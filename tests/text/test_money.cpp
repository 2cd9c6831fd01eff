/*
 * Checks the money rules: half-up rounding, amounts in Chinese capital words, single digits for
 * the boxes of a bill, lenient number reading and short quantity and amount texts. Rounding comes
 * first because later expectations build on it, such as 1.005 written out as one yuan and one fen.
 * The short texts depend on the globals PointQty and PointAmt, so those tests run in a fixture
 * that puts both back afterwards. The last test compares a direct calculation with the longer way
 * through text.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <vector>
#include <limits>

#include "core/globals.h"
#include "core/money.h"

TEST(Money, RoundHalfUpExamples)
{
    struct Case { int decimals; double value, expected; };
    // Decimals 0 to 6 are used as given and -1 returns the value unrounded. Other settings fall
    // back to two decimals: both 7 and -2 turn 1.2345 into 1.23.
    const Case cases[] = {
        {2, 2.675, 2.68},   {2, 1.005, 1.01},     {2, 12.345, 12.35}, {2, -2.345, -2.35},
        {2, -0.125, -0.13}, {2, 0.004, 0},        {2, -0.004, 0},     {2, 0.285, 0.29},
        {2, 1.015, 1.02},   {2, 1.234, 1.23},     {2, 0, 0},          {0, 2.5, 3},
        {0, -2.5, -3},      {0, 2.4999, 2},       {1, 0.25, 0.3},     {3, 0.0005, 0.001},
        {6, 1.0000005, 1.000001}, {7, 1.2345, 1.23}, {-2, 1.2345, 1.23}, {-1, 1.23456, 1.23456},
        {2, 123456789012.345, 123456789012.35},
        // Held further below the half than the bias reaches: 1234567.00499998…
        {2, 1234567.005, 1234567.01}, {2, -1234567.015, -1234567.02}, {2, 1234567.0049, 1234567},
    };
    for (const Case &c : cases) {
        const double r = RoundHalfUp(c.decimals, c.value);
        EXPECT_DOUBLE_EQ(r, c.expected) << c.decimals << " " << c.value;
        // -0.0 equals 0 in the comparison above, so the sign needs a check of its own; -0.004 is a
        // row that could leave one behind.
        EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.value;
    }
}

TEST(Money, RoundHalfUpOutsideItsRangeKeepsTheValue)
{
    EXPECT_EQ(RoundHalfUp(2, 1e17), 1e17); // 1e19 after scaling: no 64-bit result
    EXPECT_EQ(RoundHalfUp(6, -1e15), -1e15);
    // NaN is unequal even to itself, so EXPECT_EQ could never pass here.
    EXPECT_TRUE(std::isnan(RoundHalfUp(2, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isinf(RoundHalfUp(2, std::numeric_limits<double>::infinity())));
}

TEST(Money, AmtToCNWorkedResults)
{
    struct Case { double amount; const char *text; };
    // The amount is rounded to fen first, so -0.004 loses its sign and -0.005 becomes one negative
    // fen. "整" closes whole-yuan amounts only, and below one yuan the yuan part is left out. "零"
    // marks a gap inside the number (101, 12.05), but not where the next group starts with its
    // thousands digit: 101000 is "壹拾万壹仟元整". Infinity has no wording and gives empty text.
    const Case cases[] = {
        {0, "零元整"},
        {0.004, "零元整"},
        {-0.004, "零元整"},
        {-0.005, "负壹分"},
        {0.05, "伍分"},
        {0.5, "伍角"},
        {1.005, "壹元零壹分"},
        {10, "壹拾元整"},
        {12.3, "壹拾贰元叁角"},
        {12.05, "壹拾贰元零伍分"},
        {101, "壹佰零壹元整"},
        {1010, "壹仟零壹拾元整"},
        {1680.32, "壹仟陆佰捌拾元叁角贰分"},
        {6000.06, "陆仟元零陆分"},
        {100001, "壹拾万零壹元整"},
        {101000, "壹拾万壹仟元整"},
        {107000.53, "壹拾万柒仟元伍角叁分"},
        {1234567.89, "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
        {100000000, "壹亿元整"},
        {100001000, "壹亿壹仟元整"},
        {101000000, "壹亿零壹佰万元整"},
        {123456789012.34, "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元叁角肆分"},
        {-1234.5, "负壹仟贰佰叁拾肆元伍角"},
        {10000000000000000.0, "壹亿亿元整"},
        {1000000010000, "壹万亿零壹万元整"},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AmtToCN(c.amount), QString::fromUtf8(c.text)) << std::fixed << c.amount;
}

TEST(Money, NumToCN)
{
    const char *words[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(NumToCN(QString::number(d)), QString::fromUtf8(words[d]));
    EXPECT_EQ(NumToCN("-"), "负");
    // Anything but one ASCII digit or a lone minus falls back to "零", including the full-width "１"
    // and a digit followed by a space.
    for (const char *other : {"", "12", "1 ", " ", "a", "--", "１"})
        EXPECT_EQ(NumToCN(QString::fromUtf8(other)), "零") << other;
}

namespace {

// Boxes from the highest position down to 0, joined by "|".
QString boxes(double amount, int count)
{
    QStringList out;
    // Position 0 is the fen, 1 the jiao and 2 the yuan. A count of 14 goes through AmountDigitAt,
    // other counts through AmtToNum, so one helper serves both layouts.
    for (int p = count - 1; p >= 0; --p)
        out << (count == 14 ? AmountDigitAt(p, amount) : AmtToNum(p, amount));
    return out.join('|');
}

} // namespace

TEST(Money, DigitBoxesOfTheBillColumns)
{
    struct Case { double amount; const char *qy1ToF1; };
    // The three lowest boxes are filled even for zero, and boxes above the leading digit stay
    // empty. A minus takes the box just left of that digit: -12.34 puts "-" at position 4 and "1"
    // at position 3. When the number is too long, the top box takes all that is left over, sign
    // included, as in "-12".
    const Case cases[] = {
        {0, "|||||||||||0|0|0"},
        {0.05, "|||||||||||0|0|5"},
        {0.005, "|||||||||||0|0|1"},
        {0.5, "|||||||||||0|5|0"},
        {10.00, "||||||||||1|0|0|0"},
        {12345.67, "|||||||1|2|3|4|5|6|7"},
        {-12.34, "|||||||||-|1|2|3|4"},
        {100000000.01, "|||1|0|0|0|0|0|0|0|0|0|1"},
        {123456789012.34, "1|2|3|4|5|6|7|8|9|0|1|2|3|4"},
        {1234567890123.45, "12|3|4|5|6|7|8|9|0|1|2|3|4|5"},
        {-1234567890123.45, "-12|3|4|5|6|7|8|9|0|1|2|3|4|5"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(boxes(c.amount, 14), QString::fromUtf8(c.qy1ToF1)) << std::fixed << c.amount;
        // All 14 at once, as the bill columns are filled, give the same boxes.
        QStringList low = AmountDigits(c.amount);
        // AmountDigits lists the fen first, so the list is reversed to match the highest-first
        // expected text.
        std::reverse(low.begin(), low.end());
        EXPECT_EQ(low.join('|'), QString::fromUtf8(c.qy1ToF1)) << std::fixed << c.amount;
    }
    EXPECT_EQ(AmountDigitAt(14, 1234567890123.45), "");
    EXPECT_EQ(AmountDigitAt(-1, 12.34), "");
}

TEST(Money, DigitBoxesOfTenBoxLayout)
{
    EXPECT_EQ(boxes(123456789.01, 10), "12|3|4|5|6|7|8|9|0|1");
    EXPECT_EQ(boxes(-1234567.8, 10), "-|1|2|3|4|5|6|7|8|0");
    EXPECT_EQ(boxes(1234567.8, 10), "|1|2|3|4|5|6|7|8|0"); // 仟万 box empty below 10^7
    EXPECT_EQ(AmtToNum(10, 123456789.01), "");
    // Position 9 is empty for 12.5, and NumToCN turns that empty box into "零".
    EXPECT_EQ(NumToCN(AmtToNum(9, 12.5)), "零");
}

TEST(Money, StrToFloatLoose)
{
    struct Case { const char *text; double value; };
    // Commas are removed wherever they stand, so "1,2,3" reads as 123, and outer spaces are
    // ignored. Text that does not read as a number in full gives 0, not its leading part, and so
    // do "inf" and the overflowing "1e999".
    const Case cases[] = {
        {"1,234.50", 1234.5}, {"", 0},        {"abc", 0},    {"-1.5e3", -1500}, {"+2", 2},
        {" 12 ", 12},         {"1,2,3", 123}, {"12abc", 0},  {"inf", 0},        {"1e999", 0},
        {",", 0},             {"-0.25", -0.25},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatLoose(QString::fromUtf8(c.text)), c.value) << c.text;
}

// PointQty and PointAmt are globals that outlive a test. GoogleTest runs TearDown after a failed
// assertion too, so a changed setting does not reach later tests.
class ShortNumberText : public testing::Test
{
protected:
    void SetUp() override { savedQty_ = PointQty, savedAmt_ = PointAmt; }
    void TearDown() override { PointQty = savedQty_, PointAmt = savedAmt_; }

private:
    int savedQty_ = 0, savedAmt_ = 0;
};

TEST_F(ShortNumberText, QtyToTextFollowsPointQty)
{
    struct Case { int point; double value; const char *text; };
    // Trailing zeros are dropped, so 3.10 reads "3.1". With -1 the value is not rounded to a fixed
    // number of decimals, yet 0.1 + 0.2 still reads "0.3".
    const Case cases[] = {
        {2, 12.345, "12.35"},     {2, 3.10, "3.1"},    {2, 13.0, "13"},       {2, -0.004, "0"},
        {2, 1234567.891, "1234567.89"}, {0, 2.5, "3"}, {-1, 1.23456, "1.23456"}, {-1, 0.1 + 0.2, "0.3"},
        {-1, -0.0, "0"},          {9, 1.005, "1.01"},  {-2, 1.005, "1.01"},   {6, 1.0000005, "1.000001"},
    };
    for (const Case &c : cases) {
        PointQty = c.point;
        EXPECT_EQ(QtyToText(c.value), c.text) << c.point << " " << c.value;
    }
}

TEST_F(ShortNumberText, AmtToTextFollowsPointAmtOnly)
{
    // The two settings differ on purpose: 2.0005 must read "2.001" as an amount and "2" as a
    // quantity, so a function reading the wrong global is caught.
    PointQty = 0;
    PointAmt = 3;
    EXPECT_EQ(AmtToText(2.0005), "2.001");
    EXPECT_EQ(QtyToText(2.0005), "2");
    PointAmt = -1;
    EXPECT_EQ(AmtToText(2.0005), "2.0005");
    PointAmt = 7;
    EXPECT_EQ(AmtToText(2.675), "2.68");
}

// The amount read back from its text, bit for bit, whether or not the text is written: every
// decimal setting, signs, half-way cents, products of quantities and prices, the 1e9 edge,
// values beyond the rounding range and non-finite ones.
TEST_F(ShortNumberText, ToAmtPrecisionIsTheAmountTextReadBack)
{
    std::vector<double> values = {0.0, -0.0, 0.005, -0.005, 2.675, 1.005, 0.125, 999999999.994, 999999999.995,
                                  -999999999.995, 1e9, 1e12 + 0.25, 1e15 + 5, 9.3e18, -9.3e18, 1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::uint64_t x = 88172645463325252ULL; // xorshift: a fixed spread of magnitudes and digits
    for (int i = 0; i < 20000; ++i) {
        // The state must never be zero, since xorshift would then stay at zero; bits shifted out
        // of the unsigned value are simply lost.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const double qty = static_cast<double>(x % 100000) / 1000, price = static_cast<double>((x >> 20) % 1000000) / 100;
        // Each round adds an exact-looking product, a negative seventh of it with a long fraction,
        // and a figure with three decimals.
        values.insert(values.end(), {qty * price, -qty * price / 7, static_cast<double>(x % 1000000007) / 1000});
    }
    for (int point : {-1, 0, 1, 2, 3, 4, 6, 7}) {
        PointAmt = point;
        for (double v : values) {
            const double want = AmtToText(v).toDouble(), got = ToAmtPrecision(v);
            // NaN fails every equality test and needs its own branch. The other branch compares
            // sign bits as well, because 0.0 == -0.0 would hide a lost sign.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << point << " " << v;
            else
                ASSERT_TRUE(want == got && std::signbit(want) == std::signbit(got))
                    << point << " " << std::setprecision(17) << v << ": " << want << " vs " << got;
        }
    }
}
