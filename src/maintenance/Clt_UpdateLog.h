#pragma once
// 升级日志: the release notes that ship with the build ("TP_updatelog" + version + ".txt" in
// the program folder), shown read-only in an MDI child.
#include <QWidget>

class QTextBrowser;

class TFrm_Clt_UpdateLog : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_Clt_UpdateLog(QWidget *owner = nullptr);

    QTextBrowser *RichEdit1 = nullptr;

    static QString NotesFile(); // AppPath + "/TP_updatelog" + version + ".txt"

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool marked_ = false;
};
