#pragma once
// The user-interface half of saving a delivery note, without the window: the negative-total
// check, the actual volume, the material lines from the mix-ratio template, the product line
// and the totals the save request carries.
#include <QString>

#include "sale_copy.h"
#include "sale_figures.h"

namespace db { class MemTable; }

struct SaleSavePreparation
{
    QString refusal;     // not empty: show it and do not save; nothing else was changed
    double factQty = 0;  // 实际方量 to store (and to show in Edit41)
    SaleSaveTotals totals;
};

// templateLines: the aa_matchnodetail rows of the note's mix-ratio template ordered by
// tablecode (loaded only when note.matchnoId > 0; otherwise any, even a closed table).
// Uses FactQtyType, AmtMinus and the process-wide change rates.
SaleSavePreparation PrepareSaleSave(const SaleHeaderValues &note, const db::MemTable &templateLines,
                                    db::MemTable &productLines, db::MemTable &materials);
