/*
 * Shows one log table in a window put together from a LogListSpec: buildUi creates the parts the
 * spec asks for, and the first showEvent starts the first load. The date tree, keyword box and
 * pager change SearchCond or Pager and then call RefreshLogList, which turns that state into
 * ListCond. A load fills a table of its own in a work step, and a finishing step copies it into
 * FDM_Master1 and fits the grid. Deleting runs the same way but takes the deleted rows out of
 * FDM_Master1 without a new load. Both finishing steps first check that the window still exists,
 * as it may be closed meanwhile.
 */
#include "log_list_base.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "core/Clt_ShowBillInfo.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/rows_by_key.h"
#include "core/search_box.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "log_list_logic.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mdi_tabs.h"

namespace {

QPushButton *barButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default otherwise, and Enter in the keyword box would
    // press one of them besides starting the search.
    b->setAutoDefault(false);
    b->setMinimumWidth(64);
    return b;
}

} // namespace

TFrm_LogListBase::TFrm_LogListBase(const LogListSpec &spec, QWidget *owner) : QDialog(owner), Spec(spec)
{
    setWindowTitle(spec.caption);
    if (spec.mdi) {
        // An MDI window frees itself once closed, so work that finishes later reaches it through a
        // QPointer.
        setAttribute(Qt::WA_DeleteOnClose);
        // Replaces the dialog flags, which would make it a top-level window instead of a child
        // that can sit in the main window.
        setWindowFlags(Qt::Widget);
        FillMainClient(this, 1100, 680);
    } else {
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                       | Qt::WindowCloseButtonHint);
    }
    if (!spec.pager)
        Pager.pagedMode = 0;
    // Creates cxGrid1, so the grid styles can be applied only after it.
    buildUi();
    ApplyGridStyles(cxGrid1);
}

