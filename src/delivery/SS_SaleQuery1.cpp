#include "SS_SaleQuery1.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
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

#include "SS_SaleQuery1_logic.h"
#include "core/data_module.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/Clt_ShowBillInfo.h"
#include "core/wait_step.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/logic/sale_query_conditions.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mdi_tabs.h"
#include "printing/Clt_FrxExport1.h"
#include "printing/print_engine.h"
#include "printing/print_image_export.h"
#include "save/bill_state.h"
#include "shell/Main.h"
#include "shell/window_registry.h"

std::function<bool(QWidget *owner, int saleId)> SaleEditDialogHook;

namespace {

const QString kCaption = QStringLiteral("送货查询");

QString cellText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}


} // namespace

void DrawSaleQueryCell(const ui::DataGrid &grid, int tableRow, const QString &fieldName, const QVariant &value,
                       ui::CellStyle &style)
{
    const QString field = fieldName.toLower();
    const QString text = cellText(value);
    const bool nonZero = text != QLatin1String("0");
    if (field == QLatin1String("c_g_qty") && nonZero) {
        style.text = ui::fromTColor(0xFF0000);
        style.bold = 1;
    } else if (field == QLatin1String("f_g_qty") && nonZero) {
        style.text = ui::fromTColor(0x808000);
        style.bold = 1;
    } else if (field == QLatin1String("price") && nonZero) {
        style.text = ui::fromTColor(0x0000FF);
        style.bold = 1;
    } else if ((field == QLatin1String("totalamt") || field == QLatin1String("f_totalamt")) && nonZero) {
        style.text = Qt::white;
        style.background = ui::fromTColor(0x1A8CFF);
        style.bold = 1;
    } else if ((field == QLatin1String("totalprofit") || field == QLatin1String("f_totalprofit")) && nonZero) {
        style.text = Qt::white;
        style.background = ui::fromTColor(0x53A600);
        style.bold = 1;
    } else if (field == QLatin1String("billstate") && text == QLatin1String("0")) {
        style.text = ui::fromTColor(0x9A35FF);
        style.bold = 1;
    }
    DrawVoidedRow(grid, tableRow, fieldName, value, style);
    static const QStringList numbers = {"totalqty",     "totalamt",   "by_p_g_qty", "c_g_qty",       "f_g_qty",
                                        "by_t_g_qty",   "by_t_c_qty", "totalcostamt", "totalprofit", "price",
                                        "f_totalqty",   "f_totalamt", "f_totalcostamt", "f_totalprofit"};
    if (!nonZero && numbers.contains(field))
        style.text = ui::fromTColor(0x808080);
}

