/*
 * Checks how BuildCategoryTree turns flat category rows into a QTreeWidget. The rows are written
 * to a memory table, the tree is built from it, and the result is flattened to a short text that
 * can be compared at a glance. One test covers row order and broken parent links, the other the
 * data stored on the nodes, the removal of old content and which levels start open.
 */
#include <QTreeWidget>
#include <vector>
#include <gtest/gtest.h>

#include "core/category_tree.h"
#include "platform/db/mem_table.h"

namespace {

struct Cat
{
    int id, parent;
    const char *name, *levelcode;
};

// Appends the rows in the given order, which matters because some cases put a child before its
// parent. The levelcode also serves as tablecode.
void fill(db::MemTable &t, const std::vector<Cat> &rows)
{
    t.setFields({{"goodstypeid", QMetaType::Int},
                 {"name", QMetaType::QString},
                 {"parentid", QMetaType::Int},
                 {"tablecode", QMetaType::QString},
                 {"levelcode", QMetaType::QString}});
    for (const Cat &c : rows) {
        t.append();
        t.setFieldValue("goodstypeid", c.id);
        t.setFieldValue("name", QString::fromUtf8(c.name));
        t.setFieldValue("parentid", c.parent);
        t.setFieldValue("tablecode", QString::fromLatin1(c.levelcode));
        t.setFieldValue("levelcode", QString::fromLatin1(c.levelcode));
        t.post();
    }
}

// Writes a node and, recursively, its children in brackets: A with the children A1 and A2 becomes
// "A(A1,A2)".
QString shape(const QTreeWidgetItem *item)
{
    QString s = item->text(0);
    if (item->childCount()) {
        QStringList kids;
        for (int i = 0; i < item->childCount(); ++i)
            kids << shape(item->child(i));
        s += "(" + kids.join(',') + ")";
    }
    return s;
}

// Top-level nodes are parted by blanks and not commas, so "全部(B) orphan" shows that orphan stands
// beside the root and not under it.
QString shape(const QTreeWidget &tree)
{
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << shape(tree.topLevelItem(i));
    return top.join(' ');
}

} // namespace

// A row whose parent is missing or is the row itself must not get lost: it becomes a top-level
// node.
TEST(CategoryTree, BuildsFromRowsInAnyOrder)
{
    // Levelcodes two base-36 characters per level; a child may come before its parent.
    const struct
    {
        bool withRoot;
        std::vector<Cat> rows;
        const char *expected;
    } cases[] = {
        {false, {{1, -1, "A", "01"}, {2, 1, "A1", "0101"}, {3, 1, "A2", "0102"}, {4, -1, "B", "02"}, {5, 4, "B1", "0201"}},
         "A(A1,A2) B(B1)"},
        {true, {{1, -1, "A", "01"}, {2, 1, "A1", "0101"}, {4, -1, "B", "02"}}, "全部(A(A1),B)"},
        {true, {{2, 1, "A1", "0101"}, {3, 2, "A1x", "01010Z"}, {1, -1, "A", "01"}}, "全部(A(A1(A1x)))"},
        {true, {{1, 99, "orphan", "0A"}, {2, -1, "B", "0B"}}, "全部(B) orphan"},
        {false, {{1, 1, "self", "01"}}, "self"},
        // Two that name each other: the first visited goes under the second.
        {false, {{1, 2, "X", "01"}, {2, 1, "Y", "02"}}, "Y(X)"},
        // Duplicate ids: children attach to the first node with that id.
        {false, {{1, -1, "first", "01"}, {1, -1, "second", "02"}, {3, 1, "kid", "0101"}}, "first(kid) second"},
        {false, {}, ""},
        {true, {}, "全部"},
    };
    for (const auto &c : cases) {
        db::MemTable t;
        fill(t, c.rows);
        QTreeWidget tree;
        BuildCategoryTree(t, c.withRoot, &tree, "goodstypeid");
        EXPECT_EQ(shape(tree), QString::fromUtf8(c.expected)) << c.expected;
        // The build leaves the table's cursor at the end, so a caller that wants to read rows
        // afterwards has to position it again.
        EXPECT_TRUE(t.eof());
    }
}

TEST(CategoryTree, NodeDataAndExpansion)
{
    db::MemTable t;
    fill(t, {{1, -1, "混凝土", "01"}, {2, 1, "C30", "0101"}, {3, 2, "C30P6", "010101"}});
    QTreeWidget tree;
    // An item left from an earlier fill has to be gone after the build, or the count below would
    // be 2.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
    BuildCategoryTree(t, true, &tree, "goodstypeid");
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    const NODEDATA r = NodeData(root);
    EXPECT_EQ(r.id, -1);
    // The root is no table row; its codes are the text "-1", matching the parentid of top
    // categories.
    EXPECT_EQ(r.levelcode, "-1");
    EXPECT_EQ(r.tablecode, "-1");
    EXPECT_EQ(r.name, "全部");
    QTreeWidgetItem *top = root->child(0);
    QTreeWidgetItem *mid = top->child(0);
    const NODEDATA m = NodeData(mid);
    EXPECT_EQ(m.id, 2);
    EXPECT_EQ(m.parentid, 1);
    EXPECT_EQ(m.name, "C30");
    EXPECT_EQ(m.levelcode, "0101");
    // Only the root and its direct children are shown.
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(top->isExpanded());
    EXPECT_FALSE(mid->isExpanded());
}
