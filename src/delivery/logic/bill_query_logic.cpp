#include "bill_query_logic.h"

#include <QSet>
#include <QStringList>

#include "core/date_presets.h"
#include "core/families/family_logic.h"
#include "core/rows_by_key.h"

QString BillListCondition(const QString &searchCondition, const QString &datePreset)
{
    if (datePreset.isEmpty())
        return searchCondition;
    return searchCondition + " and " + DatePresetCondition(datePreset, QStringLiteral("billdate"));
}

QString BillKeysCondition(const QString &keyColumn, const QVector<qint64> &ids)
{
    if (ids.isEmpty())
        return QStringLiteral("1=0");
    QStringList keys;
    for (qint64 id : ids)
        keys << QString::number(id);
    return keyColumn + " in (" + keys.join(',') + ")";
}

BillBatchOutcome RunBillStateBatch(int kind, int op, const QVector<SelectedBill> &bills, const BillStateChanger &change)
{
    QVector<BatchRow> rows;
    rows.reserve(bills.size());
    for (const SelectedBill &b : bills)
        rows.push_back({b.viewRow, b.billId});
    const BatchOutcome done = RunBatchRows(rows, [&](qint64 key) { return change(kind, op, key); });
    BillBatchOutcome out;
    out.failures = done.failures;
    (op == 2 ? out.deleted : out.changed) = done.done;
    return out;
}

namespace {

// Copies fresh row `src` into `row` of the list, field by field in the list's order, up to the
// first field the fresh rows lack.
void copyBillRow(db::MemTable &list, int row, const db::MemTable &fresh, int src)
{
    const QVector<db::Field> fields = list.fields();
    for (int c = 0; c < fields.size(); ++c) {
        const int fc = fresh.fieldIndex(fields[c].name);
        if (fc < 0)
            break;
        const QVariant v = fresh.value(src, fc);
        if (list.value(row, c) != v)
            list.setValue(row, c, v);
    }
}

} // namespace

bool RefreshBillRow(db::MemTable &list, const QString &keyColumn, int row, const db::MemTable &fresh)
{
    const int src = fresh.locate(keyColumn, list.value(row, keyColumn));
    if (src < 0)
        return false;
    copyBillRow(list, row, fresh, src);
    return true;
}

void ApplyBillBatch(db::MemTable &list, const QString &keyColumn, const BillBatchOutcome &outcome,
                    const db::MemTable &fresh)
{
    // Each bill's row is found by its key in one pass and the rows go at once, never a scan or
    // a removal per bill: a batch may be a year's notes on the user-interface thread.
    DeleteListRows(list, RowsOfKeys(list, keyColumn, outcome.deleted));
    const QVector<int> shown = RowsOfKeys(list, keyColumn, outcome.changed);
    const QVector<int> src = RowsOfKeys(fresh, keyColumn, outcome.changed);
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i] >= 0 && src[i] >= 0)
            copyBillRow(list, shown[i], fresh, src[i]);
    // The page mirrors the database; nothing here is to be saved.
    list.commitChanges();
}

namespace {

QString groupText(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

BillPageGroups TakeBillPageGroups(const db::MemTable &list, const QString &keyColumn, const QString &groupColumn)
{
    BillPageGroups g;
    g.keyColumn = keyColumn;
    g.groupColumn = groupColumn;
    const int key = list.fieldIndex(keyColumn), group = groupColumn.isEmpty() ? -1 : list.fieldIndex(groupColumn);
    if (key < 0 || group < 0)
        return g;
    for (int r = 0; r < list.rowCount(); ++r) {
        const QString v = groupText(list.value(r, group));
        if (v.isEmpty())
            continue; // a bill outside every group shows nothing of another
        const qint64 id = list.value(r, key).toLongLong();
        g.groupOf.insert(id, v);
        g.rowsOf[v] << id;
    }
    return g;
}

QVector<qint64> ReadChangedBillRows(const BillRowReader &read, db::MemTable &fresh, const BillPageGroups &page,
                                    const QVector<qint64> &acted, const QVector<qint64> &deleted)
{
    const QSet<qint64> gone(deleted.cbegin(), deleted.cend());
    QSet<QString> groups;
    for (const QVector<qint64> *keys : {&acted, &deleted})
        for (qint64 id : *keys)
            if (const QString g = page.groupOf.value(id); !g.isEmpty())
                groups << g;
    QVector<qint64> ids;
    QSet<qint64> taken;
    auto take = [&](qint64 id) {
        if (!gone.contains(id) && !taken.contains(id)) {
            taken << id;
            ids << id;
        }
    };
    auto takeGroups = [&](const QSet<QString> &gs) {
        for (const QString &g : gs)
            for (qint64 id : page.rowsOf.value(g))
                take(id);
    };
    for (qint64 id : acted)
        take(id);
    takeGroups(groups);
    if (ids.isEmpty())
        return ids;
    read(fresh, ids);
    // A bill moved to another group (an edit changed its project): that group's rows too.
    QSet<QString> moved;
    if (!page.groupColumn.isEmpty() && fresh.hasField(page.groupColumn)) {
        const QVector<int> rows = RowsOfKeys(fresh, page.keyColumn, acted);
        for (int r : rows) {
            const QString g = r >= 0 ? groupText(fresh.value(r, page.groupColumn)) : QString();
            if (!g.isEmpty() && !groups.contains(g))
                moved << g;
        }
    }
    const qsizetype before = ids.size();
    takeGroups(moved);
    if (ids.size() > before)
        read(fresh, ids);
    return ids;
}
