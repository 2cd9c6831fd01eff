#pragma once
// 导出打印图片: the operator picks a print style of the list's bill type, a file format and a
// folder; 确定 hands them to the export through ExportConfirmed, ExportStyleId,
// ExportImageType and ExportImageDir.
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QAction;

class TFrm_Clt_FrxExport1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_FrxExport1(QWidget *owner = nullptr);

    int StyleType = 0; // 0 delivery notes, 3 stock-in bills; set before showing

    QComboBox *BoxPrintStyle = nullptr;
    QComboBox *BoxExportStyle = nullptr;
    QLineEdit *Edit_OldPath = nullptr;
    QAction *BtnBrowse = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // True once the style list has been filled after showing.
    bool stylesLoaded() const { return stylesLoaded_; }

    // The folder browser; tests replace it. An empty text means it was cancelled.
    static std::function<QString(QWidget *owner)> FolderBrowser;

    void BrowseFolder();
    void Confirm();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void focusPathEnd();
    bool started_ = false;
    bool stylesLoaded_ = false;
};
