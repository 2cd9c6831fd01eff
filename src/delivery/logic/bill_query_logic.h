#pragma once
// What the bill query lists (送货查询, 入库查询) do without their window: the where part of a
// page load, the batch void / un-void / delete over the selected bills, and copying re-read
// bills into the shown page.
#include <QHash>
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

// The page's rows by the value of a column whose rows show figures of one another (the
// project of a delivery note: its running volume and loads, its totals): taken on the
// user-interface thread for the worker that re-reads rows after a change.
struct BillPageGroups
{
    QString keyColumn, groupColumn;  // groupColumn empty: no row depends on another
    QHash<qint64, QString> groupOf;  // bill -> its group (bills without one left out)
    QHash<QString, QVector<qint64>> rowsOf; // group -> the page's bills in it
};
BillPageGroups TakeBillPageGroups(const db::MemTable &list, const QString &keyColumn, const QString &groupColumn);

using BillRowReader = std::function<void(db::MemTable &target, const QVector<qint64> &ids)>;

// After bills were changed (`acted`, re-read) or deleted: reads into `fresh` the acted bills
// and every row of the page in a group one of them was in before or is in now, so that no
// shown figure that depends on them stays old. Deleted bills are not read. Answers the keys
// read, in the page's order of keys given. Safe on a worker: it reads only `page` and the
// database.
QVector<qint64> ReadChangedBillRows(const BillRowReader &read, db::MemTable &fresh, const BillPageGroups &page,
                                    const QVector<qint64> &acted, const QVector<qint64> &deleted);
