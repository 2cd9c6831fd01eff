/*
 * Decides what the logged-in operator may do, words the refusals, and offers small helpers for
 * windows. Tabs and the operation log are reached through function objects set elsewhere, so this
 * code does not depend on those windows, and the calls do nothing until the handlers are set.
 * Password changes go through UpdateRecord and reword its answer.
 */
#include "rights.h"

#include <QMenu>
#include <QWidget>

#include "data_module.h"
#include "globals.h"
#include "load_dataset.h"
#include "record_writers.h"
#include "text_routines.h"

std::function<void(int, const QString &)> OpenMainTabHandler;
std::function<void(int, int)> ShowOpLogHandler;

bool IsAdministrator() { return CurUserRole.contains(QStringLiteral("管理员权限")); }

bool HasRight(const QString &rightCode)
{
    // Tested before the empty code, so an administrator passes even without a code.
    if (IsAdministrator())
        return true;
    // Codes are seven digits joined by "-": a whole-code match, never a part of another code.
    if (rightCode.isEmpty())
        return false;
    return CurRights.split('-').contains(rightCode);
}

QString RightRefusalText(const QString &menuPath, const QString &moduleWord, const QString &operationWord)
{
    return "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在" + menuPath + "->" + moduleWord + "中添加【"
           + operationWord + "】权限！";
}

QString AdminOnlyRefusalText()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工目录->员工资料中勾选管理员标志！");
}

void PopupUnder(QWidget *control, QMenu *menu)
{
    // The menu opens at the control's lower left corner. popup() returns at once, so the menu must
    // outlive this call.
    if (control && menu)
        menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}

void OpenMainTab(int selectFlag, const QString &caption)
{
    if (OpenMainTabHandler)
        OpenMainTabHandler(selectFlag, caption);
}

void ShowOpLog(int billId, int billKind)
{
    if (ShowOpLogHandler)
        ShowOpLogHandler(billId, billKind);
}

// The old password is part of the update's condition: a wrong one matches no row, and
// UpdateRecord's "missing record" answer is then reworded. A reset matches by staffid alone, so
// there the same answer means an unknown operator.
QString ChangePassword(db::MemTable *target, int mode, const QString &oldPwd, const QString &newPwd, int staffId)
{
    QString setList, condition;
    const bool reset = mode == 0 || mode == 1;
    if (reset) {
        setList = QStringLiteral("loginpwd=''");
        condition = "staffid=" + QString::number(staffId);
    } else {
        setList = "loginpwd='" + SqlQuote(newPwd) + "'";
        condition = "staffid=" + QString::number(staffId) + " and (loginpwd='" + SqlQuote(oldPwd)
                    + "' or loginpwd is null)";
    }
    // "staffid<0" switches the duplicate check off, as keys are positive; an empty condition would
    // count all staff and refuse the update.
    const QString r = UpdateRecord(0, target, "aa_staff", setList, condition, "staffid<0", condition, "aa_staff",
                                   "staffid", "*");
    if (r == QStringLiteral("保存失败！该资料不存在！"))
        return reset ? QStringLiteral("操作员不存在！") : QStringLiteral("旧密码错误！");
    return r;
}

void LoadPrintStyles(const QString &condition)
{
    if (!Clt_DM1)
        return;
    try {
        // Default styles first (yes is stored as 1).
        LoadDataSet(Clt_DM1->FDM_PrintFile, 0, "pr_printcfg", "printcfgid,stylename", "defaultstyle desc,flag,curno asc",
                    1, condition);
    } catch (...) {
    }
}
