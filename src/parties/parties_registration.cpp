#include "parties_registration.h"

#include "AA_CarList.h"
#include "AA_CompanyList.h"
#include "AA_PatchEdit1.h"
#include "AA_ProviderList.h"
#include "core/families/family_hooks.h"
#include "shell/window_registry.h"

void RegisterParties()
{
    RegisterMdiWindow(QStringLiteral("工程目录"), [](QWidget *) -> QWidget * { return new TFrm_AA_CompanyList; });
    RegisterMdiWindow(QStringLiteral("厂商目录"), [](QWidget *) -> QWidget * { return new TFrm_AA_ProviderList; });
    RegisterModalWindow(QStringLiteral("TFrm_AA_CarList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_AA_CarList w(owner);
        w.exec();
        return false;
    });
    FieldPatchDialog = RunPatchDialog;
}
