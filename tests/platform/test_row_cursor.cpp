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
            double sums[2] = {1, 2};
            r.addNumbers(1, 2, sums);
            EXPECT_EQ(sums[0], 1 + w[1].toDouble());
            EXPECT_EQ(sums[1], 2 + w[2].toDouble());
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

// Texts are read where they lie and a text equal to the one above shares its string: every value
// is still its own row's, whatever the row above holds (the same text, another case, empty or
// null, a zero byte inside, a number or bytes).
TEST(RowCursor, TextsAreEachRowsOwnWhateverTheRowAboveHolds)
{
    TestAppDir app;
    app.exec("create table t(id integer primary key, s)");
    app.exec("insert into t(s) values('庄A'), ('庄A'), ('庄a'), (''), (null), (''), ('a'||char(0)||'b'), ('a'), (12), "
             "(x'6869'), ('hi'), ('hi')");
    const QVariantList want{QString::fromUtf8("庄A"), QString::fromUtf8("庄A"), QString::fromUtf8("庄a"), QString(""),
                            QVariant(), QString(""), QString::fromUtf8("a\0b", 3), QString("a"), qlonglong(12),
                            QByteArray("hi"), QString("hi"), QString("hi")};
    db::Connection c(DbConnDefName);
    const db::ResultSet rs = c.query("select s from t order by id");
    ASSERT_EQ(rs.rows.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rs.rows[i][0].isNull(), want[i].isNull()) << i;
        EXPECT_EQ(rs.rows[i][0].typeId(), want[i].typeId()) << i;
        EXPECT_EQ(rs.rows[i][0], want[i]) << i;
    }
    int row = 0;
    c.forEachRow("select s from t order by id", {}, [&](const db::RowCursor &r) {
        const QVariant &w = want[row++];
        EXPECT_EQ(r.text(0).isNull(), w.isNull()) << row;
        const QByteArray bytes = w.typeId() == QMetaType::QByteArray ? w.toByteArray() : w.toString().toUtf8();
        EXPECT_EQ(r.text(0).toByteArray(), bytes) << row;
        EXPECT_EQ(r.value(0), w) << row;
    });
    EXPECT_EQ(row, want.size());
}

// Texts a column holds again further down share their first string, and a column of mostly new
// texts stops looking them up: every cell still holds its own row's text, before, across and
// after the point where the column's look-ups stop, next to a column whose names keep repeating.
TEST(RowCursor, RepeatedTextsFurtherDownAreEachRowsOwn)
{
    TestAppDir app;
    // The third column's texts hardly ever come again: its look-ups stop after its first few
    // hundred texts.
    app.exec("create table t(id integer primary key, code, name, unique_code)");
    app.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<9000) "
             "insert into t select i, case when i%3=0 then '工' else 'c'||i end, '名'||(i%7), "
             "case when i%100=0 then '同' else 'u'||i end from n");
    db::Connection c(DbConnDefName);
    const db::ResultSet rs = c.query("select code,name,unique_code from t order by id");
    ASSERT_EQ(rs.rows.size(), 9000);
    for (int i = 1; i <= 9000; ++i) {
        const db::Row &r = rs.rows[i - 1];
        ASSERT_EQ(r[0].toString(), i % 3 == 0 ? QString::fromUtf8("工") : "c" + QString::number(i)) << i;
        ASSERT_EQ(r[1].toString(), QString::fromUtf8("名") + QString::number(i % 7)) << i;
        ASSERT_EQ(r[2].toString(), i % 100 == 0 ? QString::fromUtf8("同") : "u" + QString::number(i)) << i;
    }
}

} // namespace
