/*
 * Registers a factory under the list's title; each call creates a new parentless list.
 */
#include "SS_SaleQuery1_registration.h"

#include "SS_SaleQuery1.h"
#include "shell/window_registry.h"

void RegisterSaleQuery()
{
    RegisterMdiWindow(QStringLiteral("送货查询"), [](QWidget *) -> QWidget * { return new TFrm_SS_SaleQuery1(nullptr); });
}
