#include <QApplication>

#include "core/startup.h"
#include "platform/ui/app_look.h"
#include "shell/shell_registration.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::applyApplicationLook(app);
    RegisterShell();
    return RunProgram(argc, argv);
}
