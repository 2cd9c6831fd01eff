/*
 * Manages the stored print styles and their template files, one style type at a time. The selected
 * tree node sets StyleType and the list condition; the commands then work on the current row, or
 * on the ticked rows when deleting. Adding, importing and retitling share one route through
 * openStyleEditor into the modal editor, while designing and previewing first pass
 * currentTemplate, which makes sure that the template file exists. Commands that change or export
 * a style check the operator's right first. The column layout is read by a worker on the first
 * show and fitted to the width afterwards.
 */
#include "PR_PrintCfgList.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "PR_PrintCfgEdit1.h"
#include "core/category_tree.h"
#include "core/conn_pool.h"
#include "core/families/family_logic.h"
#include "core/families/list_look.h"
#include "core/families/ticked_batch.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/info_box.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"
#include "print_engine.h"
#include "print_styles.h"

namespace {

const QString kGridName = QStringLiteral("打印配置");
const QString kFileFilter = QStringLiteral("打印样式 (*.rpt *.RPT)");

QPushButton *columnButton(const QString &name, const QString &text, QWidget *parent)
{
    QPushButton *b = ListBarButton(name, text, parent);
    b->setMinimumSize(112, 30);
    return b;
}

} // namespace

SimpleListConfig PrintCfgListConfig()
{
    SimpleListConfig c;
    c.caption = QStringLiteral("打印配置");
    c.table = QStringLiteral("pr_printcfg");
    c.keyColumn = QStringLiteral("printcfgid");
    // Yes is 1 here: default styles first, as the stored -1 sorted them.
    c.listOrder = QStringLiteral("defaultstyle desc,curno asc");
    // Type 0 agrees with the initial StyleType and with the tree node selected in the constructor,
    // so the first load needs no click.
    c.listCond = QStringLiteral(" 1=1 and flag=0");
    c.columns = {
        ListColumn(QStringLiteral("stylename"), QStringLiteral("样式名称"), 160),
        ListColumn(QStringLiteral("MydefineName"), QStringLiteral("自定义抬头"), 160),
        ListColumn(QStringLiteral("remark"), QStringLiteral("说明"), 260),
        ListColumn(QStringLiteral("defaultstyle"), QStringLiteral("默认"), 80, ui::EditorKind::CheckBox),
        ListColumn(QStringLiteral("PrintFile"), QStringLiteral("打印文件名称"), 130),
    };
    c.moduleWord = QStringLiteral("打印配置");
    // The click handlers repeat these codes as literals, so a changed code has to be changed in
    // both places. Importing counts as adding; designing and restoring count as editing.
    c.rightAdd = QStringLiteral("0101503");
    c.rightEdit = QStringLiteral("0101504");
    c.rightDelete = QStringLiteral("0101505");
    c.rightExport = QStringLiteral("0101506");
    c.fitToScreen = true;
    c.minSize = true;
    c.designSize = QSize(900, 540);
    return c;
}

