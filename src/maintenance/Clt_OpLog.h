#pragma once
// 操作日志: every log row of one bill, oldest first (modal dialog opened by the query lists).
#include "log_list_base.h"

class TFrm_Clt_OpLog : public TFrm_LogListBase
{
    Q_OBJECT
public:
    // billKind 0 delivery note, 1 stock-in bill (compared with logflag).
    TFrm_Clt_OpLog(int billId, int billKind, QWidget *owner = nullptr);
    const int BillId;
    const int BillKind;
};
