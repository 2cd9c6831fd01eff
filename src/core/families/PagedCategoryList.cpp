/*
 * Runs a paged record list described by a PagedListConfig. The first show starts two loads: the
 * category tree on its own, and the column layout, whose completion calls RefreshList for the
 * first rows. Tree, state, search and pager actions change SearchCond or Pager and then meet in
 * RefreshList, which builds ListCond, reads on a worker and fills FDM_Master1 on the
 * user-interface thread. Deletes and batch updates check the operator's right before handing the
 * ticked rows to shared helpers, and an observer on FDM_Master1 keeps RecordTotal and the page
 * count in step.
 */
#include "PagedCategoryList.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "RecordEditDialog.h"
#include "core/category_tree.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "family_hooks.h"
#include "family_logic.h"
#include "list_look.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/worker/worker.h"
#include "ticked_batch.h"

// listFields_ starts as the configured select list and is replaced once the column layout has
// arrived, so a load started before that still has fields to ask for.
PagedCategoryList::PagedCategoryList(const PagedListConfig &config, QWidget *owner)
    : MdiListWindow(config.caption, owner), cfg_(config), listFields_(config.listFields)
{
    setObjectName(QStringLiteral("Frm_") + cfg_.table);
    buildUi();
    // A record the editor adds, or rows a delete removes, change the totals at once.
    FDM_Master1.addObserver([this](db::MemTable::Event ev, int row) {
        using E = db::MemTable::Event;
        // For RowsRemoved the second argument is taken as the number of rows, not a position: with
        // 120 records in total, removing 3 at once gives -3 and a total of 117. Other events give
        // 0 and leave the totals alone.
        const int change = ev == E::RowInserted ? 1 : ev == E::RowRemoved ? -1 : ev == E::RowsRemoved ? -row : 0;
        if (change == 0)
            return;
        RecordTotal = qMax(0, RecordTotal + change);
        Pager.pageCount = PagerPageCount(RecordTotal, Pager.pagedMode);
        showTotals();
    });
    FillMainClient(this, 1100, 680);
    ApplyGridStyles(cxGrid1);
}

