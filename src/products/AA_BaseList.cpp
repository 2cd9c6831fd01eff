/*
 * Drives one grid over many tables: a static registry describes each list, and choosing a tree
 * node copies its description into the window's members. The same members feed the grid's source
 * and the edit dialog, so both work on the same table. The flow is a click, a lookup by caption,
 * selectList and then RefreshList; the first list is instead set by the constructor and loaded by
 * the base class's show. Adding a list means adding a registry entry, since the tree is built from
 * it.
 */
#include "AA_BaseList.h"

#include <QTreeWidget>
#include <QVBoxLayout>
#include <QSplitter>

#include "AA_BaseEdit1.h"
#include "core/category_tree.h"

// Built on the first call and kept until the program ends, so the pointers that the two finders
// return stay valid. The order is the tree's order, and the first entry is the list the window
// opens with.
const QVector<DictionaryList> &DictionaryLists()
{
    static const QVector<DictionaryList> lists{
        {QStringLiteral("工程区域"), QStringLiteral("aa_carea"), QStringLiteral("careaid"), QStringLiteral("区域"), {}},
        {QStringLiteral("计量单位"), QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("单位"), {}},
        {QStringLiteral("施工部位"), QStringLiteral("aa_place"), QStringLiteral("placeid"), QStringLiteral("部位"), {}},
        {QStringLiteral("施工方式"), QStringLiteral("aa_style"), QStringLiteral("styleid"), QStringLiteral("方式"), {}},
        {QStringLiteral("强度等级"), QStringLiteral("aa_grade"), QStringLiteral("gradeid"), QStringLiteral("等级"), {}},
        {QStringLiteral("塌落度"), QStringLiteral("aa_slumps"), QStringLiteral("slumpsid"), QStringLiteral("塌落度"), {}},
        {QStringLiteral("生产线"), QStringLiteral("aa_line"), QStringLiteral("lineid"), QStringLiteral("生产线"), {}},
        {QStringLiteral("配比编号"), QStringLiteral("aa_matchno"), QStringLiteral("matchnoid"), QStringLiteral("编号"), {}},
        {QStringLiteral("水泥品种"), QStringLiteral("aa_cement"), QStringLiteral("cementid"), QStringLiteral("品种"), {}},
        {QStringLiteral("碎石规格"), QStringLiteral("aa_stone"), QStringLiteral("stoneid"), QStringLiteral("规格"), {}},
        {QStringLiteral("收款方式"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("方式"), {}},
        {QStringLiteral("送货备注"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("备注"),
         QStringLiteral("typeflag=0")},
        {QStringLiteral("送货说明"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("说明"),
         QStringLiteral("typeflag=1")},
    };
    return lists;
}

const DictionaryList *FindDictionaryList(const QString &categoryCaption)
{
    for (const DictionaryList &l : DictionaryLists())
        if (l.categoryCaption == categoryCaption)
            return &l;
    return nullptr;
}

// Lists with a condition are passed over because a table name alone cannot tell them apart:
// aa_remark gives nullptr although two entries use it, while AA_UNIT finds the units whatever its
// case.
const DictionaryList *FindDictionaryTable(const QString &table)
{
    for (const DictionaryList &l : DictionaryLists())
        if (l.table.compare(table, Qt::CaseInsensitive) == 0 && l.condition.isEmpty())
            return &l;
    return nullptr;
}

namespace {

SimpleListConfig baseListConfig()
{
    const DictionaryList &first = DictionaryLists().first();
    SimpleListConfig c;
    c.caption = QStringLiteral("系统字典");
    c.table = first.table;
    c.keyColumn = first.keyColumn;
    c.listOrder = QStringLiteral("defaultflag asc,name asc");
    c.columns = {
        ListColumn(QStringLiteral("name"), QStringLiteral("名称"), 168),
        ListColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 120),
        ListColumn(QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 90, ui::EditorKind::CheckBox),
        ListColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 90, ui::EditorKind::CheckBox),
    };
    c.moduleWord = QStringLiteral("系统字典");
    c.rightAdd = QStringLiteral("0100103");
    c.rightEdit = QStringLiteral("0100104");
    c.rightDelete = QStringLiteral("0100105");
    c.rightExport = QStringLiteral("0100106");
    c.designSize = QSize(640, 544);
    return c;
}

} // namespace

TFrm_AA_BaseList::TFrm_AA_BaseList(QWidget *owner) : SimpleModalList(baseListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_AA_BaseList"));
    auto *side = new QVBoxLayout(SidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget(SidePanel);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const DictionaryList &l : DictionaryLists()) {
        auto *item = new QTreeWidgetItem(TreeView1, {l.categoryCaption});
        item->setIcon(0, CategoryNodeIcon(0));
    }
    side->addWidget(TreeView1);
    SidePanel->setMinimumWidth(145);
    SidePanel->show();
    Splitter1->setSizes({145, 480});
    // Fills the members before any click, so an editor opened on the first list already has its
    // table and captions.
    selectList(DictionaryLists().first());
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
}

// Selecting a node in code emits no itemClicked, so TreeView1Click does not run and the base
// class's load is not doubled. A node that is already current keeps its place.
void TFrm_AA_BaseList::showEvent(QShowEvent *e)
{
    // The first list is selected and loaded by the family's first show.
    if (!TreeView1->currentItem())
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    SimpleModalList::showEvent(e);
}

// All five members change together with the grid's source; setting only some would let the editor
// write to a table other than the one in the grid.
void TFrm_AA_BaseList::selectList(const DictionaryList &l)
{
    CategoryCaption = l.categoryCaption;
    TableName = l.table;
    KeyColumn = l.keyColumn;
    ItemCaption = l.itemCaption;
    ListCond = l.condition;
    SetListSource(TableName, KeyColumn, ListCond);
}

// The node's caption is the lookup key, so tree captions must stay unique in the registry.
// Clicking the current list again also reads its rows anew.
void TFrm_AA_BaseList::TreeView1Click()
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    if (const DictionaryList *l = FindDictionaryList(node->text(0)))
        selectList(*l);
    RefreshList();
}

void TFrm_AA_BaseList::OpenEditor(int editMode)
{
    // The dialog reads these names when it shows, and CategoryCaption also decides the remark
    // kind, so they are set before PrepareEditor and the show. It lives only for this call: a
    // RunEditor callback must not keep the reference.
    TFrm_AA_BaseEdit1 dlg(this);
    dlg.TableName = TableName;
    dlg.KeyColumn = KeyColumn;
    dlg.ItemCaption = ItemCaption;
    dlg.CategoryCaption = CategoryCaption;
    PrepareEditor(dlg, editMode);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}
