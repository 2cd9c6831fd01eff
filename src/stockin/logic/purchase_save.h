#pragma once
// Saving a stock-in bill without the window: the checks and totals read on the user-interface
// thread, the line amount, and the save request of a new bill (insert of the whole header) or
// of an opened one (update of only the changed columns); the cached line changes travel in
// the same request, so header, lines, stock and log are written in one transaction.
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <functional>

#include "platform/db/literal_insert.h"

namespace db { class MemTable; }

// The header inputs as the frame holds them at the moment of the save.
struct PurchaseHeaderValues
{
    QDate billDate;
    QString billCode;
    qint64 providerId = 0; // the picked supplier's key, 0 for a typed name
    QString csName, linkman, phone, adr, zgName, kjName, fkrName, ywyName, departmentName, fkfsName, remark;
};

struct PurchaseSaveInput
{
    int editMode = 0; // 0 new bill (insert), otherwise the opened bill (update)
    int billId = 0;
    bool codeProposed = false; // a new bill's code is the frame's untouched proposal
    PurchaseHeaderValues bill;
    double totalQty = 0, totalAmt = 0;
};

// Before-post hook of the lines: amt = qty × price at the amount decimals, and its digit
// columns. An emptied quantity or price counts as 0.
bool PurchaseLineBeforePost(db::MemTable &line);

// A cell's number: an empty or unreadable text counts as 0.
double PurchaseCellNumber(const QVariant &v);

struct PurchaseTotals
{
    double qty = 0, amt = 0;
};
// Sums of qty and amt over the current lines (deleted lines are not counted).
PurchaseTotals PurchaseLineTotals(const db::MemTable &lines);

// The checks of 保存 in their order; the first failure's message, or "" when the bill may be
// saved. supplierCaption: the caption of the supplier box as shown (e.g. "厂商名称：").
QString PurchaseSaveRefusal(const PurchaseHeaderValues &bill, const db::MemTable &lines,
                            const QString &supplierCaption, const PurchaseTotals &totals);

// A new bill's header: its column list and its values, bound by the engine as they are.
struct PurchaseInsertTexts
{
    QString fields;
    db::LiteralList values;
};
PurchaseInsertTexts PurchaseInsertColumns(const PurchaseHeaderValues &bill, double totalQty, double totalAmt);
// SET list against the loaded row (current row of master); empty when nothing changed.
QString PurchaseUpdateSet(const PurchaseHeaderValues &bill, double totalQty, double totalAmt,
                          const db::MemTable &master);

// Builds the request, runs it through the save engine and answers "" when saved (a new bill's
// key in newBillId, the code it was saved under in savedCode), "no" when an opened bill had nothing to save, otherwise the failure text
// ("保存失败！" when there was no reply or anything failed on the way, also before the request
// existed). The delta lists are reset in every case.
// Called, when set, after the header texts are built and before the request exists: lets the
// tests fail that step.
extern std::function<void()> PurchaseHeaderTextsBuilt;
QString BuildPurchaseSaveRequest(const PurchaseSaveInput &in, const db::MemTable &master, const db::MemTable &lines,
                                 int *newBillId = nullptr, QJsonObject *sentRequest = nullptr,
                                 QString *savedCode = nullptr);
