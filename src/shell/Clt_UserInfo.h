#pragma once
// 公司信息: the user's company row (name on printed bills and contact data).
#include <QDialog>

#include "platform/db/mem_table.h"

class QLineEdit;
class QTextEdit;
class QPushButton;

struct CompanyInfo
{
    QString name, linkman, phone, fax, zip, adr, remark;
};

// The checks of the save button: "" or the message.
QString CheckCompanyName(const QString &name);
// Inserts the row when `loaded` is empty, otherwise updates the loaded row; "" on success.
QString SaveCompanyInfo(db::MemTable &loaded, const CompanyInfo &info);

class TFrm_Clt_UserInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_UserInfo(int mode, QWidget *parent = nullptr);
    ~TFrm_Clt_UserInfo() override;

    int mode = 1;
    bool saved = false;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    db::MemTable FDM_Edit1{"FDM_Edit1"};

    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void waitStep(bool show, const QString &text, int focus);
    bool shown_ = false;
};

// Shows the dialog in a mode (0 start-up prompt, 1 from the menu); answers the saved flag.
bool ShowCompanyInfoDialog(int mode, QWidget *parent);
