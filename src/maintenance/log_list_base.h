#pragma once
// The log lists: one window pattern with a date tree of periods, a keyword search, a grid of
// log rows with row numbers and tick boxes, a pager and a delete that reports its failures.
// The system log, the backup log and a bill's operation log are small subclasses choosing the
// table, the parts shown and how they are opened.
#include <QDialog>

#include "core/list_pager.h"
#include "platform/db/mem_table.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
namespace ui { class DataGrid; }

struct LogListSpec
{
    QString caption;      // window caption
    QString gridName;     // column layout in xt_gridcfg
    QString source;       // the table (with its alias) rows come from
    QString table;        // the table rows are deleted from
    QString keyField;
    QString order;
    QString dateField;    // column of the date tree's periods; empty: no tree
    bool search = false;  // keyword box
    bool pager = true;    // pager and status bar; false loads every row at once
    bool deleting = true; // 删除 with tick boxes
    bool deleteFiles = false;
    QString deleteQuestion = QStringLiteral("是否确定删除？");
    bool mdi = false;     // an MDI child with a tab, else a modal dialog
};

class TFrm_LogListBase : public QDialog
{
    Q_OBJECT
public:
    TFrm_LogListBase(const LogListSpec &spec, QWidget *owner);

    const LogListSpec Spec;
    ListPager Pager;                                  // LoadMode, CurPage, PageAction, PageTotal
    QString SearchCond = QStringLiteral("1=1");
    QString ListCond;
    QString ExtraCond;                                // a fixed condition (the bill of the operation log)
    db::MemTable FDM_Master1{"FDM_Master1"};

    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton3 = nullptr, *SpBtAdd = nullptr, *SpBtDel = nullptr, *SpBtClose = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QLabel *StatusPanels[3] = {};
    QPushButton *SpBtFirst = nullptr, *SpBtPrior = nullptr, *SpBtNext = nullptr, *SpBtLast = nullptr,
                *SpBtAll = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N6 = nullptr, *N1 = nullptr;

    // Handlers
    void RefreshLogList();            // loads with the current state (刷新, F5)
    void TreeView1Click();
    void SpeedButton3Click();         // 查询 and Enter in the keyword box
    void PagerClick(int action);      // 首页 ... 全部 (ListPageAction)
    void SpBtDelClick();
    void ExportClick();               // 导出数据 / 导出
    void CloseWindow();

    QString SelectedDatePreset() const; // the chosen node's caption; empty for none or 全部

signals:
    void listLoaded();  // after every load
    void rowsDeleted(); // after every delete

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildUi();
    void showPagerState(int recordCount);
    void fitColumns();
    void fitRowHeights();
    bool shown_ = false;
    bool columnsSet_ = false;
};
