#pragma once
// 工程资料: adds and edits one project (aa_company). Opened by the project list (新增, 修改)
// and by the project picker's 新增. A new project left without a code takes the next code of
// numbering rule 2; labels follow the captions of the project list's grid ("工程目录主项").
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTextEdit;
class CategoryBox;
class TFrm_AA_OneQuery;
namespace ui { class NumberBox; class PopupEdit; class PopupHost; }

extern const QString CompanyGridName; // "工程目录主项"

// The nine price policies of useprice, as the dialog and the project grid show them.
QStringList CompanyPricePolicies();

class TFrm_AA_CompanyEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_CompanyEdit1(QWidget *owner = nullptr);

    QWidget *Panel_Top = nullptr;   // name, mnemonic, code, ratio, construction unit
    QTabWidget *PageControl1 = nullptr;
    QWidget *Panel_Page = nullptr;  // page 基本信息
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr,
              *Edit14 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr,
              *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr;
    ui::NumberBox *Edit_Frate = nullptr, *Edit_P = nullptr;
    CategoryBox *Box_Goodstype = nullptr;
    ui::PopupEdit *Box_Carea = nullptr;
    ui::PopupHost *PL_OneQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    QComboBox *Box_Useprice = nullptr;
    QTextEdit *Memo1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *LB_UpdateLog = nullptr;
    QLabel *LabelName = nullptr, *LabelCode = nullptr;

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
    QList<QWidget *> LabelContainers() const override;
    void StartShowLoads() override;

private:
    void buildUi();
};
