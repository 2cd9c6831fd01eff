/*
 * Runs a browsing window for stored bills of one kind, with a BillQueryConfig deciding captions,
 * rights, table names and the load functions. The first show reads the column setup and then the
 * first page; every later search, date choice or page button changes SearchCondition or Pager and
 * calls LoadPage again. Database work for pages and state changes runs through RunWindowWorker on
 * private copies, and the results are put into FDM_Master1, which the grid displays, on the
 * user-interface thread. Commands act on the ticked rows or the focused one, and changed bills are
 * merged into the page without loading it again.
 */
#include "BillQueryList.h"

#include <QComboBox>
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

#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "delivery/AA_ModalAdd1.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/worker/window_hold.h"
#include "printing/Clt_FrxExport1.h"
#include "printing/print_engine.h"
#include "printing/print_image_export.h"
#include "save/bill_state.h"
#include "shell/Main.h"

// Turns the stored column setup into grid columns for a read-only list. The input stays untouched,
// as each entry is adjusted in a copy before conversion; the order of the columns is kept, and a
// hidden state column may be added at the end.
QVector<ui::GridColumn> BillQueryColumns(const QVector<GridColumnCfg> &cols, bool footer)
{
    QVector<ui::GridColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        GridColumnCfg c = cols[i];
        if (c.editorKind == 8)
            c.editorKind = 0;
        // Cleared before ToGridColumn, so a stored footer setting has no effect in a list
        // configured without footers.
        if (!footer)
            c.footer = false;
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true; // the list is browsed, never edited in place
        // For this kind the stored decimals and display format are set on the converted column
        // itself, whatever ToGridColumn made of them.
        if (c.editorKind == 7) {
            g.decimals = c.decimals;
            g.displayFormat = c.displayFormat;
        }
        // Values are mapped to texts here: billstate 2 reads 已作废 and 0 stays blank, while printqty
        // 0 reads 待打印. A column of this kind with another field keeps what ToGridColumn gave it.
        if (c.editorKind == 3) {
            if (c.field.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{2, QStringLiteral("已作废"), {}}, {0, QString(), {}}};
            else if (c.field.compare(QLatin1String("printqty"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{0, QStringLiteral("待打印"), {}}};
        }
        // The first column carries the label of the totals row, but only when it has no summary of
        // its own. The test uses i, the position in the setup, so a first column that is set up
        // with a sum keeps that sum.
        if (footer && i == 0 && g.footerKind == ui::SummaryKind::None) {
            g.footerKind = ui::SummaryKind::Count;
            g.footerFormat = QStringLiteral("合计");
        }
        out << g;
    }
    // The list needs a billstate column even when the user's setup has none. It is then appended
    // with no width and not visible, so the grid knows the field without showing it. An empty
    // setup therefore still yields this one column.
    bool hasState = false;
    for (const ui::GridColumn &g : out)
        hasState = hasState || g.field == QLatin1String("billstate");
    if (!hasState) {
        ui::GridColumn g;
        g.field = QStringLiteral("billstate");
        g.width = 0;
        g.visible = false;
        out << g;
    }
    return out;
}

// The bills a command acts on, as pairs of view row and bill id. Ticked rows win over the focused
// one: with rows 2 and 5 ticked and row 7 focused, row 7 is left out. The result is empty when
// nothing is ticked and no row has the focus, so callers test for that.
QVector<SelectedBill> BillQuerySelection(const ui::DataGrid &grid, const QString &keyColumn)
{
    // currentTableRow() is a row of the table, while SelectedBill holds a view row. With sorting
    // on the two differ, hence viewRow() for the first member and the table row for reading the
    // key.
    QVector<SelectedBill> bills = SelectedBills(grid);
    // Nothing ticked: the focused row is the selection.
    if (bills.isEmpty() && grid.currentTableRow() >= 0 && grid.table())
        bills.push_back({grid.viewRow(grid.currentTableRow()),
                         grid.table()->value(grid.currentTableRow(), keyColumn).toInt()});
    return bills;
}

BillQueryList::BillQueryList(const BillQueryConfig &config, QWidget *owner)
    : MdiListWindow(config.caption, owner), cfg_(config)
{
    // The controls must exist before the sizing and grid styles below. No data is read here; that
    // waits for the first showEvent.
    buildUi();
    FillMainClient(this, 1100, 680);
    ApplyGridStyles(cxGrid1);
}

void BillQueryList::buildUi()
{
    // Builds the controls, then the menus, then the connections, since each stage uses the
    // pointers set by the one before. Object names from cfg_ let the sale and purchase lists
    // differ while sharing this code.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 4);
    root->setSpacing(6);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *top = new QHBoxLayout(Panel3);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    AddSearchFields(Panel3, top, cfg_.searchItems, cfg_.searchFieldWidth, ComboBox1, Edit1, SpeedButton3);
    top->addStretch(1);
    SpeedButton19 = ListBarButton(QStringLiteral("SpeedButton19"), QStringLiteral("打印 ▾"), Panel3);
    SpBtDelete = ListBarButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除"), Panel3);
    SpBtClose = ListBarButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), Panel3);
    if (cfg_.printBeforeDelete) {
        top->addWidget(SpeedButton19);
        top->addWidget(SpBtDelete);
    } else {
        top->addWidget(SpBtDelete);
        top->addWidget(SpeedButton19);
    }
    top->addWidget(SpBtClose);
    root->addWidget(Panel3);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    PageControl1 = DatePresetPage(Splitter1, QStringLiteral("日期范围"), TreeView1, {QStringLiteral("已作废")});

    auto *right = new QWidget(Splitter1);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    Splitter2 = new QSplitter(Qt::Vertical, right);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    // The grid works directly on FDM_Master1. Later loads therefore refill that same table and
    // never replace the object.
    cxGrid1 = ListGrid(QStringLiteral("cxGrid1"), &FDM_Master1, Splitter2);
    cxGrid1->setFooterVisible(cfg_.footer);
    LeaveVoidedBillsOutOfTotals(cxGrid1);
    cxGrid1->setSortingEnabled(true);
    Splitter2->addWidget(cxGrid1);
    rl->addWidget(Splitter2, 1);

    StatusBar1 = BuildPagerBar(right, StatusPanels, cfg_.statusPanelWidth, ListBarButton, SpBtFirst, SpBtPrior,
                               SpBtNext, SpBtLast, SpBtAll);
    rl->addWidget(StatusBar1);
    Splitter1->addWidget(PageControl1);
    Splitter1->addWidget(right);
    // Only the right side grows with the window; the date tree keeps about its starting 150 pixels
    // until the user drags the splitter.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({150, 950});
    root->addWidget(Splitter1, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    auto add = [this](const QString &name, const QString &text) {
        QAction *a = AutoResfreshPop1->addAction(text);
        a->setObjectName(name);
        return a;
    };
    Refresh1 = AddRefreshAction(AutoResfreshPop1, this, QStringLiteral("Refresh1"));
    AutoResfreshPop1->addSeparator();
    N1 = add(QStringLiteral("N1"), QStringLiteral("作废"));
    N2 = add(QStringLiteral("N2"), QStringLiteral("反作废"));
    AutoResfreshPop1->addSeparator();
    N7 = add(QStringLiteral("N7"), QStringLiteral("复制单据"));
    N8 = add(QStringLiteral("N8"), QStringLiteral("修改单据"));
    N9 = add(QStringLiteral("N9"), QStringLiteral("操作日志"));
    AutoResfreshPop1->addSeparator();
    ExportDataItem = add(cfg_.exportDataName, QStringLiteral("导出数据"));
    ExportImagesItem = add(cfg_.exportImagesName, QStringLiteral("导出打印图片"));
    AutoResfreshPop1->addSeparator();
    N5 = add(QStringLiteral("N5"), QStringLiteral("表格列配置"));

    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    ConnectPagerButtons(this, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll, [this](int a) { PagerClick(a); });
    // A refresh keeps SearchCondition and the tree's date choice. PagerDataChanged comes first, so
    // the load does not rely on page information gathered before the refresh.
    connect(Refresh1, &QAction::triggered, this, [this] {
        PagerDataChanged(Pager);
        LoadPage();
    });
    // activated comes only from a user's choice, so the setCurrentIndex(0) in showEvent starts no
    // search.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox1Change(i); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton3Click(); });
    watchSearchBar(ComboBox1, Edit1);
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(cxGrid1, &ui::DataGrid::rowActivated, this, [this] { N8Click(); });
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
    connect(ExportDataItem, &QAction::triggered, this, [this] { ExportDataClick(); });
    connect(ExportImagesItem, &QAction::triggered, this, [this] { ExportImagesClick(); });
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    connect(SpeedButton19, &QPushButton::clicked, this, [this] { SpeedButton19Click(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    ConnectGridMenu(cxGrid1, AutoResfreshPop1);
}

// ---- life ----

void BillQueryList::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Done on every show, whereas everything after the shown_ test belongs to the first show only.
    // Showing the window again thus keeps the user's search, page and date choice.
    OpenMainTab(1, cfg_.caption);
    if (shown_)
        return;
    shown_ = true;
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    // Needs a tree whose first group has at least one entry. Setting the current item sends no
    // itemClicked, so TreeView1Click does not run and the first page is loaded just once, by
    // SetupColumns.
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0)->child(0)); // 今日
    Pager = ListPager{};
    // A condition that is true for each row, so that BillListCondition gets valid text when there
    // is no search.
    SearchCondition = QStringLiteral("1=1");
    SetupColumns();
}

