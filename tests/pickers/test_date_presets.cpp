/*
 * Checks the named date presets in their two forms: a pair of dates for the pickers and an SQL
 * condition for the lists. The two disagree on purpose-relevant details: picker weeks run from
 * Monday, list weeks from Sunday. Fixed tables cover the pickers, while the conditions are run
 * against a test database and compared with datediff. The current day is passed in throughout, so
 * results do not depend on when the tests run.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QSet>
#include <gtest/gtest.h>

#include "core/date_presets.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "test_env.h"

namespace {

QDate D(const char *s) { return QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyy-MM-dd")); }

// Both `from` and `to` belong to the range, so a one-day preset has them equal.
struct RangeCase
{
    const char *today, *preset, *from, *to;
};

// Weeks Monday to Sunday; 本月 and 今年 end today; quarters and months clamp the day.
const RangeCase kRanges[] = {
    {"2024-05-19", "本周", "2024-05-13", "2024-05-19"}, // Sunday closes the week
    {"2024-05-20", "本周", "2024-05-20", "2024-05-26"},
    {"2024-05-19", "上周", "2024-05-06", "2024-05-12"},
    {"2025-01-01", "本周", "2024-12-30", "2025-01-05"}, // week across the year end
    {"2025-01-01", "上周", "2024-12-23", "2024-12-29"},
    {"2025-01-01", "昨日", "2024-12-31", "2024-12-31"},
    {"2024-03-01", "昨日", "2024-02-29", "2024-02-29"},
    {"2024-05-15", "今日", "2024-05-15", "2024-05-15"},
    {"2024-01-10", "本月", "2024-01-01", "2024-01-10"},
    {"2024-01-10", "上月", "2023-12-01", "2023-12-31"},
    {"2024-03-31", "上月", "2024-02-01", "2024-02-29"},
    {"2024-01-10", "本季", "2024-01-01", "2024-03-31"},
    {"2024-01-10", "上季", "2023-10-01", "2023-12-31"},
    {"2024-05-31", "本季", "2024-04-01", "2024-06-30"},
    {"2024-12-31", "本季", "2024-10-01", "2024-12-31"},
    {"2024-08-15", "上季", "2024-04-01", "2024-06-30"},
    {"2024-01-10", "今年", "2024-01-01", "2024-01-10"},
    {"2024-01-10", "去年", "2023-01-01", "2023-12-31"},
};

} // namespace

TEST(DatePresets, RangesAcrossMonthQuarterAndYearEnds)
{
    for (const RangeCase &c : kRanges) {
        QDate from, to;
        // The return value tells whether the name is a known range; the dates mean nothing without
        // it, hence the assertion.
        ASSERT_TRUE(DatePresetRange(QString::fromUtf8(c.preset), D(c.today), from, to)) << c.preset;
        EXPECT_EQ(from, D(c.from)) << c.today << " " << c.preset;
        EXPECT_EQ(to, D(c.to)) << c.today << " " << c.preset;
    }
}

TEST(DatePresets, PickersFilledAndUnknownNamesLeaveThem)
{
    QDateEdit from, to;
    from.setDate(D("2020-02-02"));
    to.setDate(D("2020-03-03"));
    // 全部 stands for no range, so both pickers keep the dates they had.
    SetDatePresetRange(QStringLiteral("全部"), &from, &to, D("2024-05-19"));
    EXPECT_EQ(from.date(), D("2020-02-02"));
    EXPECT_EQ(to.date(), D("2020-03-03"));
    // Counting back a quarter from January crosses the year: 2024-01-10 gives October to December
    // 2023.
    SetDatePresetRange(QStringLiteral("上季"), &from, &to, D("2024-01-10"));
    EXPECT_EQ(from.date(), D("2023-10-01"));
    EXPECT_EQ(to.date(), D("2023-12-31"));
}

TEST(DatePresets, StateAndOtherNames)
{
    const QDate T = D("2024-05-19");
    // State names share this function with the date names and ignore both the column and the day.
    EXPECT_EQ(DatePresetCondition(QStringLiteral("已作废"), "billdate", T), "billstate=2");
    EXPECT_EQ(DatePresetCondition(QStringLiteral("待审核"), "billdate", T), "billstate=0");
    EXPECT_EQ(DatePresetCondition(QStringLiteral("已审核"), "billdate", T), "billstate=1");
    EXPECT_EQ(DatePresetCondition(QStringLiteral("全部"), "billdate", T), "1=1");
    // An unknown name restricts nothing and gives a condition that still fits into a where clause.
    EXPECT_EQ(DatePresetCondition(QStringLiteral("明天"), "billdate", T), "1=1");
    // The list's week starts on Sunday: on Sunday 2024-05-19 it runs to Saturday 05-25.
    EXPECT_EQ(DatePresetCondition(QStringLiteral("本周"), "billdate", T),
              "(billdate>='2024-05-19' and billdate<'2024-05-26')");
}

// The range conditions select exactly the rows that counting calendar boundaries with
// datediff selects, for dates with and without a time, around year ends.
TEST(DatePresets, ConditionsMatchCalendarBoundaryCounts)
{
    TestAppDir app;
    app.exec("create table t_dates (id integer primary key, d text)");
    QStringList values;
    int id = 0;
    // Each day is stored without a time, at its last second and at midnight. Compared as text,
    // '2024-05-25 23:59:59' still sorts before '2024-05-26', which is why a condition with an
    // exclusive upper end keeps the whole last day.
    for (QDate d = D("2022-12-01"); d <= D("2025-02-10"); d = d.addDays(1)) {
        values << QString("(%1,'%2')").arg(++id).arg(d.toString("yyyy-MM-dd"));
        values << QString("(%1,'%2 23:59:59')").arg(++id).arg(d.toString("yyyy-MM-dd"));
        values << QString("(%1,'%2 00:00:00')").arg(++id).arg(d.toString("yyyy-MM-dd"));
    }
    app.exec("insert into t_dates values " + values.join(','));

    // `diff` is the number of unit boundaries between the row's date and today: 0 is the current
    // period, 1 the one before.
    const struct
    {
        const char *preset, *unit;
        int diff;
    } presets[] = {{"今日", "d", 0},  {"昨日", "d", 1},  {"本周", "ww", 0}, {"上周", "ww", 1},
                   {"本月", "m", 0},  {"上月", "m", 1},  {"本季", "q", 0},  {"上季", "q", 1},
                   {"今年", "yyyy", 0}, {"去年", "yyyy", 1}};
    db::Connection conn(DbConnDefName);
    auto ids = [&conn](const QString &where) {
        QSet<qint64> s;
        const db::ResultSet rs = conn.query("select id from t_dates where " + where);
        for (const db::Row &r : rs.rows)
            s.insert(r.value(0).toLongLong());
        return s;
    };
    // The days include year ends, a leap day and the Saturday and Sunday of 2024-01-06 and
    // 2024-01-07, between which the list's week changes.
    for (const char *today : {"2023-12-31", "2024-01-01", "2024-01-06", "2024-01-07", "2024-02-29", "2024-12-29",
                              "2025-01-01"}) {
        for (const auto &p : presets) {
            const QString byRange = DatePresetCondition(QString::fromUtf8(p.preset), "d", D(today));
            const QString byCount = QString("datediff('%1',d,'%2')=%3").arg(p.unit).arg(today).arg(p.diff);
            const QSet<qint64> a = ids(byRange);
            // Two empty sets would be equal as well, so the comparison below proves something only
            // if rows were found.
            EXPECT_FALSE(a.isEmpty()) << today << " " << p.preset;
            EXPECT_EQ(a, ids(byCount)) << today << " " << p.preset << " " << byRange.toStdString();
        }
    }
}

TEST(DatePresets, DeliveryNoteDateRangeUsesTheDateIndex)
{
    TestAppDir app;
    db::Connection conn(DbConnDefName);
    // Asks SQLite how it would run the query instead of running it. An index on billdate can serve
    // plain comparisons of that column, but not a column wrapped in a function such as datediff.
    const db::ResultSet plan = conn.query(
        "explain query plan select saleid from ss_sale where "
        + DatePresetCondition(QStringLiteral("本月"), "billdate", D("2024-05-19")));
    QString text;
    // The last column of each plan row holds the readable description, where the index is named.
    for (const db::Row &r : plan.rows)
        text += r.value(r.size() - 1).toString() + "\n";
    EXPECT_TRUE(text.contains("idx_ss_sale_billdate")) << text.toStdString();
}

TEST(DatePresets, PanelCheckBoxesOnlyDirectChildren)
{
    QWidget panel;
    auto *a = new QCheckBox(&panel);
    auto *b = new QCheckBox(&panel);
    auto *group = new QGroupBox(&panel);
    // Its parent is the group box and not the panel, so it has to keep its state both when the
    // panel is ticked and when it is cleared.
    auto *nested = new QCheckBox(group);
    SetPanelCheckBoxes(&panel, true);
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(nested->isChecked());
    nested->setChecked(true);
    SetPanelCheckBoxes(&panel, false);
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(nested->isChecked());
}
