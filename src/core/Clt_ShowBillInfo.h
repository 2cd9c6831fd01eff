#pragma once
// The failure list: a small modal dialog with one line per record that failed in a batch
// operation, as the caller composed it.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrm_Clt_ShowBillInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_ShowBillInfo(QWidget *owner = nullptr);

    QLabel *Label3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn3 = nullptr;

protected:
    void showEvent(QShowEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
};

// Creates the list owned by owner, fills it with lines, runs it modally and frees it.
// Call on the user-interface thread.
void ShowFailureList(QWidget *owner, const QString &lines);
