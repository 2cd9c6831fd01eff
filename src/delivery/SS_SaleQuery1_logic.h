#pragma once
// What the delivery-note query list does without its window: loading a page, the batch state
// change over the selected notes, and re-reading changed rows into the shown page.
#include <QString>
#include <QVector>
#include <functional>

#include "core/load_dataset.h"
#include "printing/print_engine.h"
#include "platform/db/mem_table.h"

// Name of the list's column layout (also the captions of the entry frame's inputs).
extern const QString SaleQueryGridName; // "单据查询主项"

// One load of the list: pagedMode 1 one page of PageSize rows, 0 every row; newest first.
// A page load keeps the search's count and page edges in `pages` (see ListPageCache).
void LoadSaleListPage(db::MemTable &target, int pagedMode, int pageNo, const QString &condition,
                      LoadCounts *counts = nullptr, ListPageCache *pages = nullptr);

// Re-reads the notes of `ids` with the list's statement (an empty table when ids is empty).
void ReadSaleRows(db::MemTable &target, const QVector<qint64> &ids);

// Result of a batch void (op 0), un-void (1) or delete (2) over the selected notes.
struct SaleBatchOutcome
{
    QString failures;          // "序号n：reason\r\n" per failed row, "操作失败：...！\r\n" on an exception
    QVector<qint64> changed;   // voided or un-voided notes, to re-read
    QVector<qint64> deleted;   // deleted notes, to take off the page
};

using BillStateChanger = std::function<QString(int kind, int op, qint64 key)>;

// Visits the selection from its last entry back to the first; a failed row is listed and the
// batch goes on, an exception ends it (rows done before stay done). Safe on a worker.
SaleBatchOutcome RunSaleStateBatch(int op, const QVector<SelectedBill> &bills, const BillStateChanger &change);

// The page after a batch: deleted notes leave it, changed ones take their fresh values from
// `fresh` (rows of ReadSaleRows). The page is not reloaded; its change log stays clean.
void ApplySaleBatch(db::MemTable &list, const SaleBatchOutcome &outcome, const db::MemTable &fresh);

// Copies the fresh row of the note shown in `row` of the list into it, field by field in the
// list's order, up to the first field the fresh row lacks. false when no fresh row matches.
bool RefreshSaleRow(db::MemTable &list, int row, const db::MemTable &fresh);
