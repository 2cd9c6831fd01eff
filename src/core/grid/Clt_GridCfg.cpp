/*
 * Lets the operator edit one grid's column layout in a modal dialog that OpenGridCfg creates, runs
 * and deletes. The first show loads the layout; loading, saving and restoring each hand a job to
 * RunWindowWorker and continue in a second callback that gets the job's result text. The worker
 * fills or reads a table of its own, and FDM_Master1, which the grid displays, is copied to or
 * from it outside the worker. Changed carries the outcome back to the caller.
 */
#include "Clt_GridCfg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "platform/ui/grid/data_grid.h"

TFrm_Clt_GridCfg::TFrm_Clt_GridCfg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Clt_GridCfg"));
    setWindowTitle(QStringLiteral("表格列配置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    cxGrid1 = new ui::DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    ApplyGridStyles(cxGrid1);
    cxGrid1->setTable(&FDM_Master1);
    cxGrid1->setSortingEnabled(false);
    cxGrid1->setEditable(true);
    auto col = [](const char *field, const char *caption, int width, ui::EditorKind kind, bool ro) {
        ui::GridColumn c;
        c.field = QLatin1String(field);
        c.caption = QString::fromUtf8(caption);
        c.width = width;
        c.editor = kind;
        c.readOnly = ro;
        return c;
    };
    // The loaded rows have more fields than these five; the others are not shown but stay in
    // FDM_Master1 and go along into the save.
    cxGrid1->setColumns({col("d_colcaption", "系统列名", 120, ui::EditorKind::Text, true),
                         col("m_colcaption", "自定义列名", 120, ui::EditorKind::Text, false),
                         col("m_colwidth", "自定义列宽", 90, ui::EditorKind::Text, false),
                         col("m_colno", "自定义顺序", 90, ui::EditorKind::Text, false),
                         col("m_showflag", "显示列", 70, ui::EditorKind::CheckBox, false)});
    // The system captions stand out: red bold on the button-face colour.
    cxGrid1->addCellStyler([](const ui::DataGrid &, int, const QString &field, const QVariant &, ui::CellStyle &s) {
        const QString f = field.toLower();
        if (f == QLatin1String("d_colcaption") || f == QLatin1String("b_colcaption") || f == QLatin1String("e_colcaption")) {
            s.text = QColor(255, 0, 0);
            s.bold = 1;
            s.background = QColor(0xee, 0xf0, 0xf3);
        }
    });
    auto *hdr = cxGrid1->view()->horizontalHeader();
    hdr->setSectionResizeMode(QHeaderView::Stretch); // columns fill the width
    cxGrid1->view()->setTabKeyNavigation(true);
    cxGrid1->view()->installEventFilter(this);

    SpeedButton7 = new QPushButton(QStringLiteral("恢复默认列配置"), this);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setFlat(true);
    SpeedButton7->setCursor(Qt::PointingHandCursor);
    SpeedButton7->setStyleSheet(QStringLiteral("QPushButton { color: #1e8a3c; border: none; background: transparent;"
                                               " text-align: left; padding: 4px 2px; }"
                                               "QPushButton:hover { text-decoration: underline; }"));
    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn3 = new QPushButton(QStringLiteral("退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn1->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);

    auto *hint = new QLabel(QStringLiteral("勾选“显示列”的列出现在表格中，按“自定义顺序”从小到大排列。"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #6b7785;"));

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(SpeedButton7);
    right->addSpacing(8);
    right->addWidget(hint);
    right->addStretch(1);
    right->addWidget(BitBtn1);
    right->addWidget(BitBtn3);
    auto *panel = new QWidget(this);
    panel->setFixedWidth(140);
    panel->setLayout(right);

    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(10);
    lay->addWidget(cxGrid1, 1);
    lay->addWidget(panel);

    // The lambda is needed because the signal's bool cannot become the std::function parameter of
    // SaveColumns, and a default argument does not apply through a member pointer.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SaveColumns(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton7, &QPushButton::clicked, this, &TFrm_Clt_GridCfg::SpeedButton7Click);
    resize(835, 500);
}

void TFrm_Clt_GridCfg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog can be shown again, and a second load would overwrite edits not yet saved. GridName
    // must be set before the first show, because LoadColumns reads it.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    FitFormToScreen(this);
    EnsureMinFormSize(this);
    LoadColumns();
}

void TFrm_Clt_GridCfg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnsureMinFormSize(this);
}

void TFrm_Clt_GridCfg::postPending()
{
    // The open cell editor must hand over its text first, since that can put the row into edit
    // state; posting before it would leave the last typed cell out.
    cxGrid1->commitEdits();
    if (FDM_Master1.editState() != db::MemTable::EditState::Browse)
        FDM_Master1.post();
}

void TFrm_Clt_GridCfg::LoadColumns(std::function<void()> done)
{
    // The worker owns what it writes, so it never touches a dialog that was closed meanwhile.
    struct Load
    {
        db::MemTable rows{QStringLiteral("GridCfgLoad")};
        QString kind;
    };
    // Both callbacks share ownership, so the table lives until the later of them is gone. The name
    // is copied here so that the worker does not read a member of the dialog.
    auto load = std::make_shared<Load>();
    const QString name = GridName;
    RunWindowWorker(this, WaitTextLoading,
                    [load, name] {
                        // false loads the hidden columns too; otherwise a column once switched off
                        // could not be ticked again.
                        load->kind = LoadGridCfgInto(load->rows, name, false);
                        return QString();
                    },
                    [this, load, done](const QString &) {
                        CfgKind = load->kind;
                        FDM_Master1.copyFrom(load->rows);
                        setWindowTitle(QStringLiteral("表格列配置(当前：") + CfgKind + QStringLiteral(")"));
                        FocusFirstRow(cxGrid1);
                        if (done)
                            done();
                    });
}

void TFrm_Clt_GridCfg::SaveColumns(std::function<void()> done)
{
    postPending();
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("GridCfgSave"));
    rows->copyFrom(FDM_Master1);
    const QString name = GridName;
    RunWindowWorker(this, WaitTextSaving, [rows, name] { return SaveGridCfg(*rows, name); },
                    [this, done](const QString &result) {
                        if (!result.isEmpty() && result != QLatin1String("no")) {
                            if (done)
                                done(); // shown by the worker; the edited rows stay for a retry
                            return;
                        }
                        Changed = true;
                        ShowInfo(QStringLiteral("保存成功！"));
                        // Reads back what is now stored: after a first save the rows come from the
                        // operator's own layout, so the title changes from 默认配置 to 自定义配置. done is
                        // handed on and runs after this reload.
                        LoadColumns(done);
                    });
}

void TFrm_Clt_GridCfg::SpeedButton7Click()
{
    if (!AskYesNo(QStringLiteral("是否确定恢复默认列配置？"), this))
        return;
    Changed = true; // the caller rebuilds its grid whatever the outcome
    RestoreDefaults();
}

// Deletes the operator's own rows and loads again; finding none, the load falls back to the
// shipped layout. Edits not saved are lost with it.
void TFrm_Clt_GridCfg::RestoreDefaults(std::function<void()> done)
{
    postPending();
    const QString name = GridName;
    RunWindowWorker(this, QStringLiteral("正在恢复默认列配置，请稍候......"),
                    [name] { return RestoreDefaultGridCfg(name); },
                    [this, done](const QString &result) {
                        // Both an empty text and "no" lead to the reload; other text leaves the
                        // shown rows as they are.
                        if (!result.isEmpty() && result != QLatin1String("no")) {
                            if (done)
                                done();
                            return;
                        }
                        LoadColumns(done);
                    });
}

bool TFrm_Clt_GridCfg::eventFilter(QObject *o, QEvent *e)
{
    // Enter moves to the next cell like Tab. After the cell's editor has taken its Enter (the
    // editor commits on its own, later): moving at once would close it before that.
    if (o == cxGrid1->view() && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Queued, so the move runs from the event loop after this key press has been handled;
            // returning true keeps the view from acting on Enter itself.
            QMetaObject::invokeMethod(this, &TFrm_Clt_GridCfg::moveToNextCell, Qt::QueuedConnection);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// The next shown cell, wrapping to the next row and back to the top.
void TFrm_Clt_GridCfg::moveToNextCell()
{
    QTableView *v = cxGrid1->view();
    const QModelIndex cur = v->currentIndex();
    if (!cur.isValid() || !v->model() || v->model()->rowCount() == 0)
        return;
    auto *hdr = v->horizontalHeader();
    const int n = hdr->count();
    int vis = hdr->visualIndex(cur.column());
    int row = cur.row();
    // At most n steps, so the search ends when other columns are hidden; the last step lands on
    // the starting column one row down. With five shown columns and three rows, the last cell
    // (position 4, row 2) wraps to position 0 and row (2 + 1) % 3 = 0.
    for (int step = 0; step < n; ++step) {
        if (++vis >= n) {
            vis = 0;
            row = (row + 1) % v->model()->rowCount();
        }
        const int c = hdr->logicalIndex(vis);
        if (!hdr->isSectionHidden(c)) {
            v->setCurrentIndex(v->model()->index(row, c));
            return;
        }
    }
}

// True tells the caller to rebuild its grid: after a successful save or a confirmed restore, even
// one that failed. False also covers a refused right.
bool OpenGridCfg(const QString &gridName)
{
    if (!HasRight(QStringLiteral("0101903"))) {
        ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("表格列配置"),
                                  QStringLiteral("新增")));
        return false;
    }
    // Without a parent nothing else deletes the dialog, so it is deleted below, after Changed has
    // been read from it.
    auto *dlg = new TFrm_Clt_GridCfg(nullptr);
    dlg->GridName = gridName;
    dlg->exec();
    const bool changed = dlg->Changed;
    delete dlg;
    return changed;
}