// ---- columns and pages ----

void BillQueryList::SetupColumns()
{
    // Reads the column setup on a worker, then applies it and loads the page. The shared vector
    // outlives both steps and needs no lock, because the second lambda runs only after the first
    // has finished. The grid name is copied so that the worker does not touch the window.
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    QPointer<BillQueryList> self(this);
    const QString grid = cfg_.gridName;
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols, grid] {
            *cols = LoadGridColumns(grid);
            return QString();
        },
        [self, cols](const QString &) {
            if (!self)
                return;
            self->ApplyGridCfg(*cols);
            // Started from the last step, after the first wait box is gone and the columns are in
            // place. This begins a second worker run with its own wait text.
            self->LoadPage();
        });
}

void BillQueryList::ApplyGridCfg(const QVector<GridColumnCfg> &cols)
{
    cxGrid1->setColumns(BillQueryColumns(cols, cfg_.footer));
}

QString BillQueryList::SelectedDatePreset() const
{
    // Gives the text of the chosen date entry. A group heading has no parent item and yields an
    // empty string, as does a tree without a current item.
    const QTreeWidgetItem *it = TreeView1->currentItem();
    if (!it || !it->parent())
        return {};
    return it->text(0);
}

void BillQueryList::LoadPage()
{
    // Loads the page that Pager describes. PageLoadStarting and PageShown bracket the load for
    // derived lists; the first runs at once, the second when the rows are shown.
    PageLoadStarting();
    // Rebuilt on each load from the search and the date choice together, so a search stays limited
    // to the selected date range.
    ListCondition = BillListCondition(SearchCondition, SelectedDatePreset());
    // The worker fills this private table while the grid goes on reading FDM_Master1. The rows
    // move over in the last step, on the user-interface thread, which keeps the two threads off
    // the same table.
    auto page = std::make_shared<db::MemTable>(QStringLiteral("FDM_Page"));
    auto counts = std::make_shared<LoadCounts>();
    auto pages = std::make_shared<ListPageCache>(Pager.pages); // the worker's own copy
    const int mode = Pager.pagedMode, pageNo = Pager.pageNo;
    const QString cond = ListCondition;
    QPointer<BillQueryList> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [load = cfg_.loadPage, page, counts, pages, mode, pageNo, cond] {
            load(*page, mode, pageNo, cond, counts.get(), pages.get());
            // A non-empty text is shown by RunWindowWorker before the lambda below runs. That
            // lambda uses it only to tell a failed load from a good one.
            return ListLoadResult(*page);
        },
        [self, page, counts, pages](const QString &result) {
            if (!self)
                return;
            // A failed load (told by the wait step) shows no rows and counts afresh next time.
            self->Pager.pages = *pages;
            if (!result.isEmpty())
                self->Pager.pages.reset();
            self->FDM_Master1.copyFrom(*page);
            ShowLoadOutcome(self->cxGrid1, result);
            ClearGridSort(self->cxGrid1);
            // Pager must take the new page count before ShowPagerState enables the buttons and
            // writes the totals from it.
            PagerAfterLoad(self->Pager, counts->pageCount);
            self->ShowPagerState(counts->recordCount);
            FocusFirstRow(self->cxGrid1);
            self->PageShown();
            emit self->pageLoaded();
        });
}

