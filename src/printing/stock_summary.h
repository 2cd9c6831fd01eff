#pragma once
// What the stock summary computes, without its window: for every raw material (goodsflag 1)
// that matches the search, the opening stock before the range, the stock-in and stock-out
// within it and the closing stock, as quantities and amounts and with the stock-out side's
// actual figures, summed afresh from the non-voided stock-in lines and delivery notes'
// material lines. Dates compare by their day: the range holds its first and last day whole.
//
// The lines are read in two passes (stock-in, stock-out), each summing the opening and the
// range at once, and joined to the materials here; every figure is rounded, so movements
// that cancel out give 0 and the idle filter hides the material.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/result_set.h"

namespace db { class MemTable; }

// The sixteen figures in their order.
const QStringList &StockFigureFields();

// " goodsflag=1", and the search over code, name, mnemonic, model (规格型号) and remark when it
// is on and not empty (the text taken literally).
QString StockGoodsWhere(bool searchOn, const QString &text);

// One row per material in code order: by_id, tablecode, name, goodsmodal, goodsflag,
// unit_name, by_goodstype and the sixteen figures (never null). A start after the end gives
// nothing in the range and a closing equal to the opening. "" or the failure (logged).
QString QueryStockSummary(const QString &goodsWhere, const QDate &begin, const QDate &end, db::ResultSet *out);

// Tests only: runs between the reads of the opening and of the closing sums.
extern std::function<void()> StockSummaryBetweenReadsHook;

// The statement as one select with four grouped sub-selects (the figures unrounded): what the
// staged load stands in for, kept for comparisons.
QString StockSummaryOneStatement(const QString &goodsWhere, const QDate &begin, const QDate &end);

// The idle-material filter: a row passes when one of its figures is not 0.
bool StockRowMoves(const db::MemTable &table, int row);
// Sets or clears the filter on the table.
void StockIdleFilter(db::MemTable &table, bool on);

// The heading of a run: "按" + the date type + "统计".
QString StockSummaryHeading(const QString &dateType);
