#include "maintenance_log.h"

#include <QDateTime>
#include <stdexcept>

#include "core/bill_code.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "platform/db/connection.h"

namespace {
constexpr int kSystemLogFlag = 100;
}

void WriteMaintenanceLog(db::Connection &conn, const QString &text)
{
    const int logid = NextTableKey(QStringLiteral("xt_log"), conn);
    if (logid <= 0)
        throw std::runtime_error("no new key for xt_log");
    conn.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid) "
                             "values(?1,?2,?3,'',0,?4,?5)"),
              {CurUserName, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text,
               kSystemLogFlag, logid});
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
