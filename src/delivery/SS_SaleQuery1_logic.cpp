/*
 * Binds the shared loading, batch and refresh functions to delivery notes by fixing their source,
 * key and kind. Both loads use the same fields, order and running totals, so rows re-read after a
 * change fit the page already shown.
 */
#include "SS_SaleQuery1_logic.h"

#include "core/globals.h"
#include "core/running_totals.h"

const QString SaleQueryGridName = QStringLiteral("单据查询主项");

void LoadSaleListPage(db::MemTable &target, int pagedMode, int pageNo, const QString &condition, LoadCounts *counts,
                      ListPageCache *pages)
{
    LoadDataSet(target, pagedMode, SaleListFrom, SaleListStagedFields, QStringLiteral("saleid desc"), pageNo, condition,
                counts, pages, FillRunningTotals);
}

void ReadSaleRows(db::MemTable &target, const QVector<qint64> &ids)
{
    // Loads unpaged and passes no counts or page cache, so a re-read leaves those of the current
    // search untouched.
    LoadDataSet(target, 0, SaleListFrom, SaleListStagedFields, QStringLiteral("saleid desc"), 1,
                BillKeysCondition(QStringLiteral("b.saleid"), ids), nullptr, nullptr, FillRunningTotals);
}

SaleBatchOutcome RunSaleStateBatch(int op, const QVector<SelectedBill> &bills, const BillStateChanger &change)
{
    return RunBillStateBatch(0, op, bills, change);
}

void ApplySaleBatch(db::MemTable &list, const SaleBatchOutcome &outcome, const db::MemTable &fresh)
{
    ApplyBillBatch(list, QStringLiteral("saleid"), outcome, fresh);
}

bool RefreshSaleRow(db::MemTable &list, int row, const db::MemTable &fresh)
{
    return RefreshBillRow(list, QStringLiteral("saleid"), row, fresh);
}
