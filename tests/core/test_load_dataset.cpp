#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/load_dataset.h"
#include "log_reader.h"
#include "platform/db/mem_table.h"
#include "test_env.h"

namespace {

class LoadDataSetTest : public ::testing::Test
{
protected:
    TestAppDir app;
    db::MemTable t;
    void SetUp() override
    {
        PageSize = 30;
        QString sql = "insert into aa_unit(unitid,name) values";
        for (int i = 1; i <= 61; ++i)
            sql += QString("%1(%2,'u%3')").arg(i > 1 ? "," : "").arg(1000 + i).arg(i, 3, 10, QChar('0'));
        app.exec("delete from aa_unit");
        app.exec(sql);
    }
};

TEST_F(LoadDataSetTest, PagedCountsAndPages)
{
    struct Case { QString cond; int page; int rows; int count; int pages; QString first; };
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
    LoadDataSet(t, 0, "aa_unit", "name", "name desc", 1, "unitid<=1005");
    EXPECT_EQ(t.rowCount(), 5);
    EXPECT_EQ(RecordCount.load(), 5);
    EXPECT_EQ(PageCount.load(), 1);
    EXPECT_EQ(t.value(0, "name").toString(), "u005");

    LoadDataSet(t, 0, "aa_unit", "name", "name", 1, "unitid<0");
    EXPECT_EQ(RecordCount.load(), 0);
    EXPECT_EQ(PageCount.load(), 0);

    LoadDataSet(t, 2, "aa_unit", "*", "this order is not used", 1, "");
    EXPECT_EQ(t.rowCount(), 61);
    EXPECT_EQ(RecordCount.load(), 0);
    EXPECT_EQ(PageCount.load(), 0);
    EXPECT_GT(t.fieldCount(), 2); // structure replaced by the new result's columns
}

TEST_F(LoadDataSetTest, FailuresAreLoggedWithTheStatement)
{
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
    app.exec("insert into aa_place(placeid,name) values(9001,'u001'),(9002,'u001'),(9003,'u002')");
    const QString source = "(aa_unit u left join aa_place p on p.name=u.name)";
    LoadDataSet(t, 1, source, "u.unitid,p.placeid", "u.unitid", 1, "");
    EXPECT_EQ(RecordCount.load(), 62);
    // A join to a unique key the condition does not use cannot change the count.
    LoadDataSet(t, 1, SaleListFrom, SaleListFields, "saleid desc", 1, "b.billdate>='2024-01-01'");
    EXPECT_EQ(RecordCount.load(), app.scalar("select count(*) from ss_sale where billdate>='2024-01-01'").toInt());
    LoadDataSet(t, 1, source, "u.unitid,p.placeid", "u.unitid", 3, "p.placeid is null");
    EXPECT_EQ(RecordCount.load(), 59);
    EXPECT_EQ(t.rowCount(), 0) << "page 3 of 59 rows is empty";
    LoadDataSet(t, 1, source, "u.unitid,p.placeid", "u.unitid", 2, "p.placeid is null");
    EXPECT_EQ(t.rowCount(), 29);
}

} // namespace
