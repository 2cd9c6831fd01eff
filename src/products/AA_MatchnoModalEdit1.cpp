/*
 * Runs the modal editor for one mix-ratio code, keeping its lines in FDM_Detail1 and showing them
 * through cxGrid2. The first show event starts LoadTemplate, whose worker fetches column settings,
 * remark texts and stored lines before the user-interface thread applies them. While the user
 * edits, amt is derived from qty and price by two routes: a hook before a post and an observer for
 * direct cell writes. SaveTemplate settles open edits, checks the lines and lets a worker build
 * the request from the same table. Closing goes through done(), which relies on Saved and on the
 * table's change state.
 */
#include "AA_MatchnoModalEdit1.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/grid/line_grid_ops.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "matchno_template.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_host.h"
#include "save/save_request.h"
#include "stockin/Clt_GoodsSel1.h"

namespace {
// AA_MatchnoModalList.cpp loads its columns under the same name, so a layout changed here also
// shows up there the next time that window builds its grid.
const QString kGridName = QStringLiteral("配比编号模板1");
const QString kUnsavedClose = QStringLiteral("模板明细已修改，尚未保存，是否放弃修改并退出？");
const QString kUnsavedReconfigure = QStringLiteral("模板明细已修改，尚未保存。重新配置表格将放弃这些修改，是否继续？");

QWidget *windowPanel(const QString &name, int height, QWidget *parent)
{
    auto *p = new QWidget(parent);
    p->setObjectName(name);
    p->setFixedHeight(height);
    p->setAttribute(Qt::WA_StyledBackground, true);
    p->setStyleSheet("QWidget#" + name + " { background: palette(base); border-bottom: 1px solid #dde4ee; }");
    return p;
}

QPushButton *flatButton(const QString &name, const QString &text, int width, QWidget *parent)
{
    QPushButton *b = ListBarButton(name, text, parent);
    b->setMinimumWidth(width);
    return b;
}
} // namespace

