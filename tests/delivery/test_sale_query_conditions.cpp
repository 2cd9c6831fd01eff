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

QString like(const char *c, const char *t) { return QString(" b.%1 like '%%2%'").arg(c, t); }

TEST(SaleQueryConditions, SearchBoxItems)
{
    const QString fuzzy =
        " (b.billcode like '%x%' or b.billdate like '%x%' or b.kh_name like '%x%' or b.sgdw_name like "
        "'%x%' or b.sgbw_name like '%x%' or b.sgfs_name like '%x%' or b.goodsname like '%x%' or "
        "b.qddj_name like '%x%' or b.tld_name like '%x%' or b.carno_name like '%x%' or "
        "b.driver_name like '%x%' or b.scx_name like '%x%' or b.m_remark like '%x%')";
    struct Case { int item; QString text; bool load; QString condition; };
    const Case cases[] = {
        {0, "x", true, fuzzy},
        {1, "SH01", true, " b.billcode like '%SH01%'"},
        {2, "2026-03", true, like("billdate", "2026-03")},
        {3, "王", true, like("op_name", "王")},
        {4, "城南", true, like("kh_name", "城南")},
        {5, "一建", true, like("sgdw_name", "一建")},
        {6, "浙A",
         true,
         " (b.carno_name like '%浙A%' or b.driver_name like '%浙A%' or b.carno_index like '%浙A%')"},
        {7, "泵", true, like("m_remark", "泵")},
        {8, "泵", false, "CUR"},               // 显示全部 with a text does nothing
        {-1, "泵", true, "CUR"},               // no item: the condition stays, the list reloads
        {4, "", true, " 1=1"},                 // an empty text resets the search
        {8, "", true, " 1=1"},
        {4, "O'Neil", true, " b.kh_name like '%O''Neil%'"},
        {1, "'", true, " b.billcode like '%''%'"},
    };
    for (const Case &c : cases) {
        const SaleSearchOutcome o = SaleSearchCondition(c.item, c.text, "CUR");
        EXPECT_EQ(o.load, c.load) << c.item << " " << c.text.toStdString();
        EXPECT_EQ(o.condition, c.condition) << c.item << " " << c.text.toStdString();
    }
}

TEST(SaleQueryConditions, DateNodeIsAddedUnlessRoot)
{
    EXPECT_EQ(SaleListCondition("1=1", ""), "1=1");
    EXPECT_EQ(SaleListCondition(" 1=1", "已作废"), " 1=1 and billstate=2");
    EXPECT_EQ(SaleListCondition("1=1", "今日"), "1=1 and " + DatePresetCondition("今日", "billdate"));
}

class SaleQueryListTest : public ::testing::Test
{
protected:
    TestAppDir app;
    db::MemTable list;
    int savedPageSize = PageSize;

    void SetUp() override
    {
        PageSize = 30;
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
    for (int item = -1; item <= 8; ++item)
        for (const QString &text : texts) {
            const QString search = SaleSearchCondition(item, text, "1=1").condition;
            for (const QString &preset : presets) {
                const QString cond = SaleListCondition(search, preset);
                load(cond);
                ASSERT_TRUE(list.isActive()) << cond.toStdString();
            }
        }
    EXPECT_EQ(readTodayErrorLog(), QString());
}

TEST_F(SaleQueryListTest, ConditionsSelectTheRightNotes)
{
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
    EXPECT_EQ(RecordCount.load(), 2);

    // The running figures of the list: non-voided notes of the project up to this one.
    load("b.saleid=901");
    EXPECT_EQ(list.value(0, "by_t_b_g_qty").toDouble(), 8);
    EXPECT_EQ(list.value(0, "by_t_b_c_qty").toInt(), 1);
    EXPECT_EQ(list.value(0, "by_t_g_qty").toDouble(), 20);
    EXPECT_EQ(readTodayErrorLog(), QString());
}

} // namespace
