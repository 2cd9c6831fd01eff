/*
 * Builds a statistics window, with conditions at the left and a grid at the right, and runs its
 * loads on a worker. Both kinds of run go through startRun, which reads column settings and rows
 * on the worker and hops back to the user-interface thread for whatever touches the widgets or
 * FDM_Master1. A report fills the empty panels with the helper methods and has its say in a run
 * through setupColumns, prepareRun and afterLoad. The running_ flag admits one run at a time, and
 * statLoaded is emitted when a run has ended.
 */
#include "stat_report.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "Clt_SendActMail.h"
#include "core/data_module.h"
#include "core/date_presets.h"
#include "core/error_log.h"
#include "core/families/CategoryBox.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/rights.h"
#include "core/search_box.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "platform/memory/freed_memory.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "printing/print_engine.h"

// The order of the blocks matters: the display format has to be settled before the group and
// footer formats copy it, and the first column gets its labels last, when its own summary kinds
// are known.
QVector<ui::GridColumn> StatReportColumns(bool detailMode, bool monthSwitch, const QVector<GridColumnCfg> &cols)
{
    QVector<ui::GridColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        GridColumnCfg c = cols[i];
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true;
        // For these two kinds the configured decimals and format replace whatever ToGridColumn
        // chose.
        if (c.editorKind == 4 || c.editorKind == 7) {
            g.decimals = c.decimals;
            g.displayFormat = c.displayFormat;
        }
        // Such a column shows a text for a stored number: billstate 2 reads 已作废 and 0 stays blank,
        // printqty 0 reads 待打印. Field names are compared without regard to case.
        if (c.editorKind == 3) {
            if (c.field.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{2, QStringLiteral("已作废"), {}}, {0, QString(), {}}};
            else if (c.field.compare(QLatin1String("printqty"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{0, QStringLiteral("待打印"), {}}};
        }
        // Summaries under the groups only while the grid is grouped.
        if (!monthSwitch) {
            g.groupKind = ui::SummaryKind::None;
            g.groupFormat.clear();
        } else if (c.groupFooter) {
            g.groupFormat = g.displayFormat;
        }
        if (c.footer)
            g.footerFormat = g.displayFormat;
        // A summary is grouped by by_date only while the switch is on (see setStatColumns); with
        // it off the rows are not split by month and the column is hidden.
        if (!detailMode && !monthSwitch && c.field.compare(QLatin1String("by_date"), Qt::CaseInsensitive) == 0)
            g.visible = false;
        // The first column carries the labels when it sums nothing of its own.
        if (i == 0) {
            // Count is borrowed to get a footer cell at all: its format is the fixed text 合计 with
            // no place for a number, so a label stands where the count would.
            if (g.footerKind == ui::SummaryKind::None) {
                g.footerKind = ui::SummaryKind::Count;
                g.footerFormat = QStringLiteral("合计");
            }
            // c.footer is tested too, so a first column with a footer sum but no group sum gets no
            // 小计 label under the groups.
            if (monthSwitch && g.groupKind == ui::SummaryKind::None && !c.footer) {
                g.groupKind = ui::SummaryKind::Count;
                g.groupFormat = QStringLiteral("小计");
            }
        }
        out << g;
    }
    return out;
}

// The match is exact, unlike the comparisons in StatReportColumns: "BillState" does not match
// "billstate". An empty list gives false.
bool FieldIsOneOf(const QString &field, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (field == QLatin1String(n))
            return true;
    return false;
}

// While this is set, sendStatementMail hands it the filled dialog instead of calling exec, so no
// modal loop starts. The dialog lives on the caller's stack: the reference must not be kept after
// the call.
std::function<void(TFrm_Clt_SendActMail &)> StatReport::StatementMailShown;

// Closing destroys the window because of WA_DeleteOnClose, so work that may outlast it, like the
// worker in startRun, has to hold it through a QPointer.
StatReport::StatReport(QWidget *owner) : QWidget(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    FillMainClient(this, 1200, 700);
}

// Makes the frame common to the reports. Panel7, Panel1 and RadioGroup1 stay empty here;
// fillConditions and setGroupItems put the contents in.
void StatReport::buildUi()
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(8);

    // Left: the conditions, the grouping choice and the three buttons.
    auto *left = new QWidget(this);
    left->setFixedWidth(264); // the date pairs and boxes whole beside the scroll bar at 1366x768
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(6);
    PageControl1 = new QTabWidget(left);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Panel7 = new QWidget;
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // On a low screen the conditions scroll instead of squeezing together.
    auto scroll = [](QWidget *panel) {
        auto *area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        // The panel has to follow the width of the area: with the horizontal bar off, whatever
        // stuck out at the right could not be scrolled to.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(panel);
        return area;
    };
    PageControl1->addTab(scroll(Panel7), QStringLiteral("统计条件1"));
    PageControl1->addTab(scroll(Panel1), QStringLiteral("统计条件2"));
    ll->addWidget(PageControl1, 1);
    RadioGroup1 = new QGroupBox(QStringLiteral("统计类型"), left);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rg = new QGridLayout(RadioGroup1);
    rg->setContentsMargins(6, 4, 6, 4);
    rg->setHorizontalSpacing(6);
    rg->setVerticalSpacing(3);
    RadioButtons = new QButtonGroup(this);
    ll->addWidget(RadioGroup1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto button = [left](const char *name, const QString &text) {
        auto *b = new QPushButton(text, left);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(30);
        b->setAutoDefault(false);
        return b;
    };
    SpeedButton26 = button("SpeedButton26", QStringLiteral("全勾"));
    SpeedButton27 = button("SpeedButton27", QStringLiteral("全清"));
    SpeedButton3 = button("SpeedButton3", QStringLiteral("统计"));
    SpeedButton26->setStyleSheet(QStringLiteral("color: #1d4ed8;"));
    SpeedButton27->setStyleSheet(QStringLiteral("color: #1d4ed8;"));
    SpeedButton3->setStyleSheet(QStringLiteral("color: #c81e1e; font-weight: bold;"));
    buttons->addWidget(SpeedButton26);
    buttons->addWidget(SpeedButton27);
    buttons->addWidget(SpeedButton3);
    ll->addLayout(buttons);
    root->addWidget(left);

    // Right: the top bar and the grid.
    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(6);
    auto *bar = new QWidget(right);
    bar->setFixedHeight(50);
    barLayout_ = new QHBoxLayout(bar);
    barLayout_->setContentsMargins(4, 0, 0, 0);
    CheckBox23 = new QCheckBox(QStringLiteral("分组小计"), bar);
    CheckBox23->setObjectName(QStringLiteral("CheckBox23"));
    CheckBox23->setChecked(true);
    LB_Msg = new QLabel(bar);
    LB_Msg->setObjectName(QStringLiteral("LB_Msg"));
    LB_Msg->setAlignment(Qt::AlignCenter);
    LB_Msg->setWordWrap(true);
    LB_Msg->setStyleSheet(QStringLiteral("color: #d01c1c; font-weight: bold; font-size: 16px;"));
    SpeedButton1 = button("SpeedButton1", QStringLiteral("打印"));
    SpeedButton2 = button("SpeedButton2", QStringLiteral("导出"));
    SpBtClose = button("SpBtClose", QStringLiteral("退出"));
    // The button helper makes its buttons children of the left column; these three belong to the
    // top bar.
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpBtClose}) {
        b->setParent(bar);
        b->setMinimumWidth(76);
    }
    barLayout_->addWidget(CheckBox23);
    barLayout_->addWidget(LB_Msg, 1);
    barLayout_->addWidget(SpeedButton1);
    barLayout_->addWidget(SpeedButton2);
    barLayout_->addWidget(SpBtClose);
    rl->addWidget(bar);
    cxGrid1 = new ui::DataGrid(right);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The grid shows FDM_Master1 itself, so closing or loading that table is what empties or fills
    // the display.
    cxGrid1->setTable(&FDM_Master1);
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    // With 全部 asked for, voided bills are listed; a cancelled load is still not summed.
    LeaveVoidedBillsOutOfTotals(cxGrid1);
    rl->addWidget(cxGrid1, 1);
    root->addWidget(right, 1);

    // Pop-up menu of the grid; a report adds its own items before 表格列配置.
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    Refresh1 = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    Refresh1->setObjectName(QStringLiteral("Refresh1"));
    Refresh1->setShortcut(QKeySequence(Qt::Key_F5));
    // With this context F5 works only while the focus is inside a widget that holds the action.
    // The action is therefore added to the window as well as the menu, and F5 refreshes the report
    // being worked in, not another open one.
    Refresh1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Refresh1);
    AutoResfreshPop1->addSeparator();
    N2 = AutoResfreshPop1->addAction(QStringLiteral("收拢"));
    N2->setObjectName(QStringLiteral("N2"));
    N3 = AutoResfreshPop1->addAction(QStringLiteral("展开"));
    N3->setObjectName(QStringLiteral("N3"));
    AutoResfreshPop1->addSeparator();
    N5 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N5->setObjectName(QStringLiteral("N5"));
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));

    connect(SpeedButton26, &QPushButton::clicked, this, [this] {
        SetPanelCheckBoxes(Panel7, true);
        SetPanelCheckBoxes(Panel1, true);
    });
    connect(SpeedButton27, &QPushButton::clicked, this, [this] {
        SetPanelCheckBoxes(Panel7, false);
        SetPanelCheckBoxes(Panel1, false);
    });
    // idClicked and clicked are not emitted by setChecked, so presetting a choice in buildUi or
    // setGroupItems starts no run. Both choices change the columns as well as the rows, which is
    // why they call RebuildGrid and not RunQuery.
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this] { RebuildGrid(); });
    connect(CheckBox23, &QCheckBox::clicked, this, [this] { RebuildGrid(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(Refresh1, &QAction::triggered, this, [this] { RunQuery(); });
    connect(N2, &QAction::triggered, this, [this] { cxGrid1->collapseAll(); });
    connect(N3, &QAction::triggered, this, [this] { cxGrid1->expandAll(); });
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    QTableView *table = cxGrid1->view();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this, table](const QPoint &p) { AutoResfreshPop1->popup(table->viewport()->mapToGlobal(p)); });
}

