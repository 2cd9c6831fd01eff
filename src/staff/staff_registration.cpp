/*
 * Hands the shell and the pickers functions that build the staff and department windows on demand;
 * nothing is created at registration. The modal list and the picker dialogs live on the stack for
 * one call, while the 员工目录 window is allocated and returned to its caller.
 */
#include "staff_registration.h"

#include "AA_StaffEdit1.h"
#include "Clt_DepartmentEdit1.h"
#include "Clt_DepartmentList.h"
#include "Clt_StaffList.h"
#include "core/pickers/picker_hooks.h"
#include "shell/window_registry.h"

void RegisterStaff()
{
    RegisterMdiWindow(QStringLiteral("员工目录"), [](QWidget *) -> QWidget * { return new TFrm_Clt_StaffList; });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_DepartmentList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_DepartmentList w(owner);
        w.exec();
        return false;
    });
    RegisterPickerEntryEditor(QStringLiteral("aa_department"), [](const PickerEntryRequest &r) {
        TFrm_Clt_DepartmentEdit1 dlg(r.owner);
        ExecForPicker(dlg, r);
    });
    RegisterPickerEntryEditor(QStringLiteral("aa_staff"), [](const PickerEntryRequest &r) {
        TFrm_AA_StaffEdit1 dlg(r.owner); // no department preset
        ExecForPicker(dlg, r);
    });
}
