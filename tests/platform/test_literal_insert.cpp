#include <QLocale>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/literal_insert.h"
#include "test_env.h"

namespace {

// The item a value of a literal text is when a caller appends it to a list.
void appendAsCaller(db::LiteralList &l, const QString &lit)
{
    if (lit.startsWith('\'') && lit.endsWith('\'') && lit.size() >= 2)
        l.appendText(QString(lit.mid(1, lit.size() - 2)).replace("''", "'"));
    else if (lit.compare("null", Qt::CaseInsensitive) == 0)
        l.appendNull();
    else
        l.appendNumber(lit);
}

// Every literal into every kind of column: the bound row, from the text or from a list built
// item by item, must store exactly what the text statement stores (kind and value), and the
// literals that cannot be bound must still go in.
TEST(LiteralInsert, BoundRowsStoreWhatTheTextStores)
{
    TestAppDir app;
    const QString columns = "id integer primary key, i INTEGER, r REAL, t TEXT, v VARCHAR(20), nm NUMERIC, "
                            "d DECIMAL(10,2), u, bl BLOB, nn REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0";
    app.exec("create table bound(" + columns + "); create table listed(" + columns + "); create table plain(" + columns
             + ")");
    const char *const literals[] = {"12", "-3", "0", "-0", "-0.0", "0.8", "1.50", "-0.5", "3.0", "1e3", "2.5E-2",
                                    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                    "0.1234567890123456789", "'abc'", "'it''s'", "''", "'混凝土''C30'''", "'m³ é 𠮷'", "'12'", "' 7 '", "'1.50'",
                                    "null", "NULL", "x'00ff'", "1+2", "date('2024-05-15')", "+4", "0x1F"};
    const QStringList cols = {"i", "r", "t", "v", "nm", "d", "u", "bl", "nn"};
    db::Connection c(DbConnDefName);
    int id = 0, bound = 0, listedBound = 0;
    for (const char *lit : literals)
        for (const QString &col : cols) {
            ++id;
            const QString values = QString::number(id) + ", " + QString::fromUtf8(lit);
            bound += db::InsertLiteralRow(c, "bound", "id, " + col, values) ? 1 : 0;
            db::LiteralList l; // the key follows the list, as the engine hands a row's keys
            appendAsCaller(l, QString::fromUtf8(lit));
            listedBound += db::InsertLiteralList(c, "listed", col + ", id", l, {id}) ? 1 : 0;
            c.exec("insert into plain(id," + col + ")values(" + values + ")");
        }
    for (const QString table : {"bound", "listed"}) {
        const db::ResultSet diff = c.query(
            "select b.id," + [&] {
                QStringList q;
                for (const QString &col : cols)
                    q << "typeof(b." + col + ")||quote(b." + col + ")||' / '||typeof(p." + col + ")||quote(p." + col + ")";
                return q.join(',');
            }() + " from " + table + " b join plain p on p.id=b.id where " + [&] {
                QStringList q;
                for (const QString &col : cols)
                    q << "typeof(b." + col + ")<>typeof(p." + col + ") or quote(b." + col + ") is not quote(p." + col + ")";
                return q.join(" or ");
            }());
        for (const db::Row &r : diff.rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            ADD_FAILURE() << table.toStdString() << " row " << cells.join(" | ").toStdString();
        }
        EXPECT_EQ(c.scalar("select count(*) from " + table).toInt(), id) << table.toStdString();
    }
    // Bound: all but the five non-literals (in every column) and the nine non-integer numbers
    // in the four columns that keep or render a number themselves.
    EXPECT_EQ(bound, id - 5 * 9 - 9 * 4);
    EXPECT_EQ(listedBound, bound);
}

// A computed number appended as its value: the list's text is the number's shortest text, it
// stores the kind that text stores in every column, and a numeric column gets the value
// itself, also where the engine reading the text back would miss it by a unit in the last place.
TEST(LiteralInsert, DoublesStoreTheirValueAndReadAsTheirShortestText)
{
    std::vector<double> values = {0.0, -0.0, 8.0, -3.0, 0.5, -0.25, 0.1 + 0.2, 123.456789012345, 1e-7, 1e20, -1e20,
                                  100000.0, 10000.0, 1200000.0, 12000000.0, -1e6, 9007199254740992.0,
                                  9007199254740994.0, 49.07771349992748, 1.0 / 3, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    QRandomGenerator rng(7);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::round(rng.bounded(1e9)) * std::pow(10.0, rng.bounded(9)));
        values.push_back(rng.bounded(1000.0) * rng.bounded(10.0));
    }
    for (double d : values) {
        db::LiteralList l;
        l.appendDouble(d);
        ASSERT_EQ(l.text(), QString::number(d, 'g', QLocale::FloatingPointShortest)) << d;
    }

