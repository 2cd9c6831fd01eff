/*
 * Plugs the shell's windows into the rest of the program by handing over lambdas, so that a window
 * is built only when one is called. The start-up hooks show the login and company dialogs and
 * create the main window. The modal runners, kept under class names, build a dialog on the stack,
 * run it and answer a flag.
 */
#include "shell_registration.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

#include "About.h"
#include "Clt_LoginUser.h"
#include "Clt_MyCfg.h"
#include "Clt_SysCfg.h"
#include "Clt_UserChangePWD.h"
#include "Clt_UserInfo.h"
#include "Main.h"
#include "core/WaitLoading1.h"
#include "core/startup.h"
#include "window_registry.h"

// Resources of a static library are registered by hand.
void InitShellResources() { Q_INIT_RESOURCE(shell_icons); }

void RegisterShell()
{
    InitShellResources();
    StartupLoginDialog = [] { ShowLoginDialog(1, nullptr); };
    StartupCompanyInfoDialog = [] { ShowCompanyInfoDialog(0, nullptr); };
    StartupCreateMainWindow = [] {
        auto *main = new TFrm_Main;
        // The shared wait box is built without an owner, then stopped and hidden, so it exists
        // before the main window is shown.
        Frm_WaitLoading1 = new TFrm_WaitLoading1(nullptr);
        Frm_WaitLoading1->StopAnimation();
        Frm_WaitLoading1->hide();
        // Without a window manager a maximise request does nothing: start at the screen's size.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            main->setGeometry(screen->availableGeometry());
        main->showMaximized();
    };
    RegisterModalWindow(QStringLiteral("TFrm_About"), [](QWidget *owner, const QVariantMap &) {
        TFrm_About dlg(owner);
        dlg.exec();
        return false;
    });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_MyCfg"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_MyCfg dlg(owner);
        dlg.exec();
        return false;
    });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_SysCfg"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_SysCfg dlg(owner);
        dlg.exec();
        // The flag tells the caller whether settings were saved; the runners that answer false
        // have no result to report.
        return dlg.saved;
    });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_UserChangePWD"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_UserChangePWD dlg(owner);
        dlg.exec();
        return false;
    });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_UserInfo"), [](QWidget *owner, const QVariantMap &args) {
        // A call without a "mode" argument gets mode 1, whereas the start-up hook passes 0.
        return ShowCompanyInfoDialog(args.value(QStringLiteral("mode"), 1).toInt(), owner);
    });
}
