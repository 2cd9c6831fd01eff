#include "RE_SS_Sale1_registration.h"

#include "RE_SS_Sale1.h"
#include "shell/window_registry.h"

void RegisterSaleStatistics()
{
    // The main window sets SaleReportMode before it asks for the window of a caption.
    for (int mode = 0; mode < 4; ++mode)
        RegisterMdiWindow(SaleStatCaption(mode), [](QWidget *) -> QWidget * { return new TFrm_RE_SS_Sale1(nullptr); });
}
