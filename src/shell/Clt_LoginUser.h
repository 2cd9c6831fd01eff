#pragma once
// The login dialog: first login (mode 1), operator switch (2) and leave-lock (3).
#include <QDialog>
#include <functional>

#include "platform/db/mem_table.h"

class TFrm_AA_TwoQuery;
namespace ui { class PopupEdit; class PopupHost; }
class QLineEdit;
class QCheckBox;
class QPushButton;
class QLabel;

class TFrm_Clt_LoginUser : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_LoginUser(QWidget *parent = nullptr);
    ~TFrm_Clt_LoginUser() override;

    int mode = 1;
    // The lock's cancel confirmed the end of the program: the exit runs with this dialog still
    // up, which closes only when the operator unlocks (or goes with the program).
    std::function<void(QWidget *lock)> onExitChosen;

    ui::PopupEdit *Box_LoginUser = nullptr;  // read-only: a name is picked, not typed
    ui::PopupHost *PL_TwoQuery = nullptr;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *LB_Ver = nullptr;
    QLabel *LB_UseDoc = nullptr;
    QLabel *LB_OfficialURL = nullptr;
    QLabel *LB_Notice = nullptr;

    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void reject() override; // Esc asks like the cancel button
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void LoginLoader();
    void LoginWorker();
    void WaitStep(bool show, const QString &text, int focus);

    QString rememberedName_, rememberedPwd_;
    bool shown_ = false;
    QPoint dragOffset_;
};

// Shows the login dialog in a mode and answers LoginOk. In the lock mode the dialog is a cover
// (nothing opens above it) and onExitChosen runs the exit from inside it.
bool ShowLoginDialog(int mode, QWidget *parent, std::function<void(QWidget *lock)> onExitChosen = {});
