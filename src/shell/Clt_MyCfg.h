#pragma once
// 我的设置: the operator's idle minutes and two print preferences.
#include <QDialog>

#include "platform/db/mem_table.h"

class QLineEdit;
class QCheckBox;
class QPushButton;

// The SET list of a save (idle minutes already made a whole number >= 0).
QString MyCfgSetList(int idleMinutes, bool preview, bool defaultPrint);
// A box text that is not a whole number, or is negative, counts as 0.
int IdleMinutesFromText(const QString &text);
// Writes the preferences to every aa_staff row of the operator's name; "" on success.
QString SaveMyCfg(db::MemTable &target, const QString &operatorName, int idleMinutes, bool preview, bool defaultPrint);

class TFrm_Clt_MyCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_MyCfg(QWidget *parent = nullptr);
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    db::MemTable FDM_Edit1{"FDM_Edit1"};
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};