void PagedCategoryList::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 4);
    root->setSpacing(6);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel3"));
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    // The box entries are added in the order of searchModes, so the box's current index can be
    // used directly as an index into that list.
    QStringList fields;
    for (const SearchMode &m : cfg_.searchModes)
        fields << m.text;
    AddSearchFields(top, tl, fields, 150, ComboBox1, Edit1, SpeedButton3);
    // Must follow AddSearchFields, which creates the two boxes; the base class installs its event
    // filter on the field box here.
    watchSearchBar(ComboBox1, Edit1);
    tl->addStretch(1);
    SpBtAdd = ListBarButton(QStringLiteral("SpBtAdd"), QStringLiteral("新增"), top);
    SpBtEdit = ListBarButton(QStringLiteral("SpBtEdit"), QStringLiteral("修改"), top);
    SpBtDelete = ListBarButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除"), top);
    SpBtClose = ListBarButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), top);
    for (QPushButton *b : {SpBtAdd, SpBtEdit, SpBtDelete, SpBtClose})
        tl->addWidget(b);
    root->addWidget(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setChildrenCollapsible(false);

    PageControl1 = new QTabWidget(split);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *treePage = new QWidget;
    auto *tp = new QVBoxLayout(treePage);
    tp->setContentsMargins(0, 0, 0, 0);
    tp->setSpacing(0);
    TreeView1 = ListSideTree(treePage, AID_Tree);
    tp->addWidget(TreeView1, 1);
    auto *states = new QWidget(treePage);
    states->setObjectName(QStringLiteral("StatePanel"));
    states->setAttribute(Qt::WA_StyledBackground, true);
    states->setStyleSheet(QStringLiteral("QWidget#StatePanel { background: #f3f6fa; border-top: 1px solid #dde4ee; }"));
    auto *sl = new QHBoxLayout(states);
    sl->setContentsMargins(8, 6, 8, 6);
    // The three buttons share one parent, which makes them mutually exclusive without a button
    // group.
    RadioButton1 = new QRadioButton(QStringLiteral("全部"), states);
    RadioButton2 = new QRadioButton(QStringLiteral("正常"), states);
    RadioButton3 = new QRadioButton(QStringLiteral("停用"), states);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    // The list starts with the 正常 state. This is set before the signals are connected, so it
    // starts no load, and markSelectedRadio has to be called by hand further down.
    RadioButton2->setChecked(true);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3})
        sl->addWidget(r);
    tp->addWidget(states);
    PageControl1->addTab(treePage, QStringLiteral("类别"));
    PageControl1->setMinimumWidth(170);
    markSelectedRadio();

    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    cxGrid1 = ListGrid(QStringLiteral("cxGrid1"), &FDM_Master1, right);
    cxGrid1->setFooterVisible(cfg_.footer);
    cxGrid1->setSortingEnabled(true);
    rl->addWidget(cxGrid1, 1);

    rl->addWidget(BuildPagerBar(right, StatusPanels, 105, PagerButton, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast,
                                SpBtAll));
    split->addWidget(PageControl1);
    split->addWidget(right);
    // Only the grid side has a stretch factor, so extra window width goes to the grid and the tree
    // keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({195, 900});
    root->addWidget(split, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AddRefreshAction(AutoResfreshPop1, this, QStringLiteral("N6"));
    AutoResfreshPop1->addSeparator();
    // Batch items are inserted in front of this separator later on. Without any, it directly
    // follows the one above, and QMenu by default shows neighbouring separators as one.
    batchEnd_ = AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出数据"));
    N8->setObjectName(QStringLiteral("N8"));
    AutoResfreshPop1->addSeparator();
    N1 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N1->setObjectName(QStringLiteral("N1"));

    TreePop1 = AddTreeMenu(this, QStringLiteral("TreePop1"), TreeView1, [this] { LoadCategoryTree(); });

    // Reacts to clicks rather than to a change of the current node, so clicking the node that is
    // already current reloads the list too, and rebuilding the tree in code does not.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] {
        if (TreeView1->currentItem())
            FilterChanged();
    });
    // clicked is sent for the operator's action only, after the buttons have switched, so both the
    // bold font and StateFilter see the new choice.
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3})
        connect(r, &QRadioButton::clicked, this, [this] {
            markSelectedRadio();
            FilterChanged();
        });
    ConnectPagerButtons(this, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll, [this](int a) { PagerClick(a); });
    connect(N6, &QAction::triggered, this, [this] { RefreshList(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox1Change(i); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton3Click(); });
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtAddClick(); });
    connect(SpBtEdit, &QPushButton::clicked, this, [this] { SpBtEditClick(); });
    connect(cxGrid1, &ui::DataGrid::rowActivated, this, [this] { SpBtEditClick(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    ConnectGridMenu(cxGrid1, AutoResfreshPop1);
}

void PagedCategoryList::markSelectedRadio()
{
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3}) {
        QFont f = r->font();
        f.setBold(r->isChecked());
        r->setFont(f);
    }
}

// Items appear in the order of the calls, since each goes directly before batchEnd_. The menu owns
// the action, and buildUi has already made both by the time a derived constructor runs.
QAction *PagedCategoryList::AddCategoryPatchItem(const QString &name, const QString &text)
{
    auto *a = new QAction(text, AutoResfreshPop1);
    a->setObjectName(name);
    AutoResfreshPop1->insertAction(batchEnd_, a);
    connect(a, &QAction::triggered, this, [this] { PatchCategory(); });
    return a;
}

// Mode and column are copied into the handler, so several items can share PatchField with
// different targets.
QAction *PagedCategoryList::AddFieldPatchItem(const QString &name, const QString &text, int mode, const QString &column)
{
    auto *a = new QAction(text, AutoResfreshPop1);
    a->setObjectName(name);
    AutoResfreshPop1->insertAction(batchEnd_, a);
    connect(a, &QAction::triggered, this, [this, mode, column] { PatchField(mode, column); });
    return a;
}

// ---- life ----

