#include <gtest/gtest.h>

#include "qt_print.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"
#include "platform/format/decimal_sum.h"
#include "platform/format/delphi_format.h"
#include "platform/format/half_up.h"

namespace {

double plainSum(const std::vector<double> &figures)
{
    double sum = 0;
    for (double v : figures)
        sum += v;
    return sum;
}

DecimalSum exactSum(const std::vector<double> &figures)
{
    DecimalSum sum;
    for (double v : figures)
        sum.add(v);
    return sum;
}

// 888 amounts in cents from a fixed generator, the last making the total 8,329,019.50; their
// double sum is held 9e-9 below the half.
std::vector<double> amountsTotallingHalfAYuan()
{
    std::vector<double> out;
    std::uint64_t x = 14;
    std::int64_t cents = 0;
    for (int i = 0; i < 887; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::int64_t c = std::int64_t((x >> 33) % 1800000) + 100;
        cents += c;
        out.push_back(double(c) / 100);
    }
    out.push_back(double(832901950 - cents) / 100);
    return out;
}

} // namespace

// A total is the exact total of the figures as they are written, rounded half up once: where
// adding the doubles shows a cent (or a yuan) low.
TEST(DecimalSum, TotalsOfManyLinesRoundTheExactTotal)
{
    const std::vector<double> sixteen{21.179, 23.173, 14.961, 13.688, 21.528, 21.358, 22.467, 15.078,
                                      18.101, 13.596, 20.974, 23.667, 13.028, 21.246, 12.976, 24.455};
    struct Case
    {
        const char *what;
        std::vector<double> figures;
        const char *pattern, *plain, *exact;
    };
    const Case cases[] = {
        {"15 × 66324.055", std::vector<double>(15, 66324.055), "#,##0.00", "994,860.82", "994,860.83"},
        {"the same as credits", std::vector<double>(15, -66324.055), "#,##0.00", "-994,860.82", "-994,860.83"},
        {"seven lines with a credit",
         {8897343.646, 21223945.987, 24371054.557, 18855201.447, 1231273.41, -90564795.838, 18543811.876},
         "#,##0.00", "2,557,835.08", "2,557,835.09"},
        {"888 amounts in whole yuan", amountsTotallingHalfAYuan(), "0", "8329019", "8329020"},
        {"sixteen quantities", sixteen, "0.00", "301.48", "301.48"},
        {"three lines of 4.335", {4.335, 4.335, 4.335}, "0.00", "13.01", "13.01"},
        {"lines that cancel", {0.1, 0.2, -0.3}, "", "5.55111512312578e-17", "0"},
        {"figures at the limit", std::vector<double>(1000, 999999999999.99), "#,##0.00",
         "999,999,999,999,998.00", "999,999,999,999,990.00"},
        {"four decimals", {99999999.9999, 0.00005, 0.00005}, "0.0000", "100000000.0000", "100000000.0000"},
        {"nothing", {}, "0.00", "0.00", "0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString pattern = QString::fromUtf8(c.pattern);
        const DecimalSum sum = exactSum(c.figures);
        EXPECT_TRUE(sum.exact());
        EXPECT_EQ(formatFloat(pattern, plainSum(c.figures)), QString::fromUtf8(c.plain)); // the fixture shows the fault
        EXPECT_EQ(formatFloat(pattern, sum.rounded(patternDecimals(pattern))), QString::fromUtf8(c.exact));
        EXPECT_EQ(formatFloat(pattern, sum.value()), QString::fromUtf8(c.exact));
    }
}

TEST(DecimalSum, RoundedIsHalfAwayFromZeroOnTheExactTotal)
{
    struct Case
    {
        std::vector<double> figures;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {{2.5}, 0, 3},           {{-2.5}, 0, -3},        {{0.004, 0.0009}, 2, 0},   {{-0.004, -0.001}, 2, -0.01},
        {{1.0049, 0.0001}, 2, 1.01}, {{1e-19, 0.005}, 2, 0.01}, {{0.0051, -0.0001}, 2, 0.01},
        {{123456789012.345}, 2, 123456789012.35}, {{1234.5678}, 7, 1234.5678}, {{1234.5678}, -1, 1234.5678},
    };
    for (const Case &c : cases) {
        const DecimalSum sum = exactSum(c.figures);
        const double r = sum.rounded(c.decimals);
        EXPECT_EQ(r, c.expected) << c.figures.front() << " to " << c.decimals;
        EXPECT_FALSE(std::signbit(r) && r == 0);
    }
    // Beyond what a figure's decimals can be exact about: the sum goes on in extended precision.
    DecimalSum huge;
    huge.add(1.5);
    huge.add(1e300);
    huge.add(-1e300);
    EXPECT_FALSE(huge.exact());
    EXPECT_EQ(huge.value(), 0);
}

// An average is the exact total divided by the count, rounded once: never the rounding of a
// total's double divided, which lies below a half the exact one reaches.
TEST(DecimalSum, AveragedRoundsTheExactQuotientOnce)
{
    struct Case
    {
        std::vector<double> figures;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {std::vector<double>(15, 66324.055), 2, 66324.06}, // the doubles: 66324.05499999997
        {{0.01, 0.02}, 2, 0.02},    {{-0.01, -0.02}, 2, -0.02}, {{1.0, 2.0}, 0, 2},   {{-1.0, -2.0}, 0, -2},
        {{2.0, 1.0, 1.0}, 2, 1.33}, {{2.0, 2.0, 1.0}, 2, 1.67}, {{0.1, 0.2}, 4, 0.15}, // more decimals than the figures
        {{0.1, 0.2}, -1, 0.15},     {{1.0, 1.0, 2.0}, -1, 4.0 / 3},                      // not rounded
    };
    for (const Case &c : cases) {
        const DecimalSum sum = exactSum(c.figures);
        EXPECT_EQ(sum.averaged(std::int64_t(c.figures.size()), c.decimals), c.expected)
            << c.figures.front() << " x " << c.figures.size() << " to " << c.decimals;
    }
}

// One rounding step up to the figure limit: a figure written with one digit more than it keeps
// takes one unit when that digit is 5 or more, never a second one far from zero.
TEST(DecimalSum, RoundedUnitsTakeOneStepUpToTheFigureLimit)
{
    const std::string wholes[] = {"999999999999", "680299419317", "100000000000", "555555555555"};
    const std::string fractions[] = {"9999", "9090", "0001", "3456", "0000", "5000"};
    int checked = 0;
    for (int decimals : {2, 3, 4})
        for (int digits = 1; digits <= 12; ++digits) {
            if (digits + decimals + 1 > 15) // beyond the 15 digits a double holds
                continue;
            for (const std::string &w : wholes)
                for (const std::string &f : fractions)
                    for (char next : {'0', '4', '5', '9'})
                        for (int sign : {1, -1}) {
                            const std::string kept = w.substr(0, size_t(digits)) + f.substr(0, size_t(decimals));
                            const std::string text = (sign < 0 ? "-" : "") + w.substr(0, size_t(digits)) + "."
                                                     + f.substr(0, size_t(decimals)) + next;
                            const std::int64_t expected = sign * (std::stoll(kept) + (next >= '5' ? 1 : 0));
                            std::int64_t units = 0;
                            long double scale = 0;
                            ASSERT_TRUE(RoundedUnits(decimals, std::stod(text), &units, &scale)) << text;
                            EXPECT_EQ(units, expected) << text << " at " << decimals;
                            ++checked;
                        }
        }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(RoundHalfUp(2, 680299419317.909), 680299419317.91);
    EXPECT_TRUE(AmtToCN(680299419317.909).endsWith("壹分"));
    EXPECT_EQ(RoundHalfUp(2, 2.675), 2.68);
    EXPECT_EQ(formatFloat("0.00", 4.335 + 4.335 + 4.335), "13.01");
}
