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

void UpdateStock(db::Connection &conn, int byLine, int saleSide, int subtract, qint64 key)
{
    // One statement per call, the quantities taken straight from the line rows. A line without
    // a product (typed, not yet linked) matches no product and moves nothing.
    try {
        const QString k = QString::number(key);
        const QString s = subtract ? "-" : "+";
        const QString set = "update aa_goods set curstock=curstock" + s + "d.q,f_curstock=f_curstock" + s + "d.f from ";
        QString from;
        if (byLine)
            from = saleSide ? "(select l.goodsid,l.qty as q,l.f_qty as f from ss_goodsdetail l join ss_sale b on "
                              "b.saleid=l.saleid where b.billstate=0 and l.goodsdetailid=" + k + ")"
                            : "(select l.goodsid,l.qty as q,l.qty as f from pp_purchasedetail l join pp_purchase b on "
                              "b.purchaseid=l.purchaseid where b.billstate=0 and l.purchasedetailid=" + k + ")";
        else // several lines of one product: their sum, so every line counts
            from = saleSide ? "(select goodsid,sum(qty) as q,sum(f_qty) as f from ss_goodsdetail where saleid=" + k
                                  + " group by goodsid)"
                            : "(select goodsid,sum(qty) as q,sum(qty) as f from pp_purchasedetail where purchaseid=" + k
                                  + " group by goodsid)";
        conn.exec(set + from + " as d where aa_goods.goodsid=d.goodsid");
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
        // One pass over the project's notes (covering index) for both figures.
        conn.exec("update aa_company set (t_g_qty,t_c_qty)=(select ifnull(sum(c_g_qty),0),count(saleid) from ss_sale "
                  "where billstate=0 and companyid=" + k + ") where companyid=" + k);
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10011", e);
    }
}
