/*
 * Describes the vehicle list as data and opens its edit dialog. The constructor passes the record
 * built by CarListConfig to SimpleModalList, so the list's columns and right codes are changed
 * there and not in the class. OpenEditor is the override that makes a new edit dialog for one add
 * or edit.
 */
#include "AA_CarList.h"

#include "AA_CarEdit1.h"
#include "core/grid/grid_helpers.h"

SimpleListConfig CarListConfig()
{
    SimpleListConfig c;
    c.caption = QStringLiteral("车辆目录");
    c.table = QStringLiteral("aa_carno");
    c.keyColumn = QStringLiteral("carnoid");
    c.listOrder = QStringLiteral("name asc");
    // Built apart from the other columns because its decimals and display format are set after
    // ListColumn returns.
    ui::GridColumn rate = ListColumn(QStringLiteral("changerate"), QStringLiteral("转换比例"), 100, ui::EditorKind::Currency);
    rate.decimals = 4;
    rate.displayFormat = NumberDisplayFormat(9); // the percentage format of the settings
    c.columns = {
        ListColumn(QStringLiteral("name"), QStringLiteral("车号"), 100),
        ListColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 100),
        ListColumn(QStringLiteral("driver"), QStringLiteral("驾驶员"), 100),
        ListColumn(QStringLiteral("phone"), QStringLiteral("联系电话"), 100),
        rate,
        ListColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, ui::EditorKind::CheckBox),
        ListColumn(QStringLiteral("remark"), QStringLiteral("备注"), 100),
    };
    c.moduleWord = QStringLiteral("车辆目录");
    c.rightAdd = QStringLiteral("0100203");
    c.rightEdit = QStringLiteral("0100204");
    c.rightDelete = QStringLiteral("0100205");
    c.rightExport = QStringLiteral("0100206");
    c.fitToScreen = true;
    c.minSize = true;
    return c;
}

TFrm_AA_CarList::TFrm_AA_CarList(QWidget *owner) : SimpleModalList(CarListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_AA_CarList"));
}

void TFrm_AA_CarList::OpenEditor(int editMode)
{
    TFrm_AA_CarEdit1 dlg(this);
    // Comes before the branch so that a RunEditor hook and the modal run get the same prepared
    // dialog. The dialog is a local, so a hook must not keep the reference after it returns.
    PrepareEditor(dlg, editMode);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}
