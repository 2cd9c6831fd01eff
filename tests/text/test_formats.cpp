/*
 * Checks how numbers and dates become text through pattern strings, and how loosely typed dates
 * are read back. The tests are tables of pattern, value and expected text, and the loops stream
 * the pattern or input text so a failing row names itself. Rounding is tied to RoundHalfUp from
 * core/money.h, first with hand-picked sums and then with random ones, so the formatter and the
 * money rule have to change together. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QRandomGenerator>

#include "core/money.h"
#include "platform/format/date_parse.h"
#include "platform/format/delphi_format.h"

TEST(Formats, FormatFloatPatterns)
{
    struct Case { const char *pattern; double value; const char *text; };
    // "#" drops a digit that is not needed, so "#.####" turns 0.5 into ".5" and 0 into empty text,
    // while "0" keeps its place. Semicolons split a pattern into positive, negative and zero
    // sections. The negative section writes its own sign, as in "(1.50)"; left empty, it falls
    // back to the first section with a minus. The section follows the rounded value: -0.001 at two
    // decimals is zero and gives "Zero". "%" is plain text and does not multiply by 100.
    const Case cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0, "0.00"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 2.675, "2.68"},
        {"#,##0.00", 1.005, "1.01"},
        {"#,##0.00", 999.995, "1,000.00"},
        {"#,##0.00", -0.001, "0.00"},
        {"#,##0.00", 1e15, "1,000,000,000,000,000.00"},
        {"0.00%", 12.5, "12.50%"},
        {"#.####", 1234.5, "1234.5"},
        {"#.####", 3, "3"},
        {"#.####", 0.5, ".5"},
        {"#.####", -2.5, "-2.5"},
        {"#.####", 0, ""},
        {"#.####", 0.00004, ""},
        {"#.####", 0.00005, ".0001"},
        {"0.##", 3, "3"},
        {"0.##", 3.456, "3.46"},
        {"0.##", 0.1, "0.1"},
        {"#,##0", 1234.5, "1,235"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 123, "123"},
        {"#,##0", -0.4, "0"},
        {"#,##.####", 1234.5, "1,234.5"},
        {"#,##.####", 0, ""},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        {"00000", 42, "00042"},
        {"0.00", 1234, "1234.00"},
        {"0.000000", 1.5e-6, "0.000002"},
        {"0.000000", 1e-7, "0.000000"},
        {"0.0000000000", 0.1 + 0.2, "0.3000000000"},
        {"#.##########", 1.23, "1.23"},
        {"0.00;(0.00)", -1.5, "(1.50)"},
        {"0.00;(0.00)", 1.5, "1.50"},
        {"0.00;-0.00", -1.5, "-1.50"},
        {"#,##0.00;;Zero", 0, "Zero"},
        {"#,##0.00;;Zero", -1234, "-1,234.00"},
        {"#,##0.00;;Zero", -0.001, "Zero"},
        {"合计", 5, "合计"},
        {"'¥'#,##0.00", 1234, "¥1,234.00"},
        {"0.0 吨", 3.25, "3.3 吨"},
        {"\"#\"0", 7, "#7"},
        {"", 1234.5, "1234.5"},
        {"", 0.1 + 0.2, "0.3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text))
            << c.pattern << " " << c.value;
}

// Sixteen stored quantities of one subtotal: their decimal sum is 301.475, the double sum
// 301.47499999999997 (in either order).
static double SixteenQuantities()
{
    const double q[] = {21.179, 23.173, 14.961, 13.688, 21.528, 21.358, 22.467, 15.078,
                        18.101, 13.596, 20.974, 23.667, 13.028, 21.246, 12.976, 24.455};
    // The error under test comes from this plain double addition. Adding whole thousandths and
    // dividing once would give 301.475 itself and leave nothing to check.
    double sum = 0;
    for (double v : q)
        sum += v;
    return sum;
}

// A figure shown through a pattern rounds as the stored figures do: half away from zero on the
// decimal it stands for, a sum held just below its half included.
TEST(Formats, FiguresRoundAsTheStoredRule)
{
    const double sixteen = SixteenQuantities();
    const double threeLines = 4.335 + 4.335 + 4.335;
    // Both sums must really lie below their half, or the rows that use them would pass without
    // testing anything; ASSERT ends the test here in that case.
    ASSERT_LT(sixteen, 301.475);
    ASSERT_LT(threeLines, 13.005);
    struct Case { const char *pattern; double value; const char *text; };
    // The tolerance has to be narrow: the sixteen quantities come to 301.48, yet 301.47499, only
    // 0.00001 short of the half, stays 301.47. With four decimals the same sum reads 301.475,
    // because the error vanishes in rounding and the trailing zero is dropped.
    const Case cases[] = {
        {"0.00", sixteen, "301.48"},
        {"#,##0.00", sixteen, "301.48"},
        {"#,##0.00", -sixteen, "-301.48"},
        {"#.####", sixteen, "301.475"},
        {"0.00", threeLines, "13.01"},
        {"#,##0.00;(#,##0.00)", -threeLines, "(13.01)"},
        {"0.00%", threeLines, "13.01%"},
        {"0.0", threeLines, "13.0"},
        {"0.00", 301.4749, "301.47"},
        {"0.00", 301.47499, "301.47"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.0", 0.25, "0.3"},
        {"0.00", 0.004, "0.00"},
        {"0.00;;零", -0.004, "零"},
        {"#,##0.00", 1234567.005, "1,234,567.01"},
        {"#,##0.00", -1234567.015, "-1,234,567.02"},
        {"#,##0.00", 1234567.0049, "1,234,567.00"},
        {"#,##0.00", 999999999999.995, "1,000,000,000,000.00"},
        {"#,##0.00", 999999999999.99, "999,999,999,999.99"},
        {"#,##0.00", 123456789012.344, "123,456,789,012.34"},
        {"#,##0.00", -123456789012.345, "-123,456,789,012.35"},
        {"#,##0.0000", 12345.67895, "12,345.6790"},
        {"0.##########", 0.1 + 0.2, "0.3"},
        {"#.####", 0.00005, ".0001"},
        {"用量", threeLines, "用量"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text))
            << c.pattern << " " << c.value;

    // Sums of quantities typed with three decimals: every pattern's text is the stored rule's.
    QRandomGenerator rng(301475);
    // The fixed seed repeats the same sums on every run, so a failure can be reproduced.
    for (int i = 0; i < 20000; ++i) {
        double sum = 0;
        // Adds 1 to 20 quantities between -400.000 and 1599.999, so sums of both signs and ones
        // near zero can occur.
        for (int k = 1 + int(rng.bounded(20)); k > 0; --k)
            sum += (int(rng.bounded(2000000)) - 400000) / 1000.0;
        for (int d : {0, 2}) {
            const QString pattern = d == 0 ? QStringLiteral("0") : QStringLiteral("0.00");
            const double rule = RoundHalfUp(d, sum);
            // The conditional turns a negative zero into plain zero, since -0.0 == 0 holds, so the
            // expected text cannot depend on the sign of a zero.
            ASSERT_EQ(formatFloat(pattern, sum), QString::number(rule == 0 ? 0.0 : rule, 'f', d)) << sum;
        }
    }
}

// A number shown in a cell or box keeps its units digit whatever the pattern: 0.4 is "0.4".
TEST(Formats, UnitsDigitAndDecimalsOfAPattern)
{
    struct Case { const char *pattern, *withDigit; double value; const char *text; int decimals; };
    // withUnitsDigit puts a "0" in front of the decimal point, or after the last "#" when there is
    // none, and does so in each section. A dot inside quotes is not a decimal point: "#'.吨'"
    // becomes "#0'.吨'" and has 0 decimals. Patterns that already hold a units digit, or have no
    // digit places, stay as they are. patternDecimals counts "#" as well as "0" after the point
    // and gives -1 when there is no digit place.
    const Case cases[] = {
        {"#.##########", "#0.##########", 0.4, "0.4", 10},
        {"#.####", "#0.####", 0, "0", 4},
        {"#,##.####", "#,##0.####", 1234.5, "1,234.5", 4},
        {"#.####%", "#0.####%", 0.5, "0.5%", 4},
        {".##", "0.##", 0.25, "0.25", 2},
        {"#,##", "#,##0", 0, "0", 0},
        {"#'.吨'", "#0'.吨'", 0, "0.吨", 0},
        {"#.##;(#.##)", "#0.##;(#0.##)", -0.5, "(0.5)", 2},
        {"#,##0.00", "#,##0.00", 0.4, "0.40", 2},
        {"0.##", "0.##", 0.4, "0.4", 2},
        {"合计", "合计", 3, "合计", -1},
        {"", "", 0.4, "0.4", -1},
    };
    for (const Case &c : cases) {
        const QString p = withUnitsDigit(QString::fromUtf8(c.pattern));
        EXPECT_EQ(p, QString::fromUtf8(c.withDigit)) << c.pattern;
        EXPECT_EQ(formatFloat(p, c.value), QString::fromUtf8(c.text)) << c.pattern;
        EXPECT_EQ(patternDecimals(QString::fromUtf8(c.pattern)), c.decimals) << c.pattern;
    }
}

TEST(Formats, FormatDateTimePatterns)
{
    const QDateTime morning(QDate(2024, 5, 1), QTime(9, 5, 3, 7));
    // Month 12 and minute 45 differ, so the evening rows show whether "mm" was read as month or as
    // minute.
    const QDateTime evening(QDate(2024, 12, 31), QTime(21, 45, 59));
    const QDateTime midnight(QDate(2024, 1, 2), QTime(0, 30));
    struct Case { const char *pattern; QDateTime dt; const char *text; };
    // "mm" means minutes after an hour and months elsewhere, with or without separators:
    // "yyyymmddhhmmss" gives 20241231214559 for the evening. An am/pm marker switches to the
    // 12-hour clock, so 21:45 becomes 09:45 and 00:30 becomes 12:30, and the marker's case carries
    // over to the text. An invalid date gives empty text.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss", morning, "2024-05-01 09:05:03"},
        {"yyyy-mm-dd hh:mm:ss", morning, "2024-05-01 09:05:03"},
        {"YYYYMMDDHHMMSS", morning, "20240501090503"},
        {"yyyymmddhhmmss", evening, "20241231214559"},
        {"yyyymmdd", morning, "20240501"},
        {"yyyy-mm", evening, "2024-12"},
        {"yy-m-d h:n:s", morning, "24-5-1 9:5:3"},
        {"hh:mm:ss.zzz", morning, "09:05:03.007"},
        {"s.z", morning, "3.7"},
        {"h:mm am/pm", morning, "9:05 am"},
        {"hh:nn AM/PM", evening, "09:45 PM"},
        {"h:nn am/pm", midnight, "12:30 am"},
        {"yyyy'年'm'月'd'日'", morning, "2024年5月1日"},
        {"yyyy年mm月dd日", evening, "2024年12月31日"},
        {"\"mm\" mm", morning, "mm 05"},
        {"hh'h'mm", morning, "09h05"},
        {"dd/mm/yyyy", morning, "01/05/2024"},
        {"yyyy-mm-dd", QDateTime(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatDateTime(QString::fromUtf8(c.pattern), c.dt), QString::fromUtf8(c.text)) << c.pattern;
}

TEST(Formats, ParseLooseDateTime)
{
    struct Case { const char *text; const char *expected; }; // "" = not a date
    // A plain number counts days from 1899-12-30 with the fraction as time of day: 45432.5 is noon
    // on 2024-05-20. Written dates need a four-digit year, the same separator twice and, if a time
    // follows, at least hour and minute. "20240501" is refused instead of being taken as a day
    // count.
    const Case cases[] = {
        {"2024-05-01", "2024-05-01 00:00:00.000"},
        {"2024/5/1", "2024-05-01 00:00:00.000"},
        {"2024.5.1", "2024-05-01 00:00:00.000"},
        {" 2024-5-1 13:45 ", "2024-05-01 13:45:00.000"},
        {"2024-05-01T13:45:10", "2024-05-01 13:45:10.000"},
        {"2024/05/01 8:05:10.5", "2024-05-01 08:05:10.500"},
        {"45432", "2024-05-20 00:00:00.000"},
        {"45432.5", "2024-05-20 12:00:00.000"},
        {"45432.75", "2024-05-20 18:00:00.000"},
        {"0.5", "1899-12-30 12:00:00.000"},
        {"", ""},
        {"abc", ""},
        {"2024-02-30", ""},
        {"2024-13-01", ""},
        {"2024-5/1", ""},
        {"2024-05-01 24:00", ""},
        {"2024-05-01 12:60", ""},
        {"2024-05-01 13", ""},
        {"24-5-1", ""},
        {"-1", ""},
        {"20240501", ""},
        {"２０２４-05-01", ""},
    };
    for (const Case &c : cases) {
        const QDateTime dt = parseLooseDateTime(QString::fromUtf8(c.text));
        // An invalid result becomes a null QString, which Qt compares equal to the empty expected
        // text.
        EXPECT_EQ(dt.isValid() ? dt.toString("yyyy-MM-dd HH:mm:ss.zzz") : QString(), QString::fromUtf8(c.expected))
            << c.text;
    }
}
