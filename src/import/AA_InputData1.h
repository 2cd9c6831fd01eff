#pragma once
// The Excel import wizard: workbook and sheet, the mapping of the system's fields to the
// sheet's columns, and the run with its progress and its success and failure lists. The rules
// that turn a row into a record live in import_master_row / import_note_row.
#include <QDialog>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/files/sheet_reader.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;

class TFrm_AA_InputData1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_InputData1(QWidget *owner = nullptr);
    ~TFrm_AA_InputData1() override;

    int ImportKind = 0;                // 0 products, 1 projects, 2 suppliers, 3 delivery notes
    QStringList ImportTargetColumns;   // kinds 0 to 2: target column of each mapping row

    // Tests replace the file dialog, the workbook reader and the opening of files. A workbook's
    // sheets are listed by name; only the one chosen is read whole.
    std::function<QString(QWidget *owner)> ChooseFile;
    std::function<void(const QString &file)> OpenFile;
    std::function<QString(const QString &path, QStringList *names, QString *libraryText)> ListSheets = files::listSheets;
    std::function<QString(const QString &path, int index, files::SheetData *sheet, QString *libraryText)> ReadSheet =
        files::readSheet;

    QComboBox *Box_InputFlag = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QComboBox *Box_Sheet = nullptr;
    QLabel *LB_ShowExcel = nullptr;
    QTableWidget *ValueListEditor1 = nullptr;
    QListWidget *ListView3 = nullptr; // succeeded
    QListWidget *ListView2 = nullptr; // failed
    QLabel *LB_Summary = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QLabel *LB_OfficialURL = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 上一步
    QPushButton *BitBtn2 = nullptr; // 下一步
    QPushButton *BitBtn4 = nullptr; // 退出
    QStackedWidget *PageControl1 = nullptr;

    int currentPage() const; // 0, 1, 2
    bool running() const { return running_; }

    void SpeedButton1Click();
    void OpenWorkbook(const QString &path); // the part of SpeedButton1Click after the dialog
    void Label5Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void N1Click();
    void N2Click();
    // The sheet column chosen for mapping row i (-1 when none).
    int mappedColumn(int row) const;
    void setMappedColumn(int row, int column);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void setPage(int page);
    bool buildMapping(); // false when the chosen sheet could not be read (told)
    void StartImport();
    void exportList(QListWidget *list, const QString &fileName);

    QStringList sheetNames_; // as the workbook lists them
    QStringList columns_; // column names of the mapped sheet
    QVector<QStringList> dataRows_;
    QWidget *header_ = nullptr;
    QVector<QLabel *> steps_;
    QTimer *progressTimer_ = nullptr;
    std::shared_ptr<std::atomic<int>> done_;
    bool running_ = false;
    bool shownOnce_ = false;
};

// Plugs the wizard into the main window's four import commands.
void RegisterImport();