TFrm_PR_PrintCfgList::TFrm_PR_PrintCfgList(QWidget *owner) : SimpleModalList(PrintCfgListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_PR_PrintCfgList"));
    ListCondition = BaseCondition + " and flag=0";

    // The tree of the style types on the left.
    auto *side = new QVBoxLayout(SidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget(SidePanel);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // TreeView1Click takes a node's position as its style type, so the flags of PrintStyleKinds
    // must run 0, 1, 2 and so on in list order.
    for (const PrintStyleKind &k : PrintStyleKinds()) {
        auto *item = new QTreeWidgetItem(TreeView1, {k.caption});
        item->setIcon(0, CategoryNodeIcon(0));
    }
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    side->addWidget(TreeView1);
    SidePanel->setMinimumWidth(130);
    SidePanel->show();
    Splitter1->setSizes({140, 600});

    // The commands in a column on the right instead of the family's top bar.
    Panel2->hide();
    ButtonColumn = new QWidget(this);
    ButtonColumn->setObjectName(QStringLiteral("ButtonColumn"));
    auto *bc = new QVBoxLayout(ButtonColumn);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(8);
    SpBtDesign = columnButton(QStringLiteral("SpBtDesign"), QStringLiteral("编辑样式"), ButtonColumn);
    SpBtAdd->setParent(ButtonColumn);
    SpBtAdd->setText(QStringLiteral("新增样式"));
    SpBtEdit->setParent(ButtonColumn);
    SpBtEdit->setText(QStringLiteral("修改抬头"));
    SpBtImport = columnButton(QStringLiteral("SpBtImport"), QStringLiteral("导入样式"), ButtonColumn);
    SpBtExport = columnButton(QStringLiteral("SpBtExport"), QStringLiteral("导出样式"), ButtonColumn);
    SpBtRestore = columnButton(QStringLiteral("SpBtRestore"), QStringLiteral("恢复默认样式"), ButtonColumn);
    SpBtDelete->setParent(ButtonColumn);
    SpBtDelete->setText(QStringLiteral("删除样式"));
    SpBtPreview = columnButton(QStringLiteral("SpBtPreview"), QStringLiteral("预览样式"), ButtonColumn);
    SpBtClose->setParent(ButtonColumn);
    SpBtClose->setText(QStringLiteral("退出(&C)"));
    for (QPushButton *b : {SpBtAdd, SpBtEdit, SpBtDelete, SpBtClose})
        b->setMinimumSize(112, 30);
    for (QPushButton *b : {SpBtDesign, SpBtAdd, SpBtEdit, SpBtImport, SpBtExport, SpBtRestore, SpBtDelete, SpBtPreview})
        bc->addWidget(b);
    bc->addStretch(1);
    bc->addWidget(SpBtClose);
    SpBtRestore->setToolTip(QStringLiteral("用系统自带的样本模板替换当前样式的模板文件"));
    SpBtDelete->setToolTip(QStringLiteral("删除勾选的样式及其模板文件"));
    SpBtPreview->setToolTip(QStringLiteral("用空数据预览当前样式"));

    // The family's dialog must have a vertical box as its root layout. The splitter is taken out
    // of it and put back in a row with the button column, which gets no stretch, so extra width
    // goes to the tree and the grid.
    auto *root = qobject_cast<QVBoxLayout *>(layout());
    root->removeWidget(Splitter1);
    auto *body = new QHBoxLayout;
    body->setSpacing(8);
    body->addWidget(Splitter1, 1);
    body->addWidget(ButtonColumn);
    root->addLayout(body, 1);

    // A load resets the header's sections.
    connect(this, &SimpleModalList::listLoaded, this, [this] { fitColumns(); });

    // Only 刷新 of the family's pop-up menu belongs to this list.
    N8->setVisible(false);

    // The family's handlers give way to the list's own.
    for (QPushButton *b : {SpBtAdd, SpBtEdit, SpBtDelete})
        disconnect(b, &QPushButton::clicked, this, nullptr);
    // These cuts remove every connection from the signal to this object, so they have to come
    // before the connects below; the other way round they would drop the list's own handlers too.
    // Left out, one click would run both the family's handler and the new one.
    disconnect(cxGrid1, &ui::DataGrid::rowActivated, this, nullptr);
    connect(SpBtDesign, &QPushButton::clicked, this, [this] { SpBtDesignClick(); });
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtNewClick(); });
    connect(SpBtEdit, &QPushButton::clicked, this, [this] { SpBtRetitleClick(); });
    connect(cxGrid1, &ui::DataGrid::rowActivated, this, [this] { SpBtRetitleClick(); });
    connect(SpBtImport, &QPushButton::clicked, this, [this] { SpBtImportClick(); });
    connect(SpBtExport, &QPushButton::clicked, this, [this] { SpBtExportClick(); });
    connect(SpBtRestore, &QPushButton::clicked, this, [this] { SpBtRestoreClick(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtRemoveClick(); });
    connect(SpBtPreview, &QPushButton::clicked, this, [this] { SpBtPreviewClick(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
}

void TFrm_PR_PrintCfgList::showEvent(QShowEvent *e)
{
    SimpleModalList::showEvent(e);
    if (!layoutStarted_) {
        layoutStarted_ = true;
        loadLayout();
    }
}

// The operator's own layout of the grid, or the shipped one; the built-in columns stay when
// neither can be read.
void TFrm_PR_PrintCfgList::loadLayout()
{
    // The worker writes the shared columns and the user-interface thread reads them only after
    // that, so no lock is needed. The grid is touched in the second step alone, and a dialog
    // destroyed meanwhile makes self null and ends it.
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    QPointer<TFrm_PR_PrintCfgList> self(this);
    runWorker([self, cols] {
        *cols = LoadGridColumns(kGridName);
        runOnUi([self, cols] {
            if (!self)
                return;
            if (!cols->isEmpty())
                ApplyGridColumns(self->cxGrid1, *cols);
            // Runs after the layout, and also when none was found, because the widths are set by
            // column position and the layout may have changed the positions.
            self->fitColumns();
            emit self->layoutApplied();
        });
    });
}

// Names, titles and descriptions share the width; the flag and the file name keep theirs, so
// the file name is never cut.
void TFrm_PR_PrintCfgList::fitColumns()
{
    QHeaderView *h = cxGrid1->view()->horizontalHeader();
    // Stretch goes on all sections first and the two exceptions follow; in the reverse order it
    // would overwrite them. A negative index means the grid lacks the column, and its exception is
    // skipped.
    h->setSectionResizeMode(QHeaderView::Stretch);
    const int flag = cxGrid1->modelColumn(QStringLiteral("defaultstyle"));
    if (flag >= 0) {
        h->setSectionResizeMode(flag, QHeaderView::Fixed);
        h->resizeSection(flag, 60);
    }
    const int file = cxGrid1->modelColumn(QStringLiteral("PrintFile"));
    if (file >= 0)
        h->setSectionResizeMode(file, QHeaderView::ResizeToContents);
}

bool TFrm_PR_PrintCfgList::right(const QString &code, const QString &word) const
{
    return CheckRightOrRefuse(code, config().moduleWord, word, QStringLiteral("员工目录->员工资料"));
}

QString TFrm_PR_PrintCfgList::currentValue(const QString &field) const
{
    // Without a current row a field reads as empty text, which toInt turns into 0; the commands
    // check for a row before they rely on a value.
    const int r = cxGrid1->currentTableRow();
    return r < 0 ? QString() : FDM_Master1.value(r, field).toString();
}

void TFrm_PR_PrintCfgList::TreeView1Click()
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    // With the third node selected the index is 2 and the condition becomes " 1=1 and flag=2". It
    // has to reach SetListSource before RefreshList, or the old type's rows would load again. The
    // cast is needed because Qt takes a non-const item here.
    StyleType = TreeView1->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(node));
    BaseCondition = QStringLiteral(" 1=1");
    ListCondition = BaseCondition + " and flag=" + QString::number(StyleType);
    SetListSource(config().table, config().keyColumn, ListCondition);
    RefreshList();
}

// Three things stop it: no current row, which passes silently, an empty file name, answered with
// the caller's text, and a missing file, answered with a message built from its name. The id is
// written on success alone, so callers must not use it after false.
bool TFrm_PR_PrintCfgList::currentTemplate(const QString &emptyText, int *styleId) const
{
    if (ListEmpty() || cxGrid1->currentTableRow() < 0)
        return false;
    const QString file = currentValue(QStringLiteral("PrintFile"));
    if (file.isEmpty()) {
        ShowInfo(emptyText);
        return false;
    }
    const QString path = StyleTemplatePath(file);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowInfo(MissingTemplateText(file));
        return false;
    }
    *styleId = currentValue(QStringLiteral("printcfgid")).toInt();
    return true;
}

