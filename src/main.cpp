#include <QApplication>

#include "core/startup.h"
#include "platform/ui/app_look.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::applyApplicationLook(app);
    return RunProgram(argc, argv);
}
