/*
 * Registers factories rather than windows, so nothing is constructed here; the entry frame
 * receives its host, while both MDI windows ignore the widget passed in.
 */
#include "stockin_registration.h"

#include "delivery/AA_ModalAdd1.h"
#include "shell/window_registry.h"
#include "stockin/PP_PurchaseQuery1.h"
#include "stockin/PP_Purchaseinfo1.h"

void RegisterStockIn()
{
    PurchaseFrameFactory = [](QWidget *host) -> BillEntryFrame * { return new TFrm_PP_Purchaseinfo1(host); };
    RegisterMdiWindow(QStringLiteral("入库开单"), [](QWidget *) -> QWidget * { return new TFrm_AA_ModalAdd1; });
    RegisterMdiWindow(QStringLiteral("入库查询"), [](QWidget *) -> QWidget * { return new TFrm_PP_PurchaseQuery1; });
}
