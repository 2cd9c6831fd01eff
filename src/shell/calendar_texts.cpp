/*
 * Turns Gregorian dates into weekday names and Chinese lunar date texts from a packed table with
 * one number per lunar year. SolarToLunar counts days from the new year, forwards within the same
 * lunar year or backwards into the previous one, and leaves its result in three global variables.
 * LunarDateText calls it and reads those globals at once to build the text. Every conversion
 * overwrites them, so callers must use the values before the next one.
 */
#include "calendar_texts.h"

#include <QtGlobal>

int LunarYear = 0, LunarMonth = 0, LunarDay = 0;

namespace {

// One entry per lunar year beginning in 1901 .. 2099: bits 0-4 day and 5-6 month of its new
// year, bits 19 down to 7 the lengths of its months in order (1 = 30 days), bits 20-23 the month
// followed by a leap month. Generated from ICU's Chinese calendar.
static const quint32 kLunarYearTable[199] = {
0x0004ae53, 0x000a5748, 0x005526bd, 0x000d2650, 0x000d9544, 0x0046aab9, 0x00056a4d, 0x0009ad42,
0x0024aeb6, 0x0004ae4a, 0x006a4dbe, 0x000a4d52, 0x000d2546, 0x005d52ba, 0x000b544e, 0x000d6a43,
0x00396d37, 0x00095b4b, 0x00749bc1, 0x00049754, 0x000a4b48, 0x006b25bc, 0x0006a550, 0x0006d445,
0x004adab8, 0x0002b64d, 0x00095742, 0x002497b7, 0x0004974a, 0x00664b3e, 0x000d4a51, 0x000ea546,
0x0056d4ba, 0x0005ad4e, 0x0002b644, 0x00393738, 0x00092e4b, 0x007c96bf, 0x000c9553, 0x000d4a48,
0x006da53b, 0x000b554f, 0x00056a45, 0x004aadb9, 0x00025d4d, 0x00092d42, 0x002c95b6, 0x000a954a,
0x007b4abd, 0x0006ca51, 0x000b5546, 0x00555abb, 0x0004db4e, 0x00025b44, 0x00392bb8, 0x00052b4c,
0x008a953f, 0x000e9552, 0x0006aa48, 0x006ad53c, 0x000ab54f, 0x0004b645, 0x004a5739, 0x000a574d,
0x00052642, 0x003e9335, 0x000d9549, 0x0075aabe, 0x00056a51, 0x00096d46, 0x0054aebb, 0x0004ad4f,
0x000a4d43, 0x004d26b7, 0x000d254b, 0x008d52bf, 0x000b5452, 0x000b6a47, 0x00696d3c, 0x00095b50,
0x00049b45, 0x004a4bb9, 0x000a4b4d, 0x00ab25c2, 0x0006a554, 0x0006d449, 0x007ada3d, 0x000ab651,
0x00095746, 0x005497bb, 0x0004974f, 0x00064b44, 0x0036a537, 0x000ea54a, 0x0086b2bf, 0x0005ac53,
0x000ab647, 0x0059373c, 0x00092e50, 0x000c9645, 0x004d4ab8, 0x000d4a4c, 0x000da541, 0x0025aab6,
0x00056a49, 0x007aadbd, 0x00025d52, 0x00092d47, 0x005c95ba, 0x000a954e, 0x000b4a43, 0x004b6537,
0x000ad54a, 0x00955abf, 0x0004ba53, 0x000a5b48, 0x00652bbc, 0x00052750, 0x000a9345, 0x00474ab9,
0x0006aa4c, 0x000ad541, 0x0024dab6, 0x0004b64a, 0x006a573d, 0x000a4f51, 0x00052647, 0x005e933a,
0x000d524d, 0x000daa42, 0x0036b537, 0x00096d4b, 0x00b4aebf, 0x0004ad53, 0x000a4d48, 0x006d25bc,
0x000d254f, 0x000d5244, 0x005daa38, 0x000b5a4c, 0x00056d41, 0x0024adb6, 0x00049b4a, 0x007a4bbe,
0x000a4b51, 0x000aa546, 0x005b52ba, 0x0006d24e, 0x000ada42, 0x00355b37, 0x0009374b, 0x008497c1,
0x00049753, 0x00064b48, 0x0066a53c, 0x000ea54f, 0x0006b244, 0x004ab638, 0x000aae4c, 0x00092e42,
0x003c9735, 0x000c9649, 0x007d4abd, 0x000d4a51, 0x000da545, 0x0055aaba, 0x00056a4e, 0x000a6d43,
0x00452eb7, 0x00092d4b, 0x008a95bf, 0x000a9553, 0x000b4a47, 0x006b553b, 0x000ad54f, 0x00055a45,
0x004a5d38, 0x000a5b4c, 0x00052b42, 0x003a93b6, 0x00069349, 0x007729bd, 0x0006aa51, 0x000ad546,
0x0054daba, 0x0004b64e, 0x000a5743, 0x00452738, 0x000d164a, 0x008e933e, 0x000d5252, 0x000daa47,
0x0066b53b, 0x00056d4f, 0x0004ae45, 0x004a4eb9, 0x000a2d4c, 0x000d1541, 0x002d92b5, };

// Days before each month in a common year; SolarToLunar adds the leap day itself.
constexpr int kCumulativeDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// There is no range check here: the year must be 1901 to 2099, which SolarToLunar ensures before
// calling.
quint32 entryOf(int year) { return kLunarYearTable[year - 1901]; }
// Positions count the months as they occur, a leap month included, so they run to 13 in a leap
// year. Position 1 reads bit 19 and position 13 reads bit 7.
int monthLength(quint32 e, int position) { return (e >> (19 - (position - 1))) & 1 ? 30 : 29; }
int leapMonthOf(quint32 e) { return (e >> 20) & 0xf; }

// Day of the year counted from 0, as in SolarToLunar. 10 February gives 10 + 30 = 40, and 22
// January gives 21.
int newYearDayOfYear(quint32 e)
{
    const int day = e & 0x1f;
    return ((e >> 5) & 3) == 1 ? day - 1 : day + 30;
}

} // namespace

