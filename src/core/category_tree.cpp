/*
 * Turns flat category rows into a linked tree in two passes. Each row first becomes a top-level
 * node that carries its own NODEDATA, and then each node whose parent id is known moves under that
 * parent. Because linking starts only after all rows are loaded, a child row may come before its
 * parent. The folder images are painted from the accent colour while the nodes are made, so
 * existing nodes keep their colour until the tree is built again.
 */
#include "category_tree.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTreeWidget>

#include "platform/db/mem_table.h"
#include "platform/ui/app_look.h"
#include "platform/ui/painted_icon.h"

namespace {

QPixmap folderPixmap(bool open, const QColor &accent, QIcon::Mode mode)
{
    return ui::paintedPixmap([&](QPainter &p) {
        const QColor base = mode == QIcon::Selected ? QColor(Qt::white) : accent;
        QColor fill = base;
        fill.setAlpha(open ? 110 : 70);
        p.setPen(QPen(base, 1.1));
        QPainterPath back;
        back.moveTo(1.5, 3.5);
        back.lineTo(6.0, 3.5);
        back.lineTo(7.5, 5.0);
        back.lineTo(14.5, 5.0);
        back.lineTo(14.5, 13.5);
        back.lineTo(1.5, 13.5);
        back.closeSubpath();
        p.setBrush(fill);
        p.drawPath(back);
        // The front flap is drawn after the back panel and partly covers it, so the order of the
        // two paths matters.
        if (open) {
            QPainterPath front;
            front.moveTo(1.5, 13.5);
            front.lineTo(3.5, 7.5);
            front.lineTo(15.5, 7.5);
            front.lineTo(13.5, 13.5);
            front.closeSubpath();
            p.setBrush(base.lighter(130));
            p.drawPath(front);
        }
    });
}

QTreeWidgetItem *makeNode(const NODEDATA &d)
{
    auto *item = new QTreeWidgetItem(QStringList{d.name});
    item->setData(0, NodeDataRole, QVariant::fromValue(d));
    // Closed folder normally, open folder on the selected node.
    QIcon icon;
    const QColor accent = ui::accentColour();
    icon.addPixmap(folderPixmap(false, accent, QIcon::Normal), QIcon::Normal);
    icon.addPixmap(folderPixmap(true, accent, QIcon::Selected), QIcon::Selected);
    item->setIcon(0, icon);
    return item;
}

// Climbs the parent links from candidate to the top level. The node itself counts as a hit, which
// also catches a row that names itself as its parent.
bool isAncestorOrSelf(const QTreeWidgetItem *candidate, const QTreeWidgetItem *node)
{
    for (const QTreeWidgetItem *p = candidate; p; p = p->parent())
        if (p == node)
            return true;
    return false;
}

} // namespace

QIcon CategoryNodeIcon(int index)
{
    QIcon icon;
    icon.addPixmap(folderPixmap(index == 1, ui::accentColour(), QIcon::Normal));
    return icon;
}

NODEDATA NodeData(const QTreeWidgetItem *node)
{
    if (!node)
        return {};
    // An item without a stored record converts to a default NODEDATA, so it reads as id -1, like a
    // null node.
    return node->data(0, NodeDataRole).value<NODEDATA>();
}

void BuildCategoryTree(db::MemTable &data, bool withRoot, QTreeWidget *tree, const QString &keyField)
{
    if (!tree)
        return;
    tree->setUpdatesEnabled(false);
    tree->clear(); // the records go with their nodes
    QHash<QString, QTreeWidgetItem *> ids; // first node loaded with an id wins
    QList<QTreeWidgetItem *> top;

    QTreeWidgetItem *root = nullptr;
    if (withRoot) {
        NODEDATA r;
        r.id = -1;
        r.parentid = -1;
        r.name = QStringLiteral("全部");
        r.levelcode = QStringLiteral("-1");
        r.tablecode = QStringLiteral("-1");
        root = makeNode(r);
        top << root;
        // Registered under its own id, so rows with parentid -1 are linked below it.
        ids.insert(QStringLiteral("-1"), root);
    }

    if (data.isActive()) {
        data.first();
        while (!data.eof()) {
            NODEDATA d;
            d.id = data.fieldValue(keyField).toInt();
            // A null or non-numeric parentid becomes 0; unless a row has id 0, such a node stays
            // at the top level beside the root.
            d.parentid = data.fieldValue(QStringLiteral("parentid")).toInt();
            d.name = data.fieldValue(QStringLiteral("name")).toString();
            d.levelcode = data.fieldValue(QStringLiteral("levelcode")).toString();
            d.tablecode = data.fieldValue(QStringLiteral("tablecode")).toString();
            QTreeWidgetItem *node = makeNode(d);
            top << node;
            const QString key = QString::number(d.id);
            // A later row with the same id still gets its node, but children attach to the first
            // one.
            if (!ids.contains(key))
                ids.insert(key, node);
            if (!data.next())
                break;
        }
    }
    tree->addTopLevelItems(top);

    // Linking pass over the top-level nodes in row order; a moved node is appended to its
    // parent's children, so siblings keep the row order.
    int i = 0;
    // Each round either advances i or shortens the top level, so the loop ends. With the root, A
    // (id 1, parent -1) and B (id 2, parent 1): the root stays at 0, A leaves position 1 for the
    // root, B slides into position 1 and moves under A.
    while (i < tree->topLevelItemCount()) {
        QTreeWidgetItem *node = tree->topLevelItem(i);
        const NODEDATA d = NodeData(node);
        QTreeWidgetItem *parent = node == root ? nullptr : ids.value(QString::number(d.parentid));
        // Refuses a link that would close a ring. If rows 1 and 2 name each other, 1 moves under
        // 2, and 2 then stays at the top level because it is already above 1.
        if (parent && !isAncestorOrSelf(parent, node)) {
            tree->takeTopLevelItem(i);
            parent->addChild(node);
            continue; // the next sibling now stands at i
        }
        ++i;
    }

    // Collapsing comes first; the other way round it would close the root again.
    tree->collapseAll();
    if (root)
        root->setExpanded(true);
    tree->setUpdatesEnabled(true);
}
