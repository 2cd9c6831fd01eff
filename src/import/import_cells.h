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

// A number cell read by the rule of the entry boxes (ReadNumberText: full-width digits read as
// digits, commas only between thousands, below NumberLimit): "" with *value set, or the reason its
// row fails, naming the cell's field: not a number, too large, or below 0 where
// `negativeAllowed` is false (an editor would keep such a figure at 0; an import never changes
// a figure silently).
QString ReadNumberCell(const QString &caption, const QString &text, bool negativeAllowed, double *value);

// True when every cell of the row is empty after trimming.
bool BlankRow(const QStringList &row);

} // namespace imp