void PagedCategoryList::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    OpenMainTab(1, cfg_.caption);
    // The tab is announced at every show, but the set-up and the loads below run once; a window
    // hidden and shown again keeps its page, search and rows.
    if (shown_)
        return;
    shown_ = true;
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    // Pager and SearchCond must be set before LoadGridColumns, because its completion starts the
    // list load that reads them.
    Pager = ListPager{};
    SearchCond = cfg_.startSearchCond;
    UpdatePager();
    LoadCategoryTree();
    LoadGridColumns();
}

// ---- loads ----

void PagedCategoryList::LoadCategoryTree()
{
    // Beside the other loads: only the tree's own indicator turns, the window stays usable.
    ShowActivityIndicator(AID_Tree, true);
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Treeview"));
    const QString table = cfg_.categoryTable;
    // The window frees itself on close, possibly while the worker still runs. The worker therefore
    // uses its own copy of the table name and a shared row table, and the window is touched only
    // after the check on the user-interface thread.
    QPointer<PagedCategoryList> self(this);
    runWorker([self, rows, table] {
        LoadDataSet(*rows, 0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, QString());
        runOnUi([self, rows] {
            if (!self)
                return;
            BuildCategoryTree(*rows, true, self->TreeView1, self->cfg_.categoryKey);
            ShowActivityIndicator(self->AID_Tree, false);
            emit self->treeLoaded();
        });
    });
}

QVector<ui::GridColumn> PagedCategoryList::GridColumns(const QVector<GridColumnCfg> &cols) const
{
    QVector<ui::GridColumn> out;
    for (const GridColumnCfg &c : cols) {
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true; // browsed, never edited in place
        out << g;
    }
    return out;
}

void PagedCategoryList::LoadGridColumns()
{
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    const QString grid = cfg_.gridName;
    QPointer<PagedCategoryList> self(this);
    // The layout is read first because the select list may depend on it through ListFields. The
    // list load is therefore chained to the completion, which also makes a changed layout reload
    // the rows.
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols, grid] {
            *cols = ::LoadGridColumns(grid);
            return QString();
        },
        [self, cols](const QString &) {
            if (!self)
                return;
            self->cxGrid1->setColumns(self->GridColumns(*cols));
            self->listFields_ = self->ListFields(*cols);
            self->RefreshList();
        });
}

// The buttons are exclusive, so when neither 全部 nor 正常 is checked the state is taken as stopped.
int PagedCategoryList::StateFilter() const
{
    if (RadioButton1->isChecked())
        return ListStateAll;
    return RadioButton2->isChecked() ? ListStateNormal : ListStateStopped;
}

// The first top-level node is the root and gives an empty code just as no selection does, so
// neither narrows the list to a category.
QString PagedCategoryList::SelectedLevelcode() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node || node == TreeView1->topLevelItem(0))
        return {};
    return NodeData(node).levelcode;
}

// Both outputs are written in every case: a node with key 12 gives 12 and its name, while no node,
// the root or a key of 0 or less gives 0 and an empty name.
void PagedCategoryList::SelectedCategory(int *id, QString *name) const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    const NODEDATA d = NodeData(node);
    const bool none = !node || node == TreeView1->topLevelItem(0) || d.id <= 0;
    *id = none ? 0 : d.id;
    *name = none ? QString() : d.name;
}

QString PagedCategoryList::BuildListCond() const
{
    return CategoryListCondition(SearchCond, StateFilter(), SelectedLevelcode(), cfg_.categoryTable, cfg_.categoryKey);
}

QString PagedCategoryList::ListFields(const QVector<GridColumnCfg> &) const { return cfg_.listFields; }

