#include "stock_reports_registration.h"

#include "printing/RE_InOut_Total2.h"
#include "printing/RE_PP_Purchase1.h"
#include "shell/window_registry.h"

void RegisterStockReports()
{
    // The main window sets PurchaseReportMode before it asks for the window of a caption.
    for (int mode = 0; mode < 2; ++mode)
        RegisterMdiWindow(PurchaseStatCaption(mode),
                          [](QWidget *) -> QWidget * { return new TFrm_RE_PP_Purchase1(nullptr); });
    RegisterMdiWindow(QStringLiteral("库存汇总统计"), [](QWidget *) -> QWidget * { return new TFrm_RE_InOut_Total2(nullptr); });
}
