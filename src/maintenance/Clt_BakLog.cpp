/*
 * Describes the backup log to TFrm_LogListBase, which does all the work; this class adds only its
 * name.
 */
#include "Clt_BakLog.h"

namespace {
LogListSpec bakLogSpec()
{
    LogListSpec s;
    s.caption = QStringLiteral("备份日志");
    s.gridName = QStringLiteral("备份日志");
    s.source = QStringLiteral("xt_baklog");
    s.table = QStringLiteral("xt_baklog");
    s.keyField = QStringLiteral("baklogid");
    s.order = QStringLiteral("baklogid desc");
    // Newest first: the highest baklogid leads.
    s.dateField = QStringLiteral("bakdate");
    s.deleteFiles = true;
    s.deleteQuestion = QStringLiteral("是否确定删除？备份文件将同时被删除，请慎重！");
    return s;
}
} // namespace

TFrm_Clt_BakLog::TFrm_Clt_BakLog(QWidget *owner) : TFrm_LogListBase(bakLogSpec(), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_BakLog"));
}
