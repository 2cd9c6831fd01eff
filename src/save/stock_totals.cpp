#include "stock_totals.h"

#include <cstring>
#include <stdexcept>

#include "core/error_log.h"
#include "core/record_writers.h"
#include "platform/db/connection.h"

void AbortAfterLogging(const QString &code, const std::exception &e)
{
    if (std::strcmp(e.what(), kCustomAbort) != 0)
        WriteErrorLog(0, -1, 0, code, QString::fromUtf8(e.what()));
    throw std::runtime_error(kCustomAbort);
}

namespace {

// Moves the stock by the lines that `where` selects (alias l, bill alias b), summed per product,
// in one statement. A line without a product matches no product and moves nothing.
void moveStock(db::Connection &conn, int saleSide, int subtract, bool validBillsOnly, const QString &where)
{
    const QString s = subtract ? "-" : "+";
    const QString lines = saleSide
        ? "select l.goodsid,sum(l.qty) as q,sum(l.f_qty) as f from ss_goodsdetail l"
              + QString(validBillsOnly ? " join ss_sale b on b.saleid=l.saleid where b.billstate=0 and " : " where ")
        : "select l.goodsid,sum(l.qty) as q,sum(l.qty) as f from pp_purchasedetail l"
              + QString(validBillsOnly ? " join pp_purchase b on b.purchaseid=l.purchaseid where b.billstate=0 and "
                                       : " where ");
    conn.exec("update aa_goods set curstock=curstock" + s + "d.q,f_curstock=f_curstock" + s + "d.f from (" + lines + where
              + " group by l.goodsid) as d where aa_goods.goodsid=d.goodsid");
}

} // namespace

void UpdateStock(db::Connection &conn, int byLine, int saleSide, int subtract, qint64 key)
{
    if (byLine)
        UpdateStockOfLines(conn, saleSide, subtract, key, key);
    else
        try {
            moveStock(conn, saleSide, subtract, false,
                      (saleSide ? "l.saleid=" : "l.purchaseid=") + QString::number(key));
        } catch (const std::exception &e) {
            AbortAfterLogging("B_10012", e);
        }
}

void UpdateStockOfLines(db::Connection &conn, int saleSide, int subtract, qint64 firstKey, qint64 lastKey)
{
    try {
        moveStock(conn, saleSide, subtract, true,
                  (saleSide ? "l.goodsdetailid" : "l.purchasedetailid")
                      + (firstKey == lastKey ? "=" + QString::number(firstKey)
                                             : " between " + QString::number(firstKey) + " and " + QString::number(lastKey)));
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10012", e);
    }
}

void RefreshProjectTotals(db::Connection &conn, qint64 projectKey)
{
    if (projectKey == 0)
        return;
    try {
        const QString k = QString::number(projectKey);
        // One pass over the project's notes (covering index) for both figures; count(*) since
        // the key is never null, which spares decoding it from every index entry.
        conn.exec("update aa_company set (t_g_qty,t_c_qty)=(select ifnull(sum(c_g_qty),0),count(*) from ss_sale "
                  "where billstate=0 and companyid=" + k + ") where companyid=" + k);
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10011", e);
    }
}
