#include "maintenance_log.h"

#include "core/error_log.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "save/bill_state.h"

namespace {
constexpr int kSystemLogFlag = 100;
}

void WriteMaintenanceLog(db::Connection &conn, const QString &text)
{
    // The same row as a bill's state change writes, without a bill.
    WriteBillStateLog(conn, text, QString(), 0, kSystemLogFlag);
}

void WriteMaintenanceLog(const QString &text)
{
    try {
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        WriteMaintenanceLog(conn, text);
        tx.commit();
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), text + QStringLiteral("：") + QString::fromUtf8(e.what()));
    }
}
