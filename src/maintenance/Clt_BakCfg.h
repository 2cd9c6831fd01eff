#pragma once
// 备份配置: the backup settings of config.ini edited, checked and written, with a test of each
// send-out target.
#include <QDialog>
#include <functional>

#include "bak_cfg_edit.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrm_Clt_BakCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_BakCfg(QWidget *owner = nullptr);

    bool CfgSaved = false;   // a save succeeded
    QString ShownNextDate;   // B_nextdate1 as read when shown
    int TestKind = 0;        // 0 e-mail, 1 FTP, 2 cloud disk

    QCheckBox *CheckBox0 = nullptr, *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox5 = nullptr;
    QLineEdit *Edit12 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QLineEdit *Edit_OldPath = nullptr;
    QLineEdit *Edit6 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit7 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QLabel *Label19 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QLabel *Label20 = nullptr, *Label21 = nullptr, *Label23 = nullptr;
    QLineEdit *Edit13 = nullptr, *Edit14 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    void FormShow();
    void BitBtn1Click();                 // 保存
    void TestClick(int kind);            // 验证发件邮箱 / 验证ftp服务器 / 验证百度网盘
    void Edit_OldPathPropertiesButtonClick();
    BakCfgForm Form() const;             // the controls as a form

signals:
    void finishedWork(); // after a save or test worker ended (tests wait for it)

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillControls(const BakCfgForm &f);
    void focusField(BakCfgField field);
    QWidget *nextInChain(QObject *o) const;
    bool shown_ = false;
};

// The folder browser of 本地备份路径 (tests replace it): the chosen folder, empty when cancelled.
extern std::function<QString(QWidget *owner, const QString &current)> BakCfgFolderDialog;