void PagedCategoryList::RefreshList()
{
    // Built from the widgets here, on the user-interface thread, and kept in ListCond as the
    // condition of the latest load.
    ListCond = BuildListCond();
    emit listLoadStarted();
    auto page = std::make_shared<db::MemTable>(QStringLiteral("FDM_Page"));
    auto counts = std::make_shared<LoadCounts>();
    // The worker gets copies of everything it needs, so paging or filtering during the load cannot
    // alter the query half-way.
    const int mode = Pager.pagedMode, pageNo = Pager.pageNo;
    const QString cond = ListCond, from = cfg_.listFrom, fields = listFields_, order = cfg_.listOrder;
    QPointer<PagedCategoryList> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [page, counts, mode, pageNo, cond, from, fields, order] {
            // Fills both the page's rows and the counts over the whole condition; the text
            // returned next tells ShowLoadOutcome how the read went.
            LoadDataSet(*page, mode, from, fields, order, pageNo, cond, counts.get());
            return ListLoadResult(*page);
        },
        [self, page, counts](const QString &result) {
            if (!self)
                return;
            // The rows of the shown table change here, on the user-interface thread.
            self->FDM_Master1.copyFrom(*page);
            ShowLoadOutcome(self->cxGrid1, result);
            // Set after copyFrom, so the loaded count has the last word over any change the row
            // observer made while the table was being filled.
            self->RecordTotal = counts->recordCount;
            PagerAfterLoad(self->Pager, counts->pageCount);
            // Comes after PagerAfterLoad, since the buttons and totals are drawn from the updated
            // Pager. The first row is focused last, once the grid's sort has been cleared.
            self->UpdatePager();
            FocusFirstRow(self->cxGrid1);
            emit self->listLoaded();
        });
}

void PagedCategoryList::UpdatePager()
{
    ClearGridSort(cxGrid1);
    EnablePagerButtons(Pager, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll);
    showTotals();
}

void PagedCategoryList::showTotals()
{
    ShowPagerTotals(StatusPanels, RecordTotal, Pager);
}

// The global function of the same name only updates Pager; the reload here then fetches the page
// it now points to.
void PagedCategoryList::PagerClick(int action)
{
    ::PagerClick(Pager, static_cast<ListPageAction>(action));
    RefreshList();
}

// Drops the search condition, so a tree or state click lists the whole category or state even if
// Edit1 still holds a text. It goes back to the first page because the old page number belonged to
// another result.
void PagedCategoryList::FilterChanged()
{
    SearchCond = QStringLiteral("1=1");
    ::PagerClick(Pager, PageActionFirst);
    RefreshList();
}

// A mode outside the list gives an empty string. Otherwise the text is looked for in the mode's
// columns, and the result starts with a blank.
QString PagedCategoryList::SearchCondition(int mode, const QString &text) const
{
    if (mode < 0 || mode >= cfg_.searchModes.size())
        return {};
    return " " + LikeAny(cfg_.searchModes[mode].columns, text);
}

void PagedCategoryList::SpeedButton3Click()
{
    const QString text = Edit1->text(); // not trimmed: blanks are searched for
    const int mode = ComboBox1->currentIndex();
    // Tested before the mode, so an empty text works with every entry of the box, including one
    // without columns.
    if (text.isEmpty()) {
        SearchCond = cfg_.emptySearchCond;
    } else {
        if (mode < 0 || mode >= cfg_.searchModes.size() || cfg_.searchModes[mode].columns.isEmpty())
            return; // 显示全部 with a text: nothing happens
        SearchCond = SearchCondition(mode, text);
    }
    ::PagerClick(Pager, PageActionFirst);
    RefreshList();
}

// An entry without columns needs no text and lists at once; any other entry only moves the focus
// to Edit1 and waits for the search.
void PagedCategoryList::ComboBox1Change(int index)
{
    if (index >= 0 && index < cfg_.searchModes.size() && cfg_.searchModes[index].columns.isEmpty()) {
        FilterChanged();
        return;
    }
    Edit1->setFocus();
}

// ---- commands ----

bool PagedCategoryList::CheckRight(const QString &code, const QString &word) const
{
    return CheckRightOrRefuse(code, cfg_.moduleWord, word);
}

// The category preset is filled for edits as well as for new records; EditMode tells the dialog
// which of the two it is serving.
void PagedCategoryList::PrepareEditor(RecordEditDialog &dialog, int editMode)
{
    dialog.EditMode = editMode;
    dialog.SetCallerGrid(cxGrid1);
    SelectedCategory(&dialog.PresetTypeId, &dialog.PresetTypeName);
}

void PagedCategoryList::SpBtAddClick()
{
    if (!CheckRight(cfg_.rightAdd, QStringLiteral("新增")))
        return;
    OpenEditor(0);
}

