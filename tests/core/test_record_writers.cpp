#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "log_reader.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "test_env.h"

namespace {

TEST(InsertRecord, DuplicateCodeAndReload)
{
    TestAppDir app;
    db::MemTable t;
    const QString r = InsertRecord(1, &t, "aa_company", "name,namecode,tablecode", "'城南二期','CNEQ'", "name='城南二期'",
                                   "工程名称", "companyid", 1, 2, "aa_company", "*");
    ASSERT_EQ(r, "");
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.value(0, "name").toString(), "城南二期");
    EXPECT_EQ(t.value(0, "tablecode").toString(), "GC0001");
    const int key = t.value(0, "companyid").toInt();
    EXPECT_EQ(app.scalar("select maxkey from xt_tablekey where tablename='aa_company'").toInt(), key);

    EXPECT_EQ(InsertRecord(0, nullptr, "aa_company", "name", "'城南二期'", "name='城南二期'", "工程名称", "companyid", 0, 0,
                           "", ""),
              "工程名称重复！");
    // An empty duplicate condition counts every row of the table.
    EXPECT_EQ(InsertRecord(0, nullptr, "aa_company", "name", "'别的'", "", "工程", "companyid", 0, 0, "", ""), "工程重复！");
}

TEST(InsertRecord, GeneratedCodeWithAQuoteIsStoredAsIs)
{
    TestAppDir app;
    app.exec("update xt_billconfig set billmark='O''K-' where billconfigid=2");
    db::MemTable t;
    ASSERT_EQ(InsertRecord(1, &t, "aa_company", "name,tablecode", "'城西'", "name='城西'", "工程名称", "companyid", 1, 2,
                           "aa_company", "*"),
              "");
    EXPECT_EQ(t.value(0, "tablecode").toString(), "O'K-0001");
    EXPECT_EQ(app.scalar("select count(*) from aa_company where tablecode='O''K-0001'"), "1");
}

TEST(InsertRecord, FailureRollsBackKeyAndLogs)
{
    TestAppDir app;
    const QString before = app.scalar("select maxkey from xt_tablekey where tablename='aa_unit'");
    EXPECT_EQ(InsertRecord(0, nullptr, "aa_unit", "nosuchcol", "'x'", "unitid<0", "单位", "unitid", 0, 0, "", ""),
              "保存失败！");
    EXPECT_EQ(app.scalar("select maxkey from xt_tablekey where tablename='aa_unit'"), before);
    EXPECT_TRUE(readTodayErrorLog().contains("[A_10001] [0_-1_0] "));
}

TEST(UpdateRecord, RefusalsAndUpdate)
{
    TestAppDir app;
    app.exec("insert into aa_carno(carnoid,name) values(9001,'云A12345'),(9002,'云A99999')");
    EXPECT_EQ(UpdateRecord(0, nullptr, "aa_carno", "name='x'", "carnoid=1", "carnoid<0", "carnoid=1", "aa_carno",
                           "carnoid", "*"),
              "保存失败！该资料不存在！");
    EXPECT_EQ(UpdateRecord(0, nullptr, "aa_carno", "name='云A99999'", "carnoid=9001", "name='云A99999' and carnoid<>9001",
                           "carnoid=9001", "aa_carno", "carnoid", "*"),
              "保存失败！该资料已存在！");
    EXPECT_EQ(UpdateRecord(0, nullptr, "pr_printcfg", "stylename='x'", "printcfgid<0", "printcfgid<0", "", "pr_printcfg",
                           "printcfgid", "*"),
              "保存失败！该样式不存在！");
    EXPECT_EQ(UpdateRecord(0, nullptr, "pr_printcfg", "stylename='x'", "", "", "", "pr_printcfg", "printcfgid", "*"),
              "保存失败！样式名称重复！");
    db::MemTable t;
    EXPECT_EQ(UpdateRecord(1, &t, "aa_carno", "name='云A00001'", "carnoid=9001", "carnoid<0", "carnoid=9001", "aa_carno",
                           "carnoid", "*"),
              "");
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.value(0, "name").toString(), "云A00001");
}

TEST(DeleteRecord, StockRefusalDependentRowsAndFailure)
{
    TestAppDir app;
    app.exec("insert into aa_goods(goodsid,name,curstock,unit_name) values(501,'C30',2.5,'方'),(502,'C35',0,'方')");
    app.exec("insert into aa_goodsprice(goodspriceid,goodsid,companyid,price) values(601,501,1,300),(602,502,1,310)");
    EXPECT_EQ(DeleteRecord("aa_goods", "goodsid=501"), "该产品还有库存[2.5方]，不能删除！");
    EXPECT_EQ(app.scalar("select count(*) from aa_goodsprice where goodsid=501"), "1");
    EXPECT_EQ(DeleteRecord("aa_goods", "goodsid=502"), "");
    EXPECT_EQ(app.scalar("select count(*) from aa_goodsprice where goodsid=502"), "0");
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where goodsid=502"), "0");

    app.exec("insert into aa_matchno(matchnoid,name) values(701,'P1')");
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,name) values(801,701,'水泥')");
    EXPECT_EQ(DeleteRecord("aa_matchno", "matchnoid=701"), "");
    EXPECT_EQ(app.scalar("select count(*) from aa_matchnodetail where matchnoid=701"), "0");

    EXPECT_EQ(DeleteRecord("aa_unit", "nosuchcol=1"), "删除失败！");
    EXPECT_TRUE(readTodayErrorLog().contains("[A_10003]"));
}

TEST(LookupRows, EnsureLookupRowAddsOnceWithNameCode)
{
    TestAppDir app;
    db::Connection c(DbConnDefName);
    const int before = app.scalar("select count(*) from aa_place").toInt();
    EnsureLookupRow(c, "基础垫层", "aa_place", "placeid");
    EnsureLookupRow(c, "基础垫层", "aa_place", "placeid");
    EnsureLookupRow(c, "O'Neil's", "aa_place", "placeid");
    EXPECT_EQ(app.scalar("select count(*) from aa_place").toInt(), before + 2);
    EXPECT_EQ(app.scalar("select namecode from aa_place where name='基础垫层'"), MakeNameCode("基础垫层"));
    EXPECT_EQ(MakeNameCode(""), "");
}

} // namespace
