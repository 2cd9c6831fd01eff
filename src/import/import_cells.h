#pragma once
// One sheet row as the row rules read it: the mapping (which sheet column each mapping row
// takes), the cell text of a mapping row, and the cell read as a number.
#include <QString>
#include <QStringList>
#include <QVector>

namespace imp {

struct ImportMapping
{
    int kind = 0;
    QVector<int> columns; // per mapping row: the sheet column, -1 when not mapped
    bool mapped(int row) const { return row >= 0 && row < columns.size() && columns[row] >= 0; }
};

// The cell's text without leading and trailing blanks and control characters ("" when the
// row has no such column).
QString CellText(const QStringList &row, int column);

// The text read as a decimal number (C locale, no separators); false for anything else,
// including an empty text, infinities and NaN.
bool ReadNumber(const QString &text, double *value);

// The reason a number cell fails its row.
QString NotANumberReason(const QString &caption, const QString &text);

// True when every cell of the row is empty after trimming.
bool BlankRow(const QStringList &row);

} // namespace imp