QVector<ui::GridColumn> SaleQueryColumns(const QVector<GridColumnCfg> &cols)
{
    QVector<ui::GridColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        GridColumnCfg c = cols[i];
        if (c.editorKind == 8)
            c.editorKind = 0;
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true; // the list is browsed, never edited in place
        if (c.editorKind == 7) {
            g.decimals = c.decimals;
            g.displayFormat = c.displayFormat;
        }
        if (c.editorKind == 3) {
            if (c.field.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{2, QStringLiteral("已作废"), {}}, {0, QString(), {}}};
            else if (c.field.compare(QLatin1String("printqty"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{0, QStringLiteral("待打印"), {}}};
        }
        if (i == 0 && g.footerKind == ui::SummaryKind::None) {
            g.footerKind = ui::SummaryKind::Count;
            g.footerFormat = QStringLiteral("合计");
        }
        out << g;
    }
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

TFrm_SS_SaleQuery1::TFrm_SS_SaleQuery1(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Frm_SS_SaleQuery1"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(MainClientWidth, MainClientHeight);
    else
        resize(1100, 680);
    ApplyGridStyles(cxGrid1);
}

TFrm_SS_SaleQuery1::~TFrm_SS_SaleQuery1()
{
    // The grid watches the table: let it go before the table does.
    if (cxGrid1)
        cxGrid1->setTable(nullptr);
}

void TFrm_SS_SaleQuery1::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 4);
    root->setSpacing(6);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *top = new QHBoxLayout(Panel3);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    AddSearchFields(Panel3, top,
                    {QStringLiteral("模糊查询"), QStringLiteral("按单据编号查询"), QStringLiteral("按开单日期查询"),
                     QStringLiteral("按开单人查询"), QStringLiteral("按工程名称查询"), QStringLiteral("按施工单位查询"),
                     QStringLiteral("按车号查询"), QStringLiteral("按单据备注查询"), QStringLiteral("显示全部")},
                    140, ComboBox1, Edit1, SpeedButton3);
    top->addStretch(1);
    SpeedButton19 = ListBarButton(QStringLiteral("SpeedButton19"), QStringLiteral("打印 ▾"), Panel3);
    SpBtDelete = ListBarButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除"), Panel3);
    SpBtClose = ListBarButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), Panel3);
    top->addWidget(SpeedButton19);
    top->addWidget(SpBtDelete);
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
    cxGrid1 = new ui::DataGrid(right);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    cxGrid1->setTable(&FDM_Master1);
    cxGrid1->setCheckSelection(true);
    cxGrid1->setFooterVisible(true);
    cxGrid1->setSortingEnabled(true);
    cxGrid1->addCellStyler(DrawSaleQueryCell);
    cxGrid1->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    rl->addWidget(cxGrid1, 1);

    StatusBar1 = BuildPagerBar(right, StatusPanels, 110, ListBarButton, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast,
                               SpBtAll);
    rl->addWidget(StatusBar1);
    Splitter1->addWidget(PageControl1);
    Splitter1->addWidget(right);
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
    N12 = add(QStringLiteral("N12"), QStringLiteral("导出数据"));
    N11 = add(QStringLiteral("N11"), QStringLiteral("导出打印图片"));
    AutoResfreshPop1->addSeparator();
    N5 = add(QStringLiteral("N5"), QStringLiteral("表格列配置"));

    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(SpBtFirst, &QPushButton::clicked, this, [this] { PagerClick(PageActionFirst); });
    connect(SpBtPrior, &QPushButton::clicked, this, [this] { PagerClick(PageActionPrior); });
    connect(SpBtNext, &QPushButton::clicked, this, [this] { PagerClick(PageActionNext); });
    connect(SpBtLast, &QPushButton::clicked, this, [this] { PagerClick(PageActionLast); });
    connect(SpBtAll, &QPushButton::clicked, this, [this] { PagerClick(PageActionAll); });
    connect(Refresh1, &QAction::triggered, this, [this] {
        PagerDataChanged(Pager);
        LoadSalePage();
    });
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox1Change(i); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton3Click(); });
    ComboBox1->installEventFilter(this);
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(cxGrid1, &ui::DataGrid::rowActivated, this, [this] { N8Click(); });
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
    connect(N12, &QAction::triggered, this, [this] { N12Click(); });
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    connect(SpeedButton19, &QPushButton::clicked, this, [this] { SpeedButton19Click(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(cxGrid1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { AutoResfreshPop1->popup(cxGrid1->view()->viewport()->mapToGlobal(p)); });
}

// ---- life ----

void TFrm_SS_SaleQuery1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    OpenMainTab(1, kCaption);
    if (shown_)
        return;
    shown_ = true;
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0)->child(0)); // 今日
    Pager = ListPager{};
    SearchCondition = QStringLiteral("1=1");
    SetupSaleQueryColumns();
}

void TFrm_SS_SaleQuery1::closeEvent(QCloseEvent *e)
{
    OpenMainTab(0, kCaption);
    QWidget::closeEvent(e);
}

void TFrm_SS_SaleQuery1::closeWindow()
{
    ui::CloseMdiChild(this);
}

