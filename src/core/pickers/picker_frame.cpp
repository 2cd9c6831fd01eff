/*
 * Builds a search box, a list and a pager, and carries a pick back to a form box or a grid. A
 * search or a pager click sets page, mode and condition and calls RefreshQuery, which reads the
 * rows on a worker; loadDone takes them into FDM_Pop and updates the pager. Enter or a double
 * click goes through ApplyPick to the subclass's applyPick, which can end with finishBoxPick or
 * moveTargetGridOn. Counters tell late answers from the latest load and keep the busy mark up
 * until the last read is over. configureCommon has to run before the first load.
 */
#include "picker_frame.h"

#include <QAbstractProxyModel>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "core/WaitLoading1.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/list_pager.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/search_box.h"
#include "core/text_routines.h"
#include "picker_hooks.h"
#include "picker_list_view.h"
#include "platform/db/connection.h"
#include "platform/ui/app_look.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/mem_table_model.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/painted_icon.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"

namespace {

QIcon searchIcon()
{
    return QIcon(ui::paintedPixmap([](QPainter &p) {
        p.setPen(QPen(QColor(0x7b, 0x87, 0x94), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(2.5, 2.5, 8.0, 8.0));
        p.drawLine(QPointF(9.6, 9.6), QPointF(13.5, 13.5));
    }));
}

QPushButton *flatButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // Tab reaches these buttons, but a click does not focus them, so the keyboard stays with the
    // search box while the operator pages.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Column of a field in the grid's model (a list model, possibly behind proxies); -1 when absent.
int columnOfField(const QAbstractItemModel *m, const QString &field)
{
    // Proxies are peeled off by recursion until the list model gives the column, which is then
    // mapped back up layer by layer. The mapping needs an existing cell, so a source without rows
    // gives -1 too.
    if (const auto *list = qobject_cast<const ui::MemTableModel *>(m))
        return list->columnOf(field);
    if (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(m)) {
        const QAbstractItemModel *src = proxy->sourceModel();
        const int c = src ? columnOfField(src, field) : -1;
        // c is also -1 when there is no source model, so src is not used in that case.
        if (c < 0 || src->rowCount() == 0)
            return -1;
        return proxy->mapFromSource(src->index(0, c)).column();
    }
    return -1;
}

// The PickerFrame selector also applies to its subclasses. The names after # must match the object
// names set in the constructor, and the flat rules apply to the buttons that flatButton makes.
const char *kFrameStyle = R"(
PickerFrame { background: palette(base); }
PickerFrame QPushButton[flat="true"] {
    border: none; background: transparent; color: #2f6cb8; padding: 2px 6px; min-height: 18px;
}
PickerFrame QPushButton[flat="true"]:hover { background: #e6eefa; border-radius: 3px; }
PickerFrame QPushButton[flat="true"]:focus { background: #dde8f7; border-radius: 3px; }
PickerFrame QPushButton[flat="true"]:disabled { color: #a9b4c0; }
PickerFrame #PL_Bottom { background: #f3f6fa; border-top: 1px solid #dde3ea; }
PickerFrame #LB_Total { color: #3e4c5c; }
PickerFrame #LB_Total:disabled { color: #a9b4c0; }
PickerFrame QTableView { border: none; border-top: 1px solid #dde3ea; }
)";

} // namespace

PickerFrame::PickerFrame(QWidget *parent) : QFrame(parent)
{
    setStyleSheet(QString::fromLatin1(kFrameStyle));
    resize(300, 260);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Search row
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("PL_Top"));
    auto *topLay = new QHBoxLayout(top);
    topLay->setContentsMargins(6, 6, 6, 6);
    topLay->setSpacing(4);
    Edit1 = new QLineEdit(top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("请输入查询内容"));
    Edit1->setToolTip(QStringLiteral("按回车(Enter)选择数据......"));
    Edit1->setMinimumWidth(160);
    LimitSearchBox(Edit1);
    Edit1->addAction(searchIcon(), QLineEdit::LeadingPosition);
    SpBtSearch = new QPushButton(QStringLiteral("查询"), top);
    SpBtSearch->setObjectName(QStringLiteral("SpBtSearch"));
    // Stays hidden because a change of the text already starts the search; both lead to
    // SpBtSearchClick.
    SpBtSearch->setVisible(false);
    SpBtClear = flatButton(QStringLiteral("SpBtClear"), QStringLiteral("清空数据"), top);
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    topLay->addWidget(Edit1, 1);
    topLay->addWidget(SpBtSearch);
    topLay->addWidget(SpBtClear);
    lay->addWidget(top);

    // List
    cxGDBTV_Q = new PickerListView(&FDM_Pop, this);
    cxGDBTV_Q->setObjectName(QStringLiteral("cxGDBTV_Q"));
    cxGDBTV_Q->setToolTip(QStringLiteral("双击选择数据......"));
    cxGDBTV_Q->setFocusPolicy(Qt::ClickFocus);
    lay->addWidget(cxGDBTV_Q, 1);
    AID_PopData = new ui::BusyIndicator(cxGDBTV_Q);
    AID_PopData->setObjectName(QStringLiteral("AID_PopData"));
    AID_PopData->setColor(ui::accentColour());
    AID_PopData->setIndicatorSize(36);
    // The mark is a child lying over the list; mouse events pass through it to the rows below.
    AID_PopData->setAttribute(Qt::WA_TransparentForMouseEvents);
    AID_PopData->hide();

    // Pager bar with the new-entry and exit buttons at its ends
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PL_Bottom"));
    // A plain QWidget paints its style sheet background only with this attribute.
    bottom->setAttribute(Qt::WA_StyledBackground);
    auto *bottomLay = new QHBoxLayout(bottom);
    bottomLay->setContentsMargins(4, 3, 4, 3);
    bottomLay->setSpacing(2);
    SpBtAdd = flatButton(QStringLiteral("SpBtAdd"), QStringLiteral("新增"), bottom);
    auto *pager = new QWidget(bottom);
    pager->setObjectName(QStringLiteral("GridPanel1"));
    auto *grid = new QGridLayout(pager);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    LB_Total = new QLabel(QStringLiteral("第0/0[0]页"), pager);
    LB_Total->setObjectName(QStringLiteral("LB_Total"));
    LB_Total->setAlignment(Qt::AlignCenter);
    QFont small = LB_Total->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    LB_Total->setFont(small);
    SpBtFirst = flatButton(QStringLiteral("SpBtFirst"), QStringLiteral("首页"), pager);
    SpBtPrior = flatButton(QStringLiteral("SpBtPrior"), QStringLiteral("上一页"), pager);
    SpBtNext = flatButton(QStringLiteral("SpBtNext"), QStringLiteral("下一页"), pager);
    SpBtLast = flatButton(QStringLiteral("SpBtLast"), QStringLiteral("尾页"), pager);
    SpBtAll = flatButton(QStringLiteral("SpBtAll"), QStringLiteral("全部"), pager);
    const QList<QWidget *> cells{LB_Total, SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll};
    for (int i = 0; i < cells.size(); ++i) {
        grid->addWidget(cells[i], 0, i);
        // The label takes 25 parts and the five buttons 15 each, 100 together.
        grid->setColumnStretch(i, i == 0 ? 25 : 15);
    }
    SpBtClose = flatButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), bottom);
    bottomLay->addWidget(SpBtAdd);
    bottomLay->addWidget(pager, 1);
    bottomLay->addWidget(SpBtClose);
    lay->addWidget(bottom);
    // No page count is known yet; pagerStep enables what fits when the first load has ended.
    for (QPushButton *b : {SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll})
        b->setEnabled(false);
    LB_Total->setEnabled(false);

    setFocusProxy(Edit1);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { SpBtSearchClick(); });
    connect(SpBtSearch, &QPushButton::clicked, this, [this] { SpBtSearchClick(); });
    connect(SpBtClear, &QPushButton::clicked, this, [this] { SpBtClearClick(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { SpBtCloseClick(); });
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtAddClick(); });
    // The numbers are the action codes of PagerClick. They are kept in LastPagerAction, which
    // pagerStep switches on, so a change here has to be made in both methods.
    connect(SpBtFirst, &QPushButton::clicked, this, [this] { PagerClick(0); });
    connect(SpBtPrior, &QPushButton::clicked, this, [this] { PagerClick(1); });
    connect(SpBtNext, &QPushButton::clicked, this, [this] { PagerClick(2); });
    connect(SpBtLast, &QPushButton::clicked, this, [this] { PagerClick(3); });
    connect(SpBtAll, &QPushButton::clicked, this, [this] { PagerClick(4); });
    connect(cxGDBTV_Q, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { ApplyPick(); });
    connect(cxGDBTV_Q->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                // Rows of the view and of the table are numbered separately, so the row is
                // translated before FDM_Pop follows it. popValue reads the current row of FDM_Pop,
                // not that of the view.
                const int r = cur.isValid() ? cxGDBTV_Q->listModel()->tableRow(cur.row()) : -1;
                if (r >= 0)
                    FDM_Pop.setCurrentRow(r);
            });
    Edit1->installEventFilter(this);
    cxGDBTV_Q->installEventFilter(this);
    PickedKey = 0;
}

