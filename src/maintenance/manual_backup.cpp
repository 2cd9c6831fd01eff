#include "manual_backup.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>

#include "backup_data.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "shell/Main.h"

std::function<QString(QWidget *, const QString &)> ManualBackupFileDialog;

void ManualBackup()
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Proposed in the folder of the automatic archives, where the restore looks first.
    const QString proposed = BackupFolder(Clt_DM1 ? Clt_DM1->B_path : QString()) + BackupBaseName(3, CurUserName, time) + ".zip";
    QString path;
    if (ManualBackupFileDialog) {
        path = ManualBackupFileDialog(Frm_Main, proposed);
    } else {
        QFileDialog dlg(Frm_Main, QStringLiteral("备份文件"), proposed, QStringLiteral("备份文件 (*.zip *.ZIP)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        dlg.selectFile(proposed);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            path = dlg.selectedFiles().first();
    }
    if (path.isEmpty())
        return;
    // The dialog does not ask itself: a file of the program's own is refused before anything
    // is asked, an existing archive replaced only when the operator says so.
    const QString refusal = ArchiveTargetRefusal(path);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal + QStringLiteral("，请另选备份文件。"));
        return;
    }
    if (QFileInfo::exists(path)
        && !AskYesNo(QStringLiteral("备份文件“") + path + QStringLiteral("”已存在，是否替换？"), Frm_Main))
        return;
    if (Clt_DM1) {
        Clt_DM1->ManualBackupTime = time;
        Clt_DM1->ManualBackupPath = path;
    }
    RunWindowWorker(Frm_Main, QStringLiteral("正在备份数据，请稍候......"), [time, path] { return BackupData(3, time, path); });
}