void TFrm_LogListBase::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 4);
    root->setSpacing(6);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    // A part the spec leaves out keeps its null pointer, and later code tests that pointer (Edit1,
    // SpBtAdd, SpBtDel, TreeView1) rather than the spec.
    if (Spec.search) {
        tl->addWidget(new QLabel(QStringLiteral("请输入查询关键词："), top));
        Edit1 = new QLineEdit(top);
        Edit1->setObjectName(QStringLiteral("Edit1"));
        Edit1->setPlaceholderText(QStringLiteral("操作员/单据编号/事件等"));
        LimitSearchBox(Edit1);
        Edit1->setClearButtonEnabled(true);
        Edit1->setMinimumWidth(220);
        Edit1->setMaximumWidth(360);
        tl->addWidget(Edit1, 1);
        SpeedButton3 = barButton(QStringLiteral("SpeedButton3"), QStringLiteral("查询"), top);
        tl->addWidget(SpeedButton3);
    }
    tl->addStretch(1);
    // With a pager the export sits in the grid's context menu instead, as N1.
    if (!Spec.pager) {
        SpBtAdd = barButton(QStringLiteral("SpBtAdd"), QStringLiteral("导出"), top);
        tl->addWidget(SpBtAdd);
    }
    if (Spec.deleting) {
        SpBtDel = barButton(QStringLiteral("SpBtDel"), QStringLiteral("删除"), top);
        tl->addWidget(SpBtDel);
    }
    SpBtClose = barButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), top);
    tl->addWidget(SpBtClose);
    root->addWidget(top);

    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    cxGrid1 = ListGrid(QStringLiteral("cxGrid1"), &FDM_Master1, right, Spec.deleting);
    cxGrid1->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The viewport is watched, not the window: its width also changes when the splitter moves or a
    // scroll bar appears. eventFilter then fits the columns again.
    cxGrid1->view()->viewport()->installEventFilter(this);
    // Rows as tall as their texts: a long event (a file's whole path, the copy a restore kept)
    // wraps within its row instead of being cut off.
    cxGrid1->view()->setWordWrap(true);
    // Only rows in sight are measured, so those that scrolling brings in need their heights set
    // now.
    connect(cxGrid1->view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitRowHeights(); });
    rl->addWidget(cxGrid1, 1);

    if (Spec.pager) {
        rl->addWidget(BuildPagerBar(right, StatusPanels, 105, barButton, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast,
                                    SpBtAll));
        for (QLabel *l : StatusPanels)
            l->setMaximumWidth(105);
        ConnectPagerButtons(this, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll, [this](int a) { PagerClick(a); });
    }

    if (!Spec.dateField.isEmpty()) {
        Splitter1 = new QSplitter(Qt::Horizontal, this);
        Splitter1->setObjectName(QStringLiteral("Splitter1"));
        Splitter1->setChildrenCollapsible(false);
        PageControl1 = DatePresetPage(Splitter1, QStringLiteral("日期"), TreeView1);
        Splitter1->addWidget(PageControl1);
        Splitter1->addWidget(right);
        Splitter1->setStretchFactor(1, 1);
        // Starting widths that add up to the 1100 passed to FillMainClient; the stretch factor
        // gives later extra width to the grid side.
        Splitter1->setSizes({160, 940});
        root->addWidget(Splitter1, 1);
        connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    } else {
        root->addWidget(right, 1);
    }

    PopupMenu1 = new QMenu(this);
    if (Spec.pager) {
        N6 = AddRefreshAction(PopupMenu1, this, QStringLiteral("N6"));
        PopupMenu1->addSeparator();
        N1 = PopupMenu1->addAction(QStringLiteral("导出数据"));
        N1->setObjectName(QStringLiteral("N1"));
        connect(N6, &QAction::triggered, this, [this] { RefreshLogList(); });
        connect(N1, &QAction::triggered, this, [this] { ExportClick(); });
        ConnectGridMenu(cxGrid1, PopupMenu1);
    }
    if (Edit1) {
        connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
        connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton3Click(); });
    }
    if (SpBtAdd)
        connect(SpBtAdd, &QPushButton::clicked, this, [this] { ExportClick(); });
    if (SpBtDel)
        connect(SpBtDel, &QPushButton::clicked, this, [this] { SpBtDelClick(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

void TFrm_LogListBase::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Runs on every show, unlike the steps below, which belong to the first one.
    if (Spec.mdi)
        OpenMainTab(1, Spec.caption);
    if (shown_)
        return;
    // Set before the sizing below; from here on resizeEvent also enforces the minimum size of a
    // dialog.
    shown_ = true;
    if (!Spec.mdi) {
        FitFormToScreen(this);
        EnsureMinFormSize(this);
        // Centred over the window it belongs to, else on the screen.
        const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
        // For a parent frame of 1000 x 800 at (0, 0) the centre is (499, 399), so a 600 x 400
        // dialog moves to (199, 199).
        const QRect area = over ? over->frameGeometry()
                                : (screen() ? screen()->availableGeometry() : QRect(0, 0, width(), height()));
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The first show resets the pager and the search, so values set on them earlier are lost.
    // ExtraCond is kept and must be set before the show to count in the first load.
    Pager = ListPager{};
    if (!Spec.pager)
        Pager.pagedMode = 0;
    SearchCond = QStringLiteral("1=1");
    // Selecting in code does not emit itemClicked, so TreeView1Click stays out of it and the list
    // loads once, below.
    if (TreeView1)
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0)->child(0)); // 今日
    RefreshLogList();
}

void TFrm_LogListBase::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (!Spec.mdi && shown_)
        EnsureMinFormSize(this);
}

void TFrm_LogListBase::closeEvent(QCloseEvent *e)
{
    if (!Spec.mdi) {
        QDialog::closeEvent(e);
        return;
    }
    // Not QDialog's: it answers a close by reject(), which closes the sub-window again; the
    // sub-window, already closing, refuses, and this window would stay open without its tab.
    OpenMainTab(0, Spec.caption);
    e->accept();
}

void TFrm_LogListBase::reject()
{
    // Esc and 退出: inside the main window the sub-window goes, and with it this window.
    if (Spec.mdi)
        ui::CloseMdiChild(this);
    else
        QDialog::reject();
}

// Takes the same way out as Esc, so an MDI window also leaves through closeEvent and gives up its
// tab.
void TFrm_LogListBase::CloseWindow() { reject(); }

QString TFrm_LogListBase::SelectedDatePreset() const
{
    const QTreeWidgetItem *it = TreeView1 ? TreeView1->currentItem() : nullptr;
    // The root has no parent and so answers an empty text, which means no limit on the period.
    return it && it->parent() ? it->text(0) : QString();
}