QDateEdit *StatReport::dateBox(const char *name, QWidget *parent) const
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// The switch decides columns and grouping together. With it on, a detail is grouped by detailGroup
// and a summary by by_date; with it off the group field is empty and the grid stays flat.
void StatReport::setStatColumns(bool detail, const QVector<GridColumnCfg> &cols, const QString &detailGroup)
{
    const bool sw = CheckBox23->isChecked();
    cxGrid1->setColumns(StatReportColumns(detail, sw, cols));
    if (detail)
        AddHiddenColumn(cxGrid1, QStringLiteral("billstate"));
    QString group;
    if (sw)
        group = detail ? detailGroup : QStringLiteral("by_date");
    cxGrid1->setGroupField(group);
}

// Gives an empty text when nothing is loaded. Only the first row is read, so a result that mixes
// several addresses still yields that one.
QString StatReport::firstRowMail() const
{
    return FDM_Master1.rowCount() > 0 ? FDM_Master1.value(0, QStringLiteral("by_e_mail")).toString() : QString();
}

// The three texts are also the values SaleStatInput names for StatBillState, so they cannot be
// reworded here alone. Index 1 makes 未作废 the starting choice.
QComboBox *StatReport::billStateBox(QWidget *parent) const
{
    auto *b = new QComboBox(parent);
    b->setObjectName(QStringLiteral("Box_BillState"));
    b->addItems({QStringLiteral("全部"), QStringLiteral("未作废"), QStringLiteral("已作废")});
    b->setCurrentIndex(1);
    return b;
}

