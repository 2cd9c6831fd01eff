/*
 * Shows one database table as a modal list whose rows can be added, edited, deleted and exported,
 * driven by the configuration in cfg_. The grid displays FDM_Master1, which RefreshList fills on
 * the UI thread from a table loaded on a worker. The first show starts that load. PrepareEditor
 * hands the grid to an edit dialog, which then writes its saved rows into the grid's table without
 * a reload. Adding, editing, deleting and exporting each check their own right first.
 */
#include "SimpleModalList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "RecordEditDialog.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "family_logic.h"
#include "list_look.h"
#include "platform/ui/grid/data_grid.h"
#include "ticked_batch.h"

ui::GridColumn ListColumn(const QString &field, const QString &caption, int width, ui::EditorKind editor)
{
    ui::GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.editor = editor;
    // The column stays read-only whichever editor kind is passed in, so cells are not edited in
    // place.
    c.readOnly = true;
    return c;
}

SimpleModalList::SimpleModalList(const SimpleListConfig &config, QWidget *owner) : QDialog(owner), cfg_(config)
{
    // The name comes from the table given at construction; a later SetListSource does not change
    // it.
    setObjectName(QStringLiteral("Frm_") + cfg_.table);
    setWindowTitle(cfg_.caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(cfg_.designSize);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *tl = new QHBoxLayout(Panel2);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    SpBtAdd = ListBarButton(QStringLiteral("SpBtAdd"), QStringLiteral("新增"), Panel2);
    SpBtEdit = ListBarButton(QStringLiteral("SpBtEdit"), QStringLiteral("修改"), Panel2);
    SpBtDelete = ListBarButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除"), Panel2);
    SpBtClose = ListBarButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), Panel2);
    tl->addWidget(SpBtAdd);
    tl->addWidget(SpBtEdit);
    tl->addWidget(SpBtDelete);
    tl->addStretch(1);
    tl->addWidget(SpBtClose);
    root->addWidget(Panel2);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    SidePanel = new QWidget(Splitter1);
    SidePanel->setObjectName(QStringLiteral("SidePanel"));
    // While the side panel is hidden the grid has the whole splitter to itself.
    SidePanel->hide();
    cxGrid1 = new ui::DataGrid(Splitter1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    // The grid is bound to this member once. RefreshList replaces the rows inside it and not the
    // table itself, so the binding stays valid.
    cxGrid1->setTable(&FDM_Master1);
    cxGrid1->setCheckSelection(true);
    cxGrid1->setSortingEnabled(true);
    cxGrid1->setColumns(cfg_.columns);
    // In stretch mode the header divides the width itself, so the configured column widths no
    // longer count and the operator cannot drag them.
    if (cfg_.columnsShareWidth)
        cxGrid1->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cxGrid1->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    Splitter1->addWidget(SidePanel);
    Splitter1->addWidget(cxGrid1);
    // Index 1 is the grid, so it takes the extra width when the dialog grows while the side panel
    // keeps its own.
    Splitter1->setStretchFactor(1, 1);
    root->addWidget(Splitter1, 1);
    ApplyGridStyles(cxGrid1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AddRefreshAction(AutoResfreshPop1, this, QStringLiteral("N6"));
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出数据"));
    N8->setObjectName(QStringLiteral("N8"));

    connect(N6, &QAction::triggered, this, [this] { RefreshList(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtAddClick(); });
    connect(SpBtEdit, &QPushButton::clicked, this, [this] { SpBtEditClick(); });
    // Activating a row takes the same path as the edit button, including the check of the edit
    // right.
    connect(cxGrid1, &ui::DataGrid::rowActivated, this, [this] { SpBtEditClick(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { reject(); });
    // A scroll area reports this position in viewport coordinates. Mapping it through the view
    // instead would shift the menu by the size of the headers.
    connect(cxGrid1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { AutoResfreshPop1->popup(cxGrid1->view()->viewport()->mapToGlobal(p)); });
}

void SimpleModalList::setVisible(bool visible)
{
    // Sized before the dialog places itself, so that it is centred at the size it shows with.
    if (visible && !fitted_) {
        fitted_ = true;
        // If either main client size is 0 the dialog keeps its design size. fitted_ is already set
        // by then, so a later show does not try again.
        if (cfg_.fitToScreen && MainClientWidth > 0 && MainClientHeight > 0)
            FitFormToScreen(this);
    }
    QDialog::setVisible(visible);
}

void SimpleModalList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Showing the dialog again keeps the rows it has; from then on they are reloaded only through
    // RefreshList.
    if (shown_)
        return;
    shown_ = true;
    RefreshList();
}

void SimpleModalList::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (cfg_.minSize)
        EnsureMinFormSize(this);
}

void SimpleModalList::SetListSource(const QString &table, const QString &keyColumn, const QString &condition)
{
    // Nothing is reloaded here, so follow this with RefreshList. Deletion uses the new table and
    // key at once, while the grid still shows rows of the old source. A load already running
    // finishes with the values it copied.
    cfg_.table = table;
    cfg_.keyColumn = keyColumn;
    cfg_.listCond = condition;
}

void SimpleModalList::RefreshList()
{
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Master1"));
    // The worker gets its own copy of the configuration, so SetListSource can change cfg_ on the
    // UI thread during a load.
    const SimpleListConfig c = cfg_;
    QPointer<SimpleModalList> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [rows, c] {
            LoadDataSet(*rows, 0, c.table, c.listFields, c.listOrder, 1, c.listCond);
            return ListLoadResult(*rows);
        },
        [self, rows](const QString &result) {
            if (!self)
                return;
            // The shown rows change here, on the user-interface thread.
            self->FDM_Master1.copyFrom(*rows);
            ShowLoadOutcome(self->cxGrid1, result);
            // The new rows arrive in the configured order, so an earlier column sort is cleared
            // first. Focusing before that could pick the first row of the old sort order.
            ClearGridSort(self->cxGrid1);
            FocusFirstRow(self->cxGrid1);
            emit self->listLoaded();
        });
}

bool SimpleModalList::CheckRight(const QString &code, const QString &word) const
{
    return CheckRightOrRefuse(code, cfg_.moduleWord, word);
}

void SimpleModalList::PrepareEditor(RecordEditDialog &dialog, int editMode)
{
    // Call this before the editor is shown, because it reads the mode and row on its first show.
    // The current row is passed for a new record too, but mode 0 keeps it from being loaded or
    // overwritten.
    dialog.EditMode = editMode;
    dialog.SetCallerGrid(cxGrid1);
}

void SimpleModalList::SpBtAddClick()
{
    if (!CheckRight(cfg_.rightAdd, QStringLiteral("新增")))
        return;
    OpenEditor(0);
}

void SimpleModalList::SpBtEditClick()
{
    if (!CheckRight(cfg_.rightEdit, QStringLiteral("修改")))
        return;
    // A filled list can still have no current row. Without this check the editor would open in
    // edit mode with row -1 and look for key 0.
    if (ListEmpty() || cxGrid1->currentTableRow() < 0)
        return;
    OpenEditor(1);
}

void SimpleModalList::SpBtDeleteClick()
{
    // The right is tested before the list, so an operator without it is refused even when the list
    // is empty. The question below is asked only when there are rows.
    if (!CheckRight(cfg_.rightDelete, QStringLiteral("删除")) || ListEmpty())
        return;
    if (!AskYesNo(cfg_.deleteQuestion, this))
        return;
    // The batch may finish after this dialog is gone, so the callback tests the pointer before it
    // emits.
    QPointer<SimpleModalList> self(this);
    DeleteTickedRows(this, cxGrid1, cfg_.table, cfg_.keyColumn, [self] {
        if (self)
            emit self->batchFinished();
    });
}

void SimpleModalList::N8Click()
{
    if (!CheckRight(cfg_.rightExport, QStringLiteral("导出")))
        return;
    ExportGridView(this, cxGrid1);
}
