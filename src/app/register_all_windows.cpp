/*
 * Runs the registration routines of the subsystems one after another. They take no arguments and
 * return nothing, so what they register is held outside this function. A new subsystem needs both
 * its header and its call here.
 */
#include "register_all_windows.h"

#include "delivery/SS_SaleQuery1_registration.h"
#include "delivery/delivery_registration.h"
#include "import/AA_InputData1.h"
#include "maintenance/maintenance_registration.h"
#include "maintenance/upgrade_registration.h"
#include "parties/parties_registration.h"
#include "printing/RE_SS_Sale1_registration.h"
#include "printing/printing_registration.h"
#include "printing/stock_reports_registration.h"
#include "products/products_registration.h"
#include "shell/shell_registration.h"
#include "staff/staff_registration.h"
#include "stock/stock_registration.h"
#include "stockin/stockin_registration.h"

// An exception out of one call would leave those below it unmade.
void RegisterAllWindows()
{
    RegisterShell();
    RegisterSaleQuery();
    RegisterDelivery();
    RegisterProducts();
    RegisterImport();
    RegisterParties();
    RegisterMaintenance();
    RegisterUpgrade();
    RegisterPrinting();
    RegisterStaff();
    RegisterStockIn();
    RegisterSaleStatistics();
    RegisterStockReports();
    RegisterStockWarnings();
}
