#pragma once
// 系统日志: every row of the operation log, by period and keyword, page by page (MDI child).
#include "log_list_base.h"

class TFrm_Clt_SysLog : public TFrm_LogListBase
{
    Q_OBJECT
public:
    explicit TFrm_Clt_SysLog(QWidget *owner = nullptr);
};