PickerFrame::~PickerFrame()
{
    // The view is a child widget, deleted by the base class after this class's own members are
    // gone. Its model must let go of FDM_Pop before that.
    cxGDBTV_Q->listModel()->detach();
}

void PickerFrame::configureCommon(int mode, db::MemTable *targetTable, QTableView *targetView,
                                  const QString &targetField, ui::PopupHost *popupPanel, ui::PopupEdit *popupEdit,
                                  const QString &table, const QString &keyField, const QString &fields,
                                  const QString &orderField, const QString &extraCondition)
{
    Edit1->clear(); // no search: PickerConfiguring is set
    FDM_Pop.close();
    cxGDBTV_Q->setToolTip(QStringLiteral("双击选择数据......"));
    PickerMode = mode;
    PopupPanel = popupPanel;
    PickerTable = table;
    PickerKeyField = keyField;
    PickerSelectList = fields;
    PickerOrderField = orderField;
    PickerExtraCondition = extraCondition;
    // The targets of the other mode keep their earlier values. A form box therefore leaves
    // TargetDataSet alone, and ShowTwoQuery sets it itself for products.
    if (mode == 0) {
        PopupEdit = popupEdit;
        PickedKey = popupEdit ? popupEdit->tag() : 0;
    } else {
        TargetDataSet = targetTable;
        TargetGrid = targetView;
        PickerTargetField = targetField;
    }
    // RefreshQuery appends its tests with "and", so something true must stand in front when there
    // is no search. With the extra condition goodsflag=0 the whole reads 1=1 and a.useflag=0 and
    // goodsflag=0.
    PickerCondition = QStringLiteral(" 1=1");
    if (popupPanel && !popupPanel->content())
        popupPanel->setContent(this); // a panel made without its picker adopts it
}

