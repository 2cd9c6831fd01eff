/*
 * Registers the windows for projects, suppliers and vehicles under the keys by which they are
 * opened, and sets the hook for the batch field dialog. RegisterParties has to run before any of
 * these is asked for.
 */
#include "parties_registration.h"

#include "AA_CarEdit1.h"
#include "AA_CarList.h"
#include "AA_CompanyEdit1.h"
#include "AA_CompanyList.h"
#include "AA_PatchEdit1.h"
#include "AA_ProviderEdit1.h"
#include "AA_ProviderList.h"
#include "core/families/family_hooks.h"
#include "core/pickers/picker_hooks.h"
#include "shell/window_registry.h"

namespace {
template <class Editor>
void RegisterPickerEditor(const QString &table)
{
    RegisterPickerEntryEditor(table, [](const PickerEntryRequest &r) {
        Editor dlg(r.owner);
        ExecForPicker(dlg, r);
    });
}
} // namespace

void RegisterParties()
{
    // The list is created without a parent and the widget passed in is ignored, so whoever calls
    // the factory has to take ownership of the result.
    RegisterMdiWindow(QStringLiteral("工程目录"), [](QWidget *) -> QWidget * { return new TFrm_AA_CompanyList; });
    RegisterMdiWindow(QStringLiteral("厂商目录"), [](QWidget *) -> QWidget * { return new TFrm_AA_ProviderList; });
    RegisterModalWindow(QStringLiteral("TFrm_AA_CarList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_AA_CarList w(owner);
        w.exec();
        return false;
    });
    FieldPatchDialog = RunPatchDialog;
    RegisterPickerEditor<TFrm_AA_CompanyEdit1>(QStringLiteral("aa_company"));
    RegisterPickerEditor<TFrm_AA_ProviderEdit1>(QStringLiteral("aa_provider"));
    RegisterPickerEditor<TFrm_AA_CarEdit1>(QStringLiteral("aa_carno"));
}
