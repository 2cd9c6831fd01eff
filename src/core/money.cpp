#include "money.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "globals.h"
#include "platform/format/half_up.h"

namespace {

const QString kDigitWords[10] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

// Unit of the integer digit at position p (1 = units digit). Past 亿亿 the last group keeps
// counting 拾, 佰, 仟 so every accepted length has a unit.
QString unitAt(int p)
{
    static const QString units[] = {"",     "元", "拾", "佰", "仟", "万", "拾", "佰", "仟", "亿", "拾",
                                    "佰",   "仟", "万亿", "拾", "佰", "仟", "亿亿", "拾", "佰", "仟"};
    return p >= 1 && p <= 20 ? units[p] : QString();
}

bool isGroupBoundary(int p) { return p == 1 || p == 5 || p == 9 || p == 13 || p == 17; }

// The amount rounded to cents and written "0.00" style: the source of the words and the boxes.
QString amountText(double amount)
{
    const double rounded = RoundHalfUp(2, amount);
    if (!std::isfinite(rounded))
        return QString();
    return QString::number(rounded, 'f', 2);
}

// Where box `position` of `boxes` of an amount written by amountText (`len` characters) is in
// that text: its first character and length (0: the box is empty).
using BoxSpan = std::pair<qsizetype, qsizetype>;
BoxSpan digitBoxSpan(qsizetype len, int position, int boxes)
{
    if (len < 4)
        return {0, 0};
    if (position == 0)
        return {len - 1, 1};
    if (position == 1)
        return {len - 2, 1};
    if (position >= 2 && position <= boxes - 2)
        return len >= position + 2 ? BoxSpan{len - position - 2, 1} : BoxSpan{0, 0};
    if (position == boxes - 1)
        return len >= boxes + 1 ? BoxSpan{0, len - boxes} : BoxSpan{0, 0};
    return {0, 0};
}

QString digitBoxOf(const QString &s, int position, int boxes)
{
    const auto [at, n] = digitBoxSpan(s.size(), position, boxes);
    return n > 0 ? s.mid(at, n) : QString();
}

QString digitBox(int position, double amount, int boxes) { return digitBoxOf(amountText(amount), position, boxes); }

// Short number text: at most 15 significant digits, no trailing zeros, no negative zero.
QString generalText(double value)
{
    if (value == 0)
        value = 0; // drops the sign of -0
    return QString::number(value, 'g', 15);
}

} // namespace

double RoundHalfUp(int decimals, double value)
{
    if (decimals == -1)
        return value;
    if (decimals < 0 || decimals > 6)
        decimals = 2;
    std::int64_t n = 0;
    long double m = 1;
    if (!RoundedUnits(decimals, value, &n, &m))
        return value; // out of range or not finite: kept
    return static_cast<double>(static_cast<long double>(n) / m);
}

QString AmtToCN(double amount)
{
    const QString s = amountText(amount);
    if (s.isEmpty() || s.size() > 30)
        return QString();

    // Shape: optional "-", "0" or digits not starting with "0", optional "." and digits.
    qsizetype i = 0;
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    QString intDigits, fracDigits;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
        intDigits += s[i++];
    if (intDigits.isEmpty() || (intDigits.size() > 1 && intDigits[0] == QLatin1Char('0')))
        return QString();
    if (i < s.size()) {
        if (s[i] != QLatin1Char('.'))
            return QString();
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
            fracDigits += s[i++];
        if (fracDigits.isEmpty() || i != s.size())
            return QString();
    }
    if (intDigits.size() > 20)
        return QString();
    if (fracDigits.size() == 1)
        fracDigits += QLatin1Char('0');
    const int tenths = fracDigits.isEmpty() ? 0 : fracDigits[0].digitValue();
    const int hundredths = fracDigits.isEmpty() ? 0 : fracDigits[1].digitValue();
    const bool noCents = tenths == 0 && hundredths == 0;
    const bool zeroYuan = intDigits == QLatin1String("0");

    QString out;
    if (negative)
        out += "负";
    const int count = int(intDigits.size());
    bool zeroPending = false;
    for (int k = 0; k < count; ++k) {
        const int p = count - k;
        const int d = intDigits[k].digitValue();
        if (d != 0) {
            if (zeroPending)
                out += "零";
            zeroPending = false;
            out += kDigitWords[d] + unitAt(p);
        } else if (!isGroupBoundary(p)) {
            zeroPending = true;
        } else {
            if (zeroYuan) {
                if (noCents)
                    out += "零元";
            } else if (p == 1) {
                out += "元";
            } else {
                // The group's unit is written only when the group holds a digit.
                bool groupUsed = false;
                for (int q = p + 1; q <= p + 3 && q <= count; ++q)
                    groupUsed = groupUsed || intDigits[count - q] != QLatin1Char('0');
                if (groupUsed)
                    out += unitAt(p);
            }
            zeroPending = false;
        }
    }

    if (noCents) {
        out += "整";
    } else {
        if (tenths != 0)
            out += kDigitWords[tenths] + "角";
        else if (!zeroYuan)
            out += "零";
        if (hundredths != 0)
            out += kDigitWords[hundredths] + "分";
    }
    return out;
}

QString NumToCN(const QString &digit)
{
    if (digit == QLatin1String("-"))
        return "负";
    if (digit.size() == 1 && digit[0] >= QLatin1Char('0') && digit[0] <= QLatin1Char('9'))
        return kDigitWords[digit[0].unicode() - '0'];
    return kDigitWords[0];
}

QString AmtToNum(int position, double amount) { return digitBox(position, amount, 10); }

QString AmountDigitAt(int position, double amount) { return digitBox(position, amount, 14); }

QString QtyToText(double quantity) { return generalText(RoundHalfUp(PointQty, quantity)); }

QString AmtToText(double amount) { return generalText(RoundHalfUp(PointAmt, amount)); }

double StrToFloatLoose(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

double ToAmtPrecision(double value)
{
    // Below 1e9 with at most 6 decimals the rounded amount has at most 15 digits, so its 15-digit
    // text reads back as the double nearest units / 10^decimals: that quotient of two exact
    // doubles, without the text (a line builder calls this many times per note).
    std::int64_t n = 0;
    long double m = 1;
    if (PointAmt >= 0 && PointAmt <= 6 && RoundedUnits(PointAmt, value, &n, &m)
        && std::abs(static_cast<long double>(n)) < m * 1e9L)
        return static_cast<double>(n) / static_cast<double>(m);
    return AmtToText(value).toDouble();
}

const char *const AmountDigitColumns[14] = {"f1", "j1", "y1",  "s1",  "b1",  "q1",  "w1",
                                            "sw1", "bw1", "qw1", "yy1", "sy1", "by1", "qy1"};

QStringList AmountDigits(double amount)
{
    // One-character boxes share texts made once instead of a new one each.
    static const std::array<QString, 128> kOneChar = [] {
        std::array<QString, 128> a;
        for (int c = 0; c < 128; ++c)
            a[c] = QString(QChar(c));
        return a;
    }();
    const QString s = amountText(amount); // written once for all 14 boxes
    QStringList out;
    out.reserve(14);
    for (int p = 0; p < 14; ++p) {
        const auto [at, n] = digitBoxSpan(s.size(), p, 14);
        const char16_t c = n == 1 ? s[at].unicode() : 0;
        out << (n == 0 ? QString() : n == 1 && c < 128 ? kOneChar[c] : s.mid(at, n));
    }
    return out;
}

QString MillionthsSumSql(const QString &column)
{
    return QStringLiteral("ifnull(sum(cast(round(") + column + QStringLiteral("*1000000) as integer)),0)");
}
