#pragma once
// Number and date patterns in the Delphi style that grid configurations, templates and
// settings store; the one place where the program turns them into text.
#include <QDateTime>
#include <QString>

// Number patterns: "0" digit, "#" optional digit, "." decimal point, "," thousands grouping
// anywhere in the section, text in '…' or "…" copied, every other character copied as it
// stands ("%" is plain text, no scaling). Up to three sections "positive;negative;zero"; an
// absent or empty section falls back to the first, a negative value then getting a leading
// "-". A value that rounds to zero is formatted as zero. A pattern without digit placeholders
// gives its own text; an empty pattern the general form (up to 15 significant digits).
// Rounding is the figures' one rule (RoundedUnits): the value's 15-digit decimal half away from
// zero, so with "0.00" 2.675 gives 2.68, a sum held as 301.47499999999997 gives 301.48 and
// 0.0149999999999 gives 0.01, as its total does.
QString formatFloat(const QString &pattern, double value);

// The pattern with a "0" put before the decimal point (after the last digit placeholder when
// there is no point) of each section whose integer part has none, so that a number always shows
// its units digit: "#.####" shows 0.4 as "0.4" and 0 as "0", where Delphi gives ".4" and "".
// Sections without digit placeholders stay as they are.
QString withUnitsDigit(const QString &pattern);

// A number as the program's cells, boxes and lists show it: in the pattern, with the units
// digit always kept (withUnitsDigit).
QString formatShownNumber(const QString &pattern, double value);

// The number `pattern` shows for `value` (formatFloat's section and rounding), for a file that
// holds the figure rather than its text; false where the section shows no number (a text
// only, such as an empty zero section) or the value is not finite.
bool shownNumber(const QString &pattern, double value, double *shown);

// Digit placeholders after the decimal point of the pattern's first section: the most decimals
// it shows; -1 when it has no digit placeholders.
int patternDecimals(const QString &pattern);

// The same for the section `value` is written in by its sign (positive; negative; zero).
int patternDecimals(const QString &pattern, double value);

// Date patterns, letters in either case: yyyy, yy, m, mm (month; minutes right after h or hh),
// d, dd, h, hh, n, nn, s, ss, z, zzz, am/pm (12-hour clock, written in the pattern's case);
// text in '…' or "…" copied; every other character copied as it stands. An invalid date-time
// gives an empty text.
QString formatDateTime(const QString &pattern, const QDateTime &dt);
