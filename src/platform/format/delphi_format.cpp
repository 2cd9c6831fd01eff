/*
 * Formats numbers and date-times by pattern strings. A number pattern has up to three useful
 * sections, split at ";", for positive, negative and zero values; a missing or empty one falls
 * back to the first. formatFloat picks the section by sign, rounds the magnitude to the section's
 * decimals, then lets render walk the section and drop the digits into its placeholders. The
 * helpers that report the shown value or the decimals use the same split and analysis, so a change
 * to the pattern rules has to hold for all of them. formatDateTime is separate and scans its
 * pattern once, letter run by letter run.
 */
#include "delphi_format.h"

#include <QStringList>

#include <cmath>
#include <cstdint>

#include "half_up.h"

namespace {

bool isQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// Quote marks stay in the sections, since the later passes need them to tell literals from
// placeholders: 0.00;'a;b' gives 0.00 and 'a;b'. The result has at least one entry, even for an
// empty pattern, so callers may take the first unchecked. An unclosed quote runs to the end.
QStringList splitSections(const QString &pattern)
{
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

// What a section asks for, counted once so that rounding and padding are known before any digit is
// printed.
struct SectionShape
{
    int intPlaceholders = 0;
    int minIntDigits = 0; // placeholders from the first "0" up to the decimal point
    int fracPlaceholders = 0;
    int minFracDigits = 0; // placeholders up to the last "0" after the decimal point
    bool grouping = false;
};

// For #,##0.0# this gives 4 integer placeholders with 1 digit required, 2 fraction placeholders
// with 1 required, and grouping. Quoted characters count for nothing.
SectionShape analyse(const QString &section)
{
    SectionShape shape;
    bool afterPoint = false;
    bool zeroSeen = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++shape.fracPlaceholders;
                if (c == QLatin1Char('0'))
                    shape.minFracDigits = shape.fracPlaceholders;
            } else {
                ++shape.intPlaceholders;
                // Once a "0" is seen, each later integer placeholder is required too: 0## asks for
                // 3 digits.
                zeroSeen = zeroSeen || c == QLatin1Char('0');
                if (zeroSeen)
                    ++shape.minIntDigits;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            shape.grouping = true;
        }
    }
    return shape;
}

// |value|'s 15-digit form rounded half away from zero to `decimals` places, where its units
// pass the 64-bit range: its significant digits and how many of them stand before the point.
void fifteenDigitsRounded(double value, int decimals, QString *digitsOut, int *pointOut)
{
    std::int64_t fifteen = 0;
    int exponent = 0;
    QString digits;
    int point = 0;
    if (FifteenDigits(value, &fifteen, &exponent) && fifteen != 0) {
        digits = QString::number(fifteen);
        // The value is 0.digits × 10^point, so `point` may exceed the digit count or be negative.
        point = int(digits.size()) + exponent;
    }
    // How many leading digits survive the rounding. Below 0 the value is under a tenth of the last
    // shown place and becomes zero; at 0 the first digit alone decides, so 0.006 at 2 decimals
    // still rounds up to 0.01.
    const qsizetype keep = qsizetype(point) + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits[keep] >= QLatin1Char('5');
        digits.truncate(keep);
        if (up) {
            // The carry runs left through the nines: 9.96 at 1 decimal keeps "99", which turns to
            // "00", gains a leading "1" and moves the point to 2, giving 10.0.
            qsizetype i = digits.size() - 1;
            while (i >= 0 && digits[i] == QLatin1Char('9'))
                digits[i--] = QLatin1Char('0');
            if (i >= 0) {
                digits[i] = QChar(digits[i].unicode() + 1);
            } else {
                digits.prepend(QLatin1Char('1'));
                ++point;
            }
        }
    }
    *digitsOut = digits;
    *pointOut = point;
}

// Digits placed around the decimal point (`point` of them before it): the integer digits
// without leading zeros and exactly `decimals` fraction digits.
void placeDigits(const QString &digits, int point, int decimals, QString *intPart, QString *fracPart)
{
    // Positions outside the digits read as 0 on either side: "5" with point -1 and 3 decimals
    // gives the fraction "050".
    QString whole, frac;
    for (int pos = 0; pos < point; ++pos)
        whole += pos < digits.size() ? digits[pos] : QLatin1Char('0');
    for (int k = 0; k < decimals; ++k) {
        const qsizetype pos = qsizetype(point) + k;
        frac += pos >= 0 && pos < digits.size() ? digits[pos] : QLatin1Char('0');
    }
    // A whole part of zero ends up empty; render adds back the zeros the section requires.
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    *intPart = whole;
    *fracPart = frac;
}

