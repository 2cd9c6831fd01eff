/*
 * Reads a typed figure in two steps: the text is brought to plain characters without blanks, then
 * walked once from left to right by an index that must finish exactly at the text's end. The walk
 * checks sign, comma groups, point and exponent itself and copies what it accepts, without the
 * commas, into a second string that Qt converts. The limit is tested last, on the converted value.
 */
#include "number_text.h"

#include <cmath>

#include "delphi_format.h"

QChar PlainNumberChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９')
        return QChar(u'0' + (u - u'０'));
    if (u == u'．' || u == u'。')
        return QLatin1Char('.');
    if (u == u'－')
        return QLatin1Char('-');
    if (u == u'，')
        return QLatin1Char(',');
    return c;
}

QString PlainNumberForms(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += PlainNumberChar(c);
    return out;
}

NumberReading ReadNumberText(const QString &text, double *value, double limit)
{
    const QString t = PlainNumberForms(text);
    const qsizetype n = t.size();
    auto digit = [&t, n](qsizetype k) { return k < n && t[k] >= QLatin1Char('0') && t[k] <= QLatin1Char('9'); };
    qsizetype i = 0;
    if (i < n && t[i] == QLatin1Char('-'))
        ++i;
    // Whole part: digits, or groups of three after a first group of one to three when commas
    // separate thousands ("12,5" is no thousands grouping and no number).
    QString plain = t.left(i);
    int digits = 0, group = 0;
    bool grouped = false;
    for (; i < n && (digit(i) || t[i] == QLatin1Char(',')); ++i) {
        if (t[i] == QLatin1Char(',')) {
            // A comma needs one to three digits before it, and exactly three once an earlier comma
            // was seen, so ",5", "1234,567" and "1,23,456" stop here. In "12,5" the comma passes
            // with a group of 2, and the check after the loop refuses the last group of 1.
            if (group == 0 || group > 3 || (grouped && group != 3))
                return NumberReading::NotANumber;
            grouped = true;
            group = 0;
            continue;
        }
        plain += t[i];
        ++digits;
        ++group;
    }
    if (grouped && group != 3)
        return NumberReading::NotANumber;
    if (i < n && t[i] == QLatin1Char('.')) {
        plain += t[i++];
        for (; digit(i); ++i, ++digits)
            plain += t[i];
    }
    // Digits on either side of the point count, so "5." and ".5" go on while "-" and "." end here.
    if (digits == 0)
        return NumberReading::NotANumber;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        const qsizetype from = i++;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        if (!digit(i))
            return NumberReading::NotANumber;
        while (digit(i))
            ++i;
        plain += t.mid(from, i - from);
    }
    if (i != n)
        return NumberReading::NotANumber;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // Qt reports an overflow as not ok together with an infinity: "1e400" has the form of a
    // number, so it goes on to TooLarge.
    if (!ok && !std::isinf(v))
        return NumberReading::NotANumber;
    if (!std::isfinite(v) || std::fabs(v) >= limit)
        return NumberReading::TooLarge;
    *value = v;
    return NumberReading::Ok;
}

QString NumberLimitText() { return formatFloat(QStringLiteral("#,##0.00"), NumberLimit - 0.01); }
