#pragma once
// The length a search or condition box takes. A search text is a LIKE pattern, which SQLite
// refuses beyond its pattern limit; a box that cuts a pasted text short says so, so a search
// for the part kept is never mistaken for the whole.
#include <QString>

class QLineEdit;

constexpr int SearchTextMaxLength = 100;

// "查询条件过长！..." naming the limit.
QString SearchTooLongText(int maxLength);

// Limits the box to `maxLength` characters; typing or pasting beyond it shows SearchTooLongText.
void LimitSearchBox(QLineEdit *box, int maxLength = SearchTextMaxLength);
