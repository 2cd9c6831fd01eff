#pragma once
// The save request of a delivery note: a new note becomes an insert of its whole header, an
// opened note an update of only the columns whose input differs from the row as loaded; the
// product line and the material lines travel with it, so header, lines, stock and log are
// written in one transaction.
#include <QJsonObject>
#include <QString>

#include "sale_copy.h"
#include "sale_figures.h"

namespace db { class MemTable; }

// What the frame holds at the moment of the save.
struct SaleSaveInput
{
    int editMode = 0; // 0 new note (insert), otherwise the opened note (update)
    int billId = 0;
    bool codeProposed = false; // a new note's code is the frame's untouched proposal
    SaleHeaderValues note;
    SaleSaveTotals totals;
};

// Column list and values text of an insert.
struct SaleInsertTexts
{
    QString fields, values;
};
SaleInsertTexts SaleInsertColumns(const SaleHeaderValues &note, const SaleSaveTotals &totals);

// SET list of an update against the loaded row (current row of master); empty when nothing
// of the header changed.
QString SaleUpdateSet(const SaleHeaderValues &note, const SaleSaveTotals &totals, const db::MemTable &master);

// Builds the request without the detail tables (the builder adds them). Returns false and
// leaves request untouched when an opened note has nothing to save (no header change and no
// cached change of its product line).
bool BuildSaleRequestMaster(const SaleSaveInput &in, const db::MemTable &master,
                            const db::MemTable &productLines, QJsonObject &request);

// Builds the request with both line tables, runs it through the save engine and answers ""
// when saved (a new note's key in newBillId, the code it was saved under in savedCode), "no"
// when an opened note had nothing to save, otherwise the failure text. The delta lists are
// reset in every case.
QString BuildSaleSaveRequest(const SaleSaveInput &in, const db::MemTable &master, const db::MemTable &productLines,
                             const db::MemTable &materialLines, int *newBillId = nullptr,
                             QJsonObject *sentRequest = nullptr, QString *savedCode = nullptr);

// Number text of a value as the request carries it: shortest decimal form, no separators.
QString SaleNumberText(double v);
