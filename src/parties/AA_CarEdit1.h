#pragma once
// 车辆资料: adds and edits one vehicle (aa_carno). Opened by the vehicle list (新增, 修改) and by
// the vehicle picker's 新增. The name (车号) is unique among vehicles; an update that changes
// nothing writes nothing.
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QLineEdit;
namespace ui { class NumberBox; }

class TFrm_AA_CarEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_CarEdit1(QWidget *owner = nullptr);

    QLineEdit *Edit1 = nullptr, *Edit5 = nullptr, *Edit2 = nullptr, *Edit4 = nullptr, *Edit3 = nullptr;
    ui::NumberBox *Edit_Frate = nullptr;
    QCheckBox *CheckBox1 = nullptr;

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
};