// Digits of |value| rounded half away from zero to `decimals` places: integer digits without
// leading zeros ("" for zero) and exactly `decimals` fraction digits.
void roundedDigits(double value, int decimals, QString *intPart, QString *fracPart)
{
    QString digits;
    int point = 0; // digits before the decimal point
    std::int64_t units = 0;
    long double scale = 1;
    // 12.345 at 2 decimals gives units 1235 and point 2, so "12" and "35"; 0.05 gives units 5 and
    // point -1, so "" and "05".
    if (RoundedUnits(decimals, std::fabs(value), &units, &scale)) {
        if (units > 0)
            digits = QString::number(units);
        point = int(digits.size()) - decimals;
    } else {
        fifteenDigitsRounded(value, decimals, &digits, &point);
    }
    placeDigits(digits, point, decimals, intPart, fracPart);
}

// For sections without a placeholder: the quote marks go and all other characters stay, points and
// commas included.
QString literalText(const QString &section)
{
    QString out;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (isQuote(c)) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// Expects digits already rounded to the section's fraction placeholders. Literals keep their place
// between digits: 00-00 shows 1234 as 12-34, and 12345 as 123-45.
QString render(const QString &section, const SectionShape &shape, QString intDigits, QString fracDigits)
{
    while (intDigits.size() < shape.minIntDigits)
        intDigits.prepend(QLatin1Char('0'));
    // Zeros are dropped only from the end and only down to the required count: 1.50 under 0.0#
    // prints 1.5.
    while (fracDigits.size() > shape.minFracDigits && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    QString out;
    const qsizetype len = intDigits.size();
    auto emitIntDigit = [&](qsizetype pos) { // pos counts from the units digit, 1-based
        out += intDigits[len - pos];
        // A comma follows the digits at positions 4, 7 and so on, so 1234567 becomes 1,234,567
        // however the pattern spaces its own commas.
        if (shape.grouping && pos > 1 && (pos - 1) % 3 == 0)
            out += QLatin1Char(',');
    };
    int intIndex = 0, fracIndex = 0;
    bool pointDone = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (isQuote(c)) {
            quote = c;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !pointDone) {
            // The position this placeholder stands for, counted from the units digit; one with no
            // digit to show prints nothing.
            const qsizetype pos = shape.intPlaceholders - intIndex;
            if (intIndex == 0) // digits beyond the placeholders all go to the first one
                for (qsizetype p = len; p > pos; --p)
                    emitIntDigit(p);
            if (pos <= len)
                emitIntDigit(pos);
            ++intIndex;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (fracIndex < fracDigits.size())
                out += fracDigits[fracIndex];
            ++fracIndex;
        } else if (c == QLatin1Char('.')) {
            // analyse counts all placeholders after the first point as fraction ones, so further
            // points are skipped here to match.
            if (pointDone)
                continue;
            pointDone = true;
            // Without integer placeholders the whole part is printed at the point: .00 shows 12.5
            // as 12.50.
            if (shape.intPlaceholders == 0)
                for (qsizetype p = len; p >= 1; --p)
                    emitIntDigit(p);
            // The point goes when no fraction digit is left: 5 under 0.## is "5", not "5.".
            if (!fracDigits.isEmpty())
                out += QLatin1Char('.');
        } else if (c != QLatin1Char(',')) {
            out += c;
        }
    }
    return out;
}

} // namespace

