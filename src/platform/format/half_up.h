#pragma once
// The one rounding of the program's figures: half away from zero on the decimal a double
// stands for. A double holds a typed decimal, and more so a sum of them, a little off (2.675 as
// 2.67499…, sixteen quantities adding to 301.475 as 301.47499999999997, 1234567.895 as
// 1234567.89499…): a value that close below a half counts as the half.
#include <cstdint>

// Scaled values from here on have more digits than a double holds.
constexpr double ExactUnitsLimit = 1e15;

// value × 10^decimals rounded half away from zero to a whole number in *units, and 10^decimals
// in *scale; false where no rounding is defined (decimals outside 0..18, beyond the 64-bit
// range, not finite). A scaled fraction of at least 0.499999999 counts as a half, and so does
// one whose value written with 15 significant digits reaches the half (as a sheet shows it).
bool RoundedUnits(int decimals, double value, std::int64_t *units, long double *scale);
