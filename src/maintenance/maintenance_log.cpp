/*
 * Writes system log rows through the bill state log, either within the caller's transaction or, in
 * the text-only form, in a transaction of its own.
 */
#include "maintenance_log.h"

#include "core/error_log.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "save/bill_state.h"

namespace {
constexpr int kSystemLogFlag = 100;
}

void WriteMaintenanceLog(db::Connection &conn, const QString &text, qint64 mark)
{
    // The same row as a bill's state change writes, without a bill.
    WriteBillStateLog(conn, text, QString(), mark, kSystemLogFlag);
}

bool WriteMaintenanceLog(const QString &text)
{
    try {
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        WriteMaintenanceLog(conn, text);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        // The error entry carries the text too, so the event itself is not lost.
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), text + QStringLiteral("：") + QString::fromUtf8(e.what()));
        return false;
    }
}
