#pragma once
// Rounding, capital-money words, digit boxes and short number texts of quantities and amounts.
#include <QString>
#include <QStringList>
#include <cmath>

#include "platform/format/number_text.h"

// Amounts stay below this in magnitude: the fourteen digit columns of a bill end at 千亿, and
// the capital words are written for every amount below it. It is the limit of every typed or
// imported figure.
constexpr double AmountLimit = NumberLimit;

double RoundHalfUp(int decimals, double value);

// A stored figure in whole millionths, as the kept sums hold it: integers add without drift,
// the doubles of many lines do not.
inline qint64 Millionths(double value) { return qint64(std::llround(value * 1e6)); }
// SQL: the total of `column` in whole millionths (0 over no rows); "/1000000.0" makes it a figure.
QString MillionthsSumSql(const QString &column);
QString AmtToCN(double amount);
QString NumToCN(const QString &digit);
QString AmtToNum(int position, double amount);      // 10-box layout
QString AmountDigitAt(int position, double amount); // 14-box layout of the bill columns
QString QtyToText(double quantity);
QString AmtToText(double amount);
double StrToFloatLoose(const QString &text);

// An amount as its text shows it (AmtToText) read back as a number.
double ToAmtPrecision(double value);
// Fourteen digit columns of an amount (f1 分 … qy1 千亿) and their values.
extern const char *const AmountDigitColumns[14];
QStringList AmountDigits(double amount);
