#include "decimal_sum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "half_up.h"

namespace {

using Int128 = __int128;

Int128 powerOfTen(int n)
{
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// 10^n as doubles, all exact.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
static_assert(DecimalSumMaxDecimals < 23);

// The figure's 15-significant-digit form as units of 10^-*decimals (at most
// DecimalSumMaxDecimals, finer digits rounded half away from zero); false for a figure not
// finite or of 1e15 and more, whose form has no fraction left to be exact about.
bool fifteenDigitUnits(double value, Int128 *units, int *decimals)
{
    const double a = std::fabs(value);
    if (!(a < 1e15))
        return false;
    *units = 0;
    *decimals = 0;
    if (a == 0)
        return true;
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    if (res.ec != std::errc() || res.ptr - buf < 19 || buf[16] != 'e') // d.dddddddddddddde±x…
        return false;
    std::int64_t digits = buf[0] - '0';
    for (int i = 2; i < 16; ++i)
        digits = digits * 10 + (buf[i] - '0');
    int exponent = 0;
    for (const char *p = buf + 18; p < res.ptr; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (buf[17] == '-')
        exponent = -exponent;
    int power = exponent - 14; // value = digits × 10^power
    while (digits % 10 == 0) {
        digits /= 10;
        ++power;
    }
    Int128 u = digits;
    if (power >= 0) {
        u *= powerOfTen(power); // below 1e15 (1e15 itself where the form rounds up to it)
    } else if (-power <= DecimalSumMaxDecimals) {
        *decimals = -power;
    } else {
        const int cut = -power - DecimalSumMaxDecimals;
        const Int128 div = powerOfTen(std::min(cut, 16)); // digits < 10^15: 10^16 cuts them all
        u = digits / div + (2 * (digits % div) >= div ? 1 : 0);
        *decimals = DecimalSumMaxDecimals;
    }
    *units = value < 0 ? -u : u;
    return true;
}

// The double nearest to units × 10^-decimals.
double nearestDouble(Int128 units, int decimals)
{
    const Int128 size = units < 0 ? -units : units;
    if (size < (Int128(1) << 53) && decimals <= 22) // both exact: one correctly rounded division
        return double(std::int64_t(units)) / kPowersOfTen[decimals];
    // The digits and a negative exponent, written backwards from the end, read back rounded
    // correctly.
    char buf[64];
    char *const end = buf + sizeof buf;
    char *p = end;
    int e = decimals;
    do {
        *--p = char('0' + e % 10);
        e /= 10;
    } while (e > 0);
    *--p = '-';
    *--p = 'e';
    Int128 rest = size;
    do {
        *--p = char('0' + int(rest % 10));
        rest /= 10;
    } while (rest > 0);
    if (units < 0)
        *--p = '-';
    double v = 0;
    std::from_chars(p, end, v);
    return v;
}

} // namespace

void DecimalSum::leaveExact()
{
    if (exact_)
        approx_ = static_cast<long double>(value());
    exact_ = false;
}

void DecimalSum::addUnits(Int128 units, int decimals)
{
    Int128 total = units_;
    if (decimals > decimals_ && __builtin_mul_overflow(total, powerOfTen(decimals - decimals_), &total))
        return leaveExact();
    if (decimals < decimals_ && __builtin_mul_overflow(units, powerOfTen(decimals_ - decimals), &units))
        return leaveExact();
    if (__builtin_add_overflow(total, units, &total))
        return leaveExact();
    units_ = total;
    decimals_ = std::max(decimals_, decimals);
}

void DecimalSum::add(double value)
{
    if (exact_) {
        // Most figures have no more decimals than the total so far: scaled, they lie within a
        // double's error of a whole number below 10^15, and that number over 10^decimals_ is
        // then their 15-digit form (the two errors and the tolerance stay below half a unit of
        // the 15th digit, 5e-16 of the figure).
        const double x = value * kPowersOfTen[decimals_];
        if (std::fabs(x) < 1e15) {
            const double n = (x + 0x1.8p52) - 0x1.8p52; // x to the nearest whole number
            if (std::fabs(x - n) <= std::fabs(x) * 0x1.8p-52 && (n != 0 || x == 0)) {
                addUnits(Int128(static_cast<std::int64_t>(n)), decimals_);
                if (!exact_)
                    approx_ += value;
                return;
            }
        }
        Int128 units = 0;
        int decimals = 0;
        if (fifteenDigitUnits(value, &units, &decimals)) {
            addUnits(units, decimals);
            if (exact_)
                return;
        } else {
            leaveExact();
        }
    }
    approx_ += value;
}

double DecimalSum::value() const
{
    return exact_ ? nearestDouble(units_, decimals_) : static_cast<double>(approx_);
}

double DecimalSum::rounded(int decimals) const
{
    if (decimals < 0 || decimals > DecimalSumMaxDecimals)
        return value();
    if (!exact_) {
        std::int64_t n = 0;
        long double scale = 1;
        const double v = static_cast<double>(approx_);
        return RoundedUnits(decimals, v, &n, &scale) ? static_cast<double>(static_cast<long double>(n) / scale) : v;
    }
    if (decimals >= decimals_)
        return value();
    const Int128 div = powerOfTen(decimals_ - decimals);
    Int128 q = units_ / div;
    const Int128 r = units_ % div;
    if (2 * (r < 0 ? -r : r) >= div)
        q += units_ < 0 ? -1 : 1;
    return nearestDouble(q, decimals);
}
