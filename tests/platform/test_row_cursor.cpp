#include <gtest/gtest.h>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "test_env.h"

namespace {

// Rows handed one by one read the same values as a whole result, with their values bound,
// the statement usable again afterwards, and a failure while stepping raised.
TEST(RowCursor, StepsEveryRowWithItsValuesAndRaisesFailures)
{
    TestAppDir app;
    app.exec("create table t(id integer primary key, n, r, s)");
    app.exec("insert into t values(1, 7, 0.5, '王''庄'), (2, null, -2.25, null), (3, 9, 1e300, 'x')");
    db::Connection c(DbConnDefName);
    const QString sql = QStringLiteral("select id,n,r,s from t where id>=?1 order by id");
    for (qint64 from : {1, 2}) {
        const db::ResultSet whole = c.query(sql, {from});
        int rows = 0;
        c.forEachRow(sql, {from}, [&](const db::RowCursor &r) {
            const db::Row &w = whole.rows[rows++];
            EXPECT_EQ(r.integer(0), w[0].toLongLong());
            EXPECT_EQ(r.isNull(1), w[1].isNull());
            EXPECT_EQ(r.integer(1), w[1].toLongLong()); // null reads as 0
            EXPECT_EQ(r.number(2), w[2].toDouble());
            EXPECT_EQ(r.value(3), w[3]);
        });
        EXPECT_EQ(rows, whole.rows.size());
    }
    // abs() of the largest integer overflows while the rows are stepped.
    app.exec("insert into t values(4, -9223372036854775807 - 1, 0, '')");
    int seen = 0;
    EXPECT_THROW(c.forEachRow("select abs(n) from t order by id", {}, [&](const db::RowCursor &) { ++seen; }),
                 db::DbError);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(c.scalar(sql, {3}).toLongLong(), 3);
}

} // namespace
