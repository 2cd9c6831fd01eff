#pragma once
// 厂商资料: adds and edits one supplier (aa_provider). Opened by the supplier list (新增, 修改)
// and by the supplier picker's 新增. A new supplier left without a code takes the next code of
// numbering rule 5; labels follow the captions of the supplier list's grid ("厂商目录主项").
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTextEdit;
class CategoryBox;

extern const QString ProviderGridName; // "厂商目录主项"

class TFrm_AA_ProviderEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_ProviderEdit1(QWidget *owner = nullptr);

    QWidget *Panel_Top = nullptr;   // name, mnemonic, code, phone
    QTabWidget *PageControl1 = nullptr;
    QWidget *Panel_Page = nullptr;  // page 基本信息
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr,
              *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr;
    CategoryBox *Box_Goodstype = nullptr;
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
