#include "money.h"
// placeholder, replaced by the full implementation
double RoundHalfUp(int, double v) { return v; }
QString AmtToCN(double) { return {}; }
QString NumToCN(const QString &) { return {}; }
QString AmtToNum(int, double) { return {}; }
QString AmountDigitAt(int, double) { return {}; }
QString QtyToText(double v) { return QString::number(v); }
QString AmtToText(double v) { return QString::number(v); }
double StrToFloatLoose(const QString &t) { return t.toDouble(); }