void BillQueryList::ShowPagerState(int recordCount)
{
    EnablePagerButtons(Pager, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll);
    // Kept because SetSelectedBillsState subtracts deleted bills from it without counting in the
    // database again.
    shownRecords_ = recordCount;
    ShowPagerTotals(StatusPanels, recordCount, Pager);
}

void BillQueryList::TreeView1Click()
{
    if (!TreeView1->currentItem())
        return;
    // Choosing a date range drops any search in force; the new range is picked up from the tree by
    // LoadPage.
    SearchCondition = QStringLiteral("1=1");
    PagerNewSearch(Pager);
    LoadPage();
}

// action is a ListPageAction passed as an int by the pager buttons. The leading :: below is needed
// because the member of the same name hides the free function, which moves Pager before the load.
void BillQueryList::PagerClick(int action)
{
    ::PagerClick(Pager, static_cast<ListPageAction>(action));
    LoadPage();
}

void BillQueryList::SpeedButton3Click()
{
    // When load is false the list, SearchCondition and Pager all stay as they were. Otherwise the
    // condition is stored, so that paging and refreshing repeat the same search.
    const BillSearchOutcome o = Search(ComboBox1->currentIndex(), Edit1->text());
    if (!o.load)
        return;
    SearchCondition = o.condition;
    PagerNewSearch(Pager);
    LoadPage();
}

