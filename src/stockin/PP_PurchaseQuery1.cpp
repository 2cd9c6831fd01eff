/*
 * Feeds the shared bill list with stock-in settings and keeps a second grid under it with the
 * lines of the focused bill. Column layouts are read first, then the page, then the lines, because
 * the line query uses the select list made from the lines' layout. A lines load takes a new serial
 * from linesLoads_, and its result is dropped once a later load or a close has moved the serial
 * on. FollowSelection mutes the row-change signal while a page is replaced or rows are deleted, so
 * the list hooks load the lines once, at the end.
 */
#include "PP_PurchaseQuery1.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/wait_step.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"
#include "save/bill_state.h"
#include "stockin/logic/purchase_query.h"

std::function<bool(QWidget *owner, int purchaseId)> PurchaseEditDialogHook;
std::function<void(qint64 purchaseId)> PurchaseLinesLoadStarting;

namespace {

// A free function because the base constructor needs the finished settings before any member of
// the window exists.
BillQueryConfig purchaseQueryConfig()
{
    BillQueryConfig c;
    c.caption = QStringLiteral("入库查询");
    c.kind = 1;
    c.keyColumn = QStringLiteral("purchaseid");
    c.gridName = PurchaseQueryGridName;
    c.searchItems = PurchaseSearchItems();
    c.moduleWord = QStringLiteral("入库查询");
    c.rightVoid = QStringLiteral("0102608");
    c.rightUnvoid = QStringLiteral("0102609");
    c.rightDelete = QStringLiteral("0102605");
    c.rightExport = QStringLiteral("0102606");
    c.rightPrint = QStringLiteral("0102607");
    c.exportMenuPath = QStringLiteral("基础数据->员工资料");
    c.adminToDelete = true;
    c.adminToEdit = true;
    c.footer = false;
    c.printBeforeDelete = false;
    c.statusPanelWidth = 105;
    c.exportDataName = QStringLiteral("Excel1");
    c.exportImagesName = QStringLiteral("N10");
    c.printStyleFlag = 3;
    c.loadPage = [](db::MemTable &t, int mode, int page, const QString &cond, LoadCounts *counts, ListPageCache *pages) {
        LoadPurchaseListPage(t, mode, page, cond, counts, pages);
    };
    c.readRows = ReadPurchaseRows;
    return c;
}

} // namespace

// Works in layers, and a later layer overrides an earlier one: colour by field, then the
// voided-row look, then grey for zero totals. A value counts as zero only when its displayed text
// is exactly "0".
void DrawPurchaseQueryCell(const ui::DataGrid &grid, int tableRow, const QString &fieldName, const QVariant &value,
                           ui::CellStyle &style)
{
    const QString field = fieldName.toLower();
    const QString text = GridCellText(value);
    const bool zero = text == QLatin1String("0");
    if (field == QLatin1String("totalqty") && !zero) {
        style.text = ui::fromTColor(0xFF0000);
        style.bold = 1;
    } else if (field == QLatin1String("totalamt") && !zero) {
        style.text = Qt::white;
        // The hex value is ordered blue, green, red: 0x1A8CFF is red FF, green 8C, blue 1A, hence
        // orange.
        style.background = ui::fromTColor(0x1A8CFF);
        style.bold = 1;
    } else if (field == QLatin1String("billstate") && zero) {
        style.text = ui::fromTColor(0x9A35FF);
        style.bold = 1;
    }
    // Has to follow the field colours, or a voided row would keep the blue or orange of a normal
    // one.
    DrawVoidedRow(grid, tableRow, fieldName, value, style);
    // Comes last so that a zero total stays grey on a voided row too.
    if (zero && (field == QLatin1String("totalqty") || field == QLatin1String("totalamt")))
        style.text = ui::fromTColor(0x808080);
}

QVector<ui::GridColumn> PurchaseLineColumns(const QVector<GridColumnCfg> &cols)
{
    QVector<ui::GridColumn> out;
    for (GridColumnCfg c : cols) {
        // Edits the loop's own copy, so the caller's layout rows keep their values. Kind and
        // footer are changed before ToGridColumn, which builds the grid column from them.
        if (c.editorKind == 8)
            c.editorKind = 0;
        c.footer = false;
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true; // the lines are changed in the bill, not here
        g.popupPanel = 0;
        // Kind 7 columns take decimals and display format straight from the layout row, after the
        // conversion.
        if (c.editorKind == 7) {
            g.decimals = c.decimals;
            g.displayFormat = c.displayFormat;
        }
        out << g;
    }
    return out;
}

