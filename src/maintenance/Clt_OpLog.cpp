/*
 * Sets up TFrm_LogListBase as a plain list of one bill's log rows, without paging or deleting.
 */
#include "Clt_OpLog.h"

namespace {
LogListSpec opLogSpec()
{
    LogListSpec s;
    s.caption = QStringLiteral("操作日志");
    s.gridName = QStringLiteral("操作日志");
    s.source = QStringLiteral("xt_log");
    s.table = QStringLiteral("xt_log");
    s.keyField = QStringLiteral("logid");
    s.order = QStringLiteral("logid asc");
    s.pager = false;
    s.deleting = false;
    return s;
}
} // namespace

TFrm_Clt_OpLog::TFrm_Clt_OpLog(int billId, int billKind, QWidget *owner)
    : TFrm_LogListBase(opLogSpec(), owner), BillId(billId), BillKind(billKind)
{
    setObjectName(QStringLiteral("Frm_Clt_OpLog"));
    // Narrows the list to the bill: id 17 of kind 1 gives "billid=17 and logflag=1".
    ExtraCond = "billid=" + QString::number(billId) + " and logflag=" + QString::number(billKind);
}
