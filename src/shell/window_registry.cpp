#include "window_registry.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QWidget>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/text_routines.h"
#include "platform/worker/window_cover.h"

std::function<QString()> BackupOnExitHook;
std::function<void()> ManualBackupHook;
std::function<QString(int)> RepairDataHook;
std::function<QString()> CompactDataFileHook;
std::function<bool(QWidget *)> ConfirmUnsavedInputHook;

namespace {
QHash<QString, MdiFactory> &mdiWindows()
{
    static QHash<QString, MdiFactory> h;
    return h;
}
QHash<QString, ModalRunner> &modalWindows()
{
    static QHash<QString, ModalRunner> h;
    return h;
}
} // namespace

void RegisterMdiWindow(const QString &caption, MdiFactory factory) { mdiWindows().insert(caption, std::move(factory)); }
void RegisterModalWindow(const QString &className, ModalRunner runner)
{
    modalWindows().insert(className, std::move(runner));
}
MdiFactory FindMdiWindow(const QString &caption) { return mdiWindows().value(caption); }
// The runner's dialog waits while a cover is up, as every box does (window_cover.h).
ModalRunner FindModalWindow(const QString &className)
{
    ModalRunner runner = modalWindows().value(className);
    if (!runner)
        return runner;
    return [runner](QWidget *owner, const QVariantMap &args) { return WaitUntilUncovered(owner) && runner(owner, args); };
}
QStringList RegisteredMdiCaptions() { return mdiWindows().keys(); }
QStringList RegisteredModalClasses() { return modalWindows().keys(); }

void OpenManual()
{
    // A compiled help or word file a plant put there first, else the manual that ships.
    for (const char *name : {"/使用说明.CHM", "/使用说明.doc", "/使用说明.html", "/使用说明.pdf"}) {
        const QString file = AppPath + QString::fromUtf8(name);
        if (QFile::exists(file)) {
            ShellOpen(file, QStringLiteral("使用说明"));
            return;
        }
    }
    ShowInfo(QStringLiteral("使用说明文件不存在！"));
}

bool RunUpgrader()
{
    if (UpgraderPath.isEmpty() || !QFile::exists(UpgraderPath) || UpgradeCancelled)
        return false;
    // The upgrader replaces the program's files: it works in the program folder, whatever
    // folder the program itself was started from.
    return QProcess::startDetached(UpgraderPath, {}, AppPath);
}
