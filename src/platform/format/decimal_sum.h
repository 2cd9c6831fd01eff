#pragma once
// A total of many figures that is the exact total of the decimals they stand for. Each double
// is taken as its 15-significant-digit form (the decimal the figure was typed or stored as, as
// RoundedUnits reads it), scaled to a whole number of units of its own decimals and added in
// 128 bits: adding the doubles themselves drifts with the lines and the largest partial sum
// (15 × 66324.055 is 994860.825, held as 994860.82499999949 when added as doubles).

// Decimals a figure is taken to at most: finer digits are rounded half away from zero there.
constexpr int DecimalSumMaxDecimals = 18;

class DecimalSum
{
public:
    void add(double value);

    // The total as the double nearest to it.
    double value() const;
    // The total rounded half away from zero to `decimals` (0..18; others: value()), as the
    // double nearest to that.
    double rounded(int decimals) const;
    // Whether every figure was added exactly (false after one not finite or beyond 1e15 in
    // magnitude, or a total beyond 128 bits: value() is then the sum in extended precision).
    bool exact() const { return exact_; }

private:
    void addUnits(__int128 units, int decimals);
    void leaveExact();

    __int128 units_ = 0; // the total in units of 10^-decimals_
    int decimals_ = 0;
    bool exact_ = true;
    long double approx_ = 0; // the total once it is no longer exact
};
