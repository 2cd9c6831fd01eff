#pragma once
// Derived numbers kept in step with the bills, inside the caller's transaction: product stock
// (aa_goods.curstock / f_curstock) moved by stock-in lines and delivery-note material lines,
// and a project's delivered volume and load count (aa_company.t_g_qty / t_c_qty).
//
// Both log their failure ("B_10012" stock, "B_10011" totals) and then raise LoggedFailure, so
// the caller rolls its whole transaction back: a save that could not move the stock must not
// commit a bill that the stock does not reflect.
#include <QString>
#include <stdexcept>

namespace db { class Connection; }

// byLine 1: key is a line key, 0: key is a bill key (all its lines).
// saleSide 1: material lines of a delivery note (ss_goodsdetail), 0: stock-in lines.
// subtract 1: take the quantities from stock, 0: add them.
// A single line moves stock only while its bill is valid (billstate 0); the whole-bill form is
// used by the state changes, which decide themselves when a bill's lines count.
void UpdateStock(db::Connection &conn, int byLine, int saleSide, int subtract, qint64 key);

// The by-line form for the lines with keys firstKey..lastKey (rows a save inserted together).
void UpdateStockOfLines(db::Connection &conn, int saleSide, int subtract, qint64 firstKey, qint64 lastKey);

// Sets t_g_qty (sum of c_g_qty) and t_c_qty (count) of the project's valid delivery notes from
// the trigger-kept sums (ss_projectstretches, or ss_projecttotals in a file made before it), so
// totals that went astray are put right. Key 0 does nothing.
void RefreshProjectTotals(db::Connection &conn, qint64 projectKey);

// Raised by AbortAfterLogging: the failure is in the error log already, and what() keeps the
// engine's message, so the operator can be told the reason (a full disk, a read-only file).
class LoggedFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Logs a bookkeeping failure under `code` (unless it is the internal abort or logged already)
// and raises LoggedFailure (the internal abort stays itself), so that the enclosing save or
// state change rolls back.
[[noreturn]] void AbortAfterLogging(const QString &code, const std::exception &e);
