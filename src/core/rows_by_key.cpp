/*
 * Looks up a batch of keys through a hash in one walk down the table, and deletes a set of rows in
 * one call. Row numbers found are good only until the table changes.
 */
#include "rows_by_key.h"

#include <QHash>

QVector<int> RowsOfKeys(const db::MemTable &t, const QString &keyColumn, const QVector<qint64> &keys)
{
    QVector<int> rows(keys.size(), -1);
    const int key = t.fieldIndex(keyColumn);
    if (key < 0 || keys.isEmpty())
        return rows;
    QHash<qint64, QVector<int>> wanted; // key -> its places in keys
    wanted.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        wanted[keys[i]] << i;
    for (int r = 0; r < t.rowCount() && !wanted.isEmpty(); ++r) {
        const QVariant v = t.value(r, key);
        if (v.isNull())
            continue;
        const auto it = wanted.find(v.toLongLong());
        if (it == wanted.end())
            continue;
        // A repeated key fills each of its places: keys 5, 9, 5 with 5 in row 2 and no 9 give 2,
        // -1, 2.
        for (int i : *it)
            rows[i] = r;
        // Dropping the key keeps its first row and lets the walk stop early.
        wanted.erase(it);
    }
    return rows;
}

void DeleteListRows(db::MemTable &t, const QVector<int> &rows)
{
    int last = -1;
    for (int r : rows)
        if (r >= 0)
            last = r;
    if (last < 0)
        return;
    t.setCurrentRow(last);
    t.deleteRows(rows);
}