void BillQueryList::ComboBox1Change(int index)
{
    // This entry needs no search text and loads at once. It removes the search only: the date
    // chosen in the tree still applies. Other entries just move the focus to the input and wait
    // for the search button or Return.
    if (ComboBox1->itemText(index) == QStringLiteral("显示全部")) {
        SearchCondition = QStringLiteral("1=1");
        PagerNewSearch(Pager);
        LoadPage();
        return;
    }
    Edit1->setFocus();
}

// ---- commands ----

bool BillQueryList::CheckRight(const QString &code, const QString &word, const QString &menuPath)
{
    // Returns true without a word when the right is held; otherwise tells the refusal itself, so
    // callers simply return. An empty menuPath selects the default path named in the message.
    if (HasRight(code))
        return true;
    ShowInfo(RightRefusalText(menuPath.isEmpty() ? QStringLiteral("员工目录->员工资料") : menuPath, cfg_.moduleWord,
                              word));
    return false;
}

int BillQueryList::CurrentBillId() const
{
    // Gives 0 when no row is focused or the row lies outside the table. Callers treat an id of 0
    // or less as no bill.
    const int r = cxGrid1->currentTableRow();
    if (r < 0 || r >= FDM_Master1.rowCount())
        return 0;
    return FDM_Master1.value(r, cfg_.keyColumn).toInt();
}

