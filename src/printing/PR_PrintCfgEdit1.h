#pragma once
// 打印资料: names a new print style (from its type's sample template or from an imported
// template file) or changes a style's name, title, description and default flag. Opened by
// the print style list, which gives the style type, the import file and its grid; the saved
// row is copied into the list's table. The template file of a changed style is not touched.
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TFrm_PR_PrintCfgEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgEdit1(QWidget *owner = nullptr);

    // Set by the list before the dialog shows.
    int IsEditing = 0;        // 0 a new style, 1 the list's current style
    int StyleType = 0;
    QString ImportFile;       // a template to import; "" takes the type's sample
    void SetCallerView(ui::DataGrid *view) { SetCallerGrid(view); }

    // Own values
    int PrintCfgId = 0;
    int NewCurNo = 0;
    QString NewFileName;
    QString SourceTemplate;
    db::MemTable FDM_MaxNo{QStringLiteral("FDM_MaxNo")};

    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit4 = nullptr, *Edit3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

signals:
    void maxNoLoaded();

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
    void StartShowLoads() override;
    void showEvent(QShowEvent *e) override;

private:
    QString typeCaption() const;
    bool shownOnce_ = false;
};
