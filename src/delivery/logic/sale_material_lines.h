#pragma once
// The lines a delivery note saves besides its header: the raw-material lines derived from the
// chosen mix-ratio template (materials per cubic metre × this load's volumes) and the note's
// one product line.
#include <QString>
#include <QVariant>
#include <functional>
#include <span>

namespace db { class MemTable; }

// Replaces every row of materials (ss_goodsdetail rows) by one row per template line
// (aa_matchnodetail rows, in their order): qty and f_qty are the line's quantity per m³ times
// the volume and the actual volume, price and descriptive columns come from the line, amounts
// and digit columns are computed. Returns the template's cost per m³ (Σ price × qty).
// A matchnoId of 0 leaves no material lines and returns 0.
double BuildMaterialLines(const db::MemTable &templateLines, int matchnoId, double qty,
                          double factQty, db::MemTable &materials);

// The lines BuildMaterialLines writes, handed one by one to `line` instead: the positions of
// their values among the columns of `materials` (which only gives the columns) and the values.
// Columns not named stay null. Returns the template's cost per m³.
using MaterialLineSink = std::function<void(std::span<const int> columns, std::span<const QVariant> values)>;
double ForEachMaterialLine(const db::MemTable &templateLines, int matchnoId, double qty, double factQty,
                           const db::MemTable &materials, const MaterialLineSink &line);

// What the entry frame puts into the product line at a save.
struct SaleProductLineInput
{
    int matchnoId = 0;
    int goodsId = 0;
    QString goodsCode; // TextHint of Box_Goods
    QString goodsName;
    double qty = 0, factQty = 0, price = 0;
};

// Edits the first product line (appends one when there is none), writes the input and, when
// the note has material lines and their cost per m³ is not 0, that cost as the cost price
// (otherwise the line keeps the product's own cost price); amounts follow.
void FillSaleProductLine(db::MemTable &productLines, const SaleProductLineInput &in,
                         bool haveMaterialLines, double materialCost);
