#pragma once
// A total of many figures that is the exact total of the decimals they stand for. Each double
// is taken as its 15-significant-digit form (the decimal the figure was typed or stored as, as
// RoundedUnits reads it), scaled to a whole number of units of its own decimals and added in
// 128 bits: adding the doubles themselves drifts with the lines and the largest partial sum
// (15 × 66324.055 is 994860.825, held as 994860.82499999949 when added as doubles).
#include <cmath>
#include <cstdint>
#include <cstring>

// Decimals a figure is taken to at most: finer digits are cut there (see fifteenDigitUnits).
constexpr int DecimalSumMaxDecimals = 18;
// 10^n as doubles, all exact.
inline constexpr double DecimalSumScales[DecimalSumMaxDecimals + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

class DecimalSum
{
public:
    void add(double value)
    {
        // Most figures have no more decimals than the total so far: scaled, they lie within a
        // double's error of a whole number below 10^15, and that number is then their 15-digit
        // form (the two errors and the tolerance stay below half a unit of the 15th digit, 5e-16
        // of the figure). Inline: a statistic adds millions of them.
        const double x = value * DecimalSumScales[decimals_];
        if (exact_ && std::fabs(x) < 1e15) {
            const double n = (x + 0x1.8p52) - 0x1.8p52; // x to the nearest whole number
            __int128 total;
            if (std::fabs(x - n) <= std::fabs(x) * 0x1.8p-52 && (n != 0 || x == 0)
                && !__builtin_add_overflow(units(), static_cast<std::int64_t>(n), &total)) {
                setUnits(total);
                return;
            }
        }
        addFigure(value);
    }

    // The total as the double nearest to it.
    double value() const;
    // The total rounded half away from zero to `decimals` (0..18; others: value()), as the
    // double nearest to that.
    double rounded(int decimals) const;
    // The total divided by `count` (above 0), rounded half away from zero once to `decimals`
    // (0..18; others: not rounded), as the double nearest to that: an average of figures
    // rounded at the decimals it is shown with, not the rounding of an average of a rounded sum.
    double averaged(std::int64_t count, int decimals) const;
    // Whether every figure was added exactly (false after one not finite or beyond 1e15 in
    // magnitude, or a total beyond 128 bits: value() is then the doubles' sum from there on).
    bool exact() const { return exact_; }

private:
    void addFigure(double value);
    void addUnits(__int128 figure, int decimals);
    void leaveExact();
    // The total in two 8-byte halves, so that a group's many sums stay small: units of
    // 10^-decimals_ while exact, else a double in the first half.
    __int128 units() const
    {
        __int128 u;
        std::memcpy(&u, total_, sizeof u);
        return u;
    }
    void setUnits(__int128 u) { std::memcpy(total_, &u, sizeof u); }
    double approx() const
    {
        double v;
        std::memcpy(&v, total_, sizeof v);
        return v;
    }
    void setApprox(double v) { std::memcpy(total_, &v, sizeof v); }

    std::int64_t total_[2] = {};
    std::int32_t decimals_ = 0;
    bool exact_ = true;
};
