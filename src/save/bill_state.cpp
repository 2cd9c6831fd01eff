/*
 * Moves a bill between billstate 0 and 2 (voided), or removes it with its lines. ChangeBillState
 * opens its own connection and transaction, tests the present state, changes the bill together
 * with stock and, for delivery notes, the project totals, then writes one log row and commits
 * last. A failure on the way throws past the commit, and the handlers settle the message that is
 * returned.
 */
#include "bill_state.h"

#include <QDateTime>
#include <cstring>
#include <stdexcept>

#include "core/bill_code.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/record_writers.h"
#include "core/storage_reason.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "stock_totals.h"

namespace {

QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

} // namespace

void WriteBillStateLog(db::Connection &conn, const QString &text, const QString &billCode, qint64 billKey, int logFlag)
{
    // Without a key the exception passes on to the caller; in ChangeBillState that is before the
    // commit, so no state change is committed without its log row.
    const int logid = NextTableKey("xt_log", conn);
    if (logid <= 0)
        throw std::runtime_error("no new key for xt_log");
    conn.exec("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values('" + SqlQuote(CurUserName)
              + "','" + nowText() + "','" + SqlQuote(text) + "','" + SqlQuote(billCode) + "'," + QString::number(billKey)
              + "," + QString::number(logFlag) + "," + QString::number(logid) + ")");
}

QString ChangeBillState(int kind, int op, qint64 key)
{
    // Indexed by op, so the order has to follow BillStateOp; the range test comes before the first
    // use.
    static const char *const failures[] = {"作废失败！", "反作废失败！", "删除失败！"};
    if (kind < 0 || kind > 1 || op < 0 || op > 2)
        return QStringLiteral("保存失败！");
    QString result = QString::fromUtf8(failures[op]);
    try {
        const bool sale = kind == 0;
        const QString table = sale ? "ss_sale" : "pp_purchase", keyCol = sale ? "saleid" : "purchaseid";
        const QString k = QString::number(key);
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        // Read before anything changes, because a deletion removes the row and the log still needs
        // the code.
        const QString code = conn.scalar("select billcode from " + table + " where " + keyCol + "=" + k).toString();

        // Only a voided bill can be un-voided, and only one in state 0 can be voided or deleted,
        // so a voided bill has to be un-voided before it can be deleted. The count is also 0 when
        // the bill no longer exists.
        const int needed = op == BillUnvoid ? 2 : 0;
        if (conn.scalar("select count(*) as iCnt from " + table + " where billstate=" + QString::number(needed) + " and "
                        + keyCol + "=" + k).toLongLong() <= 0) {
            result = sale && op == BillDelete ? QStringLiteral("单据已作废或已删除！") : QStringLiteral("单据状态已改变或已删除！");
            throw std::runtime_error(kCustomAbort);
        }
        auto project = [&] { return conn.scalar("select companyid from ss_sale where saleid=" + k).toLongLong(); };
        QString logText;
        switch (op) {
        case BillVoid:
            conn.exec("update " + table + " set billstate=2,zf_name='" + SqlQuote(CurUserName) + "',zfdate='" + nowText()
                      + "' where " + keyCol + "=" + k);
            if (sale) {
                RefreshProjectTotals(conn, project());
                // The fourth argument is 0 here and 1 for a voided stock-in bill; un-voiding flips
                // both. Deletion passes the same values as voiding, as the bill stops counting in
                // either case.
                UpdateStock(conn, 0, 1, 0, key);
            } else {
                UpdateStock(conn, 0, 0, 1, key);
            }
            logText = sale ? QStringLiteral("【作废】单据") : QStringLiteral("【作废】入库单");
            break;
        case BillUnvoid:
            conn.exec("update " + table + " set billstate=0,zf_name='',zfdate=null where " + keyCol + "=" + k);
            if (sale) {
                RefreshProjectTotals(conn, project());
                UpdateStock(conn, 0, 1, 1, key);
            } else {
                UpdateStock(conn, 0, 0, 0, key);
            }
            logText = sale ? QStringLiteral("【反作废】单据") : QStringLiteral("【反作废】入库单");
            break;
        default:
            if (sale) {
                // The project key has to be fetched while the note exists, and its totals
                // recounted once the note is gone. UpdateStock receives only the bill's key, so it
                // runs before the lines are deleted.
                const qint64 company = project();
                UpdateStock(conn, 0, 1, 0, key);
                conn.exec("delete from ss_saledetail where saleid=" + k);
                conn.exec("delete from ss_goodsdetail where saleid=" + k);
                conn.exec("delete from ss_sale where saleid=" + k);
                RefreshProjectTotals(conn, company);
            } else {
                UpdateStock(conn, 0, 0, 1, key);
                conn.exec("delete from pp_purchasedetail where purchaseid=" + k);
                conn.exec("delete from pp_purchase where purchaseid=" + k);
            }
            logText = sale ? QStringLiteral("【删除】单据") : QStringLiteral("【删除】入库单");
            break;
        }
        WriteBillStateLog(conn, logText, code, key, kind);
        // A step may have ended the transaction without throwing; this stops the bill from being
        // reported as changed.
        if (!conn.inTransaction())
            throw std::runtime_error("the transaction ended before its commit");
        tx.commit();
        // Reached only after the commit succeeded; until then the failure text stands.
        result.clear();
    } catch (const LoggedFailure &e) {
        result = FailureText(result, QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        // kCustomAbort only leaves the block: the operator's message is already set, so nothing is
        // logged or added.
        if (std::strcmp(e.what(), kCustomAbort) != 0) {
            WriteErrorLog(0, -1, 0, "B_10001", QString::fromUtf8(e.what()));
            result = FailureText(result, QString::fromUtf8(e.what()));
        }
    } catch (...) {
        WriteErrorLog(0, -1, 0, "B_10001", QStringLiteral("unknown exception"));
    }
    return result;
}
