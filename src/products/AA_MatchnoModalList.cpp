/*
 * Shows the mix-ratio codes in a tree beside a read-only grid of the selected code's template
 * lines. The first show starts a chain in which each step begins once the previous one is back on
 * the user-interface thread: LoadCodes fills the tree, BuildListColumns sets up the grid, and the
 * first code is selected and its lines requested. Clicks, F5 and a saved edit all end in
 * LoadLines, which turns the current tree node into the list condition handed to the base class.
 */
#include "AA_MatchnoModalList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "AA_MatchnoModalEdit1.h"
#include "core/category_tree.h"
#include "core/families/family_logic.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"

namespace {

const QString kGridName = QStringLiteral("配比编号模板1");
constexpr int MatchnoIdRole = Qt::UserRole + 1;

SimpleListConfig matchnoListConfig()
{
    SimpleListConfig c;
    c.caption = QStringLiteral("配比编号模板");
    c.table = QStringLiteral("aa_matchnodetail a");
    c.keyColumn = QStringLiteral("matchnodetailid");
    c.listOrder = QStringLiteral("tablecode asc");
    // Code 0 is also what LoadLines uses when no tree node is current; LoadLines replaces this
    // condition once a code is chosen.
    c.listCond = QStringLiteral("1=1 and a.matchnoid=0");
    c.moduleWord = QStringLiteral("配比模板");
    c.rightExport = QStringLiteral("0102106");
    c.fitToScreen = true;
    c.minSize = true;
    c.designSize = QSize(875, 512);
    c.columnsShareWidth = false;
    return c;
}

} // namespace

