#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QSet>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/db/mem_table.h"
#include "platform/ui/mem_table_model.h"

using db::MemTable;
using ui::MemTableModel;

namespace {

db::ResultSet sample(int n)
{
    db::ResultSet rs;
    rs.fields = {{"id", QMetaType::Int}, {"name", QMetaType::QString}, {"qty", QMetaType::Double}};
    for (int i = 0; i < n; ++i)
        rs.rows.push_back({i + 1, QStringLiteral("行%1").arg(i + 1), (i + 1) * 1.5});
    return rs;
}

// Watches a model the way a view depends on it: every signal on the user-interface thread,
// row counts that follow the announced inserts and removals, and neighbours of a change that
// keep their data across it.
class ModelChecker : public QObject
{
public:
    explicit ModelChecker(QAbstractItemModel *m) : m_(m)
    {
        using M = QAbstractItemModel;
        auto onUi = [this](const char *what) {
            if (QThread::currentThread() != qApp->thread())
                ADD_FAILURE() << what << " emitted off the user-interface thread";
        };
        connect(m, &M::rowsAboutToBeInserted, this, [=, this](const QModelIndex &, int first, int) {
            onUi("rowsAboutToBeInserted");
            before_ = {m_->rowCount(), cell(first - 1), cell(first)};
        }, Qt::DirectConnection);
        connect(m, &M::rowsInserted, this, [=, this](const QModelIndex &, int first, int last) {
            ++inserts;
            EXPECT_EQ(m_->rowCount(), before_.count + last - first + 1);
            EXPECT_EQ(cell(first - 1), before_.prev);
            EXPECT_EQ(cell(last + 1), before_.next);
        }, Qt::DirectConnection);
        connect(m, &M::rowsAboutToBeRemoved, this, [=, this](const QModelIndex &, int first, int last) {
            onUi("rowsAboutToBeRemoved");
            before_ = {m_->rowCount(), cell(first - 1), cell(last + 1)};
        }, Qt::DirectConnection);
        connect(m, &M::rowsRemoved, this, [=, this](const QModelIndex &, int first, int last) {
            ++removes;
            EXPECT_EQ(m_->rowCount(), before_.count - (last - first + 1));
            EXPECT_EQ(cell(first - 1), before_.prev);
            EXPECT_EQ(cell(first), before_.next);
        }, Qt::DirectConnection);
        connect(m, &M::modelAboutToBeReset, this, [=] { onUi("modelAboutToBeReset"); }, Qt::DirectConnection);
        connect(m, &M::modelReset, this, [=, this] { ++resets; }, Qt::DirectConnection);
        connect(m, &M::dataChanged, this, [=, this](const QModelIndex &tl, const QModelIndex &br) {
            onUi("dataChanged");
            ++changes;
            EXPECT_TRUE(tl.isValid() && br.isValid() && br.row() < m_->rowCount());
        }, Qt::DirectConnection);
    }
    int inserts = 0, removes = 0, resets = 0, changes = 0;

private:
    QVariant cell(int row) const { return m_->data(m_->index(row, 1)); }
    struct { int count; QVariant prev, next; } before_{};
    QAbstractItemModel *m_;
};

QVariant at(const MemTableModel &m, int row, int col) { return m.data(m.index(row, col)); }

} // namespace

