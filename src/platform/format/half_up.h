#pragma once
// The one rounding of the program's figures, in cells, footers, group rows, reports, prints and
// exports alike: the value's decimal with 15 significant digits, rounded half away from zero. A
// double holds a typed decimal, and more so a sum of them, a little off (2.675 as 2.67499…,
// sixteen quantities adding to 301.475 as 301.47499999999997); its 15-digit form is the decimal
// it was typed or added up as, the form DecimalSum totals.
#include <cstdint>

// value × 10^decimals rounded that way to a whole number in *units, and 10^decimals in *scale;
// false where no rounding is defined (decimals outside 0..18, beyond the 64-bit range, not
// finite). 1.005 gives 101 units at 2 decimals (its 15-digit form is 1.00500000000000),
// 1.004999999999 gives 100.
bool RoundedUnits(int decimals, double value, std::int64_t *units, long double *scale);

// The digits of |value|'s 15-significant-digit form: *digits (15 of them, the first not 0; 0 for
// a zero) times 10^*exponent; false for a value not finite.
bool FifteenDigits(double value, std::int64_t *digits, int *exponent);