// One load: the list is read on a worker, waiting out a lock another program holds while a wait
// box says why (shown only while a reason stands: a load that does not wait shows the list's
// own busy mark only); the user-interface thread takes the rows in. The rows of the latest load
// are shown: loads of a search typed quickly may end in any order.
void PickerFrame::RefreshQuery()
{
    const int load = ++loadsStarted_;
    QString condition = PickerCondition + " and a.useflag=0";
    if (!PickerExtraCondition.isEmpty())
        condition += " and " + PickerExtraCondition;
    // The worker fills a table of its own, so the list on show is not changed from another thread.
    // The shared pointers keep rows and counts alive for both callbacks, even if the frame is
    // deleted meanwhile.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Pop"));
    auto counts = std::make_shared<LoadCounts>();
    // Source, fields, page and mode are copied into the read. A pager click during the load
    // therefore affects the next load, not this one.
    runRead(
        [rows, counts, condition, source = PickerTable + " a", fields = PickerSelectList,
         order = PickerKeyField + " asc", mode = PagedLoad, page = CurrentPage] {
            LoadDataSet(*rows, mode, source, fields, order, page, condition, counts.get());
        },
        [this, load, rows, counts](bool ok) { loadDone(load, ok, *rows, *counts); });
}

void PickerFrame::runRead(std::function<void()> read, std::function<void(bool ok)> done)
{
    // The counter and the busy step are raised here and lowered in readEnded, so the two methods
    // must stay in balance.
    ++loadsRunning_;
    busyStep(true);
    if (!waitBox_) {
        waitBox_ = new TFrm_WaitLoading1(this);
        waitBox_->ShowsOnReason = true;
    }
    waitBox_->StartAnimation();
    waitBox_->SetWaitText(WaitTextLoading);
    QPointer<PickerFrame> self(this);
    runWorker([self, read = std::move(read), done = std::move(done)] {
        bool ok = true;
        // An exception becomes ok = false here instead of leaving the worker. The step on the
        // user-interface thread follows either way, so a failed read also ends the busy state.
        try {
            const db::PatientWaits patient;
            read();
        } catch (...) {
            ok = false;
        }
        db::endBusyWait();
        runOnUi(self, [self, ok, &done] {
            done(ok);
            if (self) // done may have closed the window the picker lives in
                self->readEnded();
        });
    });
}

