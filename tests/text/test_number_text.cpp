// The number rule that the number boxes and the import share: what reads as a figure, what is
// too large, and how a refusal names the limit.
#include <gtest/gtest.h>

#include "qt_print.h"

#include "platform/format/number_text.h"

TEST(NumberText, ReadsFiguresAsTypedOrAsASheetWritesThem)
{
    using R = NumberReading;
    struct Case { const char *text; R reading; double value; };
    const Case cases[] = {
        {"12", R::Ok, 12},
        {"-0.25", R::Ok, -0.25},
        {".5", R::Ok, 0.5},
        {"5.", R::Ok, 5},
        {"１２", R::Ok, 12},              // full-width digits of an input method
        {"－１２．５", R::Ok, -12.5},
        {"1,234,567.5", R::Ok, 1234567.5}, // thousands commas
        {"１，２３４", R::Ok, 1234},
        {"1e-07", R::Ok, 1e-7},           // a sheet's very small number
        {"2.5E+3", R::Ok, 2500},
        {"999999999999.99", R::Ok, 999999999999.99},
        {"1000000000000", R::TooLarge, 0}, // the limit itself
        {"-1e12", R::TooLarge, 0},
        {"9.99e27", R::TooLarge, 0},
        {"1e300", R::TooLarge, 0},
        {"1e999", R::TooLarge, 0},          // beyond a double
        {"12,5", R::NotANumber, 0},         // a decimal comma is no thousands grouping
        {"1234,567", R::NotANumber, 0},
        {",5", R::NotANumber, 0},
        {"1,23", R::NotANumber, 0},
        {"1.234,5", R::NotANumber, 0},
        {"", R::NotANumber, 0},
        {"-", R::NotANumber, 0},
        {".", R::NotANumber, 0},
        {"+5", R::NotANumber, 0},
        {"1.2.3", R::NotANumber, 0},
        {"1e", R::NotANumber, 0},
        {"12元", R::NotANumber, 0},
        {"inf", R::NotANumber, 0},
        {"nan", R::NotANumber, 0},
        {"0x10", R::NotANumber, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(ReadNumberText(QString::fromUtf8(c.text), &v), c.reading) << c.text;
        EXPECT_DOUBLE_EQ(v, c.reading == R::Ok ? c.value : -1) << c.text; // set only when read
    }
    double v = 0;
    EXPECT_EQ(ReadNumberText("150", &v, 100), R::TooLarge);
    EXPECT_EQ(NumberLimitText(), "999,999,999,999.99");
}
