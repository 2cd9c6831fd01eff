/*
 * Registers one modal window by name; its callback builds the dialog for each call and blocks
 * until it closes.
 */
#include "printing_registration.h"

#include "PR_PrintCfgList.h"
#include "shell/window_registry.h"

void RegisterPrinting()
{
    RegisterModalWindow(QStringLiteral("TFrm_PR_PrintCfgList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_PR_PrintCfgList w(owner);
        w.exec();
        return false;
    });
}