void TFrm_SS_SaleQuery1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TFrm_SS_SaleQuery1::eventFilter(QObject *o, QEvent *e)
{
    if (SearchFieldEnter(o, e, ComboBox1, Edit1))
        return true;
    return QWidget::eventFilter(o, e);
}

// ---- columns and pages ----

void TFrm_SS_SaleQuery1::SetupSaleQueryColumns()
{
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    QPointer<TFrm_SS_SaleQuery1> self(this);
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols] {
            *cols = LoadGridColumns(SaleQueryGridName);
            return QString();
        },
        [self, cols](const QString &) {
            if (!self)
                return;
            self->ApplyGridCfg(*cols);
            self->LoadSalePage();
        });
}

void TFrm_SS_SaleQuery1::ApplyGridCfg(const QVector<GridColumnCfg> &cols)
{
    cxGrid1->setColumns(SaleQueryColumns(cols));
}

QString TFrm_SS_SaleQuery1::SelectedDatePreset() const
{
    const QTreeWidgetItem *it = TreeView1->currentItem();
    if (!it || !it->parent())
        return {};
    return it->text(0);
}

void TFrm_SS_SaleQuery1::LoadSalePage()
{
    ListCondition = SaleListCondition(SearchCondition, SelectedDatePreset());
    auto page = std::make_shared<db::MemTable>(QStringLiteral("FDM_Page"));
    auto counts = std::make_shared<LoadCounts>();
    auto pages = std::make_shared<ListPageCache>(Pager.pages); // the worker's own copy
    const int mode = Pager.pagedMode, pageNo = Pager.pageNo;
    const QString cond = ListCondition;
    QPointer<TFrm_SS_SaleQuery1> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [page, counts, pages, mode, pageNo, cond] {
            LoadSaleListPage(*page, mode, pageNo, cond, counts.get(), pages.get());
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
            ClearGridSort(self->cxGrid1);
            PagerAfterLoad(self->Pager, counts->pageCount);
            self->ShowPagerState(counts->recordCount);
            FocusFirstRow(self->cxGrid1);
            emit self->pageLoaded();
        });
}

void TFrm_SS_SaleQuery1::ShowPagerState(int recordCount)
{
    EnablePagerButtons(Pager, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll);
    shownRecords_ = recordCount;
    ShowPagerTotals(StatusPanels, recordCount, Pager);
}

void TFrm_SS_SaleQuery1::TreeView1Click()
{
    if (!TreeView1->currentItem())
        return;
    SearchCondition = QStringLiteral("1=1");
    PagerNewSearch(Pager);
    LoadSalePage();
}

void TFrm_SS_SaleQuery1::PagerClick(int action)
{
    ::PagerClick(Pager, static_cast<ListPageAction>(action));
    LoadSalePage();
}

void TFrm_SS_SaleQuery1::SpeedButton3Click()
{
    const SaleSearchOutcome o = SaleSearchCondition(ComboBox1->currentIndex(), Edit1->text(), SearchCondition);
    if (!o.load)
        return;
    SearchCondition = o.condition;
    PagerNewSearch(Pager);
    LoadSalePage();
}

void TFrm_SS_SaleQuery1::ComboBox1Change(int index)
{
    if (ComboBox1->itemText(index) == QLatin1String("显示全部")) {
        SearchCondition = QStringLiteral("1=1");
        PagerNewSearch(Pager);
        LoadSalePage();
        return;
    }
    Edit1->setFocus();
}

// ---- commands ----

bool TFrm_SS_SaleQuery1::checkRight(const QString &code, const QString &word)
{
    if (HasRight(code))
        return true;
    ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("单据查询"), word));
    return false;
}

bool TFrm_SS_SaleQuery1::listEmpty() const { return FDM_Master1.rowCount() == 0; }

QVector<SelectedBill> SaleQuerySelection(const ui::DataGrid &grid)
{
    QVector<SelectedBill> bills = SelectedBills(grid);
    // Nothing ticked: the focused row is the selection.
    if (bills.isEmpty() && grid.currentTableRow() >= 0 && grid.table())
        bills.push_back({grid.viewRow(grid.currentTableRow()),
                         grid.table()->value(grid.currentTableRow(), QStringLiteral("saleid")).toInt()});
    return bills;
}

