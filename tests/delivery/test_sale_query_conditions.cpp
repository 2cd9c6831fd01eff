/*
 * Checks the SQL conditions behind the sale list's search box and its date tree. The first tests
 * compare the condition text itself; the fixture's tests run the conditions on a small set of
 * notes and compare the bill codes found. A search condition is built first and then passed to the
 * tree step, which appends its own part, and the result goes to the list query. The error log is
 * read at the end of the database tests, so a statement that failed on the way is noticed.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "core/date_presets.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "delivery/logic/sale_query_conditions.h"
#include "delivery_fixture.h"
#include "platform/db/mem_table.h"
#include "test_env.h"

namespace {

// The two-argument arg fills both places in one pass, so a percent sign inside t is not taken for
// a place marker. The text must come in already escaped, as it is inserted unchanged.
QString like(const char *c, const char *t) { return QString(" b.%1 like '%%2%' escape '\\'").arg(c, t); }

TEST(SaleQueryConditions, SearchBoxItems)
{
    // mid(1) drops the leading space that a condition has when it stands alone. The fuzzy search
    // covers thirteen columns, and op_name and carno_index are not among them.
    QStringList terms;
    for (const char *c : {"billcode", "billdate", "kh_name", "sgdw_name", "sgbw_name", "sgfs_name", "goodsname",
                          "qddj_name", "tld_name", "carno_name", "driver_name", "scx_name", "m_remark"})
        terms << like(c, "x").mid(1);
    const QString fuzzy = " (" + terms.join(" or ") + ")";
    struct Case { int item; QString text; bool load; QString condition; };
    const Case cases[] = {
        {0, "x", true, fuzzy},
        {1, "SH01", true, like("billcode", "SH01")},
        {2, "2026-03", true, like("billdate", "2026-03")},
        {3, "王", true, like("op_name", "王")},
        {4, "城南", true, like("kh_name", "城南")},
        {5, "一建", true, like("sgdw_name", "一建")},
        {6, "浙A",
         true,
         " (" + like("carno_name", "浙A").mid(1) + " or " + like("driver_name", "浙A").mid(1) + " or "
             + like("carno_index", "浙A").mid(1) + ")"},
        {7, "泵", true, like("m_remark", "泵")},
        {8, "泵", false, "CUR"},               // 显示全部 with a text does nothing
        {-1, "泵", true, "CUR"},               // no item: the condition stays, the list reloads
        {4, "", true, " 1=1"},                 // an empty text resets the search
        {8, "", true, " 1=1"},
        {4, "O'Neil", true, like("kh_name", "O''Neil")},
        {1, "'", true, like("billcode", "''")},
        {1, "5%_\\", true, like("billcode", "5\\%\\_\\\\")},
    };
    for (const Case &c : cases) {
        const SaleSearchOutcome o = SaleSearchCondition(c.item, c.text, "CUR");
        EXPECT_EQ(o.load, c.load) << c.item << " " << c.text.toStdString();
        EXPECT_EQ(o.condition, c.condition) << c.item << " " << c.text.toStdString();
    }
}

TEST(SaleQueryConditions, DateNodeIsAddedUnlessRoot)
{
    // The root node has an empty text and returns the condition untouched, leading space included.
    EXPECT_EQ(SaleListCondition("1=1", ""), "1=1");
    EXPECT_EQ(SaleListCondition(" 1=1", "已作废"), " 1=1 and billstate=2");
    EXPECT_EQ(SaleListCondition("1=1", "今日"), "1=1 and " + DatePresetCondition("今日", "billdate"));
}

class SaleQueryListTest : public ::testing::Test
{
protected:
    TestAppDir app;
    db::MemTable list;
    // Initialised when the fixture is constructed, so it holds the value from before SetUp changes
    // the global; TearDown puts it back.
    int savedPageSize = PageSize;

    void SetUp() override
    {
        PageSize = 30;
        // Dates are relative to the current day, so that 今日 and 去年 find the same notes whenever
        // the test runs. One year back always falls in the previous calendar year.
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        const QString lastYear = QDate::currentDate().addYears(-1).toString("yyyy-MM-dd");
        app.exec("insert into aa_company(companyid,name,sgdw_name,t_g_qty,t_c_qty) values(41,'城南工地','公司甲',20,2)");
        app.exec("insert into aa_carno(carnoid,name,driver) values(61,'浙A12345','张')");
        app.exec("insert into ss_sale(saleid,billcode,billdate,billstate,op_name,companyid,kh_name,sgdw_name,"
                 "carno_name,driver_name,carno_index,m_remark,c_g_qty) values"
                 "(901,'SH-901','" + today + "',0,'小李',41,'城南工地','一建','浙A12345','张师傅','3','泵送',8),"
                 "(902,'SH-902','" + today + "',2,'老王',41,'城南工地','O''Neil 建设','浙B777','李','1','',12),"
                 "(903,'SH-903','" + lastYear + "',0,'小李',0,'临时','二建','','','','',6)");
    }
    void TearDown() override { PageSize = savedPageSize; }

    // Returns the codes of the first page, highest saleid first, which is the order of the
    // expected lists. The rows stay in the list member, so a test can go on to read other columns.
    QStringList load(const QString &condition)
    {
        LoadDataSet(list, 1, SaleListFrom, SaleListFields, "saleid desc", 1, condition);
        QStringList codes;
        for (int r = 0; r < list.rowCount(); ++r)
            codes << list.value(r, "billcode").toString();
        return codes;
    }
};

TEST_F(SaleQueryListTest, EveryConditionRunsOnTheList)
{
    const QString presets[] = {"", "今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年", "已作废"};
    const QString texts[] = {"", "建", "O'Neil", "2026-", "%_"};
    // Ten items, five texts and ten tree nodes make 500 statements. Items −1 and 8 have no column
    // of their own and are included on purpose.
    for (int item = -1; item <= 8; ++item)
        for (const QString &text : texts) {
            const QString search = SaleSearchCondition(item, text, "1=1").condition;
            for (const QString &preset : presets) {
                const QString cond = SaleListCondition(search, preset);
                load(cond);
                // Only whether the statement ran matters here, not the rows it found. The fatal
                // assert stops at the first bad condition and prints it.
                ASSERT_TRUE(list.isActive()) << cond.toStdString();
            }
        }
    EXPECT_EQ(readTodayErrorLog(), QString());
}

TEST_F(SaleQueryListTest, ConditionsSelectTheRightNotes)
{
    // Every search starts from 1=1, so a case depends on its own item and text and not on the case
    // before it.
    auto search = [](int item, const QString &text) { return SaleSearchCondition(item, text, "1=1").condition; };
    struct Case { QString condition; QStringList codes; };
    const Case cases[] = {
        {SaleListCondition("1=1", ""), {"SH-903", "SH-902", "SH-901"}},
        {SaleListCondition("1=1", "今日"), {"SH-902", "SH-901"}},
        {SaleListCondition("1=1", "已作废"), {"SH-902"}},
        {SaleListCondition("1=1", "去年"), {"SH-903"}},
        {SaleListCondition(search(5, "一建"), "今日"), {"SH-901"}},
        {SaleListCondition(search(5, "O'Neil"), ""), {"SH-902"}},
        {SaleListCondition(search(6, "张"), ""), {"SH-901"}},   // driver, not the vehicle's row
        {SaleListCondition(search(0, "泵送"), ""), {"SH-901"}},
        {SaleListCondition(search(3, "小李"), ""), {"SH-903", "SH-901"}},
        {SaleListCondition(search(2, QDate::currentDate().toString("yyyy-MM")), ""), {"SH-902", "SH-901"}},
        {SaleListCondition(search(1, "SH-90"), "今日"), {"SH-902", "SH-901"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(load(c.condition), c.codes) << c.condition.toStdString();
    // RecordCount belongs to the latest load, so this 2 is the result of the last case above; a
    // new last case would change it.
    EXPECT_EQ(RecordCount.load(), 2);

    // The running figures of the list: non-voided notes of the project up to this one.
    load("b.saleid=901");
    // Note 902 of the same project adds nothing to these figures: it is voided and its key is
    // higher. That leaves 8 and one load.
    EXPECT_EQ(list.value(0, "by_t_b_g_qty").toDouble(), 8);
    EXPECT_EQ(list.value(0, "by_t_b_c_qty").toInt(), 1);
    EXPECT_EQ(list.value(0, "by_t_g_qty").toDouble(), 20);
    EXPECT_EQ(readTodayErrorLog(), QString());
}

TEST_F(SaleQueryListTest, SearchTextsMatchLiterally)
{
    // SQL literals have no backslash escapes, so after the C++ escapes the stored names are D:\项目
    // and 百分\%号. The names come in near pairs, such as 50% and 500, so that an unescaped wildcard
    // would find one note too many.
    app.exec("insert into ss_sale(saleid,billcode,billdate,kh_name) values"
             "(911,'SH-911','2024-01-01','折扣50%工地'),(912,'SH-912','2024-01-01','折扣500工地'),"
             "(913,'SH-913','2024-01-01','A_区'),(914,'SH-914','2024-01-01','AB区'),"
             "(915,'SH-915','2024-01-01','D:\\项目'),(916,'SH-916','2024-01-01','D:项目'),"
             "(917,'SH-917','2024-01-01','百分\\%号')");
    struct Case { QString text; QStringList codes; };
    // Without escaping, % would find every note that has a project name, and A_ would find SH-914
    // as well as SH-913.
    const Case cases[] = {
        {"%", {"SH-917", "SH-911"}},
        {"50%", {"SH-911"}},
        {"_", {"SH-913"}},
        {"A_", {"SH-913"}},
        {"\\", {"SH-917", "SH-915"}},
        {"D:\\", {"SH-915"}},
        {"\\%", {"SH-917"}},
        {"%_", {}},
        {"O'Neil", {}},     // in the builder, not the project
        {"折扣5", {"SH-912", "SH-911"}},
        {"ab", {"SH-914"}}, // letters still match in either case
    };
    for (const Case &c : cases) {
        const QString project = SaleSearchCondition(SaleSearchProject, c.text, "1=1").condition;
        EXPECT_EQ(load(SaleListCondition(project, "")), c.codes) << c.text.toStdString();
    }
    // Every search item and the fuzzy search escape the same way.
    const QString fuzzy = SaleSearchCondition(SaleSearchFuzzy, "50%", "1=1").condition;
    // The fuzzy search includes the project name, so it finds the 50% note and must leave out the
    // one with 500.
    EXPECT_EQ(load(SaleListCondition(fuzzy, "")), QStringList{"SH-911"});
    // The same text that found no project finds SH-902 here, whose stored builder name contains a
    // single quote.
    const QString builder = SaleSearchCondition(SaleSearchBuilder, "O'Neil", "1=1").condition;
    EXPECT_EQ(load(SaleListCondition(builder, "")), QStringList{"SH-902"});
    EXPECT_EQ(readTodayErrorLog(), QString());
}

} // namespace
