/*
 * Registers the stock-warning window, built on the stack and run modally at each call.
 */
#include "stock_registration.h"

#include "shell/window_registry.h"
#include "stock/XT_WarnList.h"

void RegisterStockWarnings()
{
    RegisterModalWindow(QStringLiteral("TFrm_XT_WarnList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_XT_WarnList w(owner);
        w.exec();
        return false;
    });
}