// Sets both ranges from the first of the month to today: on the 17th they run from the 1st to the
// 17th. The day is read once, so the boxes and the returned pair agree even around midnight.
QPair<QDate, QDate> StatReport::setThisMonth(QDateEdit *from1, QDateEdit *to1, QDateEdit *from2, QDateEdit *to2) const
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    from1->setDate(first);
    from2->setDate(first);
    to1->setDate(today);
    to2->setDate(today);
    return {first, today};
}

// Call this before pickerBox, which takes the host pointers as they stand at that moment. The
// boxes of a window share one host and one query form per kind; the wire methods say at each
// opening which box is served.
void StatReport::makePickers()
{
    PL_OneQuery = MakeOneQueryHost(this, &Frm_AA_OneQuery1);
    PL_TwoQuery = MakeTwoQueryHost(this, &Frm_AA_TwoQuery1);
}

// The box is read-only, so its text comes from the picker and not from typing. It still needs
// wireTwoPicker when `two` is set, or wireOnePicker when it is not, to fill the pop-up on opening.
ui::PopupEdit *StatReport::pickerBox(const char *name, QWidget *parent, bool two)
{
    auto *b = new ui::PopupEdit(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setReadOnly(true);
    b->setPlaceholderText(QStringLiteral("下拉选择"));
    b->setToolTip(QStringLiteral("下拉选择"));
    b->setPopupHost(two ? PL_TwoQuery : PL_OneQuery);
    MakeDropDownBox(b);
    return b;
}

// The lambda keeps the plain char pointers and converts them at each opening, so the texts must
// live as long as the box; string literals do. The dependent widgets are held as raw pointers too
// and must not be deleted earlier.
void StatReport::wireTwoPicker(ui::PopupEdit *box, const char *table, const char *key, const char *fields,
                               const char *cond, QWidget *dep1, QWidget *dep2, QWidget *dep3)
{
    connect(box, &ui::PopupEdit::initPopup, this, [=, this] {
        ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, box, dep1, dep2, dep3, nullptr,
                     QString::fromLatin1(table), QString::fromLatin1(key), QString::fromLatin1(fields),
                     QString::fromLatin1(key), QString::fromLatin1(cond));
    });
}

