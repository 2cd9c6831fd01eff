/*
 * Prepares a note for saving in a fixed order: pending line edits are posted, a refused total ends
 * the work, then the actual volume, material rows, product row and totals follow, each built from
 * the ones before.
 */
#include "sale_save_prep.h"

#include "platform/db/mem_table.h"
#include "sale_material_lines.h"

SaleSavePreparation PrepareSaleSave(const SaleHeaderValues &note, const db::MemTable &templateLines,
                                    db::MemTable &productLines, db::MemTable &materials)
{
    SaleSavePreparation p;
    for (db::MemTable *t : {&productLines, &materials})
        if (t->editState() != db::MemTable::EditState::Browse)
            t->post();

    const SaleFigures &f = note.figures;
    p.totals.totalAmt = f.amount;
    // Checked before any line is rebuilt; a refused result still carries the screen amount in
    // totals.
    p.refusal = SaleAmountRefusal(f.amount);
    if (!p.refusal.isEmpty())
        return p;

    p.factQty = SaleActualQty(f);
    const double cost = BuildMaterialLines(templateLines, note.matchnoId, f.qty, p.factQty, materials);

    SaleProductLineInput in;
    in.matchnoId = note.matchnoId;
    in.goodsId = note.goodsId;
    in.goodsCode = note.goodsNo;
    in.goodsName = note.goodsName;
    in.qty = f.qty;
    in.factQty = p.factQty;
    in.price = f.price;
    FillSaleProductLine(productLines, in, materials.rowCount() > 0, cost);

    p.totals = SaleTotals(productLines, f.amount, f.price, p.factQty);
    return p;
}
