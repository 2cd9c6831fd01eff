#pragma once
// 更改登陆密码: sets a new password or resets it to empty.
#include <QDialog>

#include "platform/db/mem_table.h"

class QLineEdit;
class QPushButton;

// The checks made before any database work: "" or the message.
QString CheckNewPassword(const QString &newPwd, const QString &repeated);

class TFrm_Clt_UserChangePWD : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_UserChangePWD(QWidget *parent = nullptr);
    QLineEdit *ComboBox1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr, *MaskEdit2 = nullptr, *MaskEdit3 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *SpeedButton1 = nullptr;
    db::MemTable FDM_Edit1{"FDM_Edit1"};
    void BitBtn1Click();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void changeWorker(int mode);
};
