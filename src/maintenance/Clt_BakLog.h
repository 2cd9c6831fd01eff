#pragma once
// 备份日志: the backup log by period, page by page; deleting a row deletes its archive too
// (modal dialog).
#include "log_list_base.h"

class TFrm_Clt_BakLog : public TFrm_LogListBase
{
    Q_OBJECT
public:
    explicit TFrm_Clt_BakLog(QWidget *owner = nullptr);
};