    TestAppDir app;
    const QString columns = "id integer primary key, i INTEGER, r REAL, t TEXT, nm NUMERIC, u, "
                            "nn REAL NOT NULL ON CONFLICT REPLACE DEFAULT 0";
    app.exec("create table listed(" + columns + "); create table plain(" + columns + ")");
    db::Connection c(DbConnDefName);
    int id = 0;
    for (int k = 0; k < 20; ++k) // the finite ones
        for (const QString col : {"i", "r", "t", "nm", "u", "nn"}) {
            ++id;
            db::LiteralList l;
            l.appendDouble(values[k]);
            db::InsertLiteralList(c, "listed", col + ",id", l, {id});
            c.exec("insert into plain(id," + col + ")values(" + QString::number(id) + "," + l.text() + ")");
            const QString pick = "select typeof(" + col + ")||':'||" + col + " from %1 where id=" + QString::number(id);
            EXPECT_EQ(c.scalar(pick.arg("listed")), c.scalar(pick.arg("plain"))) << col.toStdString() << " " << values[k];
        }
    const qint64 last = id + 1;
    db::LiteralList l;
    l.appendDouble(49.07771349992748);
    db::InsertLiteralList(c, "listed", "r,id", l, {last});
    EXPECT_EQ(c.scalar("select r from listed where id=?1", {last}).toDouble(), 49.07771349992748);
    // Rows of values going in several to a statement store the same values.
    app.exec("create table together(id integer primary key, r REAL, nm NUMERIC); create table alone(id integer primary "
             "key, r REAL, nm NUMERIC)");
    QList<db::LiteralList> lists(20);
    QList<const db::LiteralList *> rows;
    QList<qint64> keys;
    for (int k = 0; k < 20; ++k) {
        lists[k].appendDouble(values[k]);
        lists[k].appendDouble(values[(k + 7) % 20]);
        rows << &lists[k];
        keys << k + 1;
        db::InsertLiteralList(c, "alone", "r,nm,id", lists[k], {k + 1});
    }
    EXPECT_EQ(db::InsertLiteralLists(c, "together", "r,nm,id", rows, keys), 20);
    EXPECT_EQ(c.scalar("select count(*) from together t join alone a on a.id=t.id and a.r=t.r and a.nm=t.nm and "
                       "typeof(a.r)=typeof(t.r) and typeof(a.nm)=typeof(t.nm)").toInt(), 20);
}

