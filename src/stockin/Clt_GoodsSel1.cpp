/*
 * Lets the user tick goods on a paged, searchable list and adds them to the caller's table. The
 * first show starts two independent loads, the category tree and the column layout, and the first
 * page follows the layout. Every page load builds its condition afresh from the search, the
 * selected category and the pager, so commands only change that state and then load. Database work
 * runs in workers that fill shared tables, which are copied into the grid's table on the window's
 * side if the window still exists. TargetDataSet has to be set by the caller before picking has
 * any effect.
 */
#include "Clt_GoodsSel1.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "core/category_tree.h"
#include "core/families/family_logic.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/search_box.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "goods_pick.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"

// Hook for the goods editor. While it is empty, adding and editing answer with NotOpenYetText.
std::function<void(const GoodsEditRequest &)> GoodsSelEditor;

namespace {
const QString kGridName = QStringLiteral("选择产品主项");
const QString kModule = QStringLiteral("产品目录");
} // namespace

TFrm_Clt_GoodsSel1::TFrm_Clt_GoodsSel1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_GoodsSel1"));
    setWindowTitle(QStringLiteral("批量选择产品"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(876, 436);
    // Has to come before the grid styling, because it creates cxGrid1.
    buildUi();
    ApplyGridStyles(cxGrid1);
    cxGrid1->addCellStyler(DrawNumberCell);
}

void TFrm_Clt_GoodsSel1::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 6);
    root->setSpacing(6);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    auto *tb = new QHBoxLayout(bar);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(6);
    ToolButton7 = ListBarButton(QStringLiteral("ToolButton7"), QStringLiteral("新增"), bar);
    ToolButton8 = ListBarButton(QStringLiteral("ToolButton8"), QStringLiteral("修改"), bar);
    ToolButton1 = ListBarButton(QStringLiteral("ToolButton1"), QStringLiteral("选择"), bar);
    ToolButton4 = ListBarButton(QStringLiteral("ToolButton4"), QStringLiteral("    退出    "), bar);
    // The two buttons stay hidden; the same commands are reached through the grid menu's 新增 and
    // 修改.
    ToolButton7->hide();
    ToolButton8->hide();
    for (QPushButton *b : {ToolButton7, ToolButton8, ToolButton1, ToolButton4})
        tb->addWidget(b);
    tb->addStretch(1);
    root->addWidget(bar);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setChildrenCollapsible(false);
    PageControl1 = new QTabWidget(split);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TreeView1 = ListSideTree(nullptr, AID_Tree);
    PageControl1->addTab(TreeView1, QStringLiteral("类别"));
    PageControl1->setMinimumWidth(150);

    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(6);
    auto *search = new QWidget(right);
    search->setObjectName(QStringLiteral("Panel3"));
    auto *sl = new QHBoxLayout(search);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("请输入查询关键词："), search);
    Edit1 = new QLineEdit(search);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setClearButtonEnabled(true);
    LimitSearchBox(Edit1);
    Edit1->setMinimumWidth(200);
    Edit1->setMaximumWidth(340);
    SpeedButton1 = ListBarButton(QStringLiteral("SpeedButton1"), QStringLiteral("查询"), search);
    CheckBox1 = new QCheckBox(QStringLiteral("连续选择"), search);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    sl->addWidget(Label1);
    sl->addWidget(Edit1, 1);
    sl->addWidget(SpeedButton1);
    sl->addSpacing(10);
    sl->addWidget(CheckBox1);
    sl->addStretch(1);
    rl->addWidget(search);

    // The grid is bound to FDM_Master1 for good; each page is copied into that table rather than
    // swapped for another.
    cxGrid1 = ListGrid(QStringLiteral("cxGrid1"), &FDM_Master1, right);
    cxGrid1->setSortingEnabled(true);
    rl->addWidget(cxGrid1, 1);

    rl->addWidget(BuildPagerBar(right, StatusPanels, 105, PagerButton, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast,
                                SpBtAll));
    // Fixes the order of the panes, tree at 0 and grid at 1, which the stretch factor and the
    // sizes below count on. Extra width goes to the grid.
    split->addWidget(PageControl1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({195, 680});
    root->addWidget(split, 1);

    TreePop1 = AddTreeMenu(this, QStringLiteral("TreePop1"), TreeView1, [this] { LoadGoodsSelTree(); });

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AddRefreshAction(AutoResfreshPop1, this, QStringLiteral("N6"));
    AutoResfreshPop1->addSeparator();
    N3 = AutoResfreshPop1->addAction(QStringLiteral("新增"));
    N3->setObjectName(QStringLiteral("N3"));
    N4 = AutoResfreshPop1->addAction(QStringLiteral("修改"));
    N4->setObjectName(QStringLiteral("N4"));
    AutoResfreshPop1->addSeparator();
    N1 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N1->setObjectName(QStringLiteral("N1"));

    // itemClicked comes from the user only, so filling the tree does not start a page load.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    ConnectGridMenu(cxGrid1, AutoResfreshPop1);
    connect(N6, &QAction::triggered, this, [this] { LoadGoodsSelPage(); });
    connect(N3, &QAction::triggered, this, [this] { ToolButton7Click(); });
    connect(N4, &QAction::triggered, this, [this] { ToolButton8Click(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(ToolButton7, &QPushButton::clicked, this, [this] { ToolButton7Click(); });
    connect(ToolButton8, &QPushButton::clicked, this, [this] { ToolButton8Click(); });
    connect(ToolButton1, &QPushButton::clicked, this, [this] { ToolButton1Click(); });
    connect(ToolButton4, &QPushButton::clicked, this, [this] { reject(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton1Click(); });
    ConnectPagerButtons(this, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll, [this](int a) { PagerClick(a); });
}

// ---- life ----

void TFrm_Clt_GoodsSel1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The setup below runs once; a later show keeps page, search and ticks.
    if (shown_)
        return;
    shown_ = true;
    // Fitted only when the main window's client size is known.
    if (MainClientWidth > 0 && MainClientHeight > 0)
        FitFormToScreen(this);
    // Pager and search are reset before the loads start, since the first page reads both. That
    // page is not requested here: SetupGoodsSelColumns loads it once the columns stand.
    Pager = ListPager{};
    SearchCondition = QStringLiteral("1=1");
    updatePager();
    LoadGoodsSelTree();
    SetupGoodsSelColumns();
}

void TFrm_Clt_GoodsSel1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnsureMinFormSize(this);
}

// Enter is dropped whichever control had the focus, so it cannot press a default button either.
// The search still runs, through the returnPressed signal of Edit1.
void TFrm_Clt_GoodsSel1::keyPressEvent(QKeyEvent *e)
{
    // Enter in the search box searches; it never closes the picker.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e); // Esc closes
}

// ---- loads ----

void TFrm_Clt_GoodsSel1::LoadGoodsSelTree()
{
    ShowActivityIndicator(AID_Tree, true);
    // Shared by the worker that fills it and the step that reads it, so it lives until both are
    // done, even if the window closes first.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Treeview"));
    QPointer<TFrm_Clt_GoodsSel1> self(this);
    runWorker([self, rows] {
        LoadDataSet(*rows, 0, QStringLiteral("aa_goodstype"), QStringLiteral("*"), QStringLiteral("tablecode asc"), 1,
                    QString());
        // Widgets may be touched on the UI thread only, so the tree is built there, and the window
        // is tested there as well.
        runOnUi([self, rows] {
            if (!self)
                return;
            BuildCategoryTree(*rows, true, self->TreeView1, QStringLiteral("goodstypeid"));
            ShowActivityIndicator(self->AID_Tree, false);
            emit self->treeLoaded();
        });
    });
}

void TFrm_Clt_GoodsSel1::SetupGoodsSelColumns()
{
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    QPointer<TFrm_Clt_GoodsSel1> self(this);
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols] {
            *cols = LoadGridColumns(kGridName);
            return QString();
        },
        [self, cols](const QString &) {
            if (!self)
                return;
            QVector<ui::GridColumn> out;
            // Taken by value: the change of editorKind stays in this copy and leaves the loaded
            // layout alone.
            for (GridColumnCfg c : *cols) {
                if (c.editorKind == 8)
                    c.editorKind = 0; // no item lists here
                ui::GridColumn g = ToGridColumn(c);
                // The picker never edits goods in place, whatever the layout says.
                g.readOnly = true;
                out << g;
            }
            self->cxGrid1->setColumns(out);
            // Loaded last, so the rows arrive in a grid that already has its columns.
            self->LoadGoodsSelPage();
        });
}

