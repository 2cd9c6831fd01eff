/*
 * Reads and edits the cells of a query result in either of its two layouts: the index is checked
 * against the field list first, then against the width of what is stored.
 */
#include "result_set.h"

namespace db {

int ResultSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultSet::value(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= fields.size())
        return {};
    if (byColumns)
        return col < columns.columnCount() ? columns.value(row, col) : QVariant();
    const Row &r = rows[row];
    // A row may hold fewer cells than there are fields; the missing ones read as null.
    return col < r.size() ? r[col] : QVariant();
}

// An unknown name becomes column -1, which the range check turns into a null value.
QVariant ResultSet::value(int row, const QString &name) const { return value(row, fieldIndex(name)); }

void ResultSet::setValue(int row, int col, const QVariant &v)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= fields.size())
        return;
    if (byColumns) {
        if (col < columns.columnCount())
            columns.setValue(row, col, v);
        return;
    }
    Row &r = rows[row];
    if (col < r.size())
        r[col] = v;
}

void ResultSet::removeField(int col)
{
    if (col < 0 || col >= fields.size())
        return;
    // Later columns move down by one in the fields and the cells alike.
    fields.remove(col);
    if (byColumns) {
        if (col < columns.columnCount())
            columns.removeColumn(col);
        return;
    }
    for (Row &r : rows)
        if (col < r.size())
            r.remove(col);
}

} // namespace db
