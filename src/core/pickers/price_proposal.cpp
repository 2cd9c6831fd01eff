/*
 * Turns a price rule number into a unit price: rules 0 to 5 pick from prices copied out of the
 * list's current row, rules 6 to 8 run a one-row query through the loader. The copy is taken
 * first, so the look-up itself needs no access to the list.
 */
#include "price_proposal.h"

#include "core/load_dataset.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"

ProductPriceInfo ProductPriceInfoOf(const db::MemTable &list)
{
    ProductPriceInfo p;
    p.goodsid = list.fieldValue(QStringLiteral("goodsid")).toLongLong();
    p.tablecode = list.fieldValue(QStringLiteral("tablecode")).toString();
    p.price[0] = list.fieldValue(QStringLiteral("price")).toDouble();
    // Field price2 lands in price[1] and price6 in price[5], so a rule from 0 to 5 is the index
    // itself: rule 3 reads price[3], which holds price4.
    for (int i = 2; i <= 6; ++i)
        p.price[i - 1] = list.fieldValue("price" + QString::number(i)).toDouble();
    return p;
}

bool PriceNeedsRead(int policy) { return policy >= 6 && policy <= 8; }

std::optional<double> ProposedPrice(int policy, const ProductPriceInfo &product, qint64 projectKey)
{
    if (policy >= 0 && policy <= 5)
        return product.price[policy];
    // Negative rules and those above 8 end here, so an unknown rule runs no query.
    if (!PriceNeedsRead(policy))
        return 0.0;

    // A table of the caller's own: the look-up runs on a worker.
    db::MemTable t(QStringLiteral("FDM_GoodsPrice"));
    // Newest line first; the line's own price, not the note's. The loader binds nothing: the
    // code is quoted once, last.
    const QString lines = QStringLiteral("ss_saledetail a left join ss_sale b on a.saleid=b.saleid");
    const QString byCode = " a.tablecode='" + SqlQuote(product.tablecode) + "'";
    // The row limit travels in the order text; the highest saledetailid counts as the newest line.
    if (policy == 6)
        LoadDataSet(t, 0, lines, QStringLiteral("a.price"), QStringLiteral("a.saledetailid desc limit 1"), 0, byCode);
    else if (policy == 7)
        LoadDataSet(t, 0, QStringLiteral("aa_goodsprice"), QStringLiteral("price"),
                    QStringLiteral("goodspriceid asc limit 1"), 0,
                    " goodsid=" + QString::number(product.goodsid) + " and companyid=" + QString::number(projectKey));
    else
        LoadDataSet(t, 0, lines, QStringLiteral("a.price"), QStringLiteral("a.saledetailid desc limit 1"), 0,
                    byCode + " and b.companyid=" + QString::number(projectKey));
    if (!t.isActive())
        return std::nullopt;
    return t.rowCount() == 0 ? 0.0 : t.value(0, QStringLiteral("price")).toDouble();
}
