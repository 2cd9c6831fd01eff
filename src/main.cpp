#include <QApplication>

#include "core/startup.h"
#include "delivery/SS_SaleQuery1_registration.h"
#include "delivery/delivery_registration.h"
#include "maintenance/maintenance_registration.h"
#include "platform/ui/app_look.h"
#include "shell/shell_registration.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::applyApplicationLook(app);
    RegisterShell();
    RegisterSaleQuery();
    RegisterDelivery();
    RegisterMaintenance();
    return RunProgram(argc, argv);
}
