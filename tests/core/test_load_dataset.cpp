/*
 * Loads known rows through LoadDataSet and compares the rows, counts and error log with figures
 * worked out by hand or by a plain query. The mode argument picks paged (1), plain (0) or
 * unordered (2) loading. PageSize is a global that each fixture sets in SetUp before the first
 * load; RecordCount and PageCount are globals too, so they are read right after the load that set
 * them. The second fixture adds a ListPageCache, which carries a search's findings from one page
 * to the next.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/load_dataset.h"
#include "log_reader.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "test_env.h"

namespace {

// 61 rows at 30 a page make pages of 30, 30 and 1, so full pages and a short last one are both
// covered.
class LoadDataSetTest : public ::testing::Test
{
protected:
    TestAppDir app;
    db::MemTable t;
    void SetUp() override
    {
        PageSize = 30;
        QString sql = "insert into aa_unit(unitid,name) values";
        // Row i=1 becomes (1001,'u001') without a leading comma. Padding the names to three digits
        // makes their text order the same as the key order.
        for (int i = 1; i <= 61; ++i)
            sql += QString("%1(%2,'u%3')").arg(i > 1 ? "," : "").arg(1000 + i).arg(i, 3, 10, QChar('0'));
        app.exec("delete from aa_unit");
        app.exec(sql);
    }
};

TEST_F(LoadDataSetTest, PagedCountsAndPages)
{
    struct Case { QString cond; int page; int rows; int count; int pages; QString first; };
    // 60 rows fill exactly two pages and must not yield an empty third one; no rows give 0 pages,
    // not 1.
    const Case cases[] = {
        {"", 1, 30, 61, 3, "u001"},
        {"", 2, 30, 61, 3, "u031"},
        {"", 3, 1, 61, 3, "u061"},
        {"unitid<=1060", 2, 30, 60, 2, "u031"},
        {"unitid<0", 1, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        LoadCounts own;
        LoadDataSet(t, 1, "aa_unit", "unitid,name", "name asc", c.page, c.cond, &own);
        EXPECT_EQ(t.rowCount(), c.rows) << c.cond.toStdString() << " page " << c.page;
        EXPECT_EQ(RecordCount.load(), c.count);
        EXPECT_EQ(PageCount.load(), c.pages);
        EXPECT_EQ(own.recordCount, c.count);
        EXPECT_EQ(own.pageCount, c.pages);
        EXPECT_TRUE(t.isActive());
        if (c.rows) {
            EXPECT_EQ(t.value(0, "name").toString(), c.first);
        }
    }
}

TEST_F(LoadDataSetTest, PlainAndUnorderedModes)
{
    // In mode 0 the count is the number of rows loaded, and PageCount is 1 with rows and 0
    // without.
    LoadDataSet(t, 0, "aa_unit", "name", "name desc", 1, "unitid<=1005");
    EXPECT_EQ(t.rowCount(), 5);
    EXPECT_EQ(RecordCount.load(), 5);
    EXPECT_EQ(PageCount.load(), 1);
    EXPECT_EQ(t.value(0, "name").toString(), "u005");

    LoadDataSet(t, 0, "aa_unit", "name", "name", 1, "unitid<0");
    EXPECT_EQ(RecordCount.load(), 0);
    EXPECT_EQ(PageCount.load(), 0);

    // The order text is not valid SQL, so using it would fail the statement. In this mode both
    // counts read 0 although 61 rows are loaded.
    LoadDataSet(t, 2, "aa_unit", "*", "this order is not used", 1, "");
    EXPECT_EQ(t.rowCount(), 61);
    EXPECT_EQ(RecordCount.load(), 0);
    EXPECT_EQ(PageCount.load(), 0);
    EXPECT_GT(t.fieldCount(), 2); // structure replaced by the new result's columns
}

TEST_F(LoadDataSetTest, FailuresAreLoggedWithTheStatement)
{
    // The empty condition appears in the logged statement as 1=1. A failed load leaves the table
    // inactive and without rows.
    LoadDataSet(t, 0, "aa_unit", "nosuchcol", "name", 1, "");
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(RecordCount.load(), 0);
    QString log = readTodayErrorLog();
    EXPECT_TRUE(log.contains("[A_10000] [0_-1_0] ")) << log.toStdString();
    EXPECT_TRUE(log.contains("(select nosuchcol from aa_unit where 1=1 order by name)")) << log.toStdString();

    // Paged: the count does not use the field list, so the counts stand while the page fails.
    LoadDataSet(t, 1, "aa_unit", "nosuchcol", "name", 1, "");
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(RecordCount.load(), 61);
    EXPECT_EQ(PageCount.load(), 3);
}

} // namespace

namespace {

TEST_F(LoadDataSetTest, CountsFollowJoinsThatRepeatRows)
{
    // Two places share a unit's name: the list shows that unit twice, and so must the count.
    app.exec("delete from aa_place");
    // u001 matches two places, u002 one and the other 59 units none; the left join keeps those
    // with a null placeid, so 2+1+59 = 62 rows.
    app.exec("insert into aa_place(placeid,name) values(9001,'u001'),(9002,'u001'),(9003,'u002')");
    const QString source = "(aa_unit u left join aa_place p on p.name=u.name)";
    LoadDataSet(t, 1, source, "u.unitid,p.placeid", "u.unitid", 1, "");
    EXPECT_EQ(RecordCount.load(), 62);
    // A join to a unique key the condition does not use cannot change the count.
    LoadDataSet(t, 1, SaleListFrom, SaleListFields, "saleid desc", 1, "b.billdate>='2024-01-01'");
    EXPECT_EQ(RecordCount.load(), app.scalar("select count(*) from ss_sale where billdate>='2024-01-01'").toInt());
    // The 59 units without a place fill a page of 30 and one of 29. Page 3 lies past the end, yet
    // the count still holds.
    LoadDataSet(t, 1, source, "u.unitid,p.placeid", "u.unitid", 3, "p.placeid is null");
    EXPECT_EQ(RecordCount.load(), 59);
    EXPECT_EQ(t.rowCount(), 0) << "page 3 of 59 rows is empty";
    LoadDataSet(t, 1, source, "u.unitid,p.placeid", "u.unitid", 2, "p.placeid is null");
    EXPECT_EQ(t.rowCount(), 29);
}

} // namespace

namespace {

// Delivery notes for the paged list: keys with gaps, dates with many ties and some nulls,
// voided notes, texts to search.
class PagedListTest : public ::testing::Test
{
protected:
    TestAppDir app;
    db::MemTable t;
    // Read while the fixture is constructed, before SetUp overwrites the global, so that TearDown
    // can put it back.
    int savedPageSize = PageSize;

    void SetUp() override
    {
        PageSize = 7;
        QStringList rows;
        for (int i = 1; i <= 96; ++i) {
            // Eight notes get no date and the other 88 fall evenly on four days, 22 each. At 7 a
            // page, runs of equal dates cross page borders.
            const QString date = i % 11 == 0 ? QStringLiteral("null") : QString("'2024-03-0%1'").arg(1 + i % 4);
            rows << QString("(%1,%2,%3,'SH%4','工地%5','%6',%7)")
                        .arg(i * 3 + i % 2)
                        .arg(date)
                        .arg(i % 7 == 0 ? 2 : 0)
                        .arg(i % 5)
                        .arg(i % 13)
                        .arg(i % 9 == 0 ? "甲" : i % 31 == 0 ? "乙" : "")
                        .arg(i % 6);
        }
        app.exec("insert into ss_sale(saleid,billdate,billstate,billcode,kh_name,m_remark,c_g_qty) values "
                 + rows.join(','));
    }
    void TearDown() override { PageSize = savedPageSize; }

    // Keys of the whole list by the plain query, ties in the key's order.
    QVector<qint64> reference(const QString &order, const QString &cond)
    {
        // The key takes the last direction in the order text: "billdate desc, billcode asc" breaks
        // ties by ascending key. Without the key, tied rows would have no fixed order to compare
        // pages by.
        const QString dir = order.endsWith(QLatin1String("desc")) ? " desc" : " asc";
        db::Connection c(DbConnDefName);
        const db::ResultSet rs = c.query("select b.saleid from " + SaleListFrom + " where "
                                         + (cond.isEmpty() ? QStringLiteral("1=1") : cond) + " order by " + order
                                         + ", b.saleid" + dir);
        QVector<qint64> keys;
        for (const db::Row &r : rs.rows)
            keys << r.value(0).toLongLong();
        return keys;
    }
    QVector<qint64> page(const QString &order, const QString &cond, int pageNo, ListPageCache *cache,
                         LoadCounts *counts)
    {
        LoadDataSet(t, 1, SaleListFrom, "b.saleid", order, pageNo, cond, counts, cache);
        QVector<qint64> keys;
        for (int r = 0; r < t.rowCount(); ++r)
            keys << t.value(r, "saleid").toLongLong();
        return keys;
    }
};

TEST_F(PagedListTest, PagesFoundThroughTheirKeysAreThePlainQuerysPages)
{
    const QString orders[] = {"saleid desc", "b.saleid asc", "billdate desc", "b.billdate asc", "c_g_qty desc",
                              "billdate desc, billcode asc", "b.billstate asc, b.billdate desc"};
    const QString conds[] = {"", " 1=1 and (1=1)", "b.billdate>='2024-03-02' and b.billdate<'2024-03-04'", "billstate=2",
                             "b.kh_name like '%工地1%'", "b.m_remark like '%甲%'", "b.m_remark like '%乙%'",
                             "b.saleid<0"};
    // Second round: one note far above the others, so few keys match for the table's size and
    // the keys are left to the database's own plan.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            app.exec("insert into ss_sale(saleid,billdate,kh_name) values(5000000,'2024-03-02','工地1')");
        for (const QString &order : orders)
            for (const QString &cond : conds) {
                const QVector<qint64> all = reference(order, cond);
                // Rounds up: 96 notes at 7 a page give (96+6)/7 = 14 pages, no notes give 0.
                const int pages = int((all.size() + PageSize - 1) / PageSize);
                auto expected = [&](int p) { return all.mid(qint64(p - 1) * PageSize, PageSize); };
                // Each visit: fresh jumps, a walk forward, a walk back from the last page, jumps.
                QVector<QVector<int>> visits;
                for (int p : {1, 2, pages / 2 + 1, pages, pages + 1})
                    visits << QVector<int>{p};
                QVector<int> forward, back;
                for (int p = 1; p <= pages; ++p) {
                    forward << p;
                    back.prepend(p);
                }
                // With 14 pages the last visit goes 1, 14, 8, 7, 9, 2, mixing long jumps with
                // single steps.
                visits << forward << back << QVector<int>{1, pages, pages / 2 + 1, pages / 2, pages / 2 + 2, 2};
                for (const QVector<int> &visit : visits) {
                    // The cache lives through one visit: single-page visits start with nothing
                    // known, while the walks build on pages loaded before.
                    ListPageCache cache;
                    for (int p : visit) {
                        // With no match pages is 0, and with a single page pages/2 is 0, so a
                        // visit can name page 0.
                        if (p < 1)
                            continue;
                        LoadCounts counts;
                        EXPECT_EQ(page(order, cond, p, &cache, &counts), expected(p))
                            << "round " << round << ", order " << order.toStdString() << ", cond "
                            << cond.toStdString() << ", page " << p;
                        EXPECT_EQ(counts.recordCount, all.size());
                        EXPECT_EQ(counts.pageCount, pages);
                    }
                }
            }
    }
    EXPECT_EQ(readTodayErrorLog(), QString());
}

// A search that no index narrows down and few rows match keeps its matches: page turns show
// the rows it counted, in its order, even after a note was added that it would match now.
TEST_F(PagedListTest, FewMatchesAreKeptByTheirKeys)
{
    app.exec("insert into ss_sale(saleid,billdate,kh_name) values(5000000,'2024-03-02','工地1')");
    const QString cond = "b.kh_name like '%工地1%'";
    for (const QString &order : {QStringLiteral("saleid desc"), QStringLiteral("b.saleid asc")}) {
        // Taken before the extra notes go in: 29 of the 96 notes contain 工地1 and the far one makes
        // 30, so 5 pages.
        const QVector<qint64> all = reference(order, cond);
        const int pages = int((all.size() + PageSize - 1) / PageSize);
        ASSERT_GE(pages, 3);
        ListPageCache cache;
        LoadCounts counts;
        EXPECT_EQ(page(order, cond, 2, &cache, &counts), all.mid(PageSize, PageSize)) << order.toStdString();
        // Key 6000000 sorts above every note and key 1 below the lowest, 4. In either order one of
        // them would come first and shift the pages if the search ran again.
        app.exec("insert into ss_sale(saleid,billdate,kh_name) values(6000000,'2024-03-02','工地1'),"
                 "(1,'2024-03-02','工地1')");
        for (int p : {1, pages, 2, pages - 1}) {
            EXPECT_EQ(page(order, cond, p, &cache, &counts), all.mid(qint64(p - 1) * PageSize, PageSize))
                << order.toStdString() << ", page " << p;
            EXPECT_EQ(counts.recordCount, all.size());
        }
        app.exec("delete from ss_sale where saleid in (6000000,1)");
    }
    EXPECT_EQ(readTodayErrorLog(), QString());
}

TEST_F(PagedListTest, CountIsKeptWhilePagingTheSameSearch)
{
    const QString cond = "b.billdate='2024-03-02'";
    const int before = app.scalar("select count(*) from ss_sale where billdate='2024-03-02'").toInt();
    ListPageCache cache;
    LoadCounts counts;
    page("saleid desc", cond, 1, &cache, &counts);
    EXPECT_EQ(counts.recordCount, before);
    // Key 999 is above the others, and counting again would give 23 instead of 22.
    app.exec("insert into ss_sale(saleid,billdate) values(999,'2024-03-02')");
    page("saleid desc", cond, 2, &cache, &counts);
    EXPECT_EQ(counts.recordCount, before) << "page turns keep the search's count";
    EXPECT_EQ(RecordCount.load(), before);
    // Another condition is another search; a reset cache counts again.
    page("saleid desc", "b.billdate>='2024-03-02'", 1, &cache, &counts);
    EXPECT_EQ(counts.recordCount, app.scalar("select count(*) from ss_sale where billdate>='2024-03-02'").toInt());
    // The other condition took over the cache, so coming back to the first one counts afresh and
    // finds the added note.
    page("saleid desc", cond, 1, &cache, &counts);
    EXPECT_EQ(counts.recordCount, before + 1);
    app.exec("delete from ss_sale where saleid=999");
    // The condition is the one just loaded, so without the reset the count of 23 would be kept.
    cache.reset();
    EXPECT_EQ(page("saleid desc", cond, 1, &cache, &counts), reference("saleid desc", cond).mid(0, 7));
    EXPECT_EQ(counts.recordCount, before);
}

} // namespace