// Loads the list for the current state. The old rows stay in the grid until the finishing step
// replaces them.
void TFrm_LogListBase::RefreshLogList()
{
    ListCond = LogListCondition(SearchCond, SelectedDatePreset(), Spec.dateField);
    // Joined by a plain "and": "1=1" with ExtraCond "a=1" gives "1=1 and a=1". An ExtraCond
    // containing "or" has to bring its own brackets.
    if (!ExtraCond.isEmpty())
        ListCond += " and " + ExtraCond;
    // Shared by both steps, so these results stay alive even when the window goes during the load.
    auto page = std::make_shared<db::MemTable>(QStringLiteral("FDM_Page"));
    auto counts = std::make_shared<LoadCounts>();
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    // The layout is read until one has been applied; an empty answer leaves columnsSet_ false, and
    // the next load asks again.
    const bool needColumns = !columnsSet_;
    // Copies for the work step, which must not read members that a click or the closing of the
    // window could change under it.
    const int mode = Pager.pagedMode, pageNo = Pager.pageNo;
    const QString cond = ListCond, source = Spec.source, order = Spec.order, grid = Spec.gridName;
    QPointer<TFrm_LogListBase> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [=] {
            if (needColumns)
                *cols = LoadGridColumns(grid);
            LoadDataSet(*page, mode, source, QStringLiteral("*"), order, pageNo, cond, counts.get());
            return ListLoadResult(*page);
        },
        [self, page, counts, cols, needColumns](const QString &result) {
            if (!self)
                return;
            // A grid file without these layouts (an older one kept by the plant) shows every field.
            if (needColumns && !cols->isEmpty()) {
                QVector<ui::GridColumn> columns;
                for (const GridColumnCfg &c : std::as_const(*cols)) {
                    ui::GridColumn g = ToGridColumn(c);
                    g.readOnly = true; // a log is read, never edited
                    columns << g;
                }
                self->cxGrid1->setColumns(columns);
                self->columnsSet_ = true;
            }
            self->FDM_Master1.copyFrom(*page);
            ShowLoadOutcome(self->cxGrid1, result);
            ClearGridSort(self->cxGrid1);
            if (self->Spec.pager) {
                // Pager has to take in the new page count first, since showPagerState enables the
                // buttons from it.
                PagerAfterLoad(self->Pager, counts->pageCount);
                self->showPagerState(counts->recordCount);
            }
            // Needed after each load: new columns come with their configured widths and new rows
            // with unmeasured heights.
            self->fitColumns();
            FocusFirstRow(self->cxGrid1);
            // Sent last, so a listener finds the rows, pager and focus already in place.
            emit self->listLoaded();
        });
}

void TFrm_LogListBase::fitColumns()
{
    // Columns fill the grid's width: wider grids share the room in the proportions of the
    // configured widths; narrower ones take it from the last column (the long texts), so
    // times and names stay whole.
    QHeaderView *header = cxGrid1->view()->horizontalHeader();
    QVector<QPair<int, int>> shown; // model column, configured width
    int total = 0;
    for (const ui::GridColumn &c : cxGrid1->columns()) {
        const int col = cxGrid1->modelColumn(c.field);
        // A hidden column must not count in the total, or its share would stay empty at the right
        // edge.
        if (!c.visible || col < 0 || header->isSectionHidden(col))
            continue;
        shown.push_back({col, c.width});
        total += c.width;
    }
    const int room = cxGrid1->view()->viewport()->width();
    // Also keeps the division below from a total of zero.
    if (shown.isEmpty() || total <= 0 || room <= 0)
        return;
    int used = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const bool last = i + 1 == shown.size();
        // Widths 100, 200, 200 in a room of 1000 become 200 and 400, and the last column takes the
        // remaining 400 with any rounding loss. In a room of 400 the first two keep 100 and 200,
        // and the last gets 120 instead of 100, so the grid scrolls sideways.
        int w = room >= total ? shown[i].second * room / total : shown[i].second;
        if (last)
            w = qMax(120, room - used);
        header->resizeSection(shown[i].first, w);
        used += w;
    }
    // Texts wrap differently at the new widths, so the heights follow.
    fitRowHeights();
}