namespace {

// A pattern split into its sections and their shapes. A grid formats a column's cells with one
// pattern: the last one is kept per thread instead of being parsed again for every cell.
struct ParsedPattern
{
    QString pattern;
    QStringList sections;
    // Same order and length as `sections`, so one index serves both.
    QList<SectionShape> shapes;
    // Without it an empty pattern would match the cache before its first fill, when there are no
    // sections to index.
    bool valid = false;
};

// The reference points at the thread's single entry, which the next call with another pattern
// overwrites, so it must not be kept across such a call.
const ParsedPattern &parsedPattern(const QString &pattern)
{
    thread_local ParsedPattern last;
    if (!last.valid || last.pattern != pattern) {
        last.pattern = pattern;
        last.sections = splitSections(pattern);
        last.shapes.clear();
        for (const QString &section : std::as_const(last.sections))
            last.shapes.append(analyse(section));
        last.valid = true;
    }
    return last;
}

} // namespace

// With 0.00;(0.00);'-' the value 5 gives 5.00, -5 gives (5.00), and both 0 and -0.004 give a dash.
QString formatFloat(const QString &pattern, double value)
{
    // No pattern at all: the general form, 15 significant digits.
    if (!std::isfinite(value) || pattern.isEmpty())
        return QString::number(value == 0 ? 0.0 : value, 'g', 15);
    const ParsedPattern &parsed = parsedPattern(pattern);
    const QStringList &sections = parsed.sections;
    auto sectionFor = [&](int index) {
        return index < sections.size() && !sections[index].isEmpty() ? index : 0;
    };

    int index = value > 0 ? 0 : value < 0 ? sectionFor(1) : sectionFor(2);
    const SectionShape *shape = &parsed.shapes[index];
    if (shape->intPlaceholders + shape->fracPlaceholders == 0)
        return literalText(sections[index]);

    QString intDigits, fracDigits;
    roundedDigits(value, shape->fracPlaceholders, &intDigits, &fracDigits);
    const bool showsZero = intDigits.isEmpty() && fracDigits.count(QLatin1Char('0')) == fracDigits.size();
    // A value that rounds to zero moves to the zero section. Its digits are made again, because
    // that section may have another number of decimals.
    if (showsZero && value != 0) {
        index = sectionFor(2);
        shape = &parsed.shapes[index];
        if (shape->intPlaceholders + shape->fracPlaceholders == 0)
            return literalText(sections[index]);
        roundedDigits(0, shape->fracPlaceholders, &intDigits, &fracDigits);
    }
    // The sign is added only when a negative value uses the first section; a negative section of
    // its own shows the sign by its literals. A value shown as zero gets none.
    const bool minus = value < 0 && !showsZero && index == 0;
    return (minus ? QStringLiteral("-") : QString()) + render(sections[index], *shape, intDigits, fracDigits);
}

// Gives the number a reader would take from the cell: 2.345 under 0.00 is 2.35. Answers false,
// leaving *shown untouched, for a value that is not finite or a section that prints only text.
bool shownNumber(const QString &pattern, double value, double *shown)
{
    if (!std::isfinite(value))
        return false;
    if (pattern.isEmpty()) { // the general form: 15 significant digits of the value itself
        *shown = value;
        return true;
    }
    const QStringList sections = splitSections(pattern);
    auto sectionFor = [&](int index) {
        return index < sections.size() && !sections[index].isEmpty() ? index : 0;
    };
    const SectionShape shape = analyse(sections[value > 0 ? 0 : value < 0 ? sectionFor(1) : sectionFor(2)]);
    if (shape.intPlaceholders + shape.fracPlaceholders == 0)
        return false;
    std::int64_t units = 0;
    long double scale = 1;
    if (!RoundedUnits(shape.fracPlaceholders, value, &units, &scale)) {
        *shown = value; // past the 64-bit range at these decimals: the value as it is
        return true;
    }
    // formatFloat switches to the zero section here as well; if that one is plain text, no number
    // is shown.
    if (units == 0 && value != 0) { // shown in the zero section
        if (patternDecimals(sections[sectionFor(2)]) < 0)
            return false;
        *shown = 0;
        return true;
    }
    *shown = units == 0 ? 0.0 : static_cast<double>(static_cast<long double>(units) / scale);
    return true;
}