// Also reached by activating a grid row, so the right is checked on that route too. Both an empty
// table and a grid without a current row end it quietly.
void PagedCategoryList::SpBtEditClick()
{
    if (!CheckRight(cfg_.rightEdit, QStringLiteral("修改")))
        return;
    if (ListEmpty() || cxGrid1->currentTableRow() < 0)
        return;
    OpenEditor(1);
}

void PagedCategoryList::SpBtDeleteClick()
{
    // The right is checked before the empty list, so an operator without it gets the refusal even
    // when there is nothing to delete. The question is asked only after both checks pass.
    if (!CheckRight(cfg_.rightDelete, QStringLiteral("删除")) || ListEmpty())
        return;
    if (!AskYesNo(QStringLiteral("是否确定删除？"), this))
        return;
    QPointer<PagedCategoryList> self(this);
    DeleteTickedRows(this, cxGrid1, cfg_.table, cfg_.keyColumn, [self] {
        if (self)
            emit self->batchFinished();
    });
}

void PagedCategoryList::N8Click()
{
    if (!CheckRight(cfg_.rightExport, QStringLiteral("导出")))
        return;
    ExportGridView(this, cxGrid1);
}

void PagedCategoryList::N1Click()
{
    // The layout is read again only when OpenGridCfg returns true; that also reloads the rows with
    // the current condition and page.
    if (OpenGridCfg(cfg_.gridName))
        LoadGridColumns();
}

// setList is the SQL text for the table, while values holds the same new values by field name for
// the list's rows. A caller has to keep the two in agreement.
void PagedCategoryList::startPatch(const QString &setList, const QVariantMap &values)
{
    QPointer<PagedCategoryList> self(this);
    UpdateTickedRows(this, cxGrid1, cfg_.table, cfg_.keyColumn, setList, values, [self] {
        if (self)
            emit self->batchFinished();
    });
}

namespace {
// Starts with a comma, so it can only follow a set list that already has an assignment. The user
// name goes through SqlQuote because it stands between single quotes in the statement.
QString auditSet()
{
    return ",updatetime='" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
           + "',updateop='" + SqlQuote(CurUserName) + "'";
}
} // namespace

void PagedCategoryList::PatchCategory()
{
    if (!CheckRight(cfg_.rightEdit, QStringLiteral("修改")) || ListEmpty())
        return;
    NODEDATA node;
    // The chooser is a hook that may be unset; then, as on cancel, nothing is written.
    if (!CategoryChooserDialog
        || !CategoryChooserDialog(this, cfg_.categoryTable, cfg_.categoryKey, cfg_.categoryCaption, &node))
        return;
    // The root "全部" stands for no category.
    const int value = node.id > 0 ? node.id : 0;
    const QString name = node.id > 0 ? node.name : QString();
    // The name goes to the list's rows only, not into the SQL text, where the key alone is set:
    // picking key 12 with companytypeid as the key field gives "companytypeid=12" plus the audit
    // fields.
    QVariantMap values{{cfg_.categoryKey, value}};
    if (!cfg_.categoryNameField.isEmpty())
        values.insert(cfg_.categoryNameField, name);
    startPatch(cfg_.categoryKey + "=" + QString::number(value) + auditSet(), values);
}

// A negative mode writes a number into the column: value 1 for useflag gives "useflag=1" plus the
// audit fields. Other modes write the picked text into the name column that the dialog returned.
void PagedCategoryList::PatchField(int mode, const QString &column)
{
    if (!CheckRight(cfg_.rightEdit, QStringLiteral("修改")) || ListEmpty())
        return;
    PatchChoice choice;
    // A value of -1 means that nothing was chosen, even if the dialog returned true, so no row is
    // touched.
    if (!FieldPatchDialog || !FieldPatchDialog(this, mode, &choice) || choice.value == -1)
        return;
    QVariantMap values;
    QString set;
    if (mode < 0) {
        set = column + "=" + QString::number(choice.value);
        values.insert(column, choice.value);
    } else {
        // A dictionary pick: only the name column is written (the table keeps no key of it).
        set = choice.nameColumn + "='" + SqlQuote(choice.text) + "'";
        values.insert(choice.nameColumn, choice.text);
        values.insert(column, choice.value); // only where the list has such a field
    }
    startPatch(set + auditSet(), values);
}