TFrm_PP_PurchaseQuery1::TFrm_PP_PurchaseQuery1(QWidget *owner) : BillQueryList(purchaseQueryConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_PP_PurchaseQuery1"));
    // Second names for menu items the base class has already made; no new actions are created.
    Excel1 = ExportDataItem;
    N10 = ExportImagesItem;
    cxGrid1->addCellStyler(DrawPurchaseQueryCell);

    PageControl2 = new QTabWidget(Splitter2);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *tl = new QVBoxLayout(TabSheet2);
    tl->setContentsMargins(0, 0, 0, 0);
    cxGrid2 = ListGrid(QStringLiteral("cxGrid2"), &FDM_Detail1, TabSheet2);
    ApplyGridStyles(cxGrid2);
    cxGrid2->addCellStyler(DrawNumberCell);
    tl->addWidget(cxGrid2);
    // The indicator floats over the grid outside any layout, so it needs its size and position set
    // by hand.
    AID_Detail1 = new ui::BusyIndicator(cxGrid2);
    AID_Detail1->setIndicatorSize(28);
    AID_Detail1->resize(AID_Detail1->sizeHint());
    AID_Detail1->move(48, 36);
    ShowActivityIndicator(AID_Detail1, false);
    PageControl2->addTab(TabSheet2, QStringLiteral("入库明细"));
    Splitter2->addWidget(PageControl2);
    // Index 0 is the list and index 1 the page control added just above, so extra room is shared 3
    // to 2.
    Splitter2->setStretchFactor(0, 3);
    Splitter2->setStretchFactor(1, 2);
    Splitter2->setSizes({380, 240});
    Splitter1->setSizes({160, 940});

    DetailPop1 = new QMenu(this);
    DetailPop1->setObjectName(QStringLiteral("DetailPop1"));
    MenuItem1 = DetailPop1->addAction(QStringLiteral("表格列配置"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });
    ConnectGridMenu(cxGrid2, DetailPop1);
    // Has no effect until the first PageShown, since FollowSelection starts false.
    connect(cxGrid1, &ui::DataGrid::currentRowChanged, this, [this] { selectionMoved(); });
}

BillSearchOutcome TFrm_PP_PurchaseQuery1::Search(int item, const QString &text) const
{
    const PurchaseSearchOutcome o = PurchaseSearchCondition(item, text, SearchCondition);
    return {o.load, o.condition};
}

bool TFrm_PP_PurchaseQuery1::OpenEditor(int billId)
{
    return PurchaseEditDialogHook ? PurchaseEditDialogHook(this, billId) : BillQueryList::OpenEditor(billId);
}

// ---- columns ----

void TFrm_PP_PurchaseQuery1::SetupColumns()
{
    // Filled on the worker and read afterwards on the user-interface thread. The shared pointer
    // keeps it alive for both steps, even when the window is closed in between.
    struct Layouts
    {
        QVector<GridColumnCfg> list, lines;
        QStringList lineFields;
        QString lineSelect;
        db::MemTable noLines; // the lines' structure, shown while no bill's lines are
    };
    // Copied now, so a later menu command that changes GridCfgTarget cannot change what this run
    // reads and applies.
    const int target = GridCfgTarget;
    auto loaded = std::make_shared<Layouts>();
    QPointer<TFrm_PP_PurchaseQuery1> self(this);
    RunWindowWorker(
        this, WaitTextGridCfg,
        [target, loaded] {
            if (target != 2)
                loaded->list = LoadGridColumns(PurchaseQueryGridName);
            // The order matters: the select list is built from the layout and the field names, and
            // the empty load with id 0 then uses that list.
            if (target != 1) {
                loaded->lines = LoadGridColumns(PurchaseLinesGridName);
                loaded->lineFields = PurchaseLineFieldNames();
                loaded->lineSelect = PurchaseLinesSelectList(loaded->lines, loaded->lineFields);
                ::LoadPurchaseQueryLines(loaded->noLines, loaded->lineSelect, 0);
            }
            return QString();
        },
        [self, target, loaded](const QString &) {
            if (!self)
                return;
            if (target != 2)
                self->ApplyGridCfg(loaded->list);
            if (target != 1) {
                self->cxGrid2->setColumns(PurchaseLineColumns(loaded->lines));
                self->DetailSelectList = loaded->lineSelect;
                // Lines already on screen stay until the reload below replaces them; only an empty
                // table takes the bare structure.
                if (self->FDM_Detail1.rowCount() == 0)
                    self->FDM_Detail1.copyFrom(loaded->noLines);
            }
            // A change to the lines' layout needs only the current bill read again with the new
            // select list. Otherwise the page is loaded, and PageShown brings the lines after it.
            if (target == 2)
                self->LoadPurchaseQueryLines();
            else
                self->LoadPage();
        });
}