// Reloads the page the pager points at. All window state the worker needs is copied beforehand;
// the results are applied back on the window's side.
void TFrm_Clt_GoodsSel1::LoadGoodsSelPage()
{
    QString levelcode;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    // No selection and the first top-level node both mean all categories. The first page therefore
    // comes out the same whether or not the tree has finished loading.
    if (node && node != TreeView1->topLevelItem(0))
        levelcode = NodeData(node).levelcode;
    // Joins search, normal state and category; the goodsflag test is added to every load, so
    // neither a search nor a category can widen the list past it.
    ListCondition = CategoryListCondition(SearchCondition, ListStateNormal, levelcode, QStringLiteral("aa_goodstype"),
                                          QStringLiteral("goodstypeid"))
                    + " and a.goodsflag=1";
    auto page = std::make_shared<db::MemTable>(QStringLiteral("FDM_Page"));
    auto counts = std::make_shared<LoadCounts>();
    const int mode = Pager.pagedMode, pageNo = Pager.pageNo;
    const QString cond = ListCondition;
    QPointer<TFrm_Clt_GoodsSel1> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [page, counts, mode, pageNo, cond] {
            LoadDataSet(*page, mode, GoodsListFrom, GoodsListFields, QStringLiteral("goodsid asc"), pageNo, cond,
                        counts.get());
            return ListLoadResult(*page);
        },
        [self, page, counts](const QString &result) {
            if (!self)
                return;
            self->FDM_Master1.copyFrom(*page);
            ShowLoadOutcome(self->cxGrid1, result);
            // Total and page count must be in place before updatePager, which sets the buttons and
            // the totals from them.
            self->RecordTotal = counts->recordCount;
            PagerAfterLoad(self->Pager, counts->pageCount);
            self->updatePager();
            FocusFirstRow(self->cxGrid1);
            emit self->listLoaded();
        });
}

