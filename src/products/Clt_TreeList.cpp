/*
 * Shows the nodes of one category table as a tree in a modal window, either to maintain them or to
 * let the operator choose one. LoadTree reads the rows on a worker, copies them into FDM_Master1
 * and rebuilds TreeView1 from that copy; the first show starts this, so TableName, KeyColumn and
 * ChooserMode must be set before. Adding, editing and deleting a node check the right first and
 * take their target from SelectedNode. A saved node dialog reloads the tree, while a deletion only
 * takes items out of the widget. ChooseCategory runs the same window with the maintenance commands
 * hidden.
 */
#include "Clt_TreeList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <memory>

#include "Clt_TreeEdit1.h"
#include "category_nodes.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/wait_step.h"

TFrm_Clt_TreeList::TFrm_Clt_TreeList(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_TreeList"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QDialog { background: #ffffff; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(8);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAttribute(Qt::WA_StyledBackground, true);
    // The #Panel1 selector keeps the background and the lower border off the buttons and the label
    // inside. It matches by object name, so the two names must stay the same.
    Panel1->setStyleSheet(QStringLiteral("QWidget#Panel1 { background: #f3f6fa; border-bottom: 1px solid #dde4ee; }"));
    Panel1->setFixedHeight(50);
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(10, 8, 10, 8);
    top->setSpacing(6);
    SpBtAdd1 = ListBarButton(QStringLiteral("SpBtAdd1"), QStringLiteral("新增同级"), Panel1);
    SpBtAdd2 = ListBarButton(QStringLiteral("SpBtAdd2"), QStringLiteral("新增下级"), Panel1);
    SpBtEdit = ListBarButton(QStringLiteral("SpBtEdit"), QStringLiteral("修改"), Panel1);
    SpBtDelete = ListBarButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除"), Panel1);
    SpeedButton1 = ListBarButton(QStringLiteral("SpeedButton1"), QStringLiteral("开始更新"), Panel1);
    SpBtClose = ListBarButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), Panel1);
    for (QPushButton *b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        top->addWidget(b);
    // The hint and SpeedButton1 start hidden because maintaining the tree needs neither;
    // ChooseCategory shows both.
    LB_Hint = new QLabel(QStringLiteral("选中类别后点【开始更新】，或双击类别"), Panel1);
    LB_Hint->setObjectName(QStringLiteral("LB_Hint"));
    LB_Hint->setStyleSheet(QStringLiteral("color: #5b6b7f; background: transparent;"));
    LB_Hint->hide();
    top->addWidget(LB_Hint);
    top->addStretch(1);
    top->addWidget(SpeedButton1);
    top->addWidget(SpBtClose);
    SpeedButton1->hide();
    root->addWidget(Panel1);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Several nodes can be marked, yet the commands work on a single one, which SelectedNode
    // picks.
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setToolTip(QStringLiteral("单击右键操作"));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible when the tree loses the focus.
    TreeView1->setStyleSheet(QStringLiteral("QTreeWidget::item:selected:!active { background: #cfe0f5; color: #1f2933; }"));
    auto *treeWrap = new QHBoxLayout;
    treeWrap->setContentsMargins(8, 0, 8, 0);
    treeWrap->addWidget(TreeView1);
    root->addLayout(treeWrap, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AddRefreshAction(AutoResfreshPop1, this, QStringLiteral("N6"));
    N4 = AutoResfreshPop1->addAction(QStringLiteral("全部删除"));
    N4->setObjectName(QStringLiteral("N4"));
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("展开全部"));
    N8->setObjectName(QStringLiteral("N8"));
    N9 = AutoResfreshPop1->addAction(QStringLiteral("只显示第一级"));
    N9->setObjectName(QStringLiteral("N9"));

    resize(470, 500);
    setMinimumSize(470, 500);

    connect(SpBtAdd1, &QPushButton::clicked, this, [this] { SpBtAdd1Click(); });
    connect(SpBtAdd2, &QPushButton::clicked, this, [this] { SpBtAdd2Click(); });
    connect(SpBtEdit, &QPushButton::clicked, this, [this] { SpBtEditClick(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ChooserMode)
            SpeedButton1Click();
    });
    // A scroll area reports the menu position in viewport coordinates, so the viewport and not the
    // tree widget maps it to the screen.
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { AutoResfreshPop1->popup(TreeView1->viewport()->mapToGlobal(p)); });
    connect(N6, &QAction::triggered, this, [this] { LoadTree(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(N8, &QAction::triggered, TreeView1, &QTreeWidget::expandAll);
    connect(N9, &QAction::triggered, TreeView1, &QTreeWidget::collapseAll);
}

TFrm_Clt_TreeList::~TFrm_Clt_TreeList() = default;

void TFrm_Clt_TreeList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A window gets a show event each time it is shown again; only the first may load, or the tree
    // would be rebuilt under the operator. The flag is set before LoadTree, so a show event
    // arriving during the load does not start a second one.
    if (shown_)
        return;
    shown_ = true;
    LoadTree();
}

void TFrm_Clt_TreeList::LoadTree()
{
    // The worker fills a table of its own, held by both lambdas, and never touches the window's
    // members. The table therefore outlives the window if that goes first, and the QPointer tells
    // the closing step so.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Master1"));
    const QString table = TableName;
    QPointer<TFrm_Clt_TreeList> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [rows, table] {
            LoadDataSet(*rows, 0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, QString());
            return ListLoadResult(*rows);
        },
        [self, rows](const QString &) {
            if (!self)
                return;
            // The copy comes before the build, since the tree is made from FDM_Master1.
            self->FDM_Master1.copyFrom(*rows);
            BuildCategoryTree(self->FDM_Master1, self->ChooserMode, self->TreeView1, self->KeyColumn);
            // Emitted last, so a listener already finds the new nodes in TreeView1.
            emit self->treeLoaded();
        });
}

