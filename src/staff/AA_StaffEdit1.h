#pragma once
// 员工资料: adds and edits one staff member (aa_staff) together with his operator rights
// (xt_authoritydetail), saved as one save request so that the staff row and the rights rows
// are written or not together. Opened by the staff list (新增, 修改) and by the staff picker's
// 新增. The second tab is the rights matrix: a ticked cell is one right code.
#include "core/families/RecordEditDialog.h"
#include "rights_matrix.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class TFrm_AA_OneQuery;
namespace ui { class PopupEdit; class PopupHost; }

class TFrm_AA_StaffEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_StaffEdit1(QWidget *owner = nullptr);

    QString PresetDepartment; // department of every new staff member

    QWidget *GridPanel1 = nullptr, *GridPanel2 = nullptr;
    QLabel *Label11 = nullptr, *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QLineEdit *Edit_D1 = nullptr, *Edit_D2 = nullptr, *Edit_D3 = nullptr;
    QComboBox *Box_Sex = nullptr, *Box_EDU = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr,
              *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr;
    ui::PopupEdit *Box_Department = nullptr;
    ui::PopupHost *PL_OneQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QCheckBox *CB_ZG = nullptr, *CB_KJ = nullptr, *CB_SKR = nullptr, *CB_ZJY = nullptr, *CB_GLY = nullptr,
              *CB_YWY = nullptr, *CB_FKR = nullptr, *CB_LZ = nullptr, *CB_DL = nullptr;
    QLabel *LB_UpdateLog = nullptr;
    QLabel *LB_PwdState = nullptr;    // tells that a password is not set yet
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr;

    // Rights matrix
    QTableWidget *StringGrid1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    ui::BusyIndicator *AID_Right = nullptr;
    db::MemTable FDM_Right{QStringLiteral("FDM_Right")};
    RightsMatrix Rights;
    int RightSelCol = 0, RightSelRow = 0;

    void SetAllRights(bool tick);
    void SetRowRights(bool tick);
    void SetColumnRights(bool tick);
    bool RightsTabShown() const;

signals:
    void rightsLoaded();

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
    QList<QWidget *> LabelContainers() const override;
    void StartShowLoads() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildUi();
    void buildRightsTab();
    void LoadRightsGrid();
    void FillRightsGrid();
    void SelectCell(int row, int column);
    void ToggleSelectedCell();
    void showPasswordState();
    QLineEdit *dateBox(const char *name, QWidget *parent);
};