void TFrm_Clt_GoodsSel1::updatePager()
{
    // The header sort is cleared with each new page, as it belonged to the rows shown before.
    ClearGridSort(cxGrid1);
    EnablePagerButtons(Pager, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll);
    ShowPagerTotals(StatusPanels, RecordTotal, Pager);
}

// ---- commands ----

void TFrm_Clt_GoodsSel1::TreeView1Click()
{
    if (!TreeView1->currentItem())
        return;
    // A category click drops the active search condition, though the typed text stays in the box.
    // A search, in contrast, keeps the selected category, because the page load reads the tree
    // again.
    SearchCondition = QStringLiteral("1=1");
    PagerNewSearch(Pager);
    LoadGoodsSelPage();
}

// The leading :: is needed: inside the class the plain name finds this method, not the free
// function that moves the pager.
void TFrm_Clt_GoodsSel1::PagerClick(int action)
{
    ::PagerClick(Pager, static_cast<ListPageAction>(action));
    LoadGoodsSelPage();
}

void TFrm_Clt_GoodsSel1::SpeedButton1Click()
{
    const QString text = Edit1->text();
    // Empty text becomes a condition that is always true, so searching with an empty box lists the
    // whole category again.
    SearchCondition = text.isEmpty()
                          ? QStringLiteral(" 1=1")
                          : " " + LikeAny({QStringLiteral("a.tablecode"), QStringLiteral("a.name"),
                                           QStringLiteral("a.namecode"), QStringLiteral("a.goodsmodal"),
                                           QStringLiteral("a.remark")},
                                          text);
    PagerNewSearch(Pager);
    LoadGoodsSelPage();
}

