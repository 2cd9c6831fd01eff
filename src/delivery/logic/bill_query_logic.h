#pragma once
// What the bill query lists (送货查询, 入库查询) do without their window: the where part of a
// page load, the batch void / un-void / delete over the selected bills, and copying re-read
// bills into the shown page.
#include <QString>
#include <QVector>
#include <functional>

#include "printing/print_engine.h"
#include "platform/db/mem_table.h"

// The where part of a page load: the search condition, and the date node's condition on
// billdate unless no node or the root 全部 is selected (datePreset empty).
QString BillListCondition(const QString &searchCondition, const QString &datePreset);

// "<keyColumn> in (ids)", or a condition no row meets when ids is empty (the statement still
// runs, so a table read with it gets the list's structure).
QString BillKeysCondition(const QString &keyColumn, const QVector<qint64> &ids);

// Result of a batch void (op 0), un-void (1) or delete (2) over the selected bills.
struct BillBatchOutcome
{
    QString failures;          // "序号n：reason\r\n" per failed row, "操作失败：...！\r\n" on an exception
    QVector<qint64> changed;   // voided or un-voided bills, to re-read
    QVector<qint64> deleted;   // deleted bills, to take off the page
};

using BillStateChanger = std::function<QString(int kind, int op, qint64 key)>;

// Visits the selection from its last entry back to the first, calling change(kind, op, key);
// a failed row is listed and the batch goes on, an exception ends it (rows done before stay
// done). Safe on a worker: it touches no table and no widget.
BillBatchOutcome RunBillStateBatch(int kind, int op, const QVector<SelectedBill> &bills,
                                   const BillStateChanger &change);

// Copies the fresh row of the bill shown in `row` of the list into it, field by field in the
// list's order, up to the first field the fresh row lacks. false when no fresh row matches.
bool RefreshBillRow(db::MemTable &list, const QString &keyColumn, int row, const db::MemTable &fresh);

// The page after a batch: deleted bills leave it, changed ones take their fresh values from
// `fresh`. The page is not reloaded; its change log stays clean.
void ApplyBillBatch(db::MemTable &list, const QString &keyColumn, const BillBatchOutcome &outcome,
                    const db::MemTable &fresh);
