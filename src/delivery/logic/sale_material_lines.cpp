#include "sale_material_lines.h"

#include <iterator>

#include "platform/db/mem_table.h"
#include "sale_figures.h"

namespace {

double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

const char *const kCopiedColumns[] = {"goodsid",   "tablecode", "name",      "goodsmodal",
                                      "unit_name", "d_remark",  "suserdef1", "suserdef2",
                                      "suserdef3", "suserdef4", "suserdef5", "suserdef6"};

} // namespace

double BuildMaterialLines(const db::MemTable &tpl, int matchnoId, double qty, double factQty,
                          db::MemTable &materials)
{
    if (materials.editState() != db::MemTable::EditState::Browse)
        materials.cancel();
    while (materials.rowCount() > 0) {
        materials.setCurrentRow(0);
        materials.deleteCurrent();
    }
    if (matchnoId <= 0)
        return 0;

    // Positions looked up once for all lines: by name they would be searched per line and column.
    constexpr int kCopied = int(std::size(kCopiedColumns));
    int from[kCopied], to[kCopied];
    for (int i = 0; i < kCopied; ++i) {
        from[i] = tpl.fieldIndex(QLatin1StringView(kCopiedColumns[i]));
        to[i] = materials.fieldIndex(QLatin1StringView(kCopiedColumns[i]));
    }
    const int tplQty = tpl.fieldIndex(QStringLiteral("qty")), tplPrice = tpl.fieldIndex(QStringLiteral("price"));
    const int matchno = materials.fieldIndex(QStringLiteral("matchnoid"));
    const MaterialAmountColumns amounts = MaterialAmountColumnsOf(materials);

    double cost = 0;
    for (int r = 0; r < tpl.rowCount(); ++r) {
        const double perM3 = num(tpl.value(r, tplQty));
        const double price = num(tpl.value(r, tplPrice));
        materials.append();
        materials.setFieldValue(matchno, matchnoId);
        for (int i = 0; i < kCopied; ++i)
            materials.setFieldValue(to[i], tpl.value(r, from[i]));
        materials.setFieldValue(amounts.qty, qty * perM3);
        materials.setFieldValue(amounts.fQty, factQty * perM3);
        materials.setFieldValue(amounts.price, price);
        WriteMaterialLineAmounts(materials, amounts); // the table's own hook, if set, gives the same
        materials.post();
        cost += price * perM3;
    }
    return cost;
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
    SaleLineBeforePost(lines);
    lines.post();
}
