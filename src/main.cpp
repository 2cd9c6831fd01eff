#include <QApplication>

#include "app/register_all_windows.h"
#include "core/startup.h"
#include "platform/memory/freed_memory.h"
#include "platform/ui/app_look.h"
#include "platform/ui/file_dialogs.h"

int main(int argc, char **argv)
{
    KeepFreedMemory(); // before the toolkit starts a thread of its own
    QApplication app(argc, argv);
    ui::applyApplicationLook(app);
    ui::keepFileDialogsOutOfFiles(app);
    RegisterAllWindows();
    return RunProgram(argc, argv);
}