void TFrm_Clt_GoodsSel1::ToolButton1Click()
{
    QVector<int> ticked;
    // Only the rows now in the grid are looked at, so ticks have to be used before turning the
    // page.
    for (int r = 0; r < cxGrid1->rowCount(); ++r)
        if (cxGrid1->isRowChecked(r))
            ticked << r;
    if (ticked.isEmpty()) {
        ShowInfo(QStringLiteral("请先勾选！"));
        return;
    }
    // Without a target table the command ends here and the ticks stay.
    if (!TargetDataSet)
        return;
    // From the last ticked row to the first.
    QVector<qint64> keys;
    // With rows 2, 5 and 7 ticked the keys go out in the order 7, 5, 2.
    for (int i = ticked.size() - 1; i >= 0; --i)
        keys << cxGrid1->value(ticked[i], QStringLiteral("goodsid")).toLongLong();
    const GoodsPickResult res = AddPickedGoods(FDM_Master1, keys, *TargetDataSet);
    // Unticks as many rows as were handled, in the order of the keys: with two of the rows 7, 5, 2
    // handled, 7 and 5 are cleared and 2 stays ticked. This relies on the handled goods being the
    // leading ones.
    for (int i = ticked.size() - 1, n = 0; i >= 0 && n < res.handled.size(); --i, ++n)
        cxGrid1->setRowChecked(ticked[i], false);
    // After an error the window stays open with the remaining rows ticked, so another press goes
    // on with those alone.
    if (!res.error.isEmpty()) {
        ShowInfo(res.error);
        return;
    }
    // With 连续选择 ticked the window stays open for the next pick.
    if (!CheckBox1->isChecked())
        accept();
}

void TFrm_Clt_GoodsSel1::ToolButton7Click()
{
    // Module 09 (产品目录), column 03 (新增) of the rights matrix; editing below asks for column 04. The
    // right is tested before the hook, so a user without it is refused first.
    if (!CheckRightOrRefuse(QStringLiteral("0100903"), kModule, QStringLiteral("新增")))
        return;
    if (!GoodsSelEditor) {
        ShowInfo(NotOpenYetText);
        return;
    }
    GoodsEditRequest req;
    req.owner = this;
    req.callerGrid = cxGrid1;
    req.editMode = 0;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    // The category is preset only from a real node: the first top-level node and nodes without a
    // positive id leave it unset.
    if (node && node != TreeView1->topLevelItem(0) && NodeData(node).id > 0) {
        req.typeId = NodeData(node).id;
        req.typeName = NodeData(node).name;
    }
    GoodsSelEditor(req);
}

void TFrm_Clt_GoodsSel1::ToolButton8Click()
{
    if (!CheckRightOrRefuse(QStringLiteral("0100904"), kModule, QStringLiteral("修改")))
        return;
    // Editing needs a current row; on an empty list the command does nothing.
    if (FDM_Master1.rowCount() == 0 || cxGrid1->currentTableRow() < 0)
        return;
    if (!GoodsSelEditor) {
        ShowInfo(NotOpenYetText);
        return;
    }
    // The request carries no goods key, only the calling grid and edit mode 1.
    GoodsEditRequest req;
    req.owner = this;
    req.callerGrid = cxGrid1;
    req.editMode = 1;
    GoodsSelEditor(req);
}

void TFrm_Clt_GoodsSel1::N1Click()
{
    // A changed layout rebuilds the columns, which also reloads the current page.
    if (OpenGridCfg(kGridName))
        SetupGoodsSelColumns();
}
