#include "rows_by_key.h"

#include <QHash>
#include <algorithm>
#include <functional>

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
        for (int i : *it)
            rows[i] = r;
        wanted.erase(it);
    }
    return rows;
}

void ActOnRowsFromBottom(db::MemTable &t, const QVector<int> &rows, const std::function<void(int row)> &act)
{
    int last = -1;
    QVector<int> order;
    order.reserve(rows.size());
    for (int r : rows)
        if (r >= 0) {
            order << r;
            last = r;
        }
    if (order.isEmpty())
        return;
    std::sort(order.begin(), order.end(), std::greater<int>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    int goneAbove = 0; // removed rows above the last one given
    for (int r : order) {
        const int before = t.rowCount();
        act(r);
        if (t.rowCount() < before && r < last)
            ++goneAbove;
    }
    t.setCurrentRow(qMin(last - goneAbove, t.rowCount() - 1));
}