void TFrm_LogListBase::fitRowHeights()
{
    // The rows in sight only, each time they come into sight: a list of every row of a year
    // measures no more than a page's texts at a time.
    QTableView *v = cxGrid1->view();
    QHeaderView *rows = v->verticalHeader();
    const int usual = rows->defaultSectionSize();
    const int count = v->model() ? v->model()->rowCount() : 0;
    QStyleOptionViewItem cell;
    cell.initFrom(v);
    cell.font = v->font();
    cell.features = QStyleOptionViewItem::WrapText;
    cell.textElideMode = v->textElideMode();
    cell.state |= QStyle::State_Selected; // measured as a selected row is drawn (in bold)
    // rowAt answers -1 when no row lies at the top edge, hence the lower bound of 0.
    for (int r = qMax(0, v->rowAt(0)); r < count; ++r) {
        int wanted = usual;
        for (int c = 0; c < v->model()->columnCount(); ++c) {
            if (v->isColumnHidden(c))
                continue;
            const QModelIndex index = v->model()->index(r, c);
            // The delegate wraps the text to this rectangle's width, so it must be the column's
            // real one.
            cell.rect = QRect(0, 0, v->columnWidth(c), usual);
            // The tallest cell decides, plus a pixel for the grid line. With a usual height of 24,
            // a hint of 40 gives 41 and a hint of 18 leaves 24.
            wanted = qMax(wanted, v->itemDelegateForIndex(index)->sizeHint(cell, index).height() + 1);
        }
        // Resizing only on a difference matters: a new height can shift the scroll bar, whose
        // signal calls this method again.
        if (rows->sectionSize(r) != wanted)
            rows->resizeSection(r, wanted);
        // Stops at the row that reaches the bottom edge: in a viewport 300 high, a row at 280
        // wanting 41 ends at 321 and is the last one measured.
        if (rows->sectionViewportPosition(r) + wanted >= v->viewport()->height())
            break;
    }
}

bool TFrm_LogListBase::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize && o == cxGrid1->view()->viewport())
        fitColumns();
    // The event is passed on, as the grid still has to handle its own resize.
    return QDialog::eventFilter(o, e);
}

void TFrm_LogListBase::showPagerState(int recordCount)
{
    EnablePagerButtons(Pager, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll);
    ShowPagerTotals(StatusPanels, recordCount, Pager);
}

// A click on a period drops the keyword condition and goes back to the first page, since the old
// page number may not exist in the new result.
void TFrm_LogListBase::TreeView1Click()
{
    if (!TreeView1->currentItem())
        return;
    SearchCond = QStringLiteral("1=1"); // the keyword box keeps its text
    ::PagerClick(Pager, PageActionFirst);
    RefreshLogList();
}

void TFrm_LogListBase::SpeedButton3Click()
{
    // The chosen period stays in force: RefreshLogList adds it to the keyword condition.
    SearchCond = LogSearchCondition(Edit1->text());
    ::PagerClick(Pager, PageActionFirst);
    RefreshLogList();
}

// The leading :: calls the free function that changes Pager; without it the name would mean this
// method itself.
void TFrm_LogListBase::PagerClick(int action)
{
    ::PagerClick(Pager, static_cast<ListPageAction>(action));
    RefreshLogList();
}

void TFrm_LogListBase::ExportClick() { ExportGridView(this, cxGrid1); }

void TFrm_LogListBase::SpBtDelClick()
{
    if (FDM_Master1.rowCount() == 0)
        return;
    if (!AskYesNo(Spec.deleteQuestion, this))
        return;
    // The ticked rows, last first, with their grid positions, keys and archives.
    QVector<LogDeleteRow> rows;
    const QVector<int> ticked = cxGrid1->checkedTableRows();
    for (int i = ticked.size() - 1; i >= 0; --i) {
        const int r = ticked[i];
        LogDeleteRow d;
        // The tick gives a table row, while the operator sees the sorted grid, so failures are
        // reported by the grid position at this moment.
        d.position = cxGrid1->viewRow(r);
        d.key = FDM_Master1.value(r, Spec.keyField).toLongLong();
        if (Spec.deleteFiles)
            d.file = FDM_Master1.value(r, QStringLiteral("bakfile")).toString();
        rows << d;
    }
    auto outcome = std::make_shared<LogDeleteOutcome>();
    const QString table = Spec.table, key = Spec.keyField;
    const bool files = Spec.deleteFiles;
    QPointer<TFrm_LogListBase> self(this);
    RunWindowWorker(
        this, WaitTextDeleting,
        [=] {
            *outcome = DeleteLogRows(table, key, rows, files);
            // Failures travel in the outcome, so the step's own result stays empty.
            return QString();
        },
        [self, outcome](const QString &) {
            if (!self)
                return;
            // Deleted rows leave the page; the counts stay until the next load.
            // Found in one pass and removed at once: a scan or a removal per row would grow with
            // the square of the rows.
            DeleteListRows(self->FDM_Master1, RowsOfKeys(self->FDM_Master1, self->Spec.keyField, outcome->deleted));
            if (!self->Spec.mdi)
                FocusFirstRow(self->cxGrid1);
            if (!outcome->failures.isEmpty())
                ShowFailureList(self, outcome->failures);
            // Sent even when every delete failed; a listener cannot take it as proof that rows are
            // gone.
            emit self->rowsDeleted();
        });
}