QTreeWidgetItem *TFrm_Clt_TreeList::SelectedNode() const
{
    // The current item can be unselected, for example after a Ctrl+click that clears it. It counts
    // only while selected; otherwise the first selected item is taken.
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (node && node->isSelected())
        return node;
    const QList<QTreeWidgetItem *> sel = TreeView1->selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

NODEDATA TFrm_Clt_TreeList::ChosenNode() const { return NodeData(SelectedNode()); }

void TFrm_Clt_TreeList::openNodeDialog(int mode, int parentId, const QTreeWidgetItem *node)
{
    // Carries the result out of the block, so the dialog is already destroyed when the reload
    // starts.
    bool saved = false;
    {
        TFrm_Clt_TreeEdit1 dlg(this);
        dlg.NodeMode = mode;
        dlg.ParentId = parentId;
        dlg.TableName = TableName;
        dlg.KeyColumn = KeyColumn;
        // Only an edit fills the boxes and NodeId; a new node keeps NodeId 0 and starts with the
        // boxes as the dialog made them.
        if (mode == 2 && node) {
            const NODEDATA d = NodeData(node);
            dlg.NodeId = d.id;
            dlg.Edit1->setText(d.name);
            dlg.Edit2->setText(d.tablecode);
        }
        // Called after the fields are filled, so the hook sees the final values and can still
        // change them before the dialog runs.
        if (BeforeNodeDialog)
            BeforeNodeDialog(dlg);
        dlg.exec();
        saved = dlg.Saved;
    }
    if (saved)
        LoadTree();
}

void TFrm_Clt_TreeList::SpBtAdd1Click()
{
    if (!CheckCategoryRight(TableName, 3))
        return;
    const QTreeWidgetItem *node = SelectedNode();
    // A sibling shares the parent of the selected node. With a top-level node selected, or none,
    // the parent id is -1 and the new node goes to the top level.
    const int parentId = node && node->parent() ? NodeData(node->parent()).id : -1;
    openNodeDialog(0, parentId, nullptr);
}

void TFrm_Clt_TreeList::SpBtAdd2Click()
{
    if (!CheckCategoryRight(TableName, 3))
        return;
    const QTreeWidgetItem *node = SelectedNode();
    // The selected node itself becomes the parent; without a selection the child turns into a
    // top-level node.
    openNodeDialog(1, node ? NodeData(node).id : -1, nullptr);
}

void TFrm_Clt_TreeList::SpBtEditClick()
{
    if (!CheckCategoryRight(TableName, 4))
        return;
    const QTreeWidgetItem *node = SelectedNode();
    if (!node)
        return;
    openNodeDialog(2, node->parent() ? NodeData(node->parent()).id : -1, node);
}

void TFrm_Clt_TreeList::SpBtDeleteClick()
{
    if (!CheckCategoryRight(TableName, 5))
        return;
    QTreeWidgetItem *node = SelectedNode();
    if (!node)
        return;
    if (!AskYesNo(QStringLiteral("是否确定删除数据？"), this))
        return;
    // A node with children is refused, as deleting its row alone would leave them pointing at a
    // parent that no longer exists.
    if (node->childCount() > 0) {
        ShowInfo(QStringLiteral("该类别包含下级分类，请先删除下级分类！"));
        return;
    }
    // On a worker behind the wait box, as every write: a held file is waited out there.
    const int id = NodeData(node).id;
    // The condition names one row by its key: id 12 gives KeyColumn followed by "=12". Table and
    // condition are copied here, so the worker needs nothing from the window.
    const QString table = TableName, cond = KeyColumn + "=" + QString::number(id);
    QPointer<TFrm_Clt_TreeList> self(this);
    RunWindowWorker(this, WaitTextDeleting, [table, cond] { return DeleteRecord(table, cond); },
                    [self, id](const QString &result) {
                        if (!self || !result.isEmpty())
                            return; // a refusal was shown
                        // The node is looked up again by id instead of keeping its pointer,
                        // because a reload in the meantime would have freed the item.
                        for (QTreeWidgetItemIterator it(self->TreeView1); *it; ++it)
                            if (NodeData(*it).id == id) {
                                // Deleting the item also takes it out of the widget, so no reload
                                // is needed; the walk ends here since the id has been found.
                                delete *it;
                                break;
                            }
                    });
}

void TFrm_Clt_TreeList::N4Click()
{
    if (!CheckCategoryRight(TableName, 5))
        return;
    if (!AskYesNo(QStringLiteral("是否确定删除所有数据？"), this))
        return;
    const QString table = TableName;
    QPointer<TFrm_Clt_TreeList> self(this);
    // The empty condition stands for all rows of the table, so no test for children is needed. The
    // widget is cleared only when the deletion reports no message.
    RunWindowWorker(this, WaitTextDeleting, [table] { return DeleteRecord(table, QString()); },
                    [self](const QString &result) {
                        if (self && result.isEmpty())
                            self->TreeView1->clear();
                    });
}

void TFrm_Clt_TreeList::SpeedButton1Click()
{
    if (!ChooserMode)
        return;
    // Without a node the window stays open, so Chosen is never set while there is nothing to hand
    // back.
    if (!SelectedNode()) {
        ShowInfo(QStringLiteral("请先选择类别！"));
        return;
    }
    // Set only here: leaving by the close button or Esc keeps it false, and ChooseCategory then
    // reports that nothing was chosen.
    Chosen = true;
    accept();
}

bool ChooseCategory(QWidget *owner, const QString &table, const QString &keyColumn, const QString &caption,
                    NODEDATA *chosen)
{
    TFrm_Clt_TreeList w(owner);
    w.ChooserMode = true;
    w.TableName = table;
    w.KeyColumn = keyColumn;
    w.setWindowTitle(caption);
    for (QWidget *b : {w.SpBtAdd1, w.SpBtAdd2, w.SpBtEdit, w.SpBtDelete})
        b->hide();
    // The context menu stays reachable when choosing, so its delete-all entry has to go as well;
    // refreshing, expanding and collapsing remain.
    w.N4->setVisible(false);
    w.SpeedButton1->show();
    w.LB_Hint->show();
    w.exec();
    // The node is read while the window still exists, because it comes from the tree's selection.
    // After a cancel *chosen is left untouched, and a null pointer just skips the copy.
    if (w.Chosen && chosen)
        *chosen = w.ChosenNode();
    return w.Chosen;
}
