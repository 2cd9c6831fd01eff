#pragma once
// What the delivery-note query list does without its window: loading a page, the batch state
// change over the selected notes, and re-reading changed rows into the shown page (the bill
// query lists' shared logic on ss_sale).
#include <QString>
#include <QVector>

#include "core/load_dataset.h"
#include "delivery/logic/bill_query_logic.h"
#include "platform/db/mem_table.h"

// Name of the list's column layout (also the captions of the entry frame's inputs).
extern const QString SaleQueryGridName; // "单据查询主项"

// One load of the list: pagedMode 1 one page of PageSize rows, 0 every row; newest first.
// A page load keeps the search's count and page edges in `pages` (see ListPageCache).
void LoadSaleListPage(db::MemTable &target, int pagedMode, int pageNo, const QString &condition,
                      LoadCounts *counts = nullptr, ListPageCache *pages = nullptr);

// Re-reads the notes of `ids` with the list's statement (an empty table when ids is empty).
void ReadSaleRows(db::MemTable &target, const QVector<qint64> &ids);

using SaleBatchOutcome = BillBatchOutcome;

// RunBillStateBatch over delivery notes (kind 0).
SaleBatchOutcome RunSaleStateBatch(int op, const QVector<SelectedBill> &bills, const BillStateChanger &change);

// ApplyBillBatch and RefreshBillRow keyed by saleid.
void ApplySaleBatch(db::MemTable &list, const SaleBatchOutcome &outcome, const db::MemTable &fresh);
bool RefreshSaleRow(db::MemTable &list, int row, const db::MemTable &fresh);