// The table and key texts must outlive the box, as in wireTwoPicker. This picker asks for all
// fields and passes an empty condition.
void StatReport::wireOnePicker(ui::PopupEdit *box, const char *table, const char *key)
{
    connect(box, &ui::PopupEdit::initPopup, this, [=, this] {
        ShowOneQuery(Frm_AA_OneQuery1, 0, nullptr, nullptr, QString(), PL_OneQuery, box, QString::fromLatin1(table),
                     QString::fromLatin1(key), QStringLiteral("*"), QString::fromLatin1(key), QString());
    });
}

QLineEdit *StatReport::textBox(const char *name, QWidget *parent, int maxLength) const
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    LimitSearchBox(e, maxLength);
    return e;
}

QVector<QCheckBox *> StatReport::fillConditions(QWidget *panel, const QVector<ConditionRow> &rows)
{
    QVector<QCheckBox *> ticks;
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(6, 4, 6, 4);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    int line = 0;
    for (const ConditionRow &r : rows) {
        auto *tick = new QCheckBox(QString::fromUtf8(r.caption), panel);
        tick->setObjectName(QString::fromLatin1(r.tick));
        ticks << tick;
        if (r.value2) {
            g->addWidget(tick, line++, 0, 1, 2);
            auto *range = new QWidget(panel);
            auto *h = new QHBoxLayout(range);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(3);
            r.value->setParent(range);
            r.value2->setParent(range);
            h->addWidget(r.value, 1);
            h->addWidget(new QLabel(QStringLiteral("至"), range));
            h->addWidget(r.value2, 1);
            g->addWidget(range, line++, 0, 1, 2);
        } else {
            r.value->setParent(panel);
            g->addWidget(tick, line, 0);
            g->addWidget(r.value, line++, 1);
        }
    }
    g->setColumnStretch(1, 1);
    // `line` is now one past the last line used; the stretch on that empty row keeps the
    // conditions together at the top.
    g->setRowStretch(line, 1);
    return ticks;
}

// Replaces the choices. Each button's id is its index in `items`, which GroupItem later returns,
// and they stand two to a line: item 3 goes to row 1, column 1. The old buttons are deleted first,
// which also takes them out of the layout.
void StatReport::setGroupItems(const QStringList &items)
{
    auto *lay = static_cast<QGridLayout *>(RadioGroup1->layout());
    for (QAbstractButton *b : RadioButtons->buttons()) {
        RadioButtons->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], RadioGroup1);
        RadioButtons->addButton(r, i);
        lay->addWidget(r, i / 2, i % 2);
    }
    if (!items.isEmpty())
        RadioButtons->button(0)->setChecked(true);
}

// The list order is the order in which Enter moves. The filter installed here also lets the Down
// key open a picker box. Widgets of an earlier chain keep the filter, but Enter no longer moves on
// from them.
void StatReport::setEnterChain(const QList<QWidget *> &chain)
{
    enterChain_ = chain;
    for (QWidget *w : enterChain_)
        w->installEventFilter(this);
}

// checkedId is -1 when no button is checked; that counts as item 0.
int StatReport::GroupItem() const { return qMax(0, RadioButtons->checkedId()); }

// ---- life ----

void StatReport::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!windowTitle().isEmpty())
        OpenMainTab(1, windowTitle());
    // Show events come again after the window was hidden, but firstShow may run only once. The
    // flag is set before the call, so a show event raised inside it cannot start it a second time.
    if (shown_)
        return;
    shown_ = true;
    firstShow();
}