void PickerFrame::loadDone(int load, bool ok, const db::MemTable &rows, const LoadCounts &counts)
{
    // Two clicks on the next-page button may start loads 3 and 4. If 4 ends first its rows are
    // shown, and 3 is then ignored because loadsStarted_ is 4.
    if (ok && load == loadsStarted_) {
        // A read can end without an exception and still leave the table closed; the list is then
        // closed and its empty text reports the failure. If the read threw, this block is skipped
        // and the earlier rows stay.
        if (rows.isActive())
            FDM_Pop.copyFrom(rows);
        else
            FDM_Pop.close();
        // A list that could not be read is not shown as one without records.
        cxGDBTV_Q->setEmptyText(FDM_Pop.isActive() ? QString() : QStringLiteral("提示：数据加载失败！"));
        ListPageCount = counts.pageCount;
        ListRecordCount = counts.recordCount;
        // The counts must be stored before this call, which reads them. An exception passed on
        // from here would skip readEnded and leave the list marked busy.
        try {
            pagerStep();
        } catch (...) {
        }
    }
    // A load ends on the first row; a read that leaves the list (a price) keeps the operator's.
    if (cxGDBTV_Q->listModel()->rowCount() > 0)
        cxGDBTV_Q->setCurrentViewRow(0);
}

void PickerFrame::readEnded()
{
    busyStep(false);
    // With two reads running, the first to end leaves the counter at 1 and the wait box in place;
    // the second brings it to 0 and hides the box.
    if (--loadsRunning_ == 0 && waitBox_) {
        waitBox_->StopAnimation();
        waitBox_->hide();
    }
    emit loadFinished();
}

void PickerFrame::busyStep(bool on)
{
    // Reads can overlap, so a depth is counted instead of a flag, and the mark goes when the last
    // one ends. The floor of 0 keeps a surplus call from cancelling a later start.
    busyDepth_ += on ? 1 : -1;
    if (busyDepth_ < 0)
        busyDepth_ = 0;
    const bool busy = busyDepth_ > 0;
    cxGDBTV_Q->setUpdatesEnabled(!on);
    // Centres the mark at the list's present size: with a list 300 wide and a mark 36 wide, x is
    // 132.
    AID_PopData->move((cxGDBTV_Q->width() - AID_PopData->sizeHint().width()) / 2,
                      (cxGDBTV_Q->height() - AID_PopData->sizeHint().height()) / 2);
    AID_PopData->resize(AID_PopData->sizeHint());
    AID_PopData->setVisible(busy);
    if (busy) {
        AID_PopData->raise();
        AID_PopData->start();
    } else {
        AID_PopData->stop();
    }
    // Typing is blocked during a read, yet key presses still reach eventFilter, so Escape can
    // close the list. A pick by Enter also gets through, and subclasses have to allow for that.
    Edit1->setReadOnly(busy);
}