TFrm_AA_MatchnoModalList::TFrm_AA_MatchnoModalList(QWidget *owner) : SimpleModalList(matchnoListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_AA_MatchnoModalList"));
    // Lines are only browsed here: no add, change or delete of its own, no double-click action.
    for (QPushButton *b : {SpBtAdd, SpBtEdit, SpBtDelete})
        b->hide();
    // Removes whatever the base class tied to this signal on this object, since the null slot
    // stands for any slot.
    disconnect(cxGrid1, &ui::DataGrid::rowActivated, this, nullptr);
    cxGrid1->setFooterVisible(true);
    cxGrid1->addCellStyler(DrawNumberCell);
    cxGrid1->setEmptyText(QString());

    // Top bar: the explanation on the left, 编辑模板明细 and 退出 on the right.
    auto *bar = static_cast<QHBoxLayout *>(Panel2->layout());
    Label1 = new QLabel(QStringLiteral("    说明：\r\n    1、基础数据->系统字典中新增配比编号；\r\n    2、编辑模板明细。"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color:#27364a;"));
    bar->insertWidget(0, Label1);
    SpeedButton3 = ListBarButton(QStringLiteral("SpeedButton3"), QStringLiteral("编辑模板明细"), Panel2);
    SpeedButton3->setMinimumWidth(110);
    // indexOf is looked up after Label1 went in at 0 and moved the rest. If SpBtClose stood at 2
    // before, it is now at 3; the new button takes 3 and SpBtClose ends at 4, to its right.
    bar->insertWidget(bar->indexOf(SpBtClose), SpeedButton3);
    Panel2->setMinimumHeight(50);

    auto *side = new QVBoxLayout(SidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(SidePanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TreeView1 = ListSideTree(nullptr, AID_Tree);
    TreeView1->setRootIsDecorated(false);
    PageControl1->addTab(TreeView1, QStringLiteral("配比编号"));
    side->addWidget(PageControl1);
    SidePanel->setMinimumWidth(180);
    SidePanel->show();
    Splitter1->setSizes({260, 600});

    PopupMenu1 = AddTreeMenu(this, QStringLiteral("PopupMenu1"), TreeView1, [this] { LoadCodes(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    // F5 reloads the lines of the selected code (the family's 刷新 keeps the last source).
    disconnect(N6, &QAction::triggered, this, nullptr);
    connect(N6, &QAction::triggered, this, [this] { LoadLines(); });
}

void TFrm_AA_MatchnoModalList::showEvent(QShowEvent *e)
{
    // Codes, then columns, then the first code's lines: the family's own first load is not wanted.
    QDialog::showEvent(e);
    // Later show events leave the tree alone; reloading would throw the selection back to the
    // first code.
    if (!firstShow_)
        return;
    firstShow_ = false;
    BaseCond = QStringLiteral("1=1");
    LoadCodes();
}

void TFrm_AA_MatchnoModalList::LoadCodes()
{
    ShowActivityIndicator(AID_Tree, true);
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_ChargeModal"));
    QPointer<TFrm_AA_MatchnoModalList> self(this);
    // The worker only fills rows and passes self along; the widgets are touched in the runOnUi
    // part, after a check that the dialog has not gone in the meantime.
    runWorker([self, rows] {
        LoadDataSet(*rows, 0, QStringLiteral("aa_matchno"), QStringLiteral("matchnoid,name"),
                    QStringLiteral("defaultflag asc,name asc"), 1, QStringLiteral("useflag=0"));
        runOnUi([self, rows] {
            if (!self)
                return;
            self->TreeView1->clear();
            for (int r = 0; r < rows->rowCount(); ++r) {
                auto *node = new QTreeWidgetItem(self->TreeView1, {rows->value(r, QStringLiteral("name")).toString()});
                node->setData(0, MatchnoIdRole, rows->value(r, QStringLiteral("matchnoid")).toInt());
                node->setIcon(0, CategoryNodeIcon(0));
            }
            self->TreeView1->expandAll();
            ShowActivityIndicator(self->AID_Tree, false);
            // At this moment the tree is filled but columns and lines are still to come, so a slot
            // can rely on the codes alone.
            emit self->codesLoaded();
            self->BuildListColumns();
        });
    });
}

void TFrm_AA_MatchnoModalList::BuildListColumns()
{
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    QPointer<TFrm_AA_MatchnoModalList> self(this);
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols] {
            *cols = LoadGridColumns(kGridName);
            return QString();
        },
        [self, cols](const QString &) {
            if (!self)
                return;
            QVector<ui::GridColumn> out;
            for (int i = 0; i < cols->size(); ++i) {
                ui::GridColumn g = ToGridColumn(cols->at(i));
                // The same settings serve the editable grid in the line editor, so editing is
                // switched off and combo lists are dropped column by column here.
                g.readOnly = true;
                g.comboItems.clear();
                if (i == 0 && g.footerKind == ui::SummaryKind::None) {
                    g.footerKind = ui::SummaryKind::Count;
                    g.footerFormat = QStringLiteral("合计");
                }
                out << g;
            }
            self->cxGrid1->setColumns(out);
            // Setting the current item does not emit itemClicked, so the handler is called
            // directly. Without codes, LoadLines still runs and asks for code 0.
            if (self->TreeView1->topLevelItemCount() > 0) {
                self->TreeView1->setCurrentItem(self->TreeView1->topLevelItem(0));
                self->TreeView1Click();
            } else {
                self->LoadLines();
            }
        });
}

void TFrm_AA_MatchnoModalList::TreeView1Click()
{
    if (!TreeView1->currentItem())
        return;
    // A click drops any extra condition left in BaseCond, whereas LoadLines on its own, as for F5,
    // keeps it.
    BaseCond = QStringLiteral("1=1");
    LoadLines();
}

void TFrm_AA_MatchnoModalList::LoadLines()
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    const int id = node ? node->data(0, MatchnoIdRole).toInt() : 0;
    // BaseCond starts as 1=1 so that the code test can simply be appended with "and": a node with
    // id 12 gives "1=1 and a.matchnoid=12". The prefix a is the alias set in the configured table
    // name.
    ListCond = BaseCond + " and a.matchnoid=" + QString::number(id);
    SetListSource(config().table, config().keyColumn, ListCond);
    RefreshList();
}

void TFrm_AA_MatchnoModalList::SpeedButton3Click()
{
    if (!CheckRight(QStringLiteral("0102103"), QStringLiteral("新增")))
        return;
    if (TreeView1->topLevelItemCount() == 0) {
        ShowInfo(QStringLiteral("请先在基础数据->系统字典中新增配比编号！"));
        return;
    }
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node) {
        ShowInfo(QStringLiteral("请先选择配比编号！"));
        return;
    }
    TFrm_AA_MatchnoModalEdit1 dlg(this);
    dlg.MatchnoId = node->data(0, MatchnoIdRole).toInt();
    dlg.MatchnoName = node->text(0);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
    // Saved is asked instead of the result of exec(), so the check works the same when RunEditor
    // ran the dialog.
    if (dlg.Saved)
        LoadLines();
}
