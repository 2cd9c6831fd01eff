/*
 * Fills the hooks and window registries through which other code reaches backup, restore, repair
 * and the logs. No task runs here: each lambda acts when it is called, so registration has to come
 * before the first use of a hook.
 */
#include "maintenance_registration.h"

#include "Clt_BakCfg.h"
#include "Clt_BakLog.h"
#include "Clt_OpLog.h"
#include "Clt_RestoreFile.h"
#include "Clt_SysLog.h"
#include "backup_data.h"
#include "compact_repair.h"
#include "core/data_module.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/startup.h"
#include "core/wait_reason.h"
#include "leftovers.h"
#include "manual_backup.h"
#include "restore_logic.h"
#include "shell/window_registry.h"

void RegisterMaintenance()
{
    BackupOnExitHook = [] { return BackupOnExit(); };
    ManualBackupHook = [] { ManualBackup(); };
    RepairDataHook = [](int mode) { return RepairData(mode); };
    CompactDataFileHook = [] { return CompactDataFile(); };
    RunningRestoreOwners = [] { return RunningRestoreOwnerText(); };
    StartupClearLeftovers = [] {
        // Clt_DM1 is looked up when the hook runs, not at registration; while it is null the
        // retention is 0, which keeps all copies.
        const QString told = ClearMaintenanceLeftovers(Clt_DM1 ? Clt_DM1->B_retentiondays : 0);
        if (!told.isEmpty())
            ShowInfo(told);
    };
    RegisterModalWindow(QStringLiteral("TFrm_Clt_BakCfg"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_BakCfg dlg(owner);
        dlg.exec();
        // Tells the caller whether settings were saved; the other dialogs here answer false.
        return dlg.CfgSaved;
    });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_BakLog"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_BakLog dlg(owner);
        dlg.exec();
        return false;
    });
    RegisterModalWindow(QStringLiteral("TFrm_Clt_RestoreFile"), [](QWidget *owner, const QVariantMap &) {
        TFrm_Clt_RestoreFile dlg(owner);
        dlg.exec();
        return false;
    });
    // Created on the heap because an MDI child outlives this call, unlike the dialogs that exec()
    // holds on the stack.
    RegisterMdiWindow(QStringLiteral("系统日志"), [](QWidget *) -> QWidget * { return new TFrm_Clt_SysLog; });
    ShowOpLogHandler = [](int billId, int billKind) {
        TFrm_Clt_OpLog dlg(billId, billKind, nullptr);
        dlg.exec();
    };
}
