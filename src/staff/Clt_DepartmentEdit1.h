#pragma once
// 部门资料: adds and edits one department (aa_department). Opened by the department list (新增,
// 修改) and by the department picker's 新增. The name is unique among departments; the mark
// (单据代号) prefixes the codes of department-limited numbering rules. An update that changes
// nothing writes nothing.
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QLineEdit;

class TFrm_Clt_DepartmentEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentEdit1(QWidget *owner = nullptr);

    QLineEdit *Edit1 = nullptr, *Edit5 = nullptr, *Edit2 = nullptr, *Edit4 = nullptr, *Edit3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
};
