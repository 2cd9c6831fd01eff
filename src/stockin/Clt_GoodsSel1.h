#pragma once
// 批量选择产品: the modal multi-product picker of the line grids (mix-ratio templates now,
// stock-in bills as well). It lists the materials in use (goodsflag 1, useflag 0) by product
// category with search and paging; 选择 adds every ticked material to the caller's line table
// (AddPickedGoods) and closes unless 连续选择 is ticked.
//
//   TFrm_Clt_GoodsSel1 sel(this);
//   sel.TargetGrid = cxGrid2;        // the caller's line grid (may be none)
//   sel.TargetDataSet = &FDM_Detail1;
//   sel.exec();
#include <QDialog>
#include <functional>

#include "core/list_pager.h"
#include "platform/db/mem_table.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
namespace ui { class DataGrid; class BusyIndicator; }

// The product editor as the picker opens it; set by the products module. editMode 0: a new
// product filed under typeId/typeName; 1: the caller grid's current product, 保存新增 hidden.
// The editor copies the saved product into the caller grid's table.
struct GoodsEditRequest
{
    QWidget *owner = nullptr;
    ui::DataGrid *callerGrid = nullptr;
    int editMode = 0;
    int typeId = 0;
    QString typeName;
};
extern std::function<void(const GoodsEditRequest &)> GoodsSelEditor;

class TFrm_Clt_GoodsSel1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_GoodsSel1(QWidget *owner = nullptr);

    // Set by the caller before the show.
    int Mode = 0;
    ui::DataGrid *TargetGrid = nullptr;
    db::MemTable *TargetDataSet = nullptr;

    // Components
    QPushButton *ToolButton7 = nullptr, *ToolButton8 = nullptr, *ToolButton1 = nullptr, *ToolButton4 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    ui::BusyIndicator *AID_Tree = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QLabel *StatusPanels[3] = {};
    QPushButton *SpBtFirst = nullptr, *SpBtPrior = nullptr, *SpBtNext = nullptr, *SpBtLast = nullptr,
                *SpBtAll = nullptr;
    QMenu *TreePop1 = nullptr, *AutoResfreshPop1 = nullptr;
    QAction *N6 = nullptr, *N3 = nullptr, *N4 = nullptr, *N1 = nullptr;
    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};

    // State
    ListPager Pager;
    int RecordTotal = 0;
    QString SearchCondition = QStringLiteral("1=1");
    QString ListCondition;

    void LoadGoodsSelTree();
    void SetupGoodsSelColumns();
    void LoadGoodsSelPage();
    void TreeView1Click();
    void SpeedButton1Click();
    void PagerClick(int action);
    void ToolButton1Click();
    void ToolButton7Click();
    void ToolButton8Click();
    void N1Click();

signals:
    void treeLoaded();
    void listLoaded();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildUi();
    void updatePager();
    bool shown_ = false;
};