void PickerFrame::pagerStep()
{
    auto enable = [](std::initializer_list<QPushButton *> buttons, bool on) {
        for (QPushButton *b : buttons)
            b->setEnabled(on);
    };
    // This comes before the switch because the cases may override it. After action 4 the page is 1
    // as well: with 5 pages the buttons are enabled here and disabled again below.
    if (CurrentPage == 1) {
        enable({SpBtNext, SpBtLast, SpBtAll}, ListPageCount > 1);
        enable({SpBtFirst, SpBtPrior}, false);
    }
    switch (LastPagerAction) {
    case 0:
        enable({SpBtFirst, SpBtPrior}, false);
        enable({SpBtNext, SpBtLast}, ListPageCount > CurrentPage);
        break;
    case 1:
        if (CurrentPage <= 1) {
            enable({SpBtFirst, SpBtPrior}, false);
            if (CurrentPage < 1)
                CurrentPage = 1;
        }
        enable({SpBtNext, SpBtLast}, ListPageCount > CurrentPage);
        break;
    case 2:
        // The list may have become shorter since the last count: if page 5 was asked for and 4
        // remain, the number becomes 4. On page 2 of 5 the forward buttons keep their state.
        if (CurrentPage >= ListPageCount) {
            enable({SpBtNext, SpBtLast}, false);
            if (CurrentPage > ListPageCount)
                CurrentPage = ListPageCount;
        }
        enable({SpBtFirst, SpBtPrior}, CurrentPage > 1);
        break;
    case 3:
        enable({SpBtNext, SpBtLast}, false);
        enable({SpBtFirst, SpBtPrior}, CurrentPage > 1);
        break;
    case 4:
        // With the whole list loaded there is nothing to page through. The next search goes back
        // to paged loading and enables the buttons if there is more than one page.
        enable({SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll}, false);
        break;
    default:
        break;
    }
    if (ListRecordCount == 0 || ListPageCount == 0) {
        LB_Total->setEnabled(false);
        LB_Total->setText(QStringLiteral("第0/0[0]页"));
    } else {
        LB_Total->setEnabled(true);
        // Page 2 of 5 with 93 records reads 第2/5[93]页.
        LB_Total->setText("第" + QString::number(CurrentPage) + "/" + QString::number(ListPageCount) + "["
                          + QString::number(ListRecordCount) + "]页");
    }
}

void PickerFrame::PagerClick(int action)
{
    // The page is not checked here; pagerStep corrects a number outside the range once the load
    // has brought the page count. An unknown code returns without a load.
    switch (action) {
    case 0: CurrentPage = 1; break;
    case 1: CurrentPage -= 1; break;
    case 2: CurrentPage += 1; break;
    case 3: CurrentPage = ListPageCount; break;
    case 4: CurrentPage = 1; break;
    default: return;
    }
    // 0 loads the whole list and 1 a single page.
    PagedLoad = action == 4 ? 0 : 1;
    LastPagerAction = action;
    RefreshQuery();
}

void PickerFrame::SpBtSearchClick()
{
    if (PickerConfiguring)
        return;
    const QString t = Edit1->text();
    // The subclass's condition is followed by further tests joined with "and", so alternatives in
    // it must be bracketed.
    PickerCondition = t.isEmpty() ? QStringLiteral(" 1=1") : searchCondition(t);
    // The old page may not exist in the new result, so a search starts at the first page.
    CurrentPage = 1;
    PagedLoad = 1;
    LastPagerAction = 0;
    RefreshQuery();
}

bool PickerFrame::currentPopRow() const
{
    // Subclasses check this before popValue. False covers a closed table, an empty result and a
    // position past the last row; what a pick means then is for them to decide.
    return FDM_Pop.isActive() && FDM_Pop.rowCount() > 0 && !FDM_Pop.eof();
}

QVariant PickerFrame::popValue(const QString &field) const
{
    return FDM_Pop.fieldValue(field);
}

void PickerFrame::ApplyPick()
{
    // Brings FDM_Pop to the row selected in the view, since applyPick reads its values from there.
    // Without a selected row the position is left alone, and applyPick runs all the same, so typed
    // text can be taken over.
    const int r = cxGDBTV_Q->currentTableRow();
    if (r >= 0)
        FDM_Pop.setCurrentRow(r);
    applyPick();
}

void PickerFrame::finishBoxPick()
{
    if (!PopupEdit)
        return;
    // Name and key go in before the drop-down closes, so code that reacts to the closing reads the
    // new pick. PickedName and PickedKey must therefore be set before this method is called.
    PopupEdit->setText(PickedName);
    PopupEdit->setTag(PickedKey);
    PopupEdit->closePopup();
    if (PopupPanel && PopupPanel->isVisible())
        PopupPanel->hide();
    PopupEdit->setFocus();
    PopupEdit->setCursorPosition(PopupEdit->text().size());
}

