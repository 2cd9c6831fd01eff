#pragma once
// Date presets of the query lists and reports ("今日", "本周", "上月" ...) and the
// all-or-nothing switch of a panel's condition check boxes.
//
// DatePresetCondition gives a condition on a date column stored as 'yyyy-mm-dd' or
// 'yyyy-mm-dd hh:mm:ss' text: a half-open range of dates, so an index on the column serves it
// (a function over the column would read every row). The periods are calendar periods
// containing today: days, Sunday-to-Saturday weeks, months, quarters and years, the same rows
// a count of calendar boundaries between the column and today (datediff) selects.
// SetDatePresetRange fills two date pickers with a period whose weeks run Monday to Sunday and
// whose running periods (本月, 今年) end today.
#include <QDate>
#include <QString>

class QDateTimeEdit;
class QWidget;

QString DatePresetCondition(const QString &preset, const QString &field);
QString DatePresetCondition(const QString &preset, const QString &field, const QDate &today);

// false for a name that is not a date preset (the range is then left as it is).
bool DatePresetRange(const QString &preset, const QDate &today, QDate &from, QDate &to);
void SetDatePresetRange(const QString &preset, QDateTimeEdit *from, QDateTimeEdit *to);
void SetDatePresetRange(const QString &preset, QDateTimeEdit *from, QDateTimeEdit *to, const QDate &today);

// Ticks (flag true) or clears every check box that is a direct child of panel.
void SetPanelCheckBoxes(QWidget *panel, bool flag);
