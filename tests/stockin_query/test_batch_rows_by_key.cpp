// A batch over many bills of a list finds each bill's row by its key, not by a scan per bill:
// the page after the batch is built on the user-interface thread, and a year's notes make a scan
// per bill hold the window for seconds.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "delivery/logic/bill_query_logic.h"

namespace {

db::ResultSet bills(int n, const char *state)
{
    db::ResultSet rs;
    rs.fields = {{"purchaseid", QMetaType::LongLong}, {"billstate", QMetaType::QString}};
    for (int i = 1; i <= n; ++i)
        rs.rows.push_back({qint64(i), QString::fromLatin1(state)});
    return rs;
}

QVector<qint64> keys(const db::MemTable &t)
{
    QVector<qint64> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, 0).toLongLong();
    return out;
}

} // namespace

TEST(BatchRowsByKey, DeletedBillsLeaveAndTheCurrentRowEndsWhereOneByOneLeftIt)
{
    struct Case
    {
        QVector<qint64> deleted;
        QVector<qint64> left;
        int current;
    } cases[] = {
        {{7, 3, 5}, {1, 2, 4, 6, 8, 9, 10}, 3}, // on the row that took the last one's place
        {{10, 9}, {1, 2, 3, 4, 5, 6, 7, 8}, 7}, // the last rows gone: on the new last row
        {{2, 42}, {1, 3, 4, 5, 6, 7, 8, 9, 10}, 1}, // a bill no longer shown is passed over
        {{42}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5}, // nothing gone: the current row stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.deleted.toList()));
        db::MemTable list, fresh;
        list.load(bills(10, "0"));
        list.setCurrentRow(5);
        BillBatchOutcome o;
        o.deleted = c.deleted;
        ApplyBillBatch(list, "purchaseid", o, fresh);
        EXPECT_EQ(keys(list), c.left);
        EXPECT_EQ(list.currentRow(), c.current);
        EXPECT_FALSE(list.hasChanges());
    }
}

TEST(BatchRowsByKey, AVoidOfManyThousandBillsTakesTheirFreshRowsWithoutAScanPerBill)
{
    // 30,000 rows, every other one voided: a scan per bill of the list and of the fresh rows
    // visits some 450 million rows (many seconds); one pass each takes milliseconds.
    const int n = 30000;
    db::MemTable list, fresh;
    list.load(bills(n, "0"));
    db::ResultSet voided;
    voided.fields = {{"purchaseid", QMetaType::LongLong}, {"billstate", QMetaType::QString}};
    BillBatchOutcome o;
    for (int i = n; i >= 1; i -= 2) { // in the batch's order, from the last ticked row
        o.changed << i;
        voided.rows.push_back({qint64(i), QStringLiteral("2")});
    }
    fresh.load(voided);
    QElapsedTimer clock;
    clock.start();
    ApplyBillBatch(list, "purchaseid", o, fresh);
    EXPECT_LT(clock.elapsed(), 1000);
    int changed = 0;
    for (int r = 0; r < n; ++r) {
        const bool even = (r + 1) % 2 == 0;
        EXPECT_EQ(list.value(r, 1).toString(), even ? "2" : "0") << r;
        changed += even;
    }
    EXPECT_EQ(changed, n / 2);
    EXPECT_FALSE(list.hasChanges());
}