QString WeekdayName(const QDate &date)
{
    static const char *const names[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    if (!date.isValid())
        return QString();
    // Qt numbers Monday 1 to Sunday 7, so the remainder moves Sunday to the front of the names.
    return QString::fromUtf8(names[date.dayOfWeek() % 7]);
}

bool SolarToLunar(int y, int m, int d)
{
    // Cleared first so that a rejected date leaves zeros. A false result alone does not tell a
    // rejected date from one in an ordinary month; LunarYear does.
    LunarYear = LunarMonth = LunarDay = 0;
    const QDate date(y, m, d);
    if (!date.isValid() || date < QDate(1901, 2, 19) || date > QDate(2099, 12, 31))
        return false;
    const quint32 e = entryOf(y);
    const int newYear = newYearDayOfYear(e);
    // Dividing by 4 is enough for leap years here, because 1900 and 2100 lie outside the accepted
    // range and 2000 is a leap year.
    const int dayOfYear = d - 1 + kCumulativeDays[m - 1] + ((y % 4 == 0 && m > 2) ? 1 : 0);
    bool inLeap = false;
    if (dayOfYear >= newYear) {
        int k = dayOfYear - newYear;
        int position = 1, month = 1;
        const int leap = leapMonthOf(e);
        // For 2024-05-15 the day of the year is 135 and the new year 40, so k starts at 95. Taking
        // off months of 29, 30 and 29 days leaves 7 in month 4, which is the 8th day.
        while (monthLength(e, position) <= k) {
            k -= monthLength(e, position);
            ++position;
            // The leap month follows the month whose number it repeats. The first pass here enters
            // it and keeps the number; the second leaves it and moves on.
            if (month == leap) {
                inLeap = !inLeap;
                if (!inLeap)
                    ++month;
            } else {
                ++month;
            }
        }
        LunarYear = y;
        LunarMonth = month;
        LunarDay = k + 1;
    } else {
        const quint32 p = entryOf(y - 1);
        const int leap = leapMonthOf(p);
        // Days left in the old lunar year, this one included: 1 means its last day. The walk
        // therefore starts at the last month and goes back.
        int r = newYear - dayOfYear;
        int position = leap ? 13 : 12, month = 12;
        while (monthLength(p, position) < r) {
            r -= monthLength(p, position);
            --position;
            if (!inLeap)
                --month;
            // Going backwards, the leap month comes before the regular month of the same number.
            // Arriving at that number enters the leap month, and the next step clears the flag
            // without lowering the number.
            if (month == leap)
                inLeap = !inLeap;
        }
        LunarYear = y - 1;
        LunarMonth = month;
        LunarDay = monthLength(p, position) - r + 1;
    }
    return inLeap;
}

QString LunarDateText(const QDate &date)
{
    static const char *const months[] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
    static const char *const stems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    static const char *const branches[] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
    static const char *const animals[] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
    static const char *const tens[] = {"初", "十", "廿", "三"};
    static const char *const units[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    if (!date.isValid())
        return QString();
    const bool leap = SolarToLunar(date.year(), date.month(), date.day());
    if (LunarYear == 0 || LunarMonth < 1 || LunarMonth > 12 || LunarDay < 1 || LunarDay > 30)
        return QString();
    QString dayText;
    // Exact tens need their own texts, since LunarDay % 10 - 1 would index units at -1. Day 21
    // takes tens[2] and units[0].
    if (LunarDay == 10)
        dayText = QStringLiteral("初十");
    else if (LunarDay == 20)
        dayText = QStringLiteral("二十");
    else if (LunarDay == 30)
        dayText = QStringLiteral("三十");
    else
        dayText = QString::fromUtf8(tens[LunarDay / 10]) + QString::fromUtf8(units[LunarDay % 10 - 1]);
    // Year 4 began a sixty-year cycle, so the remainders index the names directly: 2024 gives
    // 2020, stem 0 and branch 4. The lunar year is used, so a January date still carries the old
    // year's name.
    const int cycle = LunarYear - 4;
    const QString yearText = QString::fromUtf8(stems[cycle % 10]) + QString::fromUtf8(branches[cycle % 12]) + "年("
                             + QString::fromUtf8(animals[cycle % 12]) + ")";
    return yearText + " " + (leap ? QStringLiteral("闰") : QString()) + QString::fromUtf8(months[LunarMonth - 1]) + "月"
           + dayText;
}

QString LunarDateText() { return LunarDateText(QDate::currentDate()); }
