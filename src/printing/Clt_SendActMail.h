#pragma once
// 发送对账单邮件: renders a statement with a chosen style, exports it and mails it to the
// customer or supplier with the operator's own mail account; also a verification mail and a
// preview of the statement.
#include <QDialog>

#include "print_engine.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrm_Clt_SendActMail : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_SendActMail(QWidget *owner = nullptr);

    // Set by the opener before showing.
    int ActType = 0;    // 0 delivery statement, 1 stock-in statement
    QString ActWhere;   // condition of the statement rows, as the report's last run used it
    StatementPeriod ActPeriod; // the bill dates that condition was asked for
    QString RcvMail;    // the counterpart's address, proposed as the recipient

    QComboBox *BoxPrintStyle = nullptr, *BoxExportStyle = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit7 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn3 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    QLabel *Label19 = nullptr;

    bool stylesLoaded() const { return stylesLoaded_; }

    void BitBtn4Click(); // 预览账单
    void BitBtn3Click(); // 验证发件邮箱
    void BitBtn1Click(); // 发送

signals:
    void finishedWork(); // after a mail worker ended (tests wait for it)

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool checkInput();
    void runMail(bool statement);
    void focusRecipientEnd();
    bool started_ = false;
    bool stylesLoaded_ = false;
};
