#pragma once
// Master data that a bill names only by text, completed inside the save's transaction:
// projects and suppliers from their names, products from the lines, dictionary rows from the
// header's texts. New rows carry the remark "[系统自动新增]".
#include <QtGlobal>

namespace db { class Connection; }

// mode 0: delivery-note header (ss_sale, key saleid), also recounts its project's totals;
// 1: delivery-note product line (ss_saledetail); 2: stock-in header (pp_purchase);
// 3: stock-in line (pp_purchasedetail).
// A failure is logged ("B_10008", or the code of the step that failed) and raises the internal
// abort, so the save rolls back instead of committing a bill linked to nothing.
void EnsureBillMasterData(db::Connection &conn, int mode, qint64 key);

// Mode 3 for the stock-in lines with keys firstKey..lastKey (rows a save inserted together):
// one look-up picks the lines that name no product or an unknown unit, and only those are
// completed, in key order.
void EnsurePurchaseLinesMasterData(db::Connection &conn, qint64 firstKey, qint64 lastKey);
