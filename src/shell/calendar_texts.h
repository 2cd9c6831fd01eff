#pragma once
// Weekday and Chinese lunar date texts of the status bar.
#include <QDate>
#include <QString>

extern int LunarYear, LunarMonth, LunarDay; // result of the last SolarToLunar

QString WeekdayName(const QDate &date);        // "星期三"
// Converts a date of 1901-02-19 .. 2099-12-31; true when it lies in a leap month.
// Dates outside the table leave the values at 0 and answer false.
bool SolarToLunar(int year, int month, int day);
QString LunarDateText(const QDate &date);      // "甲辰年(龙) 四月初八"; "" outside the table
QString LunarDateText();                       // of today
