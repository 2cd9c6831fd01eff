/*
 * Checks the lunar date and weekday texts in two ways: a few fixed days against their exact
 * wording, then a sweep of dates against ICU's Chinese calendar. The sweep compares numbers, not
 * text: SolarToLunar returns the leap flag and leaves month and day in the globals LunarMonth and
 * LunarDay.
 */
#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

#include "shell/calendar_texts.h"

TEST(Calendar, KnownDays)
{
    // 2023-02-20 and 2023-03-22 are both 二月初一, so only the 闰 prefix tells them apart.
    const struct
    {
        int y, m, d;
        const char *text;
    } cases[] = {
        {2024, 5, 15, "甲辰年(龙) 四月初八"}, {2023, 2, 20, "癸卯年(兔) 二月初一"}, {2023, 3, 22, "癸卯年(兔) 闰二月初一"},
        {2025, 1, 28, "甲辰年(龙) 腊月廿九"}, {2025, 1, 29, "乙巳年(蛇) 正月初一"}, {2025, 7, 25, "乙巳年(蛇) 闰六月初一"},
        {1901, 2, 19, "辛丑年(牛) 正月初一"}, {2099, 12, 31, "己未年(羊) 冬月二十"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LunarDateText(QDate(c.y, c.m, c.d)), QString::fromUtf8(c.text)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(WeekdayName(QDate(2024, 5, 15)), QStringLiteral("星期三"));
    EXPECT_EQ(WeekdayName(QDate(2024, 5, 19)), QStringLiteral("星期天"));
    EXPECT_EQ(LunarDateText(QDate(1901, 2, 18)), QString()); // before the table
    EXPECT_EQ(LunarDateText(QDate(2100, 1, 1)), QString());  // after it
}

// The year table against ICU's Chinese calendar on the first days of every month of every
// year and on every day of a few years with leap months.
TEST(Calendar, AgreesWithIcu)
{
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone("UTC"));
    // Each calendar adopts the zone it is given, hence the clones; tz keeps its own.
    std::unique_ptr<icu::Calendar> chinese(icu::Calendar::createInstance(tz->clone(), icu::Locale("zh@calendar=chinese"), st));
    icu::GregorianCalendar greg(tz->clone(), st);
    ASSERT_TRUE(U_SUCCESS(st));
    int checked = 0, wrong = 0;
    auto check = [&](const QDate &d) {
        // Without this the current time of day would stay in the fields.
        greg.clear();
        // ICU months count from 0.
        greg.set(d.year(), d.month() - 1, d.day());
        chinese->setTime(greg.getTime(st), st);
        const int month = chinese->get(UCAL_MONTH, st) + 1;
        const int day = chinese->get(UCAL_DATE, st);
        const bool leap = chinese->get(UCAL_IS_LEAP_MONTH, st) != 0;
        // Must run before the comparison, which reads the globals it sets.
        const bool ourLeap = SolarToLunar(d.year(), d.month(), d.day());
        ++checked;
        if (month != LunarMonth || day != LunarDay || leap != ourLeap) {
            // Every mismatch is counted, but only the first four are printed.
            if (++wrong < 5)
                ADD_FAILURE() << d.toString(Qt::ISODate).toStdString() << ": ICU " << month << "/" << day << leap << ", ours "
                              << LunarMonth << "/" << LunarDay << ourLeap;
        }
    };
    for (int y = 1901; y <= 2099; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d : {1, 15})
                if (QDate(y, m, d) >= QDate(1901, 2, 19))
                    check(QDate(y, m, d));
    for (int y : {2020, 2023, 2025, 2033})
        for (QDate d(y, 1, 1); d.year() == y; d = d.addDays(1))
            check(d);
    EXPECT_EQ(wrong, 0) << "of " << checked;
    // ICU calls do nothing once st holds a failure, so one check here covers the whole sweep.
    ASSERT_TRUE(U_SUCCESS(st));
}