void BillQueryList::N1Click()
{
    // The right is tested before the empty list, so a user without it is told so even when there
    // are no rows.
    if (!CheckRight(cfg_.rightVoid, QStringLiteral("作废")) || ListEmpty())
        return;
    if (AskYesNo(QStringLiteral("是否确定作废单据？"), this))
        SetSelectedBillsState(BillVoid);
}

void BillQueryList::N2Click()
{
    if (!CheckRight(cfg_.rightUnvoid, QStringLiteral("反作废")) || ListEmpty())
        return;
    if (AskYesNo(QStringLiteral("是否确定反作废单据？"), this))
        SetSelectedBillsState(BillUnvoid);
}

void BillQueryList::SpBtDeleteClick()
{
    if (!CheckRight(cfg_.rightDelete, QStringLiteral("删除")))
        return;
    // A second condition besides the right: where the configuration asks for it, holding
    // rightDelete is not enough.
    if (cfg_.adminToDelete && !IsAdministrator()) {
        ShowInfo(AdminOnlyRefusalText());
        return;
    }
    if (ListEmpty())
        return;
    if (AskYesNo(QStringLiteral("是否确定删除？"), this))
        SetSelectedBillsState(BillDelete);
}

void BillQueryList::SetSelectedBillsState(int op)
{
    // Voids, restores or deletes the selected bills, depending on op. The changes run on a worker,
    // which then reads the affected rows again; the last step merges them into the page, so the
    // user keeps the place in the list.
    StateOp = op;
    const QVector<SelectedBill> bills = BillQuerySelection(*cxGrid1, cfg_.keyColumn);
    if (bills.isEmpty())
        return;
    // Comes after the test for an empty selection, so derived lists are told only of batches that
    // really start. AfterStateBatch follows once the rows are updated.
    BeforeStateBatch(op);
    auto outcome = std::make_shared<BillBatchOutcome>();
    auto fresh = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    auto reread = std::make_shared<QVector<qint64>>();
    // Taken from FDM_Master1 here, on the user-interface thread, since the worker must not read
    // the table the grid is using. The groups let it also find rows whose figures depend on a
    // changed bill.
    auto groups = std::make_shared<const BillPageGroups>(
        TakeBillPageGroups(FDM_Master1, cfg_.keyColumn, cfg_.dependentColumn));
    QPointer<BillQueryList> self(this);
    const int kind = cfg_.kind;
    RunWindowWorker(
        this, WaitTextSaving,
        [read = cfg_.readRows, kind, op, bills, outcome, fresh, reread, groups] {
            *outcome = RunBillStateBatch(kind, op, bills,
                                         [](int k, int o, qint64 key) { return ChangeBillState(k, o, key); });
            // If no bill was changed or deleted there is nothing to read again; reread stays empty
            // and no load message arises. The failures are told in the last step.
            if (!outcome->changed.isEmpty() || !outcome->deleted.isEmpty())
                *reread = ReadChangedBillRows(read, *fresh, *groups, outcome->changed, outcome->deleted);
            // Rows that could not be read again are told, not left showing old figures unsaid.
            return reread->isEmpty() ? QString() : ListLoadResult(*fresh);
        },
        [self, outcome, fresh, reread](const QString &) {
            if (!self)
                return;
            const QString key = self->cfg_.keyColumn;
            if (!outcome->changed.isEmpty() || !outcome->deleted.isEmpty())
                PagerDataChanged(self->Pager);
            BillBatchOutcome applied = *outcome;
            applied.changed = *reread; // the changed bills and the rows showing figures of them
            ApplyBillBatch(self->FDM_Master1, key, applied, *fresh);
            if (!outcome->deleted.isEmpty()) {
                // The row that took the deleted one's place shows that it has the focus.
                const int cur = self->cxGrid1->currentTableRow();
                if (cur >= 0)
                    self->cxGrid1->view()->selectRow(self->cxGrid1->viewRow(cur));
                // The deleted bills leave the totals of the status line too.
                const int left = qMax(0, self->shownRecords_ - int(outcome->deleted.size()));
                PagerAfterLoad(self->Pager, PagerPageCount(left, self->Pager.pagedMode));
                self->ShowPagerState(left);
            }
            self->AfterStateBatch();
            if (!outcome->failures.isEmpty())
                ShowFailureList(self, outcome->failures);
            emit self->pageLoaded();
        });
}