TFrm_AA_MatchnoModalEdit1::TFrm_AA_MatchnoModalEdit1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_MatchnoModalEdit1"));
    setWindowTitle(QStringLiteral("编辑模板明细"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(872, 464);
    buildUi();
    ApplyGridStyles(cxGrid2);
    cxGrid2->addCellStyler(DrawNumberCell);
    // Covers rows that go through edit and post: amt is set just before the row is posted, while
    // recomputeAmount stays out of rows in that state.
    FDM_Detail1.setBeforePost([](db::MemTable &t) {
        t.setFieldValue(QStringLiteral("amt"), TemplateLineAmount(t.fieldValue(QStringLiteral("qty")).toDouble(),
                                                                  t.fieldValue(QStringLiteral("price")).toDouble()));
        return true;
    });
    // Cells typed in the grid write the row directly: the amount follows them too.
    FDM_Detail1.addObserver([this](db::MemTable::Event e, int row) {
        if (e == db::MemTable::Event::RowChanged)
            recomputeAmount(row);
    });
}

void TFrm_AA_MatchnoModalEdit1::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel1 = windowPanel(QStringLiteral("Panel1"), 70, this);
    auto *l1 = new QHBoxLayout(Panel1);
    l1->setContentsMargins(12, 4, 12, 4);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setStyleSheet(QStringLiteral("color:#27364a; font-size:10.5pt;"));
    l1->addWidget(Label1, 1);
    root->addWidget(Panel1);

    Panel7 = windowPanel(QStringLiteral("Panel7"), 50, this);
    auto *l7 = new QHBoxLayout(Panel7);
    l7->setContentsMargins(12, 0, 12, 0);
    l7->setSpacing(6);
    SpBtAdd = flatButton(QStringLiteral("SpBtAdd"), QStringLiteral("添加(&A)"), 75, Panel7);
    SpBtDelete = flatButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除(&D)"), 75, Panel7);
    SpdOperator = flatButton(QStringLiteral("SpdOperator"), QStringLiteral("其它操作"), 80, Panel7);
    LB_Hint = new QLabel(QStringLiteral("提示：表格中的产品字段可以自定义配置"), Panel7);
    LB_Hint->setObjectName(QStringLiteral("LB_Hint"));
    LB_Hint->setToolTip(QStringLiteral("点我进行配置"));
    LB_Hint->setCursor(Qt::PointingHandCursor);
    LB_Hint->hide();
    l7->addWidget(SpBtAdd);
    l7->addWidget(SpBtDelete);
    l7->addWidget(SpdOperator);
    l7->addSpacing(12);
    l7->addWidget(LB_Hint);
    l7->addStretch(1);
    root->addWidget(Panel7);

    auto *middle = new QWidget(this);
    auto *lm = new QVBoxLayout(middle);
    lm->setContentsMargins(8, 8, 8, 4);
    cxGrid2 = new ui::DataGrid(middle);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setTable(&FDM_Detail1);
    cxGrid2->setEditable(true);
    cxGrid2->setFooterVisible(true);
    cxGrid2->setSortingEnabled(false);
    cxGrid2->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    cxGrid2->view()->setWordWrap(true);
    lm->addWidget(cxGrid2);
    root->addWidget(middle, 1);

    Panel8 = new QWidget(this);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    Panel8->setFixedHeight(50);
    auto *l8 = new QHBoxLayout(Panel8);
    l8->setContentsMargins(12, 0, 12, 0);
    l8->setSpacing(8);
    l8->addStretch(1);
    BitBtn1 = EditorButton(QStringLiteral("BitBtn1"), QStringLiteral("保存(&S)"), Panel8, true);
    BitBtn3 = EditorButton(QStringLiteral("BitBtn3"), QStringLiteral("退出(&C)"), Panel8, false);
    for (QPushButton *b : {BitBtn1, BitBtn3}) {
        b->setMinimumSize(100, 30);
        b->setAutoDefault(false);
        l8->addWidget(b);
    }
    root->addWidget(Panel8);

    PL_OneQuery = new ui::PopupHost(this);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery;
    PL_OneQuery->setContent(Frm_AA_OneQuery1);
    PL_TwoQuery = new ui::PopupHost(this);
    PL_TwoQuery->setObjectName(QStringLiteral("PL_TwoQuery"));
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery;
    PL_TwoQuery->setContent(Frm_AA_TwoQuery1);
    // The pickers drop down under the cell: a transparent stand-in marks its place.
    cellAnchor_ = new QWidget(cxGrid2->view()->viewport());
    cellAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cellAnchor_->hide();
    for (ui::PopupHost *h : {PL_OneQuery, PL_TwoQuery})
        connect(h, &ui::PopupHost::closed, cellAnchor_, &QWidget::hide);
    cxGrid2->setPopupHandler([this](QWidget *editor, int row, const QString &field, int) {
        OpenCellPicker(editor, row, field);
    });

    DetailPop1 = new QMenu(this);
    DetailPop1->setObjectName(QStringLiteral("DetailPop1"));
    auto item = [this](const char *name, const QString &text, const QKeySequence &key) {
        return AddLineMenuItem(DetailPop1, this, name, text, key);
    };
    N1 = item("N1", QStringLiteral("表格列配置"), {});
    DetailPop1->addSeparator()->setObjectName(QStringLiteral("N2"));
    N3 = item("N3", QStringLiteral("新增一行"), QKeySequence(Qt::CTRL | Qt::Key_A));
    N4 = item("N4", QStringLiteral("插入一行"), QKeySequence(Qt::CTRL | Qt::Key_I));
    N5 = item("N5", QStringLiteral("删除一行"), QKeySequence(Qt::CTRL | Qt::Key_D));
    N13 = item("N13", QStringLiteral("删除全部行"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    DetailPop1->addSeparator()->setObjectName(QStringLiteral("N6"));
    N11 = item("N11", QStringLiteral("批量选择产品"), QKeySequence(Qt::Key_F2));

    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N3, &QAction::triggered, this, [this] { SpBtAddClick(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(N5, &QAction::triggered, this, [this] { SpBtDeleteClick(); });
    connect(N13, &QAction::triggered, this, [this] { N13Click(); });
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtAddClick(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(SpdOperator, &QPushButton::clicked, this, [this] { SpdOperatorClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SaveTemplate(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { reject(); });
    // A scroll area reports this point in viewport coordinates, so it is mapped from the viewport;
    // mapping from the view would shift the menu by the size of the header.
    connect(cxGrid2->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { DetailPop1->popup(cxGrid2->view()->viewport()->mapToGlobal(p)); });
    LB_Hint->installEventFilter(this);
}

// ---- life ----

void TFrm_AA_MatchnoModalEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Show events can come more than once for one dialog. A second pass would call LoadTemplate
    // again, and its copyFrom would replace lines the user has already edited.
    if (shown_)
        return;
    shown_ = true;
    Label1->setText("    说明：将产品资料添加到配比编号模板【" + MatchnoName + "】中，然后在送货开单中自动调用！");
    if (MainClientWidth > 0 && MainClientHeight > 0)
        FitFormToScreen(this);
    LoadTemplate();
}

void TFrm_AA_MatchnoModalEdit1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnsureMinFormSize(this);
}

void TFrm_AA_MatchnoModalEdit1::keyPressEvent(QKeyEvent *e)
{
    // Enter moves along the grid; it never saves or closes the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e); // Esc: reject, which asks about unsaved lines
}

bool TFrm_AA_MatchnoModalEdit1::eventFilter(QObject *o, QEvent *e)
{
    if (o == LB_Hint && e->type() == QEvent::MouseButtonRelease) {
        N1Click();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// More than a query: an open cell editor is committed into the table first, since its text would
// otherwise be missing from the answer. A row still in edit or insert state counts as unsaved too,
// even when the change log is empty.
bool TFrm_AA_MatchnoModalEdit1::HasUnsavedLines()
{
    cxGrid2->commitEdits();
    return FDM_Detail1.hasChanges() || FDM_Detail1.editState() != db::MemTable::EditState::Browse;
}

// Returning without calling QDialog::done is what keeps the window open after a No. The tests run
// from left to right, so after a save or an earlier confirmation the cell editor is not committed
// and no question appears.
void TFrm_AA_MatchnoModalEdit1::done(int r)
{
    // 退出, Esc and the window's close button all end here: typed lines are not dropped silently.
    if (!Saved && !closeConfirmed_ && HasUnsavedLines() && !AskYesNo(kUnsavedClose, this))
        return;
    closeConfirmed_ = true;
    QDialog::done(r);
}

// ---- loading ----

void TFrm_AA_MatchnoModalEdit1::LoadTemplate()
{
    // The three containers are shared between the worker that fills them and the callback that
    // reads them. The worker gets the code's id by value and so does not reach into the dialog;
    // the callback does, after checking through self that the dialog still exists.
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    auto remarks = std::make_shared<QStringList>();
    auto lines = std::make_shared<db::MemTable>(QStringLiteral("FDM_Detail1"));
    const int id = MatchnoId;
    QPointer<TFrm_AA_MatchnoModalEdit1> self(this);
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols, remarks, lines, id] {
            *cols = LoadGridColumns(kGridName);
            db::MemTable defaults(QStringLiteral("FDM_DefaultData"));
            LoadDataSet(defaults, 0, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                        QStringLiteral("defaultflag asc,name asc"), 1, QStringLiteral("useflag=0 and typeflag=1"));
            for (int r = 0; r < defaults.rowCount(); ++r)
                *remarks << defaults.value(r, 0).toString();
            LoadDataSet(*lines, 0, QStringLiteral("aa_matchnodetail a"), QStringLiteral("*"),
                        QStringLiteral("tablecode asc"), 1, "matchnoid=" + QString::number(id));
            return QString();
        },
        [self, cols, remarks, lines](const QString &) {
            if (!self)
                return;
            self->BuildTemplateColumns(*cols, *remarks);
            self->FDM_Detail1.copyFrom(*lines); // a clean change log: nothing unsaved yet
            emit self->templateLoaded();
        });
}

// Turns the stored column settings into grid columns and adds three things on top: the remark
// texts, the lock on amt and a footer label. Field names are compared without regard to case, so
// AMT and amt are treated alike.
void TFrm_AA_MatchnoModalEdit1::BuildTemplateColumns(const QVector<GridColumnCfg> &cols, const QStringList &remarks)
{
    QVector<ui::GridColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        ui::GridColumn g = ToGridColumn(cols[i]);
        if (g.editor == ui::EditorKind::Combo && g.field.compare(QLatin1String("d_remark"), Qt::CaseInsensitive) == 0)
            g.comboItems = remarks;
        if (g.field.compare(QLatin1String("amt"), Qt::CaseInsensitive) == 0)
            g.readOnly = true; // always qty × price
        // The first column shows 合计 unless its settings already define a summary, which is then
        // kept.
        if (i == 0 && g.footerKind == ui::SummaryKind::None) {
            g.footerKind = ui::SummaryKind::Count;
            g.footerFormat = QStringLiteral("合计");
        }
        out << g;
    }
    cxGrid2->setColumns(out);
}

// ---- lines ----

void TFrm_AA_MatchnoModalEdit1::recomputeAmount(int row)
{
    // Leaves early while its own write is running, for a row outside the table, and when the table
    // has no amt field. A row in edit or insert state is skipped as well, because the before-post
    // hook sets its amt.
    if (recomputing_ || row < 0 || row >= FDM_Detail1.rowCount() || !FDM_Detail1.hasField(QStringLiteral("amt"))
        || FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        return;
    const double amt = TemplateLineAmount(FDM_Detail1.value(row, QStringLiteral("qty")).toDouble(),
                                          FDM_Detail1.value(row, QStringLiteral("price")).toDouble());
    const QVariant old = FDM_Detail1.value(row, QStringLiteral("amt"));
    // An equal amount is not written again, so the row is not touched for nothing. The null test
    // matters when the result is 0: a null amt also converts to 0 and would otherwise stay null.
    if (!old.isNull() && old.toDouble() == amt)
        return;
    // Writing amt changes the row and can bring the observer straight back here; the flag ends
    // that second call at the first test.
    recomputing_ = true;
    FDM_Detail1.setValue(row, QStringLiteral("amt"), amt);
    recomputing_ = false;
}


void TFrm_AA_MatchnoModalEdit1::SpBtAddClick() { AddGridLine(cxGrid2, FDM_Detail1, false); }
void TFrm_AA_MatchnoModalEdit1::N4Click() { AddGridLine(cxGrid2, FDM_Detail1, true); }

void TFrm_AA_MatchnoModalEdit1::SpBtDeleteClick() { DeleteGridLine(cxGrid2, FDM_Detail1, this); }

void TFrm_AA_MatchnoModalEdit1::N13Click() { DeleteAllGridLines(cxGrid2, FDM_Detail1, this); }

void TFrm_AA_MatchnoModalEdit1::N11Click()
{
    // The open cell is committed before the chooser gets direct access to the table. An inactive
    // table ends the action, since it could not serve as the chooser's target.
    cxGrid2->commitEdits();
    if (!FDM_Detail1.isActive())
        return;
    TFrm_Clt_GoodsSel1 sel(this);
    sel.Mode = 0;
    sel.TargetGrid = cxGrid2;
    sel.TargetDataSet = &FDM_Detail1;
    sel.exec();
}

void TFrm_AA_MatchnoModalEdit1::N1Click()
{
    // The question comes first because LoadTemplate overwrites the table with the stored lines.
    // When OpenGridCfg returns false nothing is reloaded and the edited lines stay.
    if (HasUnsavedLines() && !AskYesNo(kUnsavedReconfigure, this))
        return;
    if (OpenGridCfg(kGridName))
        LoadTemplate();
}

void TFrm_AA_MatchnoModalEdit1::SpdOperatorClick() { PopupUnder(SpdOperator, DetailPop1); }

void TFrm_AA_MatchnoModalEdit1::OpenCellPicker(QWidget *anchor, int tableRow, const QString &field)
{
    OpenLineCellPicker({cxGrid2, &FDM_Detail1, cellAnchor_, PL_OneQuery, PL_TwoQuery, Frm_AA_OneQuery1, Frm_AA_TwoQuery1},
                       anchor, tableRow, field);
}

// ---- saving ----

void TFrm_AA_MatchnoModalEdit1::SaveTemplate()
{
    // The order matters: the cell editor goes into the row, the post runs the hook that sets amt,
    // and only then are the numbers and the refusal looked at. Checking earlier would judge values
    // the user has already replaced.
    cxGrid2->commitEdits();
    if (FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
    ZeroEmptiedNumbers(FDM_Detail1, {"qty", "price"});
    // An empty text means the lines may be saved. Otherwise the reason is shown and also emitted,
    // so a listener on saveFinished hears about a save that did not reach the worker.
    const QString refusal = TemplateLinesRefusal(FDM_Detail1);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        emit saveFinished(refusal);
        return;
    }
    const int id = MatchnoId;
    const QString name = MatchnoName;
    // A pointer, not a copy: the worker reads the live table, so FDM_Detail1 must stay in place
    // and unchanged until the callback runs.
    const db::MemTable *lines = &FDM_Detail1;
    QPointer<TFrm_AA_MatchnoModalEdit1> self(this);
    // The window is disabled while the worker reads the lines: nothing changes them meanwhile.
    RunWindowWorker(
        this, WaitTextSaving, [id, name, lines] { return BuildTemplateSaveRequest(id, name, *lines); },
        [self](const QString &result) {
            if (!self)
                return;
            // Emitted before Saved is set, so a slot has to judge by the result text rather than
            // by Saved.
            emit self->saveFinished(result);
            if (!result.isEmpty() && result != QLatin1String("no"))
                return; // shown by the worker's closing step; the lines stay for another try
            // accept() ends in done(), which would find the changed lines and ask about dropping
            // them if Saved were not set by then. The result "no" reaches this point just as an
            // empty one does.
            self->Saved = true;
            self->accept();
        });
}
