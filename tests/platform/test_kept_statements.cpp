#include <QSet>
#include <gtest/gtest.h>
#include <sqlite3.h>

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

// The texts of the statements prepared on a connection and not finalized: between calls, the
// kept ones.
QSet<QString> preparedTexts(db::Connection &c)
{
    QSet<QString> out;
    for (sqlite3_stmt *st = sqlite3_next_stmt(c.handle(), nullptr); st; st = sqlite3_next_stmt(c.handle(), st))
        out.insert(QString::fromUtf8(sqlite3_sql(st)));
    return out;
}

// A full set of kept statements makes room for a new one by the one used longest ago, only
// that one: a statement run again and again stays prepared however many others come and go.
TEST(KeptStatements, ANewStatementReplacesTheOneUsedLongestAgo)
{
    TestAppDir app;
    db::Connection c(DbConnDefName);
    const QString hot = QStringLiteral("select ?1+0.5");
    auto other = [](int i) { return QString("select ?1+%1").arg(i); };
    c.scalar(hot, {1});
    for (int i = 1; i < 64; ++i)
        c.scalar(other(i), {i});
    EXPECT_EQ(preparedTexts(c).size(), 64);
    for (int i = 64; i < 300; ++i) {
        c.scalar(hot, {i});
        c.scalar(other(i), {i});
        const QSet<QString> kept = preparedTexts(c);
        ASSERT_EQ(kept.size(), 64) << i;
        ASSERT_TRUE(kept.contains(hot)) << i;
        ASSERT_TRUE(kept.contains(other(i - 62))) << i; // the newest 63 others but the one just made room for
        ASSERT_FALSE(kept.contains(other(i - 63))) << i;
    }
}

// A row callback runs statements of its own on the connection whose rows are being read: far
// more distinct ones than are kept, the read's own text again, and writes. The read goes on over
// every row of its own statement, with each row's values, and every nested call answers its own.
TEST(KeptStatements, ARunningReadOutlivesAnyNumberOfStatementsRunInItsRowCallbacks)
{
    TestAppDir app;
    app.exec("create table t(id integer primary key, v real); create table total(k integer primary key, sum real);"
             "insert into total values(1,0)");
    db::Connection c(DbConnDefName);
    for (int i = 1; i <= 12; ++i)
        c.exec("insert into t values(?1,?2)", {i, i * 0.25});
    const QString rows = QStringLiteral("select id,v from t where id>?1 order by id");
    int statement = 0;
    auto nested = [&](qint64 id, double v) {
        for (int k = 0; k < 70; ++k, ++statement)
            ASSERT_EQ(c.scalar(QString("select ?1*1000+%1").arg(statement), {id}).toLongLong(), id * 1000 + statement);
        ASSERT_EQ(c.query(rows, {id}).rows.size(), 12 - id); // the text being read, from this row on
        c.exec("update total set sum=sum+?1 where k=1", {v});
    };
    QList<qint64> seen;
    c.forEachRow(rows, {0}, [&](const db::RowCursor &r) {
        seen << r.integer(0);
        nested(r.integer(0), r.number(1));
        EXPECT_EQ(r.number(1), r.integer(0) * 0.25);
    });
    EXPECT_EQ(seen, QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // A read told of each row stored: its columns and rows stay its own.
    const db::ResultSet rs = c.query(rows, {6}, [&](const db::RowCursor &r, int) {
        nested(r.integer(0), r.number(1));
        return true;
    });
    ASSERT_EQ(rs.fields.size(), 2);
    EXPECT_EQ(rs.fields[1].name, "v");
    ASSERT_EQ(rs.rows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rs.rows[i][0].toLongLong(), 7 + i);
        EXPECT_EQ(rs.rows[i][1].toDouble(), (7 + i) * 0.25);
    }
    EXPECT_EQ(c.scalar("select sum from total").toDouble(), 19.5 + 14.25);
    EXPECT_LE(preparedTexts(c).size(), 64);
}

} // namespace
