#pragma once
// Category trees of projects, products and suppliers (aa_companytype, aa_goodstype,
// aa_providertype). The rows are loaded flat, ordered by tablecode; BuildCategoryTree links
// each row under the row its parentid names. Every node carries a NODEDATA by value in its
// item data, so it goes away with its node.
#include <QMetaType>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QIcon;
namespace db { class MemTable; }

struct NODEDATA
{
    int id = -1;
    int parentid = -1;
    QString name;
    QString levelcode;
    QString tablecode;
};
Q_DECLARE_METATYPE(NODEDATA)

// Item data role that holds a node's NODEDATA.
constexpr int NodeDataRole = 0x0100 + 1; // Qt::UserRole + 1

// Builds the tree from the category rows of data (UI thread). With root, a node "全部"
// (id -1) heads the tree. keyField is the table's key column ("goodstypeid" ...). Leaves data
// after its last row; only the root and its direct children are visible afterwards.
void BuildCategoryTree(db::MemTable &data, bool withRoot, QTreeWidget *tree, const QString &keyField);

// The record of a node (a default record, id -1, for none).
NODEDATA NodeData(const QTreeWidgetItem *node);

// The two node images: a closed folder (0) and an open one (1, the selected node).
QIcon CategoryNodeIcon(int index);