void PickerFrame::moveTargetGridOn()
{
    if (PopupPanel && PopupPanel->isVisible())
        PopupPanel->hide();
    QTableView *g = TargetGrid;
    if (!g || !g->model())
        return;
    g->setFocus();
    QAbstractItemModel *m = g->model();
    const int col = columnOfField(m, PickerTargetField);
    const int row = g->currentIndex().isValid() ? g->currentIndex().row() : 0;
    QHeaderView *h = g->horizontalHeader();
    int next = -1, first = -1;
    // Walks the columns in the order seen on screen, as the header may have been rearranged. With
    // name, a hidden column and qty, a pick into name leads to qty.
    for (int vi = 0; vi < h->count(); ++vi) {
        const int li = h->logicalIndex(vi);
        if (h->isSectionHidden(li))
            continue;
        if (first < 0)
            first = li;
        if (col >= 0 && vi > h->visualIndex(col)) {
            next = li;
            break;
        }
    }
    // The next column is opened for editing at once. After the last visible column, or when the
    // target column is not found, the current cell goes to the first visible column of the row
    // below; on the last row it stays.
    if (next >= 0 && row < m->rowCount()) {
        const QModelIndex idx = m->index(row, next);
        g->setCurrentIndex(idx);
        g->edit(idx);
    } else if (row + 1 < m->rowCount() && first >= 0) {
        g->setCurrentIndex(m->index(row + 1, first));
    }
}

void PickerFrame::clearTarget()
{
    if (PickerMode == 1) {
        if (TargetDataSet && TargetDataSet->isActive() && TargetDataSet->rowCount() > 0) {
            TargetDataSet->edit();
            TargetDataSet->setFieldValue(PickerTargetField, QString());
        }
    } else if (PopupEdit) {
        PopupEdit->clear();
        PopupEdit->setTag(0);
    }
}

void PickerFrame::SpBtClearClick()
{
    // Clearing comes first because closing in grid mode can move on to the next row.
    clearTarget();
    SpBtCloseClick();
}

void PickerFrame::SpBtCloseClick()
{
    // Leaving without a pick moves the grid on just as a pick does, so Escape leads to the next
    // column too.
    if (PickerMode == 1) {
        moveTargetGridOn();
        return;
    }
    if (PopupEdit) {
        PopupEdit->closePopup();
        PopupEdit->setFocus();
        PopupEdit->setCursorPosition(PopupEdit->text().size());
    }
    if (PopupPanel && PopupPanel->isVisible())
        PopupPanel->hide();
}

void PickerFrame::SpBtAddClick()
{
    addRecord();
}

void PickerFrame::openEntryEditor(const QString &key, const QString &right, const QString &moduleWord,
                                  const QString &keyField, const QString &entryCaption,
                                  const QString &categoryCaption)
{
    // The right and the refusal are those of the list window of the same records.
    if (!HasRight(right)) {
        standAside([&moduleWord](QWidget *) {
            ShowInfo(RightRefusalText(QStringLiteral("基础数据->员工资料"), moduleWord, QStringLiteral("新增")));
        });
        return;
    }
    const PickerEntryEditor editor = PickerEntryEditorFor(key);
    if (!editor) {
        standAside([](QWidget *) { ShowInfo(NotOpenYetText); }); // the editor is not part of the program yet
        return;
    }
    PickerEntryRequest req;
    req.table = PickerTable;
    req.keyField = keyField;
    req.nameField = QStringLiteral("name");
    req.entryCaption = entryCaption;
    req.categoryCaption = categoryCaption;
    // The search text is handed over, so a name that was not found need not be typed again.
    req.initialName = Edit1->text();
    req.extraCondition = PickerExtraCondition;
    req.list = &FDM_Pop;
    req.view = cxGDBTV_Q;
    // The editor gets a pointer to FDM_Pop, and saved records are recognised by its growth. With
    // 20 rows before and 2 saved, last is 21 and the record count rises by 2; with none saved,
    // last is 19 and the block below is skipped.
    const int before = FDM_Pop.rowCount();
    standAside([&](QWidget *owner) {
        req.owner = owner;
        editor(req);
    });
    // The last saved record becomes the current row: Enter or a double click picks it.
    const int last = FDM_Pop.rowCount() - 1;
    if (last >= before) {
        // The saved records count in the pager as a load would count them.
        ListRecordCount += last + 1 - before;
        ListPageCount = PagerPageCount(ListRecordCount, PagedLoad);
        CurrentPage = qMax(1, CurrentPage);
        pagerStep();
        FDM_Pop.setCurrentRow(last);
        // The view has its own row numbers, so the table row is translated before it is selected.
        cxGDBTV_Q->setCurrentViewRow(cxGDBTV_Q->listModel()->viewRow(last));
    }
}

