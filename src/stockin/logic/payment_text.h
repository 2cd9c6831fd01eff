#pragma once
// The payment notice of a stock-in bill, ready to paste into a message to whoever pays the
// supplier: payer (the own company), payee (the supplier), the lines, the amount and the remark.
// Built from the frame's current inputs and lines; nothing is read from the database.
#include <QString>

#include "stockin/logic/purchase_save.h"

namespace db { class MemTable; }

// Company values come from CompanyName, CompanyPhone and CompanyAdr; the payer's name from
// 付款人 (bill.fkrName), the payee from the supplier and its contact inputs. Lines are those of
// `lines` as they stand (deleted ones left out); an emptied quantity shows as the empty text,
// and an emptied quantity or amount counts as 0 in the total, as in the save.
QString PaymentInfoText(const PurchaseHeaderValues &bill, const db::MemTable &lines);
