/*
 * Builds the entry form for one department, fills it, and turns its contents into a database write
 * for the RecordEditDialog base. The constructor fixes the table, key and right codes and lays out
 * the fields. FillControls then sets them from presets or from the loaded row. On saving,
 * ValidateSave refuses an empty name, and PrepareWrite reads the controls and returns a job that
 * inserts a full row or updates the changed columns. Both kinds of write carry the same
 * duplicate-name condition.
 */
#include "Clt_DepartmentEdit1.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/info_box.h"
#include "core/record_writers.h"

TFrm_Clt_DepartmentEdit1::TFrm_Clt_DepartmentEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_DepartmentEdit1"));
    setWindowTitle(QStringLiteral("部门资料"));
    // The two right codes equal rightAdd and rightEdit in DepartmentListConfig, so change them in
    // both places.
    Setup({QStringLiteral("departmentid"), QStringLiteral("aa_department"), QStringLiteral("*"), QStringLiteral("0100303"),
           QStringLiteral("0100304"), QString()});
    ShowHeader(QStringLiteral(":/shell/department.svg"), QStringLiteral("部门资料"),
               QStringLiteral("名称必填且不能重复；单据代号会加在本部门操作员的单据编号前"));

    QGridLayout *g = EditorGrid(Body, 18, 16, 18, 12, 8);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 200, Body);
    Edit5 = EditorLineEdit(QStringLiteral("Edit5"), 200, Body);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 50, Body);
    // The limit of 10 is repeated in the tooltip below; keep the two equal.
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 10, Body);
    Edit4->setToolTip(QStringLiteral("本部门的单据编号前缀，最多10个字符"));
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 255, Body);
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), Body);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    QLabel *name = EditorLabel(QStringLiteral("名称："), Body);
    MarkRequired(name);
    AddFormRows(g,
                {
                    {name, Edit1},
                    {EditorLabel(QStringLiteral("助记码："), Body), Edit5},
                    {EditorLabel(QStringLiteral("负责人："), Body), Edit2},
                    {EditorLabel(QStringLiteral("单据代号："), Body), Edit4},
                    {EditorLabel(QStringLiteral("备注："), Body), Edit3},
                },
                CheckBox1);

    // Follows the rows as shown on the form, not the numbers in the control names.
    SetEnterOrder({Edit1, Edit5, Edit2, Edit4, Edit3});
    BindNameAndMnemonic(Edit1, Edit5, false);
    setFixedSize(520, 292);
}

QWidget *TFrm_Clt_DepartmentEdit1::NameEdit() const { return Edit1; }

void TFrm_Clt_DepartmentEdit1::FillControls(int mode)
{
    if (mode == 0) {
        Edit1->setText(PresetName);
        // The preset serves one new record: a later fill in mode 0 starts with an empty name
        // unless PresetName is set again.
        PresetName.clear();
        for (QLineEdit *e : {Edit5, Edit2, Edit4, Edit3})
            e->clear();
        CheckBox1->setChecked(false);
        return;
    }
    Edit1->setText(Loaded("name").toString());
    Edit5->setText(Loaded("namecode").toString());
    Edit2->setText(Loaded("controller").toString());
    Edit4->setText(Loaded("billmark").toString());
    Edit3->setText(Loaded("remark").toString());
    CheckBox1->setChecked(Loaded("useflag").toInt() != 0);
}

bool TFrm_Clt_DepartmentEdit1::ValidateSave(int)
{
    // Only an empty name is refused: blanks pass as typed.
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空，请重新输入！"));
        Edit1->setFocus();
        return false;
    }
    return true;
}

RecordEditDialog::WriteJob TFrm_Clt_DepartmentEdit1::PrepareWrite(int saveKind)
{
    // Built before the branch because insert and update test the same condition.
    const QString duplicateName = "name=" + SqlText(Edit1->text());
    if (saveKind != 2) {
        InsertLists l;
        l.text("name", Edit1->text(), true);
        l.text("namecode", Edit5->text(), true);
        l.text("controller", Edit2->text(), true);
        l.text("billmark", Edit4->text(), true);
        l.text("remark", Edit3->text(), true);
        l.sql("useflag", CheckBox1->isChecked() ? "1" : "0");
        // Captures the lists and the condition by value, since the job can run after this function
        // has returned and must not read the controls.
        return [l, duplicateName](db::MemTable &saved) {
            return InsertRecord(1, &saved, QStringLiteral("aa_department"), l.fields, l.values, duplicateName,
                                QStringLiteral("名称"), QStringLiteral("departmentid"), 0, 0,
                                QStringLiteral("aa_department"), QStringLiteral("*"));
        };
    }

    QString set;
    // Only the name's result is kept: it tells UpdateChangedRow whether the duplicate condition
    // matters. The other calls just add to set.
    const bool nameChanged = ChangedText(set, "name", Edit1->text());
    ChangedText(set, "namecode", Edit5->text());
    ChangedText(set, "controller", Edit2->text());
    ChangedText(set, "billmark", Edit4->text());
    ChangedText(set, "remark", Edit3->text());
    ChangedFlag(set, "useflag", CheckBox1->isChecked());
    return UpdateChangedRow(set, nameChanged, duplicateName, QStringLiteral("aa_department"), RecordId);
}