void PickerFrame::standAside(const std::function<void(QWidget *owner)> &modal)
{
    // A pop-up takes every key and closes at the first click elsewhere, so while a modal
    // dialog runs it is hidden, and then shown again as it was. Its listeners see no close:
    // the pick is still to come.
    QPointer<ui::PopupHost> host = PopupPanel && PopupPanel->isVisible() ? PopupPanel.data() : nullptr;
    QPointer<QWidget> anchor = host ? host->anchor() : nullptr;
    if (host) {
        // Blocks the host's own signals for this hide. Hide events still reach its child widgets,
        // and with them a hideEvent of the subclass.
        const QSignalBlocker quiet(host.data());
        host->hide();
    }
    // A modal dialog runs an event loop in which the window may be closed, so frame, host and
    // anchor are tested again before the drop-down reappears.
    QPointer<PickerFrame> self(this);
    modal(anchor ? anchor->window() : this);
    if (self && host && anchor && anchor->isVisible())
        host->showUnder(anchor);
}

void PickerFrame::moveRow(int delta)
{
    const int rows = cxGDBTV_Q->listModel()->rowCount();
    if (rows == 0)
        return;
    const QModelIndex cur = cxGDBTV_Q->currentIndex();
    // The row is held within the list: with 10 rows, Down on row 9 gives 10, which is cut back to
    // 9. Without a current row the first one is chosen.
    const int row = cur.isValid() ? qBound(0, cur.row() + delta, rows - 1) : 0;
    cxGDBTV_Q->setCurrentViewRow(row);
}

bool PickerFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == cxGDBTV_Q)) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ApplyPick();
            return true;
        case Qt::Key_Escape:
            SpBtCloseClick();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Up and Down typed in the search box move the list while the focus stays put; in the
            // list itself the view handles them. Returning true keeps Enter and Escape from acting
            // on anything further.
            if (watched == Edit1) {
                moveRow(k->key() == Qt::Key_Down ? 1 : -1);
                return true;
            }
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        // Goes through textChanged to SpBtSearchClick; if the box is already empty there is no
        // change and thus no load.
        Edit1->clear(); // lists everything again
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void PutPickField(db::MemTable &t, const QString &field, const QVariant &v)
{
    const int c = t.fieldIndex(field);
    // A target table without this field is left unchanged, so one pick can serve tables with
    // different columns.
    if (c < 0)
        return;
    QVariant value = v;
    const QMetaType::Type type = t.fields().at(c).type;
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        // An empty or blank text counts as 0 in numeric fields, so a missing figure in the list
        // does not leave the field without a number.
        value = v.toString().trimmed().isEmpty() ? 0.0 : v.toDouble();
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        value = v.toString().trimmed().isEmpty() ? QVariant(0) : QVariant(v.toLongLong());
        break;
    case QMetaType::QString:
        value = v.toString();
        break;
    default:
        break;
    }
    t.setFieldValue(field, value);
}

QString DecimalText(double v)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3 here, not
    // 0.30000000000000004.
    return QString::number(v, 'g', 15);
}

void SetPickEditText(QWidget *edit, const QString &text)
{
    if (!edit)
        return;
    if (auto *e = qobject_cast<QLineEdit *>(edit))
        e->setText(text);
    else
        edit->setProperty("text", text);
}

void SetPickEditNumber(QWidget *edit, double value)
{
    if (!edit)
        return;
    // A spin box limits the value to its own range, and an integer one receives it cut off, 12.9
    // as 12.
    if (auto *d = qobject_cast<QDoubleSpinBox *>(edit))
        d->setValue(value);
    else if (auto *s = qobject_cast<QSpinBox *>(edit))
        s->setValue(int(value));
    else if (auto *e = qobject_cast<QLineEdit *>(edit)) {
        // The number is kept as a property beside the text, so it can be read back without parsing
        // the text.
        e->setProperty("value", value);
        e->setText(DecimalText(value));
    } else {
        edit->setProperty("value", value);
        edit->setProperty("text", DecimalText(value));
    }
}

void SetPickEditHint(QWidget *edit, const QString &hint)
{
    // The cast gives null for a null edit as well, so one test in the other branch is enough.
    if (auto *e = qobject_cast<QLineEdit *>(edit))
        e->setPlaceholderText(hint);
    else if (edit)
        edit->setProperty("placeholderText", hint);
}
