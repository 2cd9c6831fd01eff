/*
 * Builds the SQL of the stock-warning list, so the database does the classing. Source, fields,
 * order and condition come from separate functions that the window and QueryStockWarnList share,
 * and they agree on the aliases a for goods and b for the category.
 */
#include "stock_warn.h"

#include "core/load_dataset.h"
#include "core/sql_like.h"

namespace {

// One stock against the limits: its type text and its deviation. round() keeps binary noise
// of a kept balance out of the comparison.
QString classified(const QString &stock, const QString &what, const QString &alias)
{
    const QString s = QStringLiteral("round(a.%1,6)").arg(stock);
    // With limits 10 and 100, a stock of 7.5 gives 低于 and 2.5, 120 gives 高于 and 20, and 50 gives
    // 正常 and 0. The alias "f_" makes the names by_f_stocktype and by_f_stockqty.
    return QStringLiteral("IIF(%1<a.minstock,'低于%2',IIF(%1>a.maxstock,'高于%2','正常%2')) as by_%3stocktype,"
                          "IIF(%1<a.minstock,round(a.minstock-%1,6),IIF(%1>a.maxstock,round(%1-a.maxstock,6),0)) "
                          "as by_%3stockqty")
        .arg(s, what, alias);
}

} // namespace

QString StockWarnSource()
{
    // The left join keeps materials without a category.
    return QStringLiteral("(aa_goods a left join aa_goodstype b on a.goodstypeid=b.goodstypeid)");
}

QString StockWarnFields()
{
    return QStringLiteral("a.*,") + classified(QStringLiteral("curstock"), QStringLiteral("帐面库存"), QString())
           + QStringLiteral(",") + classified(QStringLiteral("f_curstock"), QStringLiteral("实际库存"), QStringLiteral("f_"))
           + QStringLiteral(",b.name as by_providertype");
}

QString StockWarnOrder() { return QStringLiteral("a.tablecode asc"); }

QString StockWarnWhere(const QString &search)
{
    QString w;
    if (!search.isEmpty()) {
        QStringList parts;
        for (const char *c : {"a.tablecode", "a.name", "a.namecode", "a.goodsmodal", "a.unit_name", "a.remark"})
            parts << SqlLikeContains(QString::fromLatin1(c), search);
        // The brackets keep the or-parts together, so the conditions added below apply to every
        // match.
        w = QStringLiteral(" (") + parts.join(QStringLiteral(" or ")) + QStringLiteral(")");
    } else {
        w = QStringLiteral(" 1=1");
    }
    return w + QStringLiteral(" and a.goodsflag=1 and a.useflag=0");
}

void QueryStockWarnList(const QString &search, db::MemTable &target)
{
    LoadDataSet(target, 0, StockWarnSource(), StockWarnFields(), StockWarnOrder(), 0, StockWarnWhere(search));
}