// Rows handed together go in several to a statement: each must store what it stores alone, in
// runs of every length, around rows that cannot be bound.
TEST(LiteralInsert, RowsInsertedTogetherStoreWhatEachStoresAlone)
{
    TestAppDir app;
    const QString columns = "id integer primary key, i INTEGER, r REAL, t TEXT, nm NUMERIC, u, bl, bill INTEGER";
    app.exec("create table together(" + columns + "); create table alone(" + columns + ")");
    // A text or untyped column takes no fraction bound (it keeps the number's own text).
    const QStringList anyLiteral = {"12", "-0.5", "'it''s 混凝土 𠮷'", "null", "1e3", "''", "9223372036854775808", "'7'", "0.1", "-0"};
    const QStringList textLiteral = {"'it''s 混凝土 𠮷'", "null", "''", "'7'", "12", "-3", "' 0.5 '"};
    const int count = 23;
    QList<db::LiteralList> lists(count);
    QList<qint64> keys;
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 5; ++k) {
            const QStringList &from = k == 2 || k == 4 ? textLiteral : anyLiteral;
            appendAsCaller(lists[r], from[(r + 3 * k) % from.size()]);
        }
        if (r == 8 || r == 9 || r == 17)
            lists[r].appendNumber(u"1+2"); // no literal: this row goes in as text
        else
            appendAsCaller(lists[r], "null");
        keys << 40 << r + 1; // the bill and the row's own key follow its items
    }
    db::Connection c(DbConnDefName);
    QList<const db::LiteralList *> rows;
    int alone = 0;
    for (int r = 0; r < count; ++r) {
        rows << &lists[r];
        alone += db::InsertLiteralList(c, "alone", "i,r,t,nm,u,bl,bill,id", lists[r], {40, r + 1}) ? 1 : 0;
    }
    EXPECT_EQ(db::InsertLiteralLists(c, "together", "i,r,t,nm,u,bl,bill,id", rows, keys), alone);
    EXPECT_EQ(alone, count - 3); // runs of 8, 7 and 5 rows between the three text rows
    const QString all = "select group_concat(id||':'||typeof(i)||quote(i)||typeof(r)||quote(r)||typeof(t)||quote(t)||"
                        "typeof(nm)||quote(nm)||typeof(u)||quote(u)||typeof(bl)||quote(bl)||bill,'|') from (select * from ";
    EXPECT_EQ(c.scalar(all + "together order by id)").toString(), c.scalar(all + "alone order by id)").toString());
    EXPECT_EQ(c.scalar("select count(*) from together").toInt(), count);
    // A failing row fails its statement as a whole.
    const QList<qint64> secondTaken = {41, 100, 41, 1};
    EXPECT_THROW(db::InsertLiteralLists(c, "together", "i,r,t,nm,u,bl,bill,id", {rows.constData(), 2}, secondTaken),
                 db::DbError);
    EXPECT_EQ(c.scalar("select count(*) from together where bill=41").toInt(), 0);
}

TEST(LiteralInsert, ListTextIsTheLiteralTextItStandsFor)
{
    db::LiteralList l;
    l.appendInteger(-9223372036854775807LL - 1);
    l.appendNumber(u"-0.5");
    l.appendText(u"O'Neil 混凝土");
    l.appendNull();
    l.appendText(u"");
    l.appendNumber(u"1e+20");
    l.appendInteger(7);
    EXPECT_EQ(l.size(), 7);
    const QString text = "-9223372036854775808,-0.5,'O''Neil 混凝土',null,'',1e+20,7";
    EXPECT_EQ(l.text(), text);
    QList<db::Literal> split;
    ASSERT_TRUE(db::SplitLiterals(text, split));
    EXPECT_EQ(split.size(), l.size());
}

TEST(LiteralInsert, SplitsLiteralListsAndRefusesAnythingElse)
{
    QList<db::Literal> out;
    ASSERT_TRUE(db::SplitLiterals(" 12 ,'a,''b''', null,-0.5 ,'' ", out));
    ASSERT_EQ(out.size(), 5);
    const char kinds[] = {'i', 't', '0', 'n', 't'};
    const char *texts[] = {"12", "a,'b'", "", "-0.5", ""};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(out[k].kind, kinds[k]) << k;
        EXPECT_EQ(out[k].text, QString::fromUtf8(texts[k])) << k;
    }
    for (const char *bad : {"", "1,", ",1", "'open", "1 2", "nullx", "abs(1)", "1.", ".5", "1e", "--1", "'a'||'b'", "12吨", "1\u3000,2"})
        EXPECT_FALSE(db::SplitLiterals(QString::fromUtf8(bad), out)) << bad;
}

TEST(LiteralInsert, ErrorsAreThoseOfTheTextStatement)
{
    TestAppDir app;
    app.exec("create table k(id integer primary key, n text not null)");
    db::Connection c(DbConnDefName);
    db::InsertLiteralRow(c, "k", "id,n", "1,'a'");
    EXPECT_THROW(db::InsertLiteralRow(c, "k", "id,n", "1,'b'"), db::DbError);     // duplicate key
    EXPECT_THROW(db::InsertLiteralRow(c, "k", "id,n", "2,null"), db::DbError);    // not null
    EXPECT_THROW(db::InsertLiteralRow(c, "k", "id,n", "3"), db::DbError);         // too few values
    EXPECT_THROW(db::InsertLiteralRow(c, "k", "id,nosuch", "4,'x'"), db::DbError); // no such column
    EXPECT_THROW(db::InsertLiteralRow(c, "nosuch", "id", "5"), db::DbError);
    EXPECT_EQ(c.scalar("select group_concat(id||n) from k").toString(), "1a");
}

} // namespace
