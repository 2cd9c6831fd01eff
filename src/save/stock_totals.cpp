#include "stock_totals.h"

#include <cstring>
#include <stdexcept>

#include "core/error_log.h"
#include "core/money.h"
#include "core/record_writers.h"
#include "platform/db/connection.h"

void AbortAfterLogging(const QString &code, const std::exception &e)
{
    if (std::strcmp(e.what(), kCustomAbort) == 0)
        throw std::runtime_error(kCustomAbort);
    if (!dynamic_cast<const LoggedFailure *>(&e))
        WriteErrorLog(0, -1, 0, code, QString::fromUtf8(e.what()));
    throw LoggedFailure(e.what());
}

namespace {

// Moves the stock by each line that `where` selects (alias l, bill alias b, values ?1 and ?2).
// A line without a product matches no product and moves nothing.
void moveStock(db::Connection &conn, int saleSide, int subtract, bool validBillsOnly, const QString &where,
               const QVariantList &values)
{
    // The bill is found by its key; the + keeps any index on the state out of the join (one on
    // billstate alone once drove it through every valid bill).
    const QString lines = saleSide
        ? "select l.goodsid,l.qty,l.f_qty from ss_goodsdetail l"
              + QString(validBillsOnly ? " join ss_sale b on b.saleid=l.saleid where +b.billstate=0 and " : " where ")
        : "select l.goodsid,l.qty,l.qty from pp_purchasedetail l"
              + QString(validBillsOnly ? " join pp_purchase b on b.purchaseid=l.purchaseid where +b.billstate=0 and "
                                       : " where ");
    static const QString take = QStringLiteral("update aa_goods set curstock=curstock-?1,f_curstock=f_curstock-?2 where goodsid=?3");
    static const QString add = QStringLiteral("update aa_goods set curstock=curstock+?1,f_curstock=f_curstock+?2 where goodsid=?3");
    const QString &move = subtract ? take : add;
    // Each line moves its product as it is read, its values bound to the kept update as they
    // are stored (a text in a number column goes in as that text, as it always did).
    conn.forEachRow(lines + where, values, [&](const db::RowCursor &r) {
        if (!r.isNull(0))
            conn.exec(move, {r.value(1), r.value(2), r.value(0)});
    });
}

} // namespace

void UpdateStock(db::Connection &conn, int byLine, int saleSide, int subtract, qint64 key)
{
    if (byLine)
        UpdateStockOfLines(conn, saleSide, subtract, key, key);
    else
        try {
            moveStock(conn, saleSide, subtract, false, saleSide ? "l.saleid=?1" : "l.purchaseid=?1", {key});
        } catch (const std::exception &e) {
            AbortAfterLogging("B_10012", e);
        }
}

void UpdateStockOfLines(db::Connection &conn, int saleSide, int subtract, qint64 firstKey, qint64 lastKey)
{
    try {
        moveStock(conn, saleSide, subtract, true,
                  saleSide ? "l.goodsdetailid between ?1 and ?2" : "l.purchasedetailid between ?1 and ?2",
                  {firstKey, lastKey});
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10012", e);
    }
}

void RefreshProjectTotals(db::Connection &conn, qint64 projectKey)
{
    if (projectKey == 0)
        return;
    try {
        // The project's sums are kept by triggers on ss_sale: by stretch of keys, its wide
        // stretches adding up to its total (a few rows); in a file made before the stretches, in
        // one row per project; a file made before either re-sums the notes (one pass over the
        // covering index), in whole millionths as the kept sums are.
        static const QString fromStretches = QStringLiteral(
            "update aa_company set (t_g_qty,t_c_qty)=(select ifnull(sum(qty_micro),0)/1000000.0,ifnull(sum(trips),0) "
            "from ss_projectstretches where companyid=?1 and shift=16) where companyid=?1");
        static const QString fromTotals = QStringLiteral(
            "update aa_company set (t_g_qty,t_c_qty)=(select ifnull(max(qty_micro),0)/1000000.0,ifnull(max(trips),0) "
            "from ss_projecttotals where companyid=?1) where companyid=?1");
        static const QString fromNotes =
            QStringLiteral("update aa_company set (t_g_qty,t_c_qty)=(select ") + MillionthsSumSql(QStringLiteral("c_g_qty"))
            + QStringLiteral("/1000000.0,count(*) from ss_sale where billstate=0 and companyid=?1) where companyid=?1");
        conn.exec(conn.hasTable(QStringLiteral("ss_projectstretches")) ? fromStretches
                  : conn.hasTable(QStringLiteral("ss_projecttotals"))  ? fromTotals
                                                                        : fromNotes,
                  {projectKey});
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10011", e);
    }
}
