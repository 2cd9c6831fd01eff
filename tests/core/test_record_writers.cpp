/*
 * Calls the functions that insert, update and delete records and add lookup rows, each test on its
 * own TestAppDir, and checks both the returned text and what the tables then hold. InsertRecord,
 * UpdateRecord and DeleteRecord return an empty string on success and otherwise the message for
 * the user. Conditions and values are passed as pieces of SQL text, so quotes and empty conditions
 * matter. Statements that fail are also looked up in the day's error log.
 */
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

#include "core/conn_pool.h"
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
    // The column list ends with tablecode but the values stop one short: the code is generated and
    // added, here GC0001. The leading 1 and the table ask for the new row to be loaded back.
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
    // The doubled quote stands for a single one, so the mark is O'K-. Placed unescaped in the
    // insert, the generated code would end its literal early.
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
    // unitid<0 matches nothing, so the duplicate check passes and the unknown column fails the
    // insert itself. The key counter must then read as it did before.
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
    // The duplicate condition leaves out record 9001 itself; otherwise a record saved under its
    // unchanged name would be refused as its own duplicate.
    EXPECT_EQ(UpdateRecord(0, nullptr, "aa_carno", "name='云A99999'", "carnoid=9001", "name='云A99999' and carnoid<>9001",
                           "carnoid=9001", "aa_carno", "carnoid", "*"),
              "保存失败！该资料已存在！");
    EXPECT_EQ(UpdateRecord(0, nullptr, "pr_printcfg", "stylename='x'", "printcfgid<0", "printcfgid<0", "", "pr_printcfg",
                           "printcfgid", "*"),
              "保存失败！该样式不存在！");
    // Empty conditions get past the check that the record exists and are then answered as a
    // duplicate.
    EXPECT_EQ(UpdateRecord(0, nullptr, "pr_printcfg", "stylename='x'", "", "", "", "pr_printcfg", "printcfgid", "*"),
              "保存失败！样式名称重复！");
    db::MemTable t;
    EXPECT_EQ(UpdateRecord(1, &t, "aa_carno", "name='云A00001'", "carnoid=9001", "carnoid<0", "carnoid=9001", "aa_carno",
                           "carnoid", "*"),
              "");
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.value(0, "name").toString(), "云A00001");
}

// Two writers give two records one name at once: their checks and writes must not interleave.
// Another program holds the write lock while both start, so that each has reached its wait for
// the lock when it is let go; exactly one is refused, with the duplicate message.
TEST(UpdateRecord, TwoWritersGivingOneNameCannotBothPass)
{
    TestAppDir app;
    app.exec("insert into aa_carno(carnoid,name) values(9001,'云A12345'),(9002,'云A99999')");
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DataFilePath().toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    QString answers[2];
    std::thread writers[2];
    for (int i = 0; i < 2; ++i) {
        const QString key = QString::number(9001 + i);
        // i and key are copied because they end with each pass of the loop, while answers outlives
        // the threads and each one writes only its own element. Neither name is taken yet, so
        // checks made before either write would both pass.
        writers[i] = std::thread([&answers, i, key] {
            answers[i] = UpdateRecord(0, nullptr, "aa_carno", "name='云A77777'", "carnoid=" + key,
                                      "name='云A77777' and carnoid<>" + key, "carnoid=" + key, "aa_carno", "carnoid", "*");
        });
    }
    QThread::msleep(300); // both writers come to the held lock
    // This has to come before the joins: the writers wait for this lock while the main thread
    // would be waiting for them.
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    for (std::thread &t : writers)
        t.join();
    // Which writer gets the lock first is not fixed, so the answers are sorted; the empty one
    // comes first.
    QStringList sorted{answers[0], answers[1]};
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"", "保存失败！该资料已存在！"}));
    EXPECT_EQ(app.scalar("select count(*) from aa_carno where name='云A77777'"), "1");
}

TEST(DeleteRecord, StockRefusalDependentRowsAndFailure)
{
    TestAppDir app;
    app.exec("insert into aa_goods(goodsid,name,curstock,unit_name) values(501,'C30',2.5,'方'),(502,'C35',0,'方')");
    app.exec("insert into aa_goodsprice(goodspriceid,goodsid,companyid,price) values(601,501,1,300),(602,502,1,310)");
    // The message is put together from the stock and the unit name, 2.5 and 方. The refusal must
    // leave the price row in place too.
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
    // Three calls but two different names, so two new rows. The quotes in the last name must not
    // break the statement that stores it.
    EXPECT_EQ(app.scalar("select count(*) from aa_place").toInt(), before + 2);
    EXPECT_EQ(app.scalar("select namecode from aa_place where name='基础垫层'"), MakeNameCode("基础垫层"));
    EXPECT_EQ(MakeNameCode(""), "");
}

} // namespace