void TFrm_PP_PurchaseQuery1::N5Click()
{
    if (OpenGridCfg(PurchaseQueryGridName)) {
        GridCfgTarget = 1;
        SetupColumns();
    }
}

void TFrm_PP_PurchaseQuery1::MenuItem1Click()
{
    if (OpenGridCfg(PurchaseLinesGridName)) {
        GridCfgTarget = 2;
        SetupColumns();
    }
}

// ---- lines of the focused bill ----

void TFrm_PP_PurchaseQuery1::selectionMoved()
{
    if (!FollowSelection)
        return;
    // Set before the load, which takes its bill from this field; RowsReloaded compares against it
    // later.
    DetailBillId = CurrentBillId();
    LoadPurchaseQueryLines();
}

void TFrm_PP_PurchaseQuery1::closeLines()
{
    ++linesLoads_; // a load still running is not applied
    // No rows, but the columns stay in view.
    db::MemTable none;
    // copyFrom brings the source's structure along, so the empty table needs the fields first.
    none.setFields(FDM_Detail1.fields());
    FDM_Detail1.copyFrom(none);
    // A discarded load returns before it would hide the indicator, so it is hidden here.
    ShowActivityIndicator(AID_Detail1, false);
}

void TFrm_PP_PurchaseQuery1::LoadPurchaseQueryLines()
{
    const qint64 id = DetailBillId;
    if (id <= 0) {
        closeLines();
        return;
    }
    // Example: moving quickly from one bill to the next starts loads 1 and 2. When load 1 comes
    // back it finds linesLoads_ at 2 and is ignored, whichever finishes first.
    const int load = ++linesLoads_;
    ShowActivityIndicator(AID_Detail1, true);
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Detail1"));
    // Until a layout has been applied there is no select list, so all columns are read.
    const QString select = DetailSelectList.isEmpty() ? QStringLiteral("*") : DetailSelectList;
    // Copied on this thread, so the worker does not read the global while it may be changed.
    const auto starting = PurchaseLinesLoadStarting;
    QPointer<TFrm_PP_PurchaseQuery1> self(this);
    runWorker([self, rows, id, load, select, starting] {
        try {
            if (starting)
                starting(id);
            ::LoadPurchaseQueryLines(*rows, select, id);
        } catch (...) {
            rows->close(); // a failed load shows no lines
        }
        // Also runs after a failed read: the closed table is copied, the indicator goes and
        // linesShown is still sent.
        runOnUi([self, rows, id, load] {
            // Only the latest selection's lines are shown, and the table changes on this thread only.
            if (!self || load != self->linesLoads_)
                return;
            self->FDM_Detail1.copyFrom(*rows);
            ShowActivityIndicator(self->AID_Detail1, false);
            emit self->linesShown(id);
        });
    });
}

// ---- hooks of the list ----

void TFrm_PP_PurchaseQuery1::PageLoadStarting()
{
    // Replacing the rows moves the focus, and without this each move would start a lines load.
    FollowSelection = false;
}

void TFrm_PP_PurchaseQuery1::PageShown()
{
    // Must be set before selectionMoved, which returns at once while it is false.
    FollowSelection = true;
    if (ListEmpty()) {
        // With the id at 0, a later RowsReloaded does not match a bill that is no longer listed.
        DetailBillId = 0;
        closeLines();
        return;
    }
    selectionMoved();
}

void TFrm_PP_PurchaseQuery1::BeforeStateBatch(int op)
{
    // Rows leaving the page must not start lines loads one after the other.
    if (op == BillDelete)
        FollowSelection = false;
}

// Runs after any operation, not just a delete. If the focused bill is still the one shown, nothing
// is loaded.
void TFrm_PP_PurchaseQuery1::AfterStateBatch()
{
    FollowSelection = true;
    if (ListEmpty()) {
        DetailBillId = 0;
        closeLines();
        return;
    }
    // The shown bill was deleted: the lines follow the row that has the focus now.
    if (CurrentBillId() != DetailBillId)
        selectionMoved();
}

void TFrm_PP_PurchaseQuery1::RowsReloaded(const QVector<qint64> &ids)
{
    // Changes to other bills of the batch leave the shown lines as they are.
    if (ids.contains(DetailBillId))
        LoadPurchaseQueryLines();
}
