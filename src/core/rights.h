#pragma once
// Rights of the logged-in operator and small helpers shared by many windows.
#include <QString>
#include <functional>

class QWidget;
class QMenu;
namespace db { class MemTable; }

bool HasRight(const QString &rightCode);
bool IsAdministrator();

// Refusal texts. menuPath: "基础数据->员工资料" or "员工目录->员工资料".
QString RightRefusalText(const QString &menuPath, const QString &moduleWord, const QString &operationWord);
QString AdminOnlyRefusalText();

void PopupUnder(QWidget *control, QMenu *menu);

// Main-window tab of a child window: select (flag != 0) or remove (flag 0). Set by the main window.
extern std::function<void(int selectFlag, const QString &caption)> OpenMainTabHandler;
void OpenMainTab(int selectFlag, const QString &caption);

// Operation log of one bill (kind 0 delivery note, 1 stock-in bill). Set by the log window's module.
extern std::function<void(int billId, int billKind)> ShowOpLogHandler;
void ShowOpLog(int billId, int billKind);

// Password reset (modes 0, 1) or change (any other mode); "" on success.
QString ChangePassword(db::MemTable *target, int mode, const QString &oldPwd, const QString &newPwd, int staffId);

// Print styles matching a condition on pr_printcfg into the data module's FDM_PrintFile.
void LoadPrintStyles(const QString &condition);