void TFrm_SS_SaleQuery1::N1Click()
{
    if (!checkRight(QStringLiteral("0101308"), QStringLiteral("作废")) || listEmpty())
        return;
    if (AskYesNo(QStringLiteral("是否确定作废单据？"), this))
        SetSelectedSalesState(BillVoid);
}

void TFrm_SS_SaleQuery1::N2Click()
{
    if (!checkRight(QStringLiteral("0101309"), QStringLiteral("反作废")) || listEmpty())
        return;
    if (AskYesNo(QStringLiteral("是否确定反作废单据？"), this))
        SetSelectedSalesState(BillUnvoid);
}

void TFrm_SS_SaleQuery1::SpBtDeleteClick()
{
    if (!checkRight(QStringLiteral("0101305"), QStringLiteral("删除")) || listEmpty())
        return;
    if (AskYesNo(QStringLiteral("是否确定删除？"), this))
        SetSelectedSalesState(BillDelete);
}

void TFrm_SS_SaleQuery1::SetSelectedSalesState(int op)
{
    StateOp = op;
    const QVector<SelectedBill> bills = SaleQuerySelection(*cxGrid1);
    if (bills.isEmpty())
        return;
    auto outcome = std::make_shared<SaleBatchOutcome>();
    auto fresh = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    QPointer<TFrm_SS_SaleQuery1> self(this);
    RunWindowWorker(
        this, WaitTextSaving,
        [op, bills, outcome, fresh] {
            *outcome = RunSaleStateBatch(op, bills, [](int kind, int o, qint64 key) { return ChangeBillState(kind, o, key); });
            if (!outcome->changed.isEmpty())
                ReadSaleRows(*fresh, outcome->changed);
            return QString();
        },
        [self, outcome, fresh](const QString &) {
            if (!self)
                return;
            if (!outcome->changed.isEmpty() || !outcome->deleted.isEmpty())
                PagerDataChanged(self->Pager);
            for (qint64 id : outcome->deleted) {
                const int r = self->FDM_Master1.locate(QStringLiteral("saleid"), id);
                if (r >= 0)
                    self->cxGrid1->setRowChecked(self->cxGrid1->viewRow(r), false);
            }
            ApplySaleBatch(self->FDM_Master1, *outcome, *fresh);
            if (!outcome->deleted.isEmpty()) {
                // The deleted notes leave the totals of the status line too.
                const int left = qMax(0, self->shownRecords_ - int(outcome->deleted.size()));
                const int pages = self->Pager.pagedMode == 0 ? (left > 0 ? 1 : 0)
                                                              : (left + qMax(1, PageSize) - 1) / qMax(1, PageSize);
                PagerAfterLoad(self->Pager, pages);
                self->ShowPagerState(left);
            }
            if (!outcome->failures.isEmpty())
                ShowFailureList(self, outcome->failures);
            emit self->pageLoaded();
        });
}

void TFrm_SS_SaleQuery1::reloadRows(const QVector<qint64> &ids)
{
    auto fresh = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    QPointer<TFrm_SS_SaleQuery1> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [ids, fresh] {
            ReadSaleRows(*fresh, ids);
            return QString();
        },
        [self, ids, fresh](const QString &) {
            if (!self)
                return;
            PagerDataChanged(self->Pager);
            SaleBatchOutcome o;
            o.changed = ids;
            ApplySaleBatch(self->FDM_Master1, o, *fresh);
            emit self->pageLoaded();
        });
}

void TFrm_SS_SaleQuery1::N7Click()
{
    const int r = cxGrid1->currentTableRow();
    if (listEmpty() || r < 0)
        return;
    CopyFromSaleId = CopyFromSaleDetailId = FDM_Master1.value(r, QStringLiteral("saleid")).toInt();
    OpenCopyOfBill(0);
}