QString withUnitsDigit(const QString &pattern)
{
    QStringList sections = splitSections(pattern);
    for (QString &section : sections) {
        const SectionShape shape = analyse(section);
        if (shape.intPlaceholders + shape.fracPlaceholders == 0 || shape.minIntDigits > 0)
            continue;
        // The new 0 goes before the point, or after the last # if there is none. One of the two is
        // found: the section has a placeholder, and an integer 0 would have made minIntDigits
        // positive.
        qsizetype at = -1, afterLast = -1;
        QChar quote;
        for (qsizetype i = 0; i < section.size() && at < 0; ++i) {
            const QChar c = section[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (isQuote(c)) {
                quote = c;
            } else if (c == QLatin1Char('.')) {
                at = i;
            } else if (c == QLatin1Char('#')) {
                afterLast = i + 1;
            }
        }
        section.insert(at >= 0 ? at : afterLast, QLatin1Char('0'));
    }
    return sections.join(QLatin1Char(';'));
}

QString formatShownNumber(const QString &pattern, double value)
{
    // The last pattern's form with its units digit, per thread, as formatFloat keeps its parse.
    thread_local QString lastPattern, lastWithDigit;
    thread_local bool valid = false;
    if (!valid || lastPattern != pattern) {
        lastPattern = pattern;
        lastWithDigit = withUnitsDigit(pattern);
        valid = true;
    }
    return formatFloat(lastWithDigit, value);
}

// Looks at the first section only. -1 means it has no placeholders, as distinct from 0 for whole
// numbers; optional places count, so 0.0# gives 2.
int patternDecimals(const QString &pattern)
{
    const SectionShape shape = analyse(splitSections(pattern).constFirst());
    return shape.intPlaceholders + shape.fracPlaceholders == 0 ? -1 : shape.fracPlaceholders;
}

// The same answer for the section the value's sign selects, with formatFloat's fallback to the
// first.
int patternDecimals(const QString &pattern, double value)
{
    const QStringList sections = splitSections(pattern);
    const int index = value > 0 ? 0 : value < 0 ? 1 : 2;
    const QString &section = index < sections.size() && !sections[index].isEmpty() ? sections[index] : sections[0];
    const SectionShape shape = analyse(section);
    return shape.intPlaceholders + shape.fracPlaceholders == 0 ? -1 : shape.fracPlaceholders;
}

QString formatDateTime(const QString &pattern, const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    const QDate date = dt.date();
    const QTime time = dt.time();
    // Searched for in advance, because the hour usually stands before the marker that changes how
    // it prints.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);

    auto number = [](int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };
    QString out;
    QChar lastToken;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern[i];
        if (isQuote(c)) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Tested before single letters, or the m in it would print as a month. The output is cut
        // from the pattern itself and keeps its case: AM/PM at 15:00 gives PM.
        if (pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += pattern.mid(i + (time.hour() >= 12 ? 3 : 0), 2);
            lastToken = QLatin1Char('A');
            i += 5;
            continue;
        }
        QChar token = c.toUpper();
        // Separators leave lastToken alone, so in hh:mm the M still follows an H.
        if (token < QLatin1Char('A') || token > QLatin1Char('Z')) {
            out += c;
            ++i;
            continue;
        }
        // M directly after an hour means minutes: in yyyy-mm-dd hh:mm the first mm is the month,
        // the second the minutes.
        if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
            token = QLatin1Char('N');
        lastToken = token;
        qsizetype count = 1;
        // Compared with `c`, not `token`, which may have just changed from M to N.
        while (i + count < n && pattern[i + count].toUpper() == c.toUpper())
            ++count;
        // Two digits is the widest padding here: ddd prints the day just as dd does.
        const int width = count >= 2 ? 2 : 1;
        switch (token.unicode()) {
        case 'Y':
            out += count <= 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
            break;
        case 'M':
            out += number(date.month(), width);
            break;
        case 'D':
            out += number(date.day(), width);
            break;
        case 'H': {
            int hour = time.hour();
            if (twelveHour) {
                // 0 and 12 both show as 12, and 13 as 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += number(hour, width);
            break;
        }
        case 'N':
            out += number(time.minute(), width);
            break;
        case 'S':
            out += number(time.second(), width);
            break;
        case 'Z':
            // 7 ms prints as 7 for a single z and as 007 for a longer run.
            out += count >= 2 ? number(time.msec(), 3) : QString::number(time.msec());
            break;
        default:
            // Letters with no meaning here are copied as they stand.
            out += pattern.mid(i, count);
            break;
        }
        i += count;
    }
    return out;
}
