/*
 * Translates preset names into either an SQL condition or a pair of dates for two pickers. Both
 * ways derive their periods from one given day, and the overloads without that day pass the
 * current date. The condition uses an exclusive end, while the picker range includes its last day.
 * The two also differ in where a week starts and in whether a running month or year ends today.
 */
#include "date_presets.h"

#include <QCheckBox>
#include <QDateTimeEdit>

namespace {

QDate quarterStart(const QDate &d)
{
    // The integer division drops the position within the quarter: November gives (11 - 1) / 3 = 3,
    // then 3 * 3 + 1 = 10, so October.
    return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1);
}

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Rows with from <= field < until; the time part of a stored date-time keeps it below the
// next day's date text.
QString rangeCondition(const QString &field, const QDate &from, const QDate &until)
{
    // Comparing as text works because yyyy-MM-dd sorts in date order. The field name goes in as it
    // stands, so it must be a valid column expression.
    return "(" + field + ">='" + dateText(from) + "' and " + field + "<'" + dateText(until) + "')";
}

} // namespace

QString DatePresetCondition(const QString &preset, const QString &field)
{
    return DatePresetCondition(preset, field, QDate::currentDate());
}

QString DatePresetCondition(const QString &preset, const QString &field, const QDate &today)
{
    const QDate T = today;
    // Qt numbers Monday 1 to Sunday 7, and the remainder turns Sunday into 0: a Wednesday goes
    // back 3 days, a Sunday stays where it is.
    const QDate sunday = T.addDays(-(T.dayOfWeek() % 7)); // weeks of the list start on Sunday
    const QDate month(T.year(), T.month(), 1);
    const QDate quarter = quarterStart(T);
    const QDate year(T.year(), 1, 1);
    if (preset == QStringView(u"今日"))
        return rangeCondition(field, T, T.addDays(1));
    if (preset == QStringView(u"昨日"))
        return rangeCondition(field, T.addDays(-1), T);
    if (preset == QStringView(u"本周"))
        return rangeCondition(field, sunday, sunday.addDays(7));
    if (preset == QStringView(u"上周"))
        return rangeCondition(field, sunday.addDays(-7), sunday);
    if (preset == QStringView(u"本月"))
        return rangeCondition(field, month, month.addMonths(1));
    // Stepping from the first of a month avoids the clamping addMonths does for short months, and
    // January goes back to December of the year before.
    if (preset == QStringView(u"上月"))
        return rangeCondition(field, month.addMonths(-1), month);
    if (preset == QStringView(u"本季"))
        return rangeCondition(field, quarter, quarter.addMonths(3));
    if (preset == QStringView(u"上季"))
        return rangeCondition(field, quarter.addMonths(-3), quarter);
    if (preset == QStringView(u"今年"))
        return rangeCondition(field, year, year.addYears(1));
    if (preset == QStringView(u"去年"))
        return rangeCondition(field, year.addYears(-1), year);
    // The three state presets test billstate and ignore both field and today.
    if (preset == QStringView(u"待审核"))
        return QStringLiteral("billstate=0");
    if (preset == QStringView(u"已审核"))
        return QStringLiteral("billstate=1");
    if (preset == QStringView(u"已作废"))
        return QStringLiteral("billstate=2");
    // An unknown or empty name gives a condition that is true for every row, so it can still be
    // joined to others.
    return QStringLiteral("1=1");
}

bool DatePresetRange(const QString &preset, const QDate &today, QDate &from, QDate &to)
{
    const QDate T = today;
    // A Wednesday (3) goes back 2 days and a Sunday (7) goes back 6. On a Sunday, 本周 here is
    // therefore the week just ending, while DatePresetCondition starts a new week that day.
    const QDate monday = T.addDays(1 - T.dayOfWeek());
    const QDate month(T.year(), T.month(), 1);
    const QDate quarter = quarterStart(T);
    if (preset == QStringView(u"今日")) {
        from = to = T;
    } else if (preset == QStringView(u"昨日")) {
        from = to = T.addDays(-1);
    } else if (preset == QStringView(u"本周")) {
        from = monday;
        to = monday.addDays(6);
    } else if (preset == QStringView(u"上周")) {
        from = monday.addDays(-7);
        to = monday.addDays(-1);
    } else if (preset == QStringView(u"本月")) {
        from = month;
        to = T;
    } else if (preset == QStringView(u"上月")) {
        from = month.addMonths(-1);
        // The day before the first of this month is the last of the previous one, whatever its
        // length.
        to = month.addDays(-1);
    } else if (preset == QStringView(u"本季")) {
        from = quarter;
        // Unlike 本月 and 今年, the quarter runs to its last day, which may lie ahead: from 1 October,
        // three months on is 1 January, less a day 31 December.
        to = quarter.addMonths(3).addDays(-1);
    } else if (preset == QStringView(u"上季")) {
        from = quarter.addMonths(-3);
        to = quarter.addDays(-1);
    } else if (preset == QStringView(u"今年")) {
        from = QDate(T.year(), 1, 1);
        to = T;
    } else if (preset == QStringView(u"去年")) {
        from = QDate(T.year() - 1, 1, 1);
        to = QDate(T.year() - 1, 12, 31);
    } else {
        return false;
    }
    return true;
}

void SetDatePresetRange(const QString &preset, QDateTimeEdit *from, QDateTimeEdit *to)
{
    SetDatePresetRange(preset, from, to, QDate::currentDate());
}

void SetDatePresetRange(const QString &preset, QDateTimeEdit *from, QDateTimeEdit *to, const QDate &today)
{
    QDate a, b;
    if (!DatePresetRange(preset, today, a, b))
        return;
    // Either picker may be null. setDate replaces only the date, so a picker keeps the time of day
    // it already holds.
    if (from)
        from->setDate(a);
    if (to)
        to->setDate(b);
}

void SetPanelCheckBoxes(QWidget *panel, bool flag)
{
    if (!panel)
        return;
    // Boxes nested deeper, such as inside a group box, keep their state. Each box that changes
    // emits its toggled signal.
    for (QCheckBox *box : panel->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly))
        box->setChecked(flag);
}