void TFrm_PR_PrintCfgList::SpBtDesignClick()
{
    if (!right(QStringLiteral("0101504"), QStringLiteral("修改")))
        return;
    int id = 0;
    if (!currentTemplate(QStringLiteral("请选择您要编辑的样式！"), &id))
        return;
    // The type decides which bill id the condition names: type 2 still gives b.saleid=0, type 3
    // gives b.purchaseid=0.
    const QString cond = StyleType <= 2 ? QStringLiteral("b.saleid=0") : QStringLiteral("b.purchaseid=0");
    PrintBill(1, 0, cond, nullptr, 0, id, false);
}

void TFrm_PR_PrintCfgList::SpBtPreviewClick()
{
    int id = 0;
    if (!currentTemplate(QStringLiteral("请选择您要预览的样式！"), &id))
        return;
    PreviewPrintStyle(id);
}

void TFrm_PR_PrintCfgList::SpBtNewClick()
{
    if (!right(QStringLiteral("0101503"), QStringLiteral("新增")))
        return;
    openStyleEditor(0, QString(), QString());
}

void TFrm_PR_PrintCfgList::SpBtRetitleClick()
{
    if (!right(QStringLiteral("0101504"), QStringLiteral("修改")))
        return;
    // The editor changes the current row, so there must be one. The template file is not checked:
    // a style whose file is missing can still be retitled.
    if (ListEmpty() || cxGrid1->currentTableRow() < 0)
        return;
    openStyleEditor(1, QString(), QString());
}

