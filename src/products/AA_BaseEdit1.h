#pragma once
// The entry dialog of the system dictionary: adds or edits one entry of whichever list its
// opener names (TableName, KeyColumn, ItemCaption, CategoryCaption). Opened by the dictionary
// list and by the one-column pickers' 新增. A name is unique within its list (within its kind
// for the two remark lists, which share aa_remark); an update that changes nothing writes nothing.
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TFrm_AA_BaseEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_BaseEdit1(QWidget *owner = nullptr);

    // Set by the opener before the dialog shows.
    QString TableName, KeyColumn, ItemCaption, CategoryCaption;
    QString NameColumn = QStringLiteral("name");

    QLabel *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QCheckBox *CheckBox2 = nullptr, *CheckBox1 = nullptr;

    // 0 送货备注, 1 送货说明, -1 a list of its own table.
    int RemarkKind() const;

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
    void showEvent(QShowEvent *e) override;
};