void BillQueryList::reloadRows(const QVector<qint64> &ids)
{
    // Rereads the given bills and the rows depending on them after an edit. It takes the same path
    // as a state batch but with no deletions, so record and page totals are left alone.
    // RowsReloaded gets the ids asked for, not the wider set that was read again.
    auto fresh = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    auto reread = std::make_shared<QVector<qint64>>();
    auto groups = std::make_shared<const BillPageGroups>(
        TakeBillPageGroups(FDM_Master1, cfg_.keyColumn, cfg_.dependentColumn));
    QPointer<BillQueryList> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [read = cfg_.readRows, ids, fresh, reread, groups] {
            *reread = ReadChangedBillRows(read, *fresh, *groups, ids, {});
            return reread->isEmpty() ? QString() : ListLoadResult(*fresh);
        },
        [self, ids, fresh, reread](const QString &) {
            if (!self)
                return;
            PagerDataChanged(self->Pager);
            BillBatchOutcome o;
            o.changed = *reread;
            ApplyBillBatch(self->FDM_Master1, self->cfg_.keyColumn, o, *fresh);
            self->RowsReloaded(ids);
            emit self->pageLoaded();
        });
}

void BillQueryList::N7Click()
{
    const int id = CurrentBillId();
    if (ListEmpty() || id <= 0)
        return;
    // The id is left in process-wide values, which must be set before OpenCopyOfBill because the
    // entry window picks them up from there. Kind 0 uses the sale pair, any other kind the
    // purchase pair.
    if (cfg_.kind == 0)
        CopyFromSaleId = CopyFromSaleDetailId = id;
    else
        CopyFromPurchaseId = CopyFromPurchaseDetailId = id;
    OpenCopyOfBill(cfg_.kind);
}

bool BillQueryList::OpenEditor(int billId)
{
    // Both values must be set before exec(), as the dialog builds its frame from them when first
    // shown. BillChanged is read after exec() returns and before the dialog is deleted.
    auto *w = new TFrm_AA_ModalEdit1(this);
    w->BillId = billId;
    w->BillKind = cfg_.kind;
    w->exec();
    const bool changed = w->BillChanged != 0;
    delete w;
    return changed;
}

void BillQueryList::N8Click()
{
    if (cfg_.adminToEdit && !IsAdministrator()) {
        ShowInfo(AdminOnlyRefusalText());
        return;
    }
    const int id = CurrentBillId();
    if (ListEmpty() || id <= 0)
        return;
    // The bill is read afresh, as it may have been printed since the page was loaded. A printqty
    // above 0 asks for confirmation first; with 0, or no row found, the editor opens directly.
    const QString table = cfg_.kind == 0 ? QStringLiteral("ss_sale a") : QStringLiteral("pp_purchase a");
    db::MemTable tmp(QStringLiteral("FDM_Tmp"));
    LoadDataSet(tmp, 0, table, QStringLiteral("*"), cfg_.keyColumn + " asc", 1,
                cfg_.keyColumn + "=" + QString::number(id));
    if (tmp.rowCount() > 0 && tmp.value(0, QStringLiteral("printqty")).toInt() > 0
        && !AskYesNo(QStringLiteral("单据已被打印，是否确定再次修改？"), this))
        return;
    // Only a saved edit rereads rows; a cancelled one costs no load.
    if (OpenEditor(id))
        reloadRows({id});
}

