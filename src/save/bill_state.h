#pragma once
// Voiding, un-voiding and deleting one delivery note or stock-in bill, each in a transaction
// of its own, with the state re-checked first and stock, project totals and the operation log
// changed together with the bill.
#include <QString>

namespace db { class Connection; }

enum BillStateOp { BillVoid = 0, BillUnvoid = 1, BillDelete = 2 };

// kind 0: delivery note (ss_sale), 1: stock-in bill (pp_purchase). "" on success, otherwise
// the operator's message.
QString ChangeBillState(int kind, int op, qint64 key);

// Operation-log row of a state change on the caller's connection; exceptions pass on.
void WriteBillStateLog(db::Connection &conn, const QString &text, const QString &billCode, qint64 billKey,
                       int logFlag);