void TFrm_SS_SaleQuery1::N8Click()
{
    const int r = cxGrid1->currentTableRow();
    if (listEmpty() || r < 0)
        return;
    const int id = FDM_Master1.value(r, QStringLiteral("saleid")).toInt();
    db::MemTable tmp(QStringLiteral("FDM_Tmp"));
    LoadDataSet(tmp, 0, QStringLiteral("ss_sale a"), QStringLiteral("*"), QStringLiteral("saleid asc"), 1,
                "saleid=" + QString::number(id));
    if (tmp.rowCount() > 0 && tmp.value(0, QStringLiteral("printqty")).toInt() > 0
        && !AskYesNo(QStringLiteral("单据已被打印，是否确定再次修改？"), this))
        return;
    const bool changed = SaleEditDialogHook ? SaleEditDialogHook(this, id) : OpenSaleEditDialog(this, id);
    if (changed)
        reloadRows({id});
}

void TFrm_SS_SaleQuery1::N9Click()
{
    if (!ShowOpLogHandler) { // the log window's module has not registered yet
        ShowInfo(NotOpenYetText);
        return;
    }
    const int r = cxGrid1->currentTableRow();
    if (listEmpty() || r < 0)
        return;
    ShowOpLog(FDM_Master1.value(r, QStringLiteral("saleid")).toInt(), 0);
}

void TFrm_SS_SaleQuery1::N12Click()
{
    if (!checkRight(QStringLiteral("0101306"), QStringLiteral("导出")))
        return;
    ExportGridView(this, cxGrid1);
}

void TFrm_SS_SaleQuery1::N11Click()
{
    if (!checkRight(QStringLiteral("0101307"), QStringLiteral("打印")) || listEmpty())
        return;
    ExportConfirmed = false;
    {
        TFrm_Clt_FrxExport1 dlg(this);
        dlg.StyleType = 0;
        dlg.exec();
    }
    if (!ExportConfirmed)
        return;
    PrintImageExportJob job;
    job.bills = SaleQuerySelection(*cxGrid1);
    job.dataSet = &FDM_Master1;
    job.pageNo = Pager.pageNo;
    ExportPrintImages(Frm_Main ? static_cast<QWidget *>(Frm_Main) : window(), job);
}

void TFrm_SS_SaleQuery1::N5Click()
{
    if (OpenGridCfg(SaleQueryGridName))
        SetupSaleQueryColumns();
}

void TFrm_SS_SaleQuery1::SpeedButton19Click()
{
    if (!checkRight(QStringLiteral("0101307"), QStringLiteral("打印")))
        return;
    PM_Print->clear();
    LoadPrintStyles(QStringLiteral("flag=0"));
    const db::MemTable &styles = Clt_DM1->FDM_PrintFile;
    for (int i = 0; i < styles.rowCount(); ++i) {
        const int id = styles.value(i, QStringLiteral("printcfgid")).toInt();
        QAction *a = PM_Print->addAction(styles.value(i, QStringLiteral("stylename")).toString());
        a->setObjectName("DefaultName_" + QString::number(id));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { PrintSelectedSales(id); });
    }
    PopupUnder(SpeedButton19, PM_Print);
}

void TFrm_SS_SaleQuery1::PrintSelectedSales(int styleId)
{
    PrintStyleId = styleId;
    const QVector<SelectedBill> bills = SaleQuerySelection(*cxGrid1);
    if (bills.isEmpty())
        return;
    if (PrintFixed) {
        QVector<int> ids;
        for (const SelectedBill &b : bills)
            ids << b.billId;
        PrintSelectedBillsMerged(this, ids, &FDM_Master1, PrintStyleId);
        return;
    }
    for (int i = int(bills.size()) - 1; i >= 0; --i)
        PrintBill(0, bills[i].billId, QString(), &FDM_Master1, 1, PrintStyleId, false);
}