void TFrm_PR_PrintCfgList::SpBtImportClick()
{
    if (!right(QStringLiteral("0101503"), QStringLiteral("新增")))
        return;
    const QString file = ChooseFile ? ChooseFile(false, QString())
                                    : QFileDialog::getOpenFileName(this, QStringLiteral("导入样式"), QString(), kFileFilter);
    if (file.isEmpty())
        return;
    // Not even opened: closing a handle of a database file drops the locks the program's
    // connections hold on it.
    if (IsProgramDatabaseFile(file)) {
        ShowInfo(QStringLiteral("“") + file + QStringLiteral("”是本软件的数据库文件，不能导入！"));
        return;
    }
    // The file's name without its last extension becomes the proposed style name: sale.v2.rpt
    // gives sale.v2.
    openStyleEditor(0, file, QFileInfo(file).completeBaseName());
}

void TFrm_PR_PrintCfgList::SpBtExportClick()
{
    if (!right(QStringLiteral("0101506"), QStringLiteral("导出")))
        return;
    if (ListEmpty() || cxGrid1->currentTableRow() < 0)
        return;
    const QString proposed = ExportFileNameFor(currentValue(QStringLiteral("stylename")));
    QString target;
    if (ChooseFile) {
        target = ChooseFile(true, proposed);
    } else {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        target = QFileDialog::getSaveFileName(this, QStringLiteral("导出样式"), QDir(folder).filePath(proposed),
                                              kFileFilter);
    }
    if (target.isEmpty())
        return;
    ShowInfo(ExportStyleTemplate(currentValue(QStringLiteral("PrintFile")), target));
}

void TFrm_PR_PrintCfgList::SpBtRestoreClick()
{
    if (!right(QStringLiteral("0101504"), QStringLiteral("修改")))
        return;
    if (ListEmpty() || cxGrid1->currentTableRow() < 0)
        return;
    if (!AskYesNo(QStringLiteral("是否确定恢复默认样式？"), this))
        return;
    // The type and the row's file name are all that is passed on; the style's name and title play
    // no part in restoring.
    ShowInfo(RestoreDefaultStyle(StyleType, currentValue(QStringLiteral("PrintFile"))));
}

void TFrm_PR_PrintCfgList::SpBtRemoveClick()
{
    if (!right(QStringLiteral("0101505"), QStringLiteral("删除")) || ListEmpty())
        return;
    if (!AskYesNo(QStringLiteral("是否确定删除？"), this))
        return;
    // Each ticked style's file name, read here on the user-interface thread.
    QHash<qint64, QString> files;
    for (int r : cxGrid1->checkedTableRows())
        files.insert(FDM_Master1.value(r, QStringLiteral("printcfgid")).toLongLong(),
                     FDM_Master1.value(r, QStringLiteral("PrintFile")).toString());
    QPointer<TFrm_PR_PrintCfgList> self(this);
    // The batch goes by the ticked rows, not the current one. Its delete step holds its own copy
    // of the file names, so it reads neither the grid nor FDM_Master1 while it works.
    RunTickedBatch(
        this, cxGrid1, QStringLiteral("printcfgid"), WaitTextDeleting, BatchTexts{},
        [files](qint64 key) { return DeletePrintStyle(int(key), files.value(key)); }, RemoveDoneRows(cxGrid1),
        [self] {
            if (self)
                emit self->batchFinished();
        });
}

// The family's way of opening its editor leads to the same dialog; editMode is used as IsEditing,
// where 0 means a new style.
void TFrm_PR_PrintCfgList::OpenEditor(int editMode) { openStyleEditor(editMode, QString(), QString()); }

void TFrm_PR_PrintCfgList::openStyleEditor(int isEditing, const QString &importFile, const QString &presetName)
{
    // The fields must be set before the dialog runs, since its showEvent reads them. The dialog
    // lives on the stack, so whatever RunEditor does with it has to end before it returns.
    TFrm_PR_PrintCfgEdit1 dlg(this);
    dlg.IsEditing = isEditing;
    dlg.StyleType = StyleType;
    dlg.ImportFile = importFile;
    dlg.PresetName = presetName;
    dlg.SetCallerView(cxGrid1);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}
