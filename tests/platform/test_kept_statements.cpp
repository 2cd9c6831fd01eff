#include <gtest/gtest.h>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "test_env.h"

namespace {

// Statements with bound values are kept per physical connection: the same text must give
// the right rows for each new set of values, also after a failure and after the connection
// went back to the pool, and must not lose a value's kind or a quote inside a text.
TEST(KeptStatements, BindEveryKindAndReuseAcrossCallsAndFailures)
{
    TestAppDir app;
    app.exec("create table t(id integer primary key, n, r, s, b)");
    const QString insert = QStringLiteral("insert into t(id,n,r,s,b) values(?1,?2,?3,?4,?5)");
    const QString select = QStringLiteral("select n,r,s,b,typeof(n) from t where id=?1");
    struct Case { qint64 id; QVariant n, r, s, b; const char *type; };
    const Case cases[] = {
        {1, qint64(42), 0.5, QStringLiteral("王'庄; drop table t"), QByteArray("\x00\x01", 2), "integer"},
        {2, QVariant(), -1e-7, QString(), QByteArray(), "null"},
        {3, true, 3.0, QStringLiteral("甲"), QByteArray("x"), "integer"},
    };
    for (int round = 0; round < 2; ++round) {
        db::Connection c(DbConnDefName);
        for (const Case &k : cases) {
            SCOPED_TRACE(k.id);
            c.exec(insert, {k.id + round * 10, k.n, k.r, k.s, k.b});
            const db::ResultSet rs = c.query(select, {k.id + round * 10});
            ASSERT_EQ(rs.rows.size(), 1);
            EXPECT_EQ(rs.rows[0][0].toLongLong(), k.n.toLongLong());
            EXPECT_EQ(rs.rows[0][1].toDouble(), k.r.toDouble());
            EXPECT_EQ(rs.rows[0][2].toString(), k.s.toString());
            EXPECT_EQ(rs.rows[0][3].toByteArray(), k.b.toByteArray());
            EXPECT_EQ(rs.rows[0][4].toString(), k.type);
        }
        // A failed run (duplicate key) leaves the kept statement usable, inside a transaction too.
        db::Transaction tx(c);
        EXPECT_THROW(c.exec(insert, {1, 0, 0, "", QByteArray()}), db::DbError);
        EXPECT_TRUE(c.inTransaction());
        c.exec(insert, {100 + round, 7, 0, "after", QByteArray()});
        tx.commit();
        EXPECT_EQ(c.scalar("select s from t where id=?1", {100 + round}).toString(), "after");
    }
    EXPECT_EQ(app.scalar("select count(*) from t"), "8");
}

TEST(KeptStatements, RefusesWrongValueCountsAndSecondStatements)
{
    TestAppDir app;
    db::Connection c(DbConnDefName);
    EXPECT_THROW(c.query("select ?1,?2", {1}), db::DbError);
    EXPECT_THROW(c.query("select ?1", {1, 2}), db::DbError);
    EXPECT_THROW(c.exec("create table u(a); drop table xt_log", {}), db::DbError);
    EXPECT_EQ(c.scalar("select count(*) from sqlite_master where name in ('u','xt_log')", {}).toInt(), 1);
    EXPECT_EQ(c.scalar("select ?1 + 1;  ", {1}).toInt(), 2);
    // More distinct texts than are kept: every one still answers its own values.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(c.scalar(QString("select ?1 * %1").arg(i), {i}).toInt(), i * i);
}

// A kept statement keeps its result columns only while its table keeps its shape: after a
// column is added (by this or another connection) the same text reports the new columns.
TEST(KeptStatements, ResultColumnsFollowASchemaChange)
{
    TestAppDir app;
    app.exec("create table w(id integer primary key, a text); insert into w values(1,'x')");
    const QString select = QStringLiteral("select * from w where id=?1");
    db::Connection c(DbConnDefName);
    db::ResultSet rs = c.query(select, {1});
    ASSERT_EQ(rs.fields.size(), 2);
    app.exec("alter table w add column q real default 2.5");
    rs = c.query(select, {1});
    ASSERT_EQ(rs.fields.size(), 3);
    EXPECT_EQ(rs.fields[2].name, "q");
    EXPECT_EQ(rs.fields[2].type, QMetaType::Double);
    EXPECT_EQ(rs.rows[0][2].toDouble(), 2.5);
}

} // namespace
