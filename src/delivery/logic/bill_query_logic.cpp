#include "bill_query_logic.h"

#include <QStringList>

#include "core/date_presets.h"
#include "core/families/family_logic.h"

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

bool RefreshBillRow(db::MemTable &list, const QString &keyColumn, int row, const db::MemTable &fresh)
{
    const int src = fresh.locate(keyColumn, list.value(row, keyColumn));
    if (src < 0)
        return false;
    const QVector<db::Field> fields = list.fields();
    for (int c = 0; c < fields.size(); ++c) {
        const int fc = fresh.fieldIndex(fields[c].name);
        if (fc < 0)
            break;
        const QVariant v = fresh.value(src, fc);
        if (list.value(row, c) != v)
            list.setValue(row, c, v);
    }
    return true;
}

void ApplyBillBatch(db::MemTable &list, const QString &keyColumn, const BillBatchOutcome &outcome,
                    const db::MemTable &fresh)
{
    for (qint64 id : outcome.deleted) {
        const int r = list.locate(keyColumn, id);
        if (r < 0)
            continue;
        list.setCurrentRow(r);
        list.deleteCurrent();
    }
    for (qint64 id : outcome.changed) {
        const int r = list.locate(keyColumn, id);
        if (r >= 0)
            RefreshBillRow(list, keyColumn, r, fresh);
    }
    // The page mirrors the database; nothing here is to be saved.
    list.commitChanges();
}