TEST(MemTableModel, ShowsValuesAndCaptionsAndEditsThroughTheTable)
{
    MemTable t;
    t.load(sample(3));
    MemTableModel m(&t);
    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(at(m, 1, 1).toString(), QStringLiteral("行2"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("qty"));

    m.setHeaderCaption(QStringLiteral("NAME"), QStringLiteral("名称"));
    m.setHeaderCaption(2, QStringLiteral("数量"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    t.load(sample(1)); // captions follow the field across reloads
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("数量"));
    t.load(sample(3));

    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(m.index(0, 1), QStringLiteral("x"))) << "read-only until made editable";
    m.setEditable(true);
    EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);

    ModelChecker check(&m);
    EXPECT_TRUE(m.setData(m.index(1, 1), QStringLiteral("行2")));
    EXPECT_FALSE(t.hasChanges()) << "writing the same value logs no change";
    EXPECT_EQ(check.changes, 0);

    struct Case { int col; QVariant in; bool ok; QVariant stored; };
    const Case cases[] = {
        {1, QStringLiteral("新名称"), true, QStringLiteral("新名称")},
        {2, QStringLiteral("12.5"), true, 12.5},       // text from an editor becomes the field's type
        {2, QStringLiteral("  "), true, QVariant()},   // emptied number cell is null
        {2, QStringLiteral("abc"), false, QVariant()}, // not a number: refused, value kept
        {0, 7, true, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        EXPECT_EQ(m.setData(m.index(1, c.col), c.in), c.ok);
        EXPECT_EQ(t.value(1, c.col), c.stored);
        EXPECT_EQ(t.value(1, c.col).isNull(), c.stored.isNull());
    }
    EXPECT_EQ(t.modifiedRows(), QVector<int>{1});
    EXPECT_EQ(check.changes, 4);
    EXPECT_EQ(at(m, 1, 1).toString(), QStringLiteral("新名称"));
}

TEST(MemTableModel, RowChangesOnTheUiThreadKeepTheViewConsistent)
{
    MemTable t;
    t.load(sample(5));
    MemTableModel m(&t);
    ModelChecker check(&m);

    t.append();
    t.setFieldValue(QStringLiteral("name"), QStringLiteral("行6"));
    ASSERT_TRUE(t.post());
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(at(m, 5, 1).toString(), QStringLiteral("行6"));

    t.setCurrentRow(2);
    t.deleteCurrent();
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(at(m, 2, 1).toString(), QStringLiteral("行4"));

    t.append();
    t.cancel();
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(check.inserts, 2);
    EXPECT_EQ(check.removes, 2);
    EXPECT_EQ(check.resets, 0) << "single-row changes do not reset the view";
}

TEST(MemTableModel, ShowsOnlyRowsThatPassTheFilter)
{
    MemTable t;
    t.load(sample(6));
    MemTableModel m(&t);
    ModelChecker check(&m);
    auto even = [](const MemTable &tb, int r) { return tb.value(r, 0).toInt() % 2 == 0; };
    t.setFilter(even);
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(at(m, 0, 0).toInt(), 2);
    EXPECT_EQ(at(m, 2, 0).toInt(), 6);
    EXPECT_EQ(m.tableRow(1), 3);
    EXPECT_EQ(m.viewRow(3), 1);
    EXPECT_EQ(m.viewRow(2), -1);

    t.setValue(1, 0, 3); // id 2 -> 3: leaves the view
    EXPECT_EQ(m.rowCount(), 2);
    t.setValue(0, 0, 8); // id 1 -> 8: enters it, in table order
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(at(m, 0, 0).toInt(), 8);

    // A new row stays in sight while it is edited, and the filter decides once it is posted.
    t.append();
    EXPECT_EQ(m.rowCount(), 4);
    t.setFieldValue(QStringLiteral("id"), 9);
    EXPECT_EQ(m.rowCount(), 4);
    ASSERT_TRUE(t.post());
    EXPECT_EQ(m.rowCount(), 3);

    t.setCurrentRow(0); // id 8, shown; deleting it shifts the rest
    t.deleteCurrent();
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.tableRow(0), 2);
    EXPECT_EQ(at(m, 0, 0).toInt(), 4);

    t.setFilter({});
    EXPECT_EQ(m.rowCount(), t.rowCount());
}

