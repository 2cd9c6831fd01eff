#pragma once
// Paged category list: the MDI child in which master records of one table are kept (projects,
// suppliers, products, staff). Category tree with the state filter 全部/正常/停用 on the left,
// search bar and record commands on top, the paged grid with check-box ticks, and the status
// bar with the totals and the pager (PageSize rows a page). Loads run on workers behind the
// wait box; adds and edits go through the record's edit dialog, which copies the saved row
// back; deletes and batch updates change the shown rows in place (the list never reloads
// behind the operator's back).
//
// A member window gives only its differences:
//
//   class TFrm_AA_ProviderList : public PagedCategoryList {
//   public:
//       explicit TFrm_AA_ProviderList(QWidget *owner = nullptr) : PagedCategoryList(listConfig(), owner) {
//           AddCategoryPatchItem("N20", "更新厂商类别");             // batch category change
//           AddFieldPatchItem("N2", "更新厂商标志", -13, "useflag"); // batch field update dialog mode
//       }
//   protected:
//       void OpenEditor(int editMode) override {
//           TFrm_AA_ProviderEdit1 dlg(this);
//           PrepareEditor(dlg, editMode);   // caller table and row, category preset from the tree
//           dlg.exec();
//       }
//   };
//   listConfig(): caption "厂商目录", grid "厂商目录主项", table/key/from/fields/order, the
//   category table and key, the search modes, the module word and the four right codes.
// Optional: override GridColumns() for image-combo items, footers or progress bars, add a cell
// styler to cxGrid1, override SearchCondition() for a search the modes cannot express.
#include <QString>
#include <QStringList>
#include <QVector>

#include "MdiListWindow.h"
#include "core/grid/grid_cfg.h"
#include "core/list_pager.h"
#include "platform/db/mem_table.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class RecordEditDialog;
namespace ui { class DataGrid; class BusyIndicator; }

// One entry of the search box: its text and the columns its text is looked for in (any of
// them). No columns: "显示全部".
struct SearchMode
{
    QString text;
    QStringList columns;
};

struct PagedListConfig
{
    QString caption;            // window caption and tab ("工程目录")
    QString gridName;           // column layout ("工程目录主项")
    QString table;              // table written by deletes and batch updates ("aa_company")
    QString keyColumn;          // its key ("companyid")
    QString listFrom;           // source of every load (joined with the category table as b)
    QString listFields;         // select list
    QString listOrder;          // order ("companyid asc")
    QString categoryTable;      // "aa_companytype"
    QString categoryKey;        // "companytypeid"
    QString categoryCaption;    // caption of the choosing tree window ("工程分类")
    QString categoryNameField;  // list field of the category's name ("by_companytype")
    QVector<SearchMode> searchModes;
    QString moduleWord;         // module in the refusal texts ("工程目录")
    QString rightAdd, rightEdit, rightDelete, rightExport;
    bool footer = true;
    QString startSearchCond = QStringLiteral("1=1");  // condition of the first load
    QString emptySearchCond = QStringLiteral(" 1=1"); // a search with an empty text
};

class PagedCategoryList : public MdiListWindow
{
    Q_OBJECT
public:
    explicit PagedCategoryList(const PagedListConfig &config, QWidget *owner = nullptr);

    const PagedListConfig &config() const { return cfg_; }

    // Components
    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    ui::BusyIndicator *AID_Tree = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    QPushButton *SpBtAdd = nullptr, *SpBtEdit = nullptr, *SpBtDelete = nullptr, *SpBtClose = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QLabel *StatusPanels[3] = {};
    QPushButton *SpBtFirst = nullptr, *SpBtPrior = nullptr, *SpBtNext = nullptr, *SpBtLast = nullptr,
                *SpBtAll = nullptr;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *N6 = nullptr, *N8 = nullptr, *N1 = nullptr;
    QMenu *TreePop1 = nullptr;

    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};

    // State
    ListPager Pager;            // page, paged or all, what led to the load, page count
    int RecordTotal = 0;        // rows of the last load's condition
    QString SearchCond = QStringLiteral("1=1");
    QString ListCond;

    // Loads (each on a worker; listLoaded/treeLoaded tell when done). A member with another
    // tree (departments) gives its own tree load and list condition.
    virtual void LoadCategoryTree();
    void LoadGridColumns();
    void RefreshList();

    // Commands
    void SpBtAddClick();
    void SpBtEditClick();
    virtual void SpBtDeleteClick();
    void SpeedButton3Click();
    void ComboBox1Change(int index);
    void FilterChanged();       // tree click, radio buttons
    void PagerClick(int action);
    void N8Click();
    void N1Click();
    void PatchCategory();       // batch category change through the category tree window
    void PatchField(int mode, const QString &column); // batch field update dialog in `mode`

    // Selected state filter (ListState) and category node level code ("" none, "-1" root).
    int StateFilter() const;
    QString SelectedLevelcode() const;
    // The node a new record is filed under: id 0 and "" for none or the root.
    void SelectedCategory(int *id, QString *name) const;

    // Shows the pager states and totals of the last load.
    void UpdatePager();

signals:
    void treeLoaded();
    void listLoadStarted();
    void listLoaded();
    void batchFinished();

protected:
    // The record's edit dialog: create, PrepareEditor, exec.
    virtual void OpenEditor(int editMode) = 0;
    // Columns of the layout rows; the plain builder by default (read-only cells).
    virtual QVector<ui::GridColumn> GridColumns(const QVector<GridColumnCfg> &cols) const;
    // Search condition of a mode for the operator's text (never empty); by default any of
    // the mode's columns contains the text.
    virtual QString SearchCondition(int mode, const QString &text) const;
    // Condition of a list load: search, state filter and the selected category's subtree.
    virtual QString BuildListCond() const;
    // Select list of the loads once the layout is known; the configured one by default.
    virtual QString ListFields(const QVector<GridColumnCfg> &cols) const;

    // Editor set-up: caller grid and row, category preset of a new record.
    void PrepareEditor(RecordEditDialog &dialog, int editMode);
    // Batch menu items between 刷新 and 导出数据 (call in the member's constructor).
    QAction *AddCategoryPatchItem(const QString &name, const QString &text);
    QAction *AddFieldPatchItem(const QString &name, const QString &text, int mode, const QString &column);

    bool CheckRight(const QString &code, const QString &word) const;
    bool ListEmpty() const { return FDM_Master1.rowCount() == 0; }

    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void startPatch(const QString &setList, const QVariantMap &values);
    void markSelectedRadio();
    void showTotals();

    PagedListConfig cfg_;
    QAction *batchEnd_ = nullptr; // separator before 导出数据
    QString listFields_;
    bool shown_ = false;
};