// Left to QWidget, the grid would be deleted after the members of this class and would for a while
// point at a destroyed table. Memory is returned last, when both grid and table have let go of
// theirs.
StatReport::~StatReport()
{
    // What the window's loads took goes back to the system with the window: the rows and the
    // grid first, which keeps arrays as long as the rows it once showed until it goes.
    delete cxGrid1;
    cxGrid1 = nullptr;
    FDM_Master1.close();
    ReturnFreedMemory();
}

void StatReport::closeEvent(QCloseEvent *e)
{
    // Counterpart of the call with 1 in showEvent; the tab is named by the window title both
    // times, so the title should not change while the window is open.
    OpenMainTab(0, windowTitle());
    QWidget::closeEvent(e);
    FDM_Master1.close(); // the rows kept between runs go at once
}

// Inside an MDI area the surrounding sub-window has to be closed, which passes the close on to
// this widget; standing alone, the widget closes itself.
void StatReport::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void StatReport::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Returning true swallows the key, so the box does not act on it as well. Enter counts only for
// members of the chain, Down for any picker box that carries this filter.
bool StatReport::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(o);
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterChain_.contains(w)) {
            focusNext(w);
            return true;
        }
        if (key == Qt::Key_Down) {
            if (auto *b = qobject_cast<ui::PopupEdit *>(o)) {
                b->showPopup();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void StatReport::focusNext(QWidget *from)
{
    const int i = int(enterChain_.indexOf(from));
    if (i < 0)
        return;
    if (i + 1 >= enterChain_.size()) {
        SpeedButton3->click(); // Enter in the last condition runs the statistics
        return;
    }
    QWidget *next = enterChain_[i + 1];
    // A widget on a hidden page cannot take the focus, so the page is turned first. Only the step
    // from Panel7 to Panel1 is handled: the chain should list the conditions of the first page
    // before those of the second.
    if (Panel1->isAncestorOf(next) && Panel7->isAncestorOf(from))
        PageControl1->setCurrentIndex(1);
    next->setFocus();
}

// ---- runs ----

void StatReport::RebuildGrid() { startRun(true); }

void StatReport::RunQuery() { startRun(false); }

// With `rebuild` the table is emptied and the columns are read and set again before the load;
// without it the layout stays and only the rows are replaced.
void StatReport::startRun(bool rebuild)
{
    // A click during a run is dropped, not queued. A choice changed meanwhile still counts if
    // prepareRun has not yet read the window.
    if (running_)
        return;
    running_ = true;
    // Copied on the user-interface thread, because the window may be gone by the time the worker
    // uses the name.
    const QString gridName = GridName;
    QPointer<StatReport> self(this);
    RunWindowWorker(
        this, rebuild ? WaitTextGridCfg : WaitTextLoading,
        [self, gridName, rebuild]() -> QString {
            if (rebuild) {
                QVector<GridColumnCfg> cols;
                try {
                    cols = LoadGridColumns(gridName);
                } catch (const std::exception &) {
                    // The grid is rebuilt from no rows (empty); the run goes on, as it always does.
                }
                // The blocks given to runOnUi capture locals by reference and their results are
                // used right after the call, so it has to return only when the block has run or
                // been skipped.
                runOnUi(self, [&] {
                    // Rows first, then the grouping, then the columns: the old rows are never
                    // shown through the new columns, nor the new columns grouped by a field of the
                    // old layout.
                    self->FDM_Master1.close();
                    self->cxGrid1->setGroupField(QString());
                    self->setupColumns(cols);
                    // The grouped view is made on first use: it gets the same pop-up menu.
                    if (QTreeView *tree = self->cxGrid1->treeView();
                        tree && tree->contextMenuPolicy() != Qt::CustomContextMenu) {
                        // Reached once per tree: with the policy set, the test above fails at
                        // later rebuilds, which would otherwise connect the menu again and open it
                        // twice.
                        tree->setContextMenuPolicy(Qt::CustomContextMenu);
                        StatReport *w = self;
                        connect(tree, &QWidget::customContextMenuRequested, w, [w, tree](const QPoint &p) {
                            w->AutoResfreshPop1->popup(tree->viewport()->mapToGlobal(p));
                        });
                    }
                });
                runOnUi(self, [&] { ShowWaitStep(self, WaitTextLoading); });
            }
            // The statement and the heading come from the window as it is now.
            Run run;
            // Stays false when the window has been closed meanwhile and the block did not run.
            bool alive = false;
            runOnUi(self, [&] {
                alive = true;
                run = self->prepareRun();
                self->LB_Msg->setText(run.heading);
            });
            // prepareRun calls a run off by leaving the query empty. Its heading is already shown
            // by then, but nothing is loaded and afterLoad is not called.
            if (!alive || !run.query)
                return {};
            db::ResultSet rs;
            bool load = true;
            QString error;
            try {
                // This runs on the worker, so prepareRun must put the values the query needs into
                // it beforehand instead of letting it read the widgets.
                error = run.query(&rs, &load);
                // The room the result's columns grew beyond their rows is given back here, on the
                // worker that read them, not by the table on the user-interface thread: every
                // column would be copied there while the space read into stayed free beside it.
                rs.columns.squeeze();
            } catch (const std::exception &e) {
                // A returned failure was logged with its statement; a thrown one is logged here.
                error = QString::fromUtf8(e.what());
                WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), error);
            }
            runOnUi(self, [&] {
                if (!error.isEmpty()) {
                    // No old result may stand under the new heading.
                    self->FDM_Master1.close();
                    self->LB_Msg->clear();
                } else if (load) {
                    self->FDM_Master1.load(std::move(rs));
                } else {
                    self->FDM_Master1.close(); // the operator chose not to load
                }
                // Called after a load, a failure and a declined load alike, so it must cope with
                // an empty table.
                self->afterLoad();
                ShowLoadOutcome(self->cxGrid1, error);
                // A sort left from the previous result would rearrange the new rows; without it
                // they stand in the order the query gave.
                ClearGridSort(self->cxGrid1);
                self->cxGrid1->expandAll();
            });
            // A failure is told: an empty grid would read as "no data".
            return error.isEmpty() ? QString() : LoadFailedText(error);
        },
        [self](const QString &) {
            if (!self)
                return;
            // Cleared before statLoaded is emitted, so that a slot connected to it can start the
            // next run; otherwise startRun would turn it away.
            self->running_ = false;
            FocusFirstRow(self->cxGrid1);
            emit self->statLoaded();
        });
}

