#pragma once
// The one reading of a figure that an operator types into a number box or a sheet cell holds,
// so a box and an import take, and refuse, the same figures.
#include <QString>

// Figures stay below this in magnitude: beyond it a double no longer keeps two decimals.
constexpr double NumberLimit = 1e12;

enum class NumberReading { Ok, NotANumber, TooLarge };

// A full-width digit, point, minus or comma of a Chinese input method as the plain one; any
// other character as it is.
QChar PlainNumberChar(QChar c);
// The text with PlainNumberChar on every character; blanks go.
QString PlainNumberForms(const QString &text);

// Reads a figure: full-width forms as plain ones, an optional leading minus, digits (commas
// only between thousands: "1,234.5", never "12,5") with at most one point, and an optional
// exponent (the way a sheet writes very small numbers). Anything else, an empty text, "inf" and "nan" included, is NotANumber; a
// value whose magnitude reaches `limit` is TooLarge. *value is set only for Ok.
NumberReading ReadNumberText(const QString &text, double *value, double limit = NumberLimit);

// The largest figure below the limit as a refusal names it: "999,999,999,999.99".
QString NumberLimitText();
