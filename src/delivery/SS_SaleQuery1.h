#pragma once
// 送货查询: the paged list of delivery notes, filtered by a date tree and a search box, from
// which notes are voided, un-voided, deleted, changed, copied, printed and exported.
#include <QWidget>
#include <functional>

#include "core/grid/grid_cfg.h"
#include "core/list_pager.h"
#include "printing/print_engine.h"
#include "platform/db/mem_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QSplitter;
class QTabWidget;
class QPushButton;
class QTreeWidget;
namespace ui { class DataGrid; }

// Replaces the change window of a stored note (OpenSaleEditDialog) when set; true when saved.
extern std::function<bool(QWidget *owner, int saleId)> SaleEditDialogHook;

// Cell colours of the list: volumes, prices, amounts and profits when not zero, normal notes
// state, voided rows on the button face, zero figures grey.
void DrawSaleQueryCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                       ui::CellStyle &style);
// The grid columns of the list's layout rows: state and print-state texts, the first column's
// "合计" footer, and a hidden state column when the layout shows none.
QVector<ui::GridColumn> SaleQueryColumns(const QVector<GridColumnCfg> &cols);
// The ticked notes, or the focused one when none is ticked.
QVector<SelectedBill> SaleQuerySelection(const ui::DataGrid &grid);

class TFrm_SS_SaleQuery1 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_SS_SaleQuery1(QWidget *owner = nullptr);
    ~TFrm_SS_SaleQuery1() override;

    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel3 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    QPushButton *SpeedButton19 = nullptr;
    QPushButton *SpBtDelete = nullptr;
    QPushButton *SpBtClose = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *Refresh1 = nullptr, *N1 = nullptr, *N2 = nullptr, *N7 = nullptr, *N8 = nullptr, *N9 = nullptr,
            *N12 = nullptr, *N11 = nullptr, *N5 = nullptr;
    QMenu *PM_Print = nullptr;
    QWidget *StatusBar1 = nullptr;
    QLabel *StatusPanels[3] = {};
    QPushButton *SpBtFirst = nullptr, *SpBtPrior = nullptr, *SpBtNext = nullptr, *SpBtLast = nullptr,
                *SpBtAll = nullptr;

    db::MemTable FDM_Master1{"FDM_Master1"};

    ListPager Pager;
    int StateOp = 0;
    int PrintStyleId = 0;
    QString SearchCondition = QStringLiteral("1=1");
    QString ListCondition;

    // Selected date node's caption; empty for none or the root 全部.
    QString SelectedDatePreset() const;

    // Commands (also the handlers of the buttons and menu items)
    void SetupSaleQueryColumns();
    void LoadSalePage();
    void TreeView1Click();
    void PagerClick(int action);
    void SpeedButton3Click();
    void ComboBox1Change(int index);
    void N1Click();
    void N2Click();
    void SpBtDeleteClick();
    void N7Click();
    void N8Click();
    void N9Click();
    void N12Click();
    void N11Click();
    void N5Click();
    void SpeedButton19Click();
    void PrintSelectedSales(int styleId);
    void SetSelectedSalesState(int op);

    // Applies a loaded layout to the grid (user-interface thread).
    void ApplyGridCfg(const QVector<GridColumnCfg> &cols);
    // Shows the pager states and the status texts of the last load.
    void ShowPagerState(int recordCount);

signals:
    void pageLoaded(); // after every page load, row refresh or batch (tests wait for it)

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void closeWindow();
    bool checkRight(const QString &code, const QString &word);
    bool listEmpty() const;
    void reloadRows(const QVector<qint64> &ids);
    void buildUi();

    bool shown_ = false;
    int shownRecords_ = 0; // 总记录 of the status line
};