// ---- commands ----

bool StatReport::checkRight(const QString &code, const QString &module, const QString &word)
{
    if (HasRight(code))
        return true;
    // The refusal is told here, so a caller that gets false has only to return.
    ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), module, word));
    return false;
}

// The item is made hidden and without a connection; the caller shows and connects it. The
// separator is inserted after the item and also before N5, giving the order 发送邮件, separator,
// 表格列配置.
QAction *StatReport::addMailItem(const char *name)
{
    auto *a = new QAction(QStringLiteral("发送邮件"), AutoResfreshPop1);
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible(false);
    AutoResfreshPop1->insertAction(N5, a);
    AutoResfreshPop1->insertSeparator(N5);
    return a;
}

// The right is checked before the rows, so an operator without it is not told whether there is
// data. The dialog receives the condition and period of the statistics, not the rows of the grid.
void StatReport::sendStatementMail(const QString &code, const QString &module, int actType, const QString &address)
{
    if (!checkRight(code, module, QStringLiteral("导出")))
        return;
    if (FDM_Master1.rowCount() == 0) {
        ShowInfo(NoStatementRowsText());
        return;
    }
    TFrm_Clt_SendActMail dlg(this);
    dlg.ActWhere = StatWhere;
    dlg.ActPeriod = StatPeriod;
    dlg.RcvMail = address;
    dlg.ActType = actType;
    if (StatementMailShown)
        StatementMailShown(dlg);
    else
        dlg.exec();
}

// The menu is filled anew at each call from the table that LoadPrintStyles loads. Each action
// keeps the style's id rather than its row number, so reloading that table later cannot make it
// print another style.
void StatReport::showPrintStyles(const QString &flagCond, const std::function<void(int)> &print)
{
    PM_Print->clear();
    LoadPrintStyles(flagCond);
    const db::MemTable &styles = Clt_DM1->FDM_PrintFile;
    for (int i = 0; i < styles.rowCount(); ++i) {
        const int id = styles.value(i, QStringLiteral("printcfgid")).toInt();
        QAction *a = PM_Print->addAction(styles.value(i, QStringLiteral("stylename")).toString());
        a->setObjectName("DefaultName_" + QString::number(id));
        a->setData(id);
        connect(a, &QAction::triggered, this, [print, id] { print(id); });
    }
    PopupUnder(SpeedButton1, PM_Print);
}

void StatReport::N5Click()
{
    // RunQuery would keep the old layout, so an accepted change of the column settings needs the
    // full rebuild.
    if (OpenGridCfg(GridName))
        RebuildGrid();
}
