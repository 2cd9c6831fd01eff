/*
 * Derives the raw-material rows of a delivery note from its mix-ratio template and fills the
 * note's single product row. ForEachMaterialLine computes each row once and passes it to a sink;
 * BuildMaterialLines is such a sink, writing into a table it has emptied first. The returned cost
 * per cubic metre then goes to FillSaleProductLine as the cost price, so the material rows are
 * built before the product row.
 */
#include "sale_material_lines.h"

#include <iterator>

#include "core/money.h"
#include "platform/db/mem_table.h"
#include "sale_figures.h"

namespace {

double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

const char *const kCopiedColumns[] = {"goodsid",   "tablecode", "name",      "goodsmodal",
                                      "unit_name", "d_remark",  "suserdef1", "suserdef2",
                                      "suserdef3", "suserdef4", "suserdef5", "suserdef6"};

} // namespace

double ForEachMaterialLine(const db::MemTable &tpl, int matchnoId, double qty, double factQty,
                           const db::MemTable &materials, const MaterialLineSink &line)
{
    if (matchnoId <= 0)
        return 0;

    // Positions looked up once for all lines: by name they would be searched per line and column.
    constexpr int kCopied = int(std::size(kCopiedColumns));
    constexpr int kDigits = 14;
    // Slots of one row, shared by to and v: with 12 copied columns, Matchno is 0, Copied 1 to 12,
    // Qty 13, FAmt 17, and the 14 digits start at 18, giving a Count of 32. Both arrays must keep
    // this layout, as the sink pairs them by position.
    enum : int { Matchno, Copied, Qty = Copied + kCopied, FQty, Price, Amt, FAmt, Digits, Count = Digits + kDigits };
    int from[kCopied], to[Count];
    for (int i = 0; i < kCopied; ++i) {
        from[i] = tpl.fieldIndex(QLatin1StringView(kCopiedColumns[i]));
        to[Copied + i] = materials.fieldIndex(QLatin1StringView(kCopiedColumns[i]));
    }
    const int tplQty = tpl.fieldIndex(QStringLiteral("qty")), tplPrice = tpl.fieldIndex(QStringLiteral("price"));
    const MaterialAmountColumns amounts = MaterialAmountColumnsOf(materials);
    to[Matchno] = materials.fieldIndex(QStringLiteral("matchnoid"));
    to[Qty] = amounts.qty;
    to[FQty] = amounts.fQty;
    to[Price] = amounts.price;
    to[Amt] = amounts.amt;
    to[FAmt] = amounts.fAmt;
    for (int p = 0; p < kDigits; ++p)
        to[Digits + p] = amounts.digits[p];

    // One buffer serves every row, so the spans given to the sink show this row's values only
    // until it returns.
    QVariant v[Count];
    v[Matchno] = matchnoId;
    double cost = 0;
    for (int r = 0; r < tpl.rowCount(); ++r) {
        const double perM3 = num(tpl.value(r, tplQty));
        const double price = num(tpl.value(r, tplPrice));
        for (int i = 0; i < kCopied; ++i)
            v[Copied + i] = tpl.value(r, from[i]);
        const double lineQty = qty * perM3, lineFQty = factQty * perM3;
        v[Qty] = lineQty;
        v[FQty] = lineFQty;
        v[Price] = price;
        // As WriteMaterialLineAmounts reads them back: a column the table lacks reads as 0.
        const double p = amounts.price >= 0 ? price : 0;
        // With 8 m³, 0.35 per m³ and a price of 100, lineQty is 2.8 and the amount 280.
        const double amt = ToAmtPrecision((amounts.qty >= 0 ? lineQty : 0) * p);
        v[Amt] = amt;
        v[FAmt] = ToAmtPrecision((amounts.fQty >= 0 ? lineFQty : 0) * p);
        const QStringList digits = AmountDigits(amt);
        for (int d = 0; d < kDigits; ++d)
            v[Digits + d] = digits[d];
        line(to, v);
        // The cost leaves the volume out: the same line adds 100 × 0.35 = 35.
        cost += price * perM3;
    }
    return cost;
}

double BuildMaterialLines(const db::MemTable &tpl, int matchnoId, double qty, double factQty,
                          db::MemTable &materials)
{
    // A half-edited row is dropped rather than posted, since every row is deleted next.
    if (materials.editState() != db::MemTable::EditState::Browse)
        materials.cancel();
    // Deleting always at row 0 needs no index that shifts as the table shrinks.
    while (materials.rowCount() > 0) {
        materials.setCurrentRow(0);
        materials.deleteCurrent();
    }
    // Each line is written in one go: per column, a setter's locks cost more than the value.
    return ForEachMaterialLine(tpl, matchnoId, qty, factQty, materials,
                               [&materials](std::span<const int> to, std::span<const QVariant> values) {
                                   materials.append();
                                   materials.setFieldValues(to, values);
                                   materials.post(); // the table's own hook, if set, gives the same amounts
                               });
}

void FillSaleProductLine(db::MemTable &lines, const SaleProductLineInput &in, bool haveMaterialLines,
                         double materialCost)
{
    if (lines.editState() != db::MemTable::EditState::Browse)
        lines.post();
    if (lines.rowCount() == 0) {
        lines.append();
    } else {
        lines.first();
        lines.edit();
    }
    lines.setFieldValue("matchnoid", in.matchnoId);
    lines.setFieldValue("goodsid", in.goodsId);
    lines.setFieldValue("tablecode", in.goodsCode);
    lines.setFieldValue("name", in.goodsName);
    lines.setFieldValue("qty", in.qty);
    lines.setFieldValue("f_qty", in.factQty);
    lines.setFieldValue("price", in.price);
    if (haveMaterialLines && materialCost != 0)
        lines.setFieldValue("costprice", materialCost);
    // Called directly so that the amounts are computed from the fields just set, whether or not
    // the table has this hook installed.
    SaleLineBeforePost(lines);
    lines.post();
}
