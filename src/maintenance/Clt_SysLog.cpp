/*
 * Describes the operation log table in one LogListSpec and hands it to the list window base, so
 * the class adds nothing but its object name.
 */
#include "Clt_SysLog.h"

namespace {
LogListSpec sysLogSpec()
{
    LogListSpec s;
    s.caption = QStringLiteral("系统日志");
    s.gridName = QStringLiteral("系统日志");
    s.source = QStringLiteral("xt_log a");
    s.table = QStringLiteral("xt_log");
    s.keyField = QStringLiteral("logid");
    // Highest logid first.
    s.order = QStringLiteral("logid desc");
    s.dateField = QStringLiteral("opdate");
    s.search = true;
    s.mdi = true;
    return s;
}
} // namespace

TFrm_Clt_SysLog::TFrm_Clt_SysLog(QWidget *owner) : TFrm_LogListBase(sysLogSpec(), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_SysLog"));
}
