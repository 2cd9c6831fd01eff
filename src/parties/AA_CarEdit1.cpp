/*
 * Edit dialog for one vehicle row of table aa_carno, built on RecordEditDialog. The constructor
 * creates the controls and tells the base which table and key it works on; FillControls then shows
 * either defaults or the loaded row. ValidateSave refuses an empty number, and PrepareWrite turns
 * the controls into a write job, an insert or an update of the changed columns, that carries the
 * condition for finding a duplicate number.
 */
#include "AA_CarEdit1.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/record_writers.h"
#include "platform/ui/number_box.h"

TFrm_AA_CarEdit1::TFrm_AA_CarEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_CarEdit1"));
    setWindowTitle(QStringLiteral("车辆资料"));
    Setup({QStringLiteral("carnoid"), QStringLiteral("aa_carno"), QStringLiteral("*"), QStringLiteral("0100203"),
           QStringLiteral("0100204"), QString()});
    ShowHeader(QStringLiteral(":/shell/truck.svg"), QStringLiteral("车辆资料"), QStringLiteral("车号必填，且不能与其他车辆重复"));

    QGridLayout *g = EditorGrid(Body, 18, 16, 18, 12, 8);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 200, Body);
    Edit5 = EditorLineEdit(QStringLiteral("Edit5"), 200, Body);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 50, Body);
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 100, Body);
    Edit_Frate = new ui::NumberBox(Body);
    Edit_Frate->setObjectName(QStringLiteral("Edit_Frate"));
    Edit_Frate->setRange(0, 1e6); // a negative ratio is stored as 0
    Edit_Frate->setShownDecimals(NumberDecimalPlaces(9));
    Edit_Frate->setSuffix(QStringLiteral("%"));
    Edit_Frate->setMinimumHeight(26);
    Edit_Frate->setToolTip(QStringLiteral("本车方量与实际方量转换的比例"));
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 255, Body);
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), Body);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    QLabel *name = EditorLabel(QStringLiteral("车号："), Body);
    MarkRequired(name);
    QLabel *rate = EditorLabel(QStringLiteral("转换比例："), Body);
    // The label repeats the box's tooltip, so the text has to be set on Edit_Frate before this
    // line.
    rate->setToolTip(Edit_Frate->toolTip());
    AddFormRows(g,
                {
                    {name, Edit1},
                    {EditorLabel(QStringLiteral("助记码："), Body), Edit5},
                    {EditorLabel(QStringLiteral("驾驶员："), Body), Edit2},
                    {EditorLabel(QStringLiteral("联系电话："), Body), Edit4},
                    {rate, Edit_Frate},
                    {EditorLabel(QStringLiteral("备注："), Body), Edit3},
                },
                CheckBox1);

    // Follows the form rows from top to bottom; CheckBox1 is not part of the Enter sequence.
    SetEnterOrder({Edit1, Edit5, Edit2, Edit4, Edit_Frate, Edit3});
    BindNameAndMnemonic(Edit1, Edit5, false);
    setFixedSize(520, 330);
}

QWidget *TFrm_AA_CarEdit1::NameEdit() const { return Edit1; }

// Mode 0 prepares a new record; every other mode shows the loaded row. Each control is set in both
// branches, so nothing of a previously shown record stays behind, and a control added later needs
// a line in both.
void TFrm_AA_CarEdit1::FillControls(int mode)
{
    if (mode == 0) {
        Edit1->setText(PresetName);
        // The preset name serves one blank form only; without the clear, the next new record would
        // start with the same number.
        PresetName.clear();
        for (QLineEdit *e : {Edit5, Edit2, Edit4, Edit3})
            e->clear();
        // A new vehicle starts at 100%.
        Edit_Frate->setValue(100);
        CheckBox1->setChecked(false);
        return;
    }
    Edit1->setText(Loaded("name").toString());
    Edit5->setText(Loaded("namecode").toString());
    Edit2->setText(Loaded("driver").toString());
    Edit4->setText(Loaded("phone").toString());
    Edit3->setText(Loaded("remark").toString());
    // The column holds the percentage itself, not a fraction: 85.5 in the row shows as 85.5%, and
    // PrepareWrite passes the box's value on without dividing by 100.
    Edit_Frate->setValue(Loaded("changerate").toDouble());
    CheckBox1->setChecked(Loaded("useflag").toInt() != 0);
}

// Checks only what the controls can tell. Whether another vehicle has the same number is left to
// the write, which gets the duplicateName condition from PrepareWrite.
bool TFrm_AA_CarEdit1::ValidateSave(int)
{
    // Only an empty name is refused: blanks pass as typed.
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("车号不能为空，请重新输入！"));
        Edit1->setFocus();
        return false;
    }
    return true;
}

RecordEditDialog::WriteJob TFrm_AA_CarEdit1::PrepareWrite(int saveKind)
{
    // Shared by both branches: the SQL condition that matches a row with the number now typed, for
    // example one for A123 when Edit1 holds A123.
    const QString duplicateName = "name=" + SqlText(Edit1->text());
    // Save kind 2 updates the existing row; every other kind inserts a new one.
    if (saveKind != 2) {
        InsertLists l;
        l.text("name", Edit1->text(), true);
        l.text("namecode", Edit5->text(), true);
        l.text("driver", Edit2->text(), true);
        l.text("phone", Edit4->text(), true);
        l.sql("changerate", SqlNumber(Edit_Frate->value()));
        l.text("remark", Edit3->text(), true);
        l.sql("useflag", CheckBox1->isChecked() ? "1" : "0");
        // The lists and the condition are captured by value and the dialog is not captured at all,
        // so the job writes what was typed at this moment, whatever happens to the controls before
        // it runs.
        return [l, duplicateName](db::MemTable &saved) {
            return InsertRecord(1, &saved, QStringLiteral("aa_carno"), l.fields, l.values, duplicateName,
                                QStringLiteral("车号"), QStringLiteral("carnoid"), 0, 0, QStringLiteral("aa_carno"),
                                QStringLiteral("*"));
        };
    }

    QString set;
    // The result is kept for the name alone, since UpdateChangedRow takes it along with the
    // duplicate condition; the other calls only contribute to the set list.
    const bool nameChanged = ChangedText(set, "name", Edit1->text());
    ChangedText(set, "namecode", Edit5->text());
    ChangedText(set, "driver", Edit2->text());
    ChangedText(set, "phone", Edit4->text());
    ChangedNumber(set, "changerate", Edit_Frate->value());
    ChangedText(set, "remark", Edit3->text());
    ChangedFlag(set, "useflag", CheckBox1->isChecked());
    return UpdateChangedRow(set, nameChanged, duplicateName, QStringLiteral("aa_carno"), RecordId);
}
