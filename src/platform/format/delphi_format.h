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
// Rounding is half away from zero on the shortest decimal form of the value, so 2.675 with
// "0.00" gives 2.68.
QString formatFloat(const QString &pattern, double value);

// Date patterns, letters in either case: yyyy, yy, m, mm (month; minutes right after h or hh),
// d, dd, h, hh, n, nn, s, ss, z, zzz, am/pm (12-hour clock, written in the pattern's case);
// text in '…' or "…" copied; every other character copied as it stands. An invalid date-time
// gives an empty text.
QString formatDateTime(const QString &pattern, const QDateTime &dt);