TEST(MemTableModel, LoadOnAWorkerArrivesAsOneResetOnTheUiThread)
{
    MemTable t;
    t.load(sample(2));
    MemTableModel m(&t);
    ModelChecker check(&m);

    std::thread worker([&] {
        t.load(sample(1000));
        t.setValue(3, 1, QStringLiteral("改")); // a row change behind the load folds into the reset
    });
    worker.join();
    // Nothing reached the view yet: its counts are still those it was told.
    EXPECT_EQ(check.resets, 0);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(at(m, 1, 1).toString(), QStringLiteral("行2"));

    QCoreApplication::processEvents();
    EXPECT_EQ(check.resets, 1);
    EXPECT_EQ(check.changes, 0);
    ASSERT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(at(m, 3, 1).toString(), QStringLiteral("改"));
    EXPECT_EQ(at(m, 999, 0).toInt(), 1000);

    // A value change alone from a worker stays a value change.
    std::thread([&] { t.setValue(7, 1, QStringLiteral("再改")); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(check.resets, 1);
    EXPECT_EQ(check.changes, 1);

    // A UI-thread change arriving before a worker's queued reset re-reads everything at once.
    std::thread([&] { t.load(sample(4)); }).join();
    t.append();
    EXPECT_EQ(m.rowCount(), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.rowCount(), 5);
}

TEST(MemTableModel, ModelFreedWhileAWorkerKeepsChangingTheTable)
{
    MemTable t;
    std::atomic<bool> stop = false;
    std::thread worker([&] {
        for (int i = 0; !stop; ++i)
            t.load(sample(1 + i % 50));
    });
    for (int round = 0; round < 50; ++round) {
        auto *m = new MemTableModel(&t);
        QCoreApplication::processEvents();
        EXPECT_LE(m->rowCount(), 50);
        delete m; // queued notices for it must be dropped, not delivered
    }
    stop = true;
    worker.join();
    QCoreApplication::processEvents();

    MemTableModel kept(&t);
    kept.detach();
    t.load(sample(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(kept.rowCount(), 0);
    EXPECT_EQ(kept.columnCount(), 0);
}

TEST(MemTableModel, TableFreedBeforeItsModelLeavesAnEmptyModel)
{
    auto *t = new db::MemTable;
    t->load(sample(3));
    MemTableModel m(t);
    ASSERT_EQ(m.rowCount(), 3);
    delete t; // a window member freed before the child model
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

TEST(MemTableModel, RowsDeletedAtOnceReachTheViewInOneStepWithHeldIndexesFollowingTheirRows)
{
    // Rows of a 12-row table by id; a held index on id 12 (it stays) and on the first row
    // deleted (it goes). A few blocks arrive as removals, scattered rows as one change of layout.
    struct Case
    {
        QVector<int> ids;
        int removes, layouts;
    } cases[] = {
        {{4, 5, 6}, 1, 0},
        {{2, 3, 7, 11}, 3, 0},
        {{1, 3, 5, 7, 9, 11}, 0, 1},
        {{11, 2, 9, 5, 2, 7, 4}, 0, 1}, // any order, a repeat ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids.toList()));
        MemTable t;
        t.load(sample(12));
        t.setValue(0, 1, QStringLiteral("改")); // a change the log keeps through the delete
        MemTableModel m(&t);
        ModelChecker check(&m);
        int layouts = 0;
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
        const QPersistentModelIndex stays(m.index(11, 2)), goes(m.index(c.ids[0] - 1, 1));
        t.setCurrentRow(7); // id 8: stays on its row, or on the row that took its place
        QVector<int> rows;
        for (int id : c.ids)
            rows << id - 1;
        t.deleteRows(rows);

        const QSet<int> gone(c.ids.cbegin(), c.ids.cend());
        QVector<int> left;
        for (int id = 1; id <= 12; ++id)
            if (!gone.contains(id))
                left << id;
        ASSERT_EQ(m.rowCount(), left.size());
        for (int r = 0; r < left.size(); ++r) {
            EXPECT_EQ(at(m, r, 0).toInt(), left[r]);
            EXPECT_EQ(t.value(r, 0).toInt(), left[r]);
        }
        EXPECT_EQ(check.removes, c.removes);
        EXPECT_EQ(layouts, c.layouts);
        EXPECT_EQ(check.resets, 0);
        EXPECT_EQ(stays.row(), left.size() - 1);
        EXPECT_EQ(stays.column(), 2);
        EXPECT_FALSE(goes.isValid());
        int eight = 0;
        while (left[eight] < 8)
            ++eight;
        EXPECT_EQ(t.currentRow(), eight);
        EXPECT_EQ(t.deletedRows().size(), gone.size());
        EXPECT_EQ(t.modifiedRows(), gone.contains(1) ? QVector<int>{} : QVector<int>{0});
    }
}
