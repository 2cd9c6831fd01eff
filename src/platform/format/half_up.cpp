#include "half_up.h"

#include <QString>

#include <cmath>

namespace {

// Whether |value| written with 15 significant digits has a digit of 5 or more at `decimals`
// places after the point.
bool fifteenDigitsReachHalf(double value, int decimals)
{
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±x
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    if (ePos != 16)
        return false;
    const int keep = e.mid(ePos + 1).toInt() + 1 + decimals; // significant digit at the place
    if (keep < 0 || keep >= 15)
        return false;
    return e[keep == 0 ? 0 : keep + 1] >= QLatin1Char('5'); // past the point after the first
}

} // namespace

bool RoundedUnits(int decimals, double value, std::int64_t *units, long double *scale)
{
    if (decimals < 0 || decimals > 18)
        return false;
    // The bias is the double nearest 0.500000001, carried with the product in extended
    // precision (10^18 and below are exact there) so that only the final result is cut.
    const long double bias = static_cast<long double>(0.500000001);
    long double m = 1;
    for (int i = 0; i < decimals; ++i)
        m *= 10;
    const long double scaled = static_cast<long double>(value) * m;
    const long double r = value > 0 ? scaled + bias : scaled - bias;
    constexpr long double limit = 9223372036854775808.0L; // 2^63
    if (!(r > -limit && r < limit))
        return false;
    std::int64_t n = static_cast<std::int64_t>(r);
    // Far from zero a double's own error passes the bias: a result cut towards zero just below
    // the half takes the half where the 15-digit form reaches it. One that the bias already
    // carried away from zero (nothing cut off) has had its unit.
    const long double size = std::fabs(scaled);
    const long double below = size - std::fabs(static_cast<long double>(n)); // the fraction cut off
    if (size < ExactUnitsLimit && below >= 0 && below >= 0.5L - size * 1e-14L && fifteenDigitsReachHalf(value, decimals))
        n += value > 0 ? 1 : -1;
    *units = n;
    *scale = m;
    return true;
}
