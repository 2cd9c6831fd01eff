#pragma once
// Bill query list: the MDI child in which stored bills of one kind (delivery notes, stock-in
// bills) are found, inspected and managed. Date tree on the left, search bar with 打印 / 删除 /
// 退出 on top, the paged bill grid with check-box ticks, and the status bar with the totals and
// the pager (PageSize rows a page, newest first). Loads and batch state changes run on workers
// behind the wait box; the page is changed in place after a batch or an edit (never reloaded
// behind the operator's back).
//
// A member window gives only its differences:
//
//   class TFrm_XX_Query : public BillQueryList {
//   public:
//       explicit TFrm_XX_Query(QWidget *owner = nullptr) : BillQueryList(queryConfig(), owner) {
//           cxGrid1->addCellStyler(DrawXxCell);
//       }
//   protected:
//       BillSearchOutcome Search(int item, const QString &text) const override;
//   };
//   queryConfig(): caption, bill kind and key, layout name, search items, module word, rights,
//   and the list's page load and row re-read.
// Optional: a second grid below the list (Splitter2), its own column set-up (SetupColumns),
// another editor (OpenEditor), and the hooks around loads, batches and edits.
#include <QString>
#include <QStringList>
#include <functional>

#include "core/families/MdiListWindow.h"
#include "core/grid/grid_cfg.h"
#include "core/list_pager.h"
#include "core/load_dataset.h"
#include "delivery/logic/bill_query_logic.h"
#include "platform/db/mem_table.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
namespace ui { class DataGrid; }

struct BillQueryConfig
{
    QString caption;          // window caption and tab ("送货查询")
    int kind = 0;             // 0 delivery note, 1 stock-in bill (state changes, log, copy, edit, print)
    QString keyColumn;        // "saleid"
    QString gridName;         // layout of the list ("单据查询主项")
    QStringList searchItems;  // the field box's items, the last one "显示全部"
    int searchFieldWidth = 140;
    QString moduleWord;       // module in the refusal texts ("单据查询")
    QString rightVoid, rightUnvoid, rightDelete, rightExport, rightPrint;
    QString exportMenuPath = QStringLiteral("员工目录->员工资料"); // menu path of the 导出 refusal
    bool adminToDelete = false; // 删除 also needs the administrator role
    bool adminToEdit = false;   // 修改单据 needs the administrator role
    bool footer = true;         // footer sums of the layout and the first column's 合计
    bool printBeforeDelete = true; // order of the bar's buttons: 打印 删除 退出, else 删除 打印 退出
    int statusPanelWidth = 110;
    QString exportDataName = QStringLiteral("N12"), exportImagesName = QStringLiteral("N11"); // menu item names
    int printStyleFlag = 0;   // pr_printcfg.flag of the print menu's styles
    // One load of the list into a table (run on a worker: a plain function, no window state).
    std::function<void(db::MemTable &target, int pagedMode, int pageNo, const QString &condition, LoadCounts *counts,
                       ListPageCache *pages)>
        loadPage;
    // Re-reads the bills of `ids` with the list's statement (run on a worker).
    std::function<void(db::MemTable &target, const QVector<qint64> &ids)> readRows;
    // Rows sharing this column's value show figures of one another (a project's running
    // totals): after a change of a bill they are re-read with it. Empty: only the bill's row.
    QString dependentColumn;
};

// What a 查询 does: load false does nothing at all; otherwise the new search condition.
struct BillSearchOutcome
{
    bool load = true;
    QString condition;
};

// The list's grid columns from its layout rows: read-only cells, the state and print-state
// texts, with `footer` the layout's footers and the first column's "合计", and a hidden state
// column when the layout shows none (the voided-row drawing reads it).
QVector<ui::GridColumn> BillQueryColumns(const QVector<GridColumnCfg> &cols, bool footer);

// The ticked bills of a list keyed by `keyColumn`, or the focused one when none is ticked.
QVector<SelectedBill> BillQuerySelection(const ui::DataGrid &grid, const QString &keyColumn);

class BillQueryList : public MdiListWindow
{
    Q_OBJECT
public:
    explicit BillQueryList(const BillQueryConfig &config, QWidget *owner = nullptr);

    const BillQueryConfig &config() const { return cfg_; }

    // Components
    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QSplitter *Splitter2 = nullptr; // the list, and any grid a member puts below it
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
            *ExportDataItem = nullptr, *ExportImagesItem = nullptr, *N5 = nullptr;
    QMenu *PM_Print = nullptr;
    QWidget *StatusBar1 = nullptr;
    QLabel *StatusPanels[3] = {};
    QPushButton *SpBtFirst = nullptr, *SpBtPrior = nullptr, *SpBtNext = nullptr, *SpBtLast = nullptr,
                *SpBtAll = nullptr;

    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};

    // State
    ListPager Pager;
    int StateOp = 0;
    int PrintStyleId = 0;
    QString SearchCondition = QStringLiteral("1=1");
    QString ListCondition;

    // Selected date node's caption; empty for none or the root 全部.
    QString SelectedDatePreset() const;

    // Commands (also the handlers of the buttons and menu items)
    virtual void SetupColumns();   // the list's layout on a worker, then a page load
    void LoadPage();
    void TreeView1Click();
    void PagerClick(int action);
    void SpeedButton3Click();
    void ComboBox1Change(int index);
    void N1Click();                // 作废
    void N2Click();                // 反作废
    void SpBtDeleteClick();        // 删除
    void N7Click();                // 复制单据
    void N8Click();                // 修改单据 (also a double click)
    void N9Click();                // 操作日志
    void ExportDataClick();        // 导出数据
    void ExportImagesClick();      // 导出打印图片
    virtual void N5Click();        // 表格列配置 of the list
    void SpeedButton19Click();     // the print menu
    void PrintSelectedBills(int styleId);
    void SetSelectedBillsState(int op);

    // Applies a loaded layout to the list (user-interface thread).
    void ApplyGridCfg(const QVector<GridColumnCfg> &cols);
    // Shows the pager states and the status texts of the last load.
    void ShowPagerState(int recordCount);

signals:
    void pageLoaded(); // after every page load, row refresh or batch (tests wait for it)

protected:
    // Search condition of the field item (-1 none) for the operator's text.
    virtual BillSearchOutcome Search(int item, const QString &text) const = 0;
    // The change window of one stored bill, modal; true when it was saved.
    virtual bool OpenEditor(int billId);

    // Hooks: as a page load starts, after the page was shown (the first row focused), before a
    // confirmed state change starts, after its rows were changed, after the rows of an edited
    // bill were re-read.
    virtual void PageLoadStarting() {}
    virtual void PageShown() {}
    virtual void BeforeStateBatch(int /*op*/) {}
    virtual void AfterStateBatch() {}
    virtual void RowsReloaded(const QVector<qint64> & /*ids*/) {}

    bool CheckRight(const QString &code, const QString &word, const QString &menuPath = QString());
    bool ListEmpty() const { return FDM_Master1.rowCount() == 0; }
    int CurrentBillId() const; // key of the focused row, 0 when none

    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void reloadRows(const QVector<qint64> &ids);

    BillQueryConfig cfg_;
    bool shown_ = false;
    int shownRecords_ = 0; // 总记录 of the status line
};
