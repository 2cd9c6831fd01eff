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


// The figure's 15-significant-digit form as units of 10^-*decimals (at most
// DecimalSumMaxDecimals); false for a figure not finite or of 1e15 and more, whose form has no
// fraction left to be exact about. Finer digits are cut with the last kept digit made odd where
// any was not zero: rounding that once more to fewer decimals, as rounded() does, then gives what
// rounding the whole form would (a cut to the nearest would turn 0.0000499999999999995 into the
// half 0.00005 and show 0.0001 at 4 decimals, where the figure's cell shows 0.0000).
bool fifteenDigitUnits(double value, Int128 *units, int *decimals)
{
    if (!(std::fabs(value) < 1e15))
        return false;
    std::int64_t digits = 0;
    int power = 0; // value = digits × 10^power
    if (!FifteenDigits(value, &digits, &power))
        return false;
    *units = 0;
    *decimals = 0;
    if (digits == 0)
        return true;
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
        u = digits / div;
        if (digits % div != 0 && u % 2 == 0)
            ++u;
        *decimals = DecimalSumMaxDecimals;
    }
    *units = value < 0 ? -u : u;
    return true;
}

// The double nearest to units × 10^-decimals.
double nearestDouble(Int128 units, int decimals)
{
    const Int128 size = units < 0 ? -units : units;
    if (size < (Int128(1) << 53)) // both exact: one correctly rounded division
        return double(std::int64_t(units)) / DecimalSumScales[decimals];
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
        setApprox(value());
    exact_ = false;
}

void DecimalSum::addUnits(Int128 figure, int decimals)
{
    Int128 total = units();
    if (decimals > decimals_ && __builtin_mul_overflow(total, powerOfTen(decimals - decimals_), &total))
        return leaveExact();
    if (decimals < decimals_ && __builtin_mul_overflow(figure, powerOfTen(decimals_ - decimals), &figure))
        return leaveExact();
    if (__builtin_add_overflow(total, figure, &total))
        return leaveExact();
    setUnits(total);
    decimals_ = std::max(decimals_, decimals);
}

void DecimalSum::addFigure(double value)
{
    if (exact_) {
        // The fewest decimals at which the figure scales to a whole number as add() takes it;
        // its text only where none does (a figure such as 1/3, or beyond 10^15 scaled).
        for (int d = 0; d <= DecimalSumMaxDecimals; ++d) {
            const double x = value * DecimalSumScales[d];
            if (!(std::fabs(x) < 1e15))
                break;
            const double n = (x + 0x1.8p52) - 0x1.8p52;
            if (std::fabs(x - n) <= std::fabs(x) * 0x1.8p-52 && (n != 0 || x == 0)) {
                addUnits(Int128(static_cast<std::int64_t>(n)), d);
                if (exact_)
                    return;
                setApprox(approx() + value);
                return;
            }
        }
        Int128 figure = 0;
        int decimals = 0;
        if (fifteenDigitUnits(value, &figure, &decimals)) {
            addUnits(figure, decimals);
            if (exact_)
                return;
        } else {
            leaveExact();
        }
    }
    setApprox(approx() + value);
}

double DecimalSum::value() const
{
    return exact_ ? nearestDouble(units(), decimals_) : approx();
}

double DecimalSum::rounded(int decimals) const
{
    if (decimals < 0 || decimals > DecimalSumMaxDecimals)
        return value();
    if (!exact_) {
        std::int64_t n = 0;
        long double scale = 1;
        const double v = approx();
        return RoundedUnits(decimals, v, &n, &scale) ? static_cast<double>(static_cast<long double>(n) / scale) : v;
    }
    if (decimals >= decimals_)
        return value();
    const Int128 div = powerOfTen(decimals_ - decimals);
    const Int128 u = units();
    Int128 q = u / div;
    const Int128 r = u % div;
    if (2 * (r < 0 ? -r : r) >= div)
        q += u < 0 ? -1 : 1;
    return nearestDouble(q, decimals);
}

double DecimalSum::averaged(std::int64_t count, int decimals) const
{
    if (count <= 0)
        return 0;
    Int128 num = units(), den = count;
    // num / den is the average in units of 10^-decimals: the total scaled to those decimals.
    const bool scaled = exact_ && decimals >= 0 && decimals <= DecimalSumMaxDecimals
                        && (decimals >= decimals_ ? !__builtin_mul_overflow(num, powerOfTen(decimals - decimals_), &num)
                                                  : !__builtin_mul_overflow(den, powerOfTen(decimals_ - decimals), &den));
    if (!scaled) {
        const double v = value() / double(count);
        std::int64_t n = 0;
        long double scale = 1;
        if (decimals < 0 || decimals > DecimalSumMaxDecimals || !RoundedUnits(decimals, v, &n, &scale))
            return v;
        return static_cast<double>(static_cast<long double>(n) / scale);
    }
    Int128 q = num / den;
    const Int128 r = num % den;
    if (2 * (r < 0 ? -r : r) >= den)
        q += num < 0 ? -1 : 1;
    return nearestDouble(q, decimals);
}
