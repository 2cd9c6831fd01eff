#include <QApplication>

#include "core/startup.h"
#include "delivery/SS_SaleQuery1_registration.h"
#include "delivery/delivery_registration.h"
#include "import/AA_InputData1.h"
#include "parties/parties_registration.h"
#include "maintenance/maintenance_registration.h"
#include "maintenance/upgrade_registration.h"
#include "platform/ui/app_look.h"
#include "platform/ui/file_dialogs.h"
#include "printing/printing_registration.h"
#include "printing/RE_SS_Sale1_registration.h"
#include "printing/stock_reports_registration.h"
#include "products/products_registration.h"
#include "shell/shell_registration.h"
#include "staff/staff_registration.h"
#include "stockin/stockin_registration.h"
#include "stock/stock_registration.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::applyApplicationLook(app);
    ui::keepFileDialogsOutOfFiles(app);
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
    return RunProgram(argc, argv);
}
