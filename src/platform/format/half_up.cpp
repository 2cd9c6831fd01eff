#include "half_up.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxDecimals = 18;
// 10^n, exact both as doubles and as integers.
constexpr double kScales[kMaxDecimals + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr std::int64_t kPowers[kMaxDecimals + 1] = {1,
                                                    10,
                                                    100,
                                                    1000,
                                                    10000,
                                                    100000,
                                                    1000000,
                                                    10000000,
                                                    100000000,
                                                    1000000000,
                                                    10000000000,
                                                    100000000000,
                                                    1000000000000,
                                                    10000000000000,
                                                    100000000000000,
                                                    1000000000000000,
                                                    10000000000000000,
                                                    100000000000000000,
                                                    1000000000000000000};

} // namespace

bool FifteenDigits(double value, std::int64_t *digits, int *exponent)
{
    if (!std::isfinite(value))
        return false;
    if (value == 0) {
        *digits = 0;
        *exponent = 0;
        return true;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    if (res.ec != std::errc() || res.ptr - buf < 19 || buf[16] != 'e') // d.dddddddddddddde±x…
        return false;
    std::int64_t d = buf[0] - '0';
    for (int i = 2; i < 16; ++i)
        d = d * 10 + (buf[i] - '0');
    int e = 0;
    for (const char *p = buf + 18; p < res.ptr; ++p)
        e = e * 10 + (*p - '0');
    *digits = d;
    *exponent = (buf[17] == '-' ? -e : e) - 14;
    return true;
}

bool RoundedUnits(int decimals, double value, std::int64_t *units, long double *scale)
{
    if (decimals < 0 || decimals > kMaxDecimals || !std::isfinite(value))
        return false;
    std::int64_t n = 0;
    // A figure with no more decimals than asked for lies, scaled, within a double's error of a
    // whole number below 10^15, and that number is its 15-digit form (the errors stay below half
    // a unit of the 15th digit); DecimalSum takes its figures the same way. No text then: a grid
    // shows millions of them.
    const double x = std::fabs(value) * kScales[decimals];
    const double whole = (x + 0x1.8p52) - 0x1.8p52; // x to the nearest whole number
    if (x < 1e15 && std::fabs(x - whole) <= x * 0x1.8p-52 && (whole != 0 || x == 0)) {
        n = static_cast<std::int64_t>(whole);
    } else {
        std::int64_t digits = 0;
        int exponent = 0;
        if (!FifteenDigits(value, &digits, &exponent))
            return false;
        const int shift = exponent + decimals; // units = digits × 10^shift
        if (shift >= 0) {
            if (shift > kMaxDecimals || digits > std::numeric_limits<std::int64_t>::max() / kPowers[shift])
                return false;
            n = digits * kPowers[shift];
        } else if (shift >= -15) {
            const std::int64_t div = kPowers[-shift];
            n = digits / div + (2 * (digits % div) >= div ? 1 : 0);
        } // else every digit lies beyond the decimals and below their half (digits < 10^15)
    }
    *units = value < 0 ? -n : n;
    *scale = static_cast<long double>(kPowers[decimals]);
    return true;
}
