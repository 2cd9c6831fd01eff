/*
 * Describes the department list as data and opens the edit dialog from it. DepartmentListConfig
 * supplies table, columns, order and right codes to the SimpleModalList base, which calls back
 * into OpenEditor when a record is to be added or edited.
 */
#include "Clt_DepartmentList.h"

#include "Clt_DepartmentEdit1.h"

SimpleListConfig DepartmentListConfig()
{
    SimpleListConfig c;
    c.caption = QStringLiteral("部门目录");
    c.table = QStringLiteral("aa_department");
    c.keyColumn = QStringLiteral("departmentid");
    c.listOrder = QStringLiteral("name asc");
    c.columns = {
        ListColumn(QStringLiteral("name"), QStringLiteral("名称"), 150),
        ListColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 80),
        ListColumn(QStringLiteral("controller"), QStringLiteral("负责人"), 80),
        ListColumn(QStringLiteral("billmark"), QStringLiteral("单据代号"), 80),
        ListColumn(QStringLiteral("remark"), QStringLiteral("备注"), 160),
        ListColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, ui::EditorKind::CheckBox),
    };
    c.moduleWord = QStringLiteral("部门目录");
    c.rightAdd = QStringLiteral("0100303");
    c.rightEdit = QStringLiteral("0100304");
    c.rightDelete = QStringLiteral("0100305");
    c.rightExport = QStringLiteral("0100306");
    c.fitToScreen = true;
    c.minSize = true; // never smaller than a usable list, whatever the main window's size
    return c;
}

TFrm_Clt_DepartmentList::TFrm_Clt_DepartmentList(QWidget *owner) : SimpleModalList(DepartmentListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_DepartmentList"));
}

void TFrm_Clt_DepartmentList::OpenEditor(int editMode)
{
    // The dialog lives on the stack, so RunEditor must be finished with it on return and keep no
    // reference. PrepareEditor has to come first, as both ways of running expect a prepared
    // dialog.
    TFrm_Clt_DepartmentEdit1 dlg(this);
    PrepareEditor(dlg, editMode);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}