void BillQueryList::N9Click()
{
    if (!ShowOpLogHandler) { // the log window's module has not registered yet
        ShowInfo(NotOpenYetText);
        return;
    }
    const int id = CurrentBillId();
    if (ListEmpty() || id <= 0)
        return;
    ShowOpLog(id, cfg_.kind);
}

void BillQueryList::ExportDataClick()
{
    if (!CheckRight(cfg_.rightExport, QStringLiteral("导出"), cfg_.exportMenuPath))
        return;
    ExportGridView(this, cxGrid1);
}

void BillQueryList::ExportImagesClick()
{
    if (!CheckRight(cfg_.rightPrint, QStringLiteral("打印")) || ListEmpty())
        return;
    // Cleared before the dialog opens, so a confirmation left from an earlier export cannot start
    // this one.
    ExportConfirmed = false;
    {
        TFrm_Clt_FrxExport1 dlg(this);
        dlg.StyleType = cfg_.printStyleFlag;
        dlg.exec();
    }
    if (!ExportConfirmed)
        return;
    PrintImageExportJob job;
    job.bills = BillQuerySelection(*cxGrid1, cfg_.keyColumn);
    // The job points at the list's own table and does not copy it, so this window has to outlive
    // the export. The callback passed below is what releases the hold.
    job.dataSet = &FDM_Master1;
    job.pageNo = Pager.pageNo;
    // The export counts into this list: it stays open until the export is done.
    HoldWindowOpen(this);
    QPointer<BillQueryList> self(this);
    ExportPrintImages(Frm_Main ? static_cast<QWidget *>(Frm_Main) : window(), job, [self] { ReleaseWindowHold(self); });
}

void BillQueryList::N5Click()
{
    // New columns may need other data shown, so the whole first-show path runs again: columns,
    // then page.
    if (OpenGridCfg(cfg_.gridName))
        SetupColumns();
}

void BillQueryList::SpeedButton19Click()
{
    if (!CheckRight(cfg_.rightPrint, QStringLiteral("打印")))
        return;
    // The menu is rebuilt on each click, so styles added or removed since the last one are
    // reflected. Clearing also deletes the old actions with their connections.
    PM_Print->clear();
    LoadPrintStyles("flag=" + QString::number(cfg_.printStyleFlag));
    const db::MemTable &styles = Clt_DM1->FDM_PrintFile;
    for (int i = 0; i < styles.rowCount(); ++i) {
        const int id = styles.value(i, QStringLiteral("printcfgid")).toInt();
        QAction *a = PM_Print->addAction(styles.value(i, QStringLiteral("stylename")).toString());
        a->setObjectName("DefaultName_" + QString::number(id));
        a->setData(id);
        // id is captured by value, since the loop variable is gone by the time an action is
        // chosen.
        connect(a, &QAction::triggered, this, [this, id] { PrintSelectedBills(id); });
    }
    PopupUnder(SpeedButton19, PM_Print);
}

void BillQueryList::PrintSelectedBills(int styleId)
{
    PrintStyleId = styleId;
    const QVector<SelectedBill> bills = BillQuerySelection(*cxGrid1, cfg_.keyColumn);
    if (bills.isEmpty())
        return;
    // In this mode the bills go out together in one call, in selection order, instead of one
    // report for each bill.
    if (PrintFixed) {
        QVector<int> ids;
        for (const SelectedBill &b : bills)
            ids << b.billId;
        PrintSelectedBillsMerged(this, ids, &FDM_Master1, PrintStyleId);
        return;
    }
    PrintRun run; // one report state for the bills: they fit the same texts
    // Counts down, so three selected bills print as 2, 1, 0, the last in the selection first. The
    // same run is handed to each call.
    for (int i = int(bills.size()) - 1; i >= 0; --i)
        PrintBill(0, bills[i].billId, QString(), &FDM_Master1, 1, PrintStyleId, false, {}, &run);
}
