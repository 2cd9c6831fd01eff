#pragma once
// The stock-warning list without its window: every material in use with its stored book and
// actual stock, each classed against the material's limits (below, above or within) with the
// quantity by which it misses the limit, all in one statement over aa_goods.
//
// An empty limit is never crossed (a comparison with null is not true); the limits themselves
// are within; a limit of 0 is a limit. The stock is rounded before it is compared, so a balance
// that drifted to 9.9999999999 is not below a minimum of 10.
#include <QString>

namespace db { class MemTable; }

// The source, the select list (a.*, by_stocktype, by_stockqty, by_f_stocktype, by_f_stockqty,
// by_providertype) and the order of the list.
QString StockWarnSource();
QString StockWarnFields();
QString StockWarnOrder();
// The condition: the search over code, name, mnemonic, model (规格型号), unit and remark (taken
// literally) when not empty, and materials in use only.
QString StockWarnWhere(const QString &search);

// Loads the whole list into `target` (what the window's load does).
void QueryStockWarnList(const QString &search, db::MemTable &target);
