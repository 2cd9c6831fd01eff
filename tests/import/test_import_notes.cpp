// Delivery notes from sheet rows: each note with its product line and material lines, its new
// project and product, in one transaction of the save engine; a failed note leaves nothing.
#include <QDate>
#include <gtest/gtest.h>
#include <future>
#include <optional>
#include <thread>

#include "../save/save_fixture.h"
#include "core/money.h"
#include "import_fixture.h"
#include "log_reader.h"
#include "test_env.h"

using namespace importtest;

namespace {

// The tests overwrite cells by position in this list: 1 is the note's date, 10 the delivery time,
// 11 the actual volume.
const QStringList kHeader = {"单据编号", "开单日期", "工程名称", "施工单位", "合同编号", "产品名称", "配比编号",
                             "本车方量", "单价",     "总金额",   "发货时间", "实际方量"};

// Builds one row in the order of kHeader, with fixed date, builder and contract. An empty total
// leaves the amount to be worked out from volume and price, an empty code asks for a generated
// one, and an empty matchno names no recipe. Delivery time and actual volume start empty, and
// tests that need them fill them in afterwards.
QStringList note(const QString &code, const QString &project, const QString &goods, const QString &qty,
                 const QString &price, const QString &total = QString(), const QString &matchno = "C30配比")
{
    return {code, "2024-05-15", project, "城建三公司", "HT-01", goods, matchno, qty, price, total, "", ""};
}

// Pins the process-wide settings that rounding, sign, case and actual volume depend on, so that
// expected figures do not vary with the test that ran before. The template supplies goods 1 and 2
// as materials, goods 3 as the product C30, and the recipe C30配比, all with stock 0.
class ImportNotes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = {PointQty, PointAmt, FactQtyType};
        savedFlags_ = {AmtMinus, Lower2Upper};
        savedUser_ = CurUserName;
        PointQty = 2;
        PointAmt = 2;
        FactQtyType = 0;
        AmtMinus = false;
        Lower2Upper = false;
        CurUserName = QStringLiteral("李四");
        EnsureDeltaLists();
        addC30Template(app);
    }
    // Reads the saved values by position, so the order here must match the order in which SetUp
    // filled saved_ and savedFlags_.
    void TearDown() override
    {
        PointQty = saved_[0];
        PointAmt = saved_[1];
        FactQtyType = saved_[2];
        AmtMinus = savedFlags_[0];
        Lower2Upper = savedFlags_[1];
        CurUserName = savedUser_;
    }
    TestAppDir app;
    std::array<int, 3> saved_{};
    std::array<bool, 2> savedFlags_{};
    QString savedUser_;
};

} // namespace

TEST_F(ImportNotes, ThreeNotesOfANewProjectShareItAndCarryTheirLines)
{
    // The amounts are 10 × 300 = 3000, 8 × 300.5 = 2404, and for the third note the typed 2500 in
    // place of 2404.
    const auto out = run(imp::Notes, kHeader,
                         {note("", "城北工地", "C30", "10", "300"), note("", "城北工地", "C30", "8", "300.5"),
                          note("", "城北工地", "C30", "8", "300.5", "2500")});
    ASSERT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString();
    EXPECT_EQ(out.succeeded.last(), "导入成功！第(3)笔送货单！");
    // The max calls only read the single project through an aggregate; the count proves that there
    // is one. Its volume total is 10 + 8 + 8 = 26 and its note count 3.
    EXPECT_EQ(app.scalar("select count(*)||':'||max(name)||':'||max(namecode)||':'||max(sgdw_name)||':'||max(pactno)||':'"
                         "||substr(max(tablecode),1,2)||':'||max(t_g_qty)||':'||max(t_c_qty) from aa_company"),
              "1:城北工地:CBGD:城建三公司:HT-01:GC:26.0:3");
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where companyid=(select companyid from aa_company)"), "3");
    // Materials 0.3 and 0.7 per m³ at 400 and 60: a unit cost of 162 for the product line.
    EXPECT_EQ(app.scalar("select group_concat(name||':'||qty||':'||amt,',') from (select * from ss_goodsdetail where "
                         "saleid=(select min(saleid) from ss_sale) order by goodsdetailid)"),
              "水泥:3.0:1200.0,砂:7.0:420.0");
    // For 10 m³ the cost is 162 × 10 = 1620, which leaves 3000 − 1620 = 1380 as profit.
    EXPECT_EQ(app.scalar("select goodsid||':'||tablecode||':'||costprice||':'||amt||':'||costamt||':'||profit from "
                         "ss_saledetail where saleid=(select min(saleid) from ss_sale)"),
              "3:CP3:162.0:3000.0:1620.0:1380.0");
    // No typed total: the line's amount; a typed one wins over it.
    EXPECT_EQ(app.scalar("select group_concat(totalamt||':'||cnamt||':'||y1||':'||b1,',') from (select * from ss_sale "
                         "order by saleid)"),
              "3000.0:" + AmtToCN(3000) + ":0:0,2404.0:" + AmtToCN(2404) + ":4:4,2500.0:" + AmtToCN(2500) + ":0:5");
    // The typed total of 2500 changes the note only; its product line keeps 8 × 300.5 = 2404. The
    // comparison is made in SQL and returns 1 when it holds.
    EXPECT_EQ(app.scalar("select amt=2404 from ss_saledetail where saleid=(select max(saleid) from ss_sale)"), "1");
    // All three notes draw on the stock, 26 m³ in total: 26 × 0.3 = 7.8 and 26 × 0.7 = 18.2. Stock
    // may go below zero.
    EXPECT_EQ(app.scalar("select group_concat(curstock,',') from (select curstock from aa_goods where goodsid<3 "
                         "order by goodsid)"),
              "-7.8,-18.2");
    EXPECT_EQ(app.scalar("select count(*) from xt_log where logflag=0 and opcontent='【新增】单据'"), "3");
    // Notes without a code get generated ones, which must differ within one import.
    EXPECT_EQ(app.scalar("select count(distinct billcode) from ss_sale where billcode like 'SH-%'"), "3");
    db::Connection c(DbConnDefName);
    savetest::expectConsistent(c);
}

TEST_F(ImportNotes, ANewProductIsMadeOnceAndAnEmptyNameMakesNone)
{
    // The third row has an empty product name and stands between rows of the new product C35, so
    // C35 must still be found again after it.
    const auto out = run(imp::Notes, kHeader,
                         {note("", "A", "C35", "5", "320", "", ""), note("", "A", "C35", "5", "320", "", ""),
                          note("", "A", "", "5", "320", "", ""), note("", "A", "C35", "5", "320", "", "")});
    ASSERT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString() << readTodayErrorLog().toStdString();
    // The ids up to 3 belong to the template. The new product takes its price from the note that
    // made it.
    EXPECT_EQ(app.scalar("select count(*)||':'||max(name)||':'||max(price) from aa_goods where goodsid>3"), "1:C35:320.0");
    EXPECT_EQ(app.scalar("select count(*) from ss_saledetail where goodsid=(select goodsid from aa_goods where "
                         "name='C35')"), "3");
    // One below the highest id is the third of the four notes, the one without a product name. It
    // still has its one product line, with goods id 0 or null and a name that is empty, not null.
    EXPECT_EQ(app.scalar("select count(*)||':'||ifnull(goodsid,0)||':'||ifnull(name,'null') from ss_saledetail where "
                         "saleid=(select max(saleid)-1 from ss_sale)"),
              "1:0:");
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where name=''"), "0");
}

// A note refused or failed in the save leaves no project, product, note, line or stock behind.
TEST_F(ImportNotes, AFailedNoteLeavesNothingBehind)
{
    // In SQLite raise(abort) undoes only the statement that fired the trigger and leaves the
    // transaction open. The note, its project and its product written before the log entry
    // therefore disappear only if the import takes them back itself.
    app.exec("create trigger no_log before insert on xt_log when new.billcode='SH-X2' begin "
             "select raise(abort,'log refused'); end");
    const auto out = run(imp::Notes, kHeader,
                         {note("SH-X1", "新工地一", "新产品一", "10", "300", "-5"),
                          note("SH-X2", "新工地二", "新产品二", "10", "300")});
    // The first note is refused for its negative typed total, as AmtMinus is off; the second fails
    // inside the save and carries the trigger's text.
    EXPECT_EQ(out.failed, QStringList({"导入失败！第(1)笔送货单！总金额不能为负数！",
                                       "导入失败！第(2)笔送货单！保存失败！原因：保存时出错（log refused）"}));
    // Six figures run together: 0 projects, the 3 goods of the template, 0 notes, 0 product lines,
    // 0 material lines and a stock sum of 0.0.
    EXPECT_EQ(app.scalar("select (select count(*) from aa_company)||(select count(*) from aa_goods)||"
                         "(select count(*) from ss_sale)||(select count(*) from ss_saledetail)||"
                         "(select count(*) from ss_goodsdetail)||(select sum(curstock) from aa_goods)"),
              "030000.0");
}

TEST_F(ImportNotes, AFailedSaveNamesItsReasonOnTheNotesLine)
{
    // The save engine's own error, and the data file held by another writer past the busy wait.
    app.exec("create trigger no_lines before insert on ss_goodsdetail when (select billcode from ss_sale where "
             "saleid=new.saleid)='SH-R1' begin select raise(abort,'material line refused'); end");
    // The trigger looks the bill code up in ss_sale, so it can fire only because the note's row is
    // written before its material lines. It stays in place for the second import but does not
    // match SH-R2.
    EXPECT_EQ(run(imp::Notes, kHeader, {note("SH-R1", "工地一", "C30", "10", "300")}).failed,
              QStringList{"导入失败！第(1)笔送货单！保存失败！原因：保存时出错（material line refused）"});
    // Another writer, on a thread of its own: one on the importing thread would wait for itself.
    std::promise<void> held, release;
    // Once held is set the update has run, so the write lock is taken for certain. The open
    // transaction keeps it until the main thread sets release.
    std::thread other([&] {
        db::Connection c(DbConnDefName);
        db::Transaction writing(c);
        c.exec("update aa_goods set price=1 where goodsid=1");
        held.set_value();
        release.get_future().wait();
    });
    // The import must not start earlier, or it could save its note before the lock is taken.
    held.get_future().wait();
    const QStringList failed = run(imp::Notes, kHeader, {note("SH-R2", "工地二", "C30", "10", "300")}).failed;
    // The thread is let go and joined before the ASSERT below. Leaving the function with a
    // joinable std::thread would end the whole program.
    release.set_value();
    other.join();
    ASSERT_EQ(failed.size(), 1);
    // The user reads a plain reason, while SQLite's own words go to the error log only.
    EXPECT_EQ(failed[0], "导入失败！第(1)笔送货单！保存失败！原因：数据文件正被其他程序占用");
    EXPECT_TRUE(readTodayErrorLog().contains("database is locked"));
    // Each failure is one line of the result list, so a reason must not bring a line break with
    // it.
    EXPECT_FALSE(failed[0].contains('\n'));
    EXPECT_EQ(app.scalar("select count(*) from ss_sale"), "0");
}

// Rows are committed in groups. A group whose commit is refused (another program reading the
// file past the wait) has each of its notes told failed and keeps none of them nor what they
// made; the next group makes that anew.
TEST_F(ImportNotes, AGroupWhoseCommitIsRefusedTellsItsNotesFailedAndKeepsNothing)
{
    // Another reader, on a thread of its own: one on the importing thread would wait for itself.
    std::promise<void> reading, release;
    // The select makes the snapshot really read, which takes the shared lock. Such a reader lets
    // another connection prepare its changes but keeps it from committing them, so the notes are
    // saved without error and fail only at the end of their group.
    std::thread reader([&] {
        db::Connection c(DbConnDefName);
        const db::ReadSnapshot snapshot(c);
        c.scalar("select count(*) from ss_sale");
        reading.set_value();
        release.get_future().wait();
    });
    reading.get_future().wait();
    // Shortens the wait for a lock so that the refused commit comes back soon; the limits are
    // reset after the import.
    db::setBusyLimits(300, 300);
    // With the group limit of 2, G-1 and G-2 form the first group and G-3 the second. G-1 and G-3
    // use the same new project and product, so whatever the import remembers of those made for G-1
    // must be forgotten when the first group is lost.
    const auto out = imp::ImportRows(autoMapping(imp::Notes, kHeader),
                                     {note("G-1", "新工地", "新品X", "10", "300"), note("G-2", "新工地", "C30", "5", "300"),
                                      note("G-3", "新工地", "新品X", "4", "300")},
                                     [&](int done) {
                                         // The reader has to go after the first commit was refused
                                         // and before the second is tried, and the report of two
                                         // rows done is that moment. joinable() turns false after
                                         // the join, so a repeated report cannot set the promise
                                         // twice, which would throw.
                                         if (done == 2 && reader.joinable()) {
                                             release.set_value();
                                             reader.join();
                                         }
                                     },
                                     {2, 60000});
    // Covers a run that never reported two rows: the thread must still be released and joined
    // before it is destroyed.
    if (reader.joinable()) {
        release.set_value();
        reader.join();
    }
    db::setBusyLimits(0, 0);
    // An ASSERT, because the loop below indexes two entries.
    ASSERT_EQ(out.failed.size(), 2) << out.failed.join('\n').toStdString();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(out.failed[i], QString("导入失败！第(%1)笔送货单！保存失败！原因：数据文件正被其他程序占用").arg(i + 1));
    EXPECT_EQ(out.succeeded, QStringList{"导入成功！第(3)笔送货单！"});
    EXPECT_EQ(app.scalar("select group_concat(s.billcode||':'||p.name||':'||g.name,',') from ss_sale s join aa_company p "
                         "on p.companyid=s.companyid join ss_saledetail d on d.saleid=s.saleid join aa_goods g on "
                         "g.goodsid=d.goodsid"),
              "G-3:新工地:新品X");
    // The expected 11 is two counts side by side, one project and one 新品X, and not eleven.
    EXPECT_EQ(app.scalar("select (select count(*) from aa_company)||(select count(*) from aa_goods where name='新品X')"), "11");
    db::Connection c(DbConnDefName);
    savetest::expectConsistent(c);
}

// A failure on which the database ends the whole transaction takes the group's earlier notes
// with it: they are told failed with its reason, and the next note starts a group of its own.
TEST_F(ImportNotes, AFailureThatEndsTheTransactionFailsTheGroupsEarlierNotes)
{
    // Unlike raise(abort), raise(rollback) ends the whole transaction, so E-1, already written in
    // the same group, is lost together with E-2.
    app.exec("create trigger end_all before insert on xt_log when new.billcode='E-2' begin "
             "select raise(rollback,'transaction ended'); end");
    const auto out = run(imp::Notes, kHeader,
                         {note("E-1", "工地一", "C30", "10", "300"), note("E-2", "工地二", "C30", "5", "300"),
                          note("E-3", "工地三", "C30", "4", "300")});
    const QString why = QStringLiteral("保存失败！原因：保存时出错（transaction ended）");
    // E-1 had no fault of its own, yet it must not be reported as imported, so it gets the same
    // reason as E-2.
    EXPECT_EQ(out.failed, QStringList({"导入失败！第(1)笔送货单！" + why, "导入失败！第(2)笔送货单！" + why}));
    EXPECT_EQ(out.succeeded, QStringList{"导入成功！第(3)笔送货单！"});
    // Only E-3 and its project remain, which shows that the import opened a new transaction after
    // the lost one.
    EXPECT_EQ(app.scalar("select group_concat(billcode)||'/'||(select group_concat(name) from aa_company) from ss_sale"),
              "E-3/工地三");
    db::Connection c(DbConnDefName);
    savetest::expectConsistent(c);
}

TEST_F(ImportNotes, ImportingTheSameSheetTwiceAddsNothingTheSecondTime)
{
    const QVector<QStringList> sheet = {note("SH-001", "城北工地", "C30", "10", "300"),
                                        note("SH-002", "城北工地", "C30", "6", "300"), note("", "城北工地", "C30", "1", "300")};
    const auto first = run(imp::Notes, kHeader, sheet);
    ASSERT_TRUE(first.failed.isEmpty()) << first.failed.join('\n').toStdString();
    // Stock and project totals in one text, to be compared after the second import.
    const QString before = app.scalar("select (select group_concat(curstock) from aa_goods)||'/'||(select t_g_qty||':'||"
                                      "t_c_qty from aa_company)");
    const auto second = run(imp::Notes, kHeader, sheet);
    // Only the typed codes identify a note already imported. The third row has none, so it is
    // accepted again and brings the count to 3 + 1 = 4.
    EXPECT_EQ(second.failed, QStringList({"导入失败！第(1)笔送货单！单据编号“SH-001”已存在！",
                                          "导入失败！第(2)笔送货单！单据编号“SH-002”已存在！"}));
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where billcode in ('SH-001','SH-002')"), "2");
    // The row without a code is a new note each time, as typed.
    EXPECT_EQ(app.scalar("select count(*) from ss_sale"), "4");
    // The values differ because of that third row, which adds its 1 m³ a second time.
    EXPECT_NE(before, app.scalar("select (select group_concat(curstock) from aa_goods)||'/'||(select t_g_qty||':'||"
                                 "t_c_qty from aa_company)"));
    db::Connection c(DbConnDefName);
    savetest::expectConsistent(c);
}

// Two imports of one sheet at once, each on its own connection: every note is written exactly
// once, and each row the one import writes the other refuses as existing.
TEST_F(ImportNotes, TwoImportsOfTheSameSheetAtOnceWriteEachNoteOnce)
{
    QVector<QStringList> sheet;
    // The 120 notes share 4 projects, and every fifth uses the new product C35新, so both imports
    // also compete to create the same projects and product.
    for (int i = 0; i < 120; ++i)
        sheet << note(QString("TW-%1").arg(i), QString("工地%1").arg(i % 4), i % 5 == 0 ? "C35新" : "C30", "2", "300");
    imp::ImportOutcome out[2];
    {
        std::thread a([&] { out[0] = run(imp::Notes, kHeader, sheet); });
        std::thread b([&] { out[1] = run(imp::Notes, kHeader, sheet); });
        a.join();
        b.join();
    }
    EXPECT_EQ(out[0].succeeded.size() + out[1].succeeded.size(), 120);
    EXPECT_EQ(out[0].failed.size() + out[1].failed.size(), 120);
    // A refusal must name the existing code. A lock that was not waited out would give another
    // text and fail here.
    for (const auto &o : out)
        for (const QString &f : o.failed)
            EXPECT_TRUE(f.endsWith("”已存在！")) << f.toStdString();
    EXPECT_EQ(app.scalar("select count(*) from ss_sale"), "120");
    EXPECT_EQ(app.scalar("select count(distinct billcode) from ss_sale"), "120");
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where name='C35新'"), "1");
    // The projects' own note counters add up to 120, so no refused row was counted.
    EXPECT_EQ(app.scalar("select sum(t_c_qty) from aa_company"), "120");
    db::Connection c(DbConnDefName);
    savetest::expectConsistent(c);
}

TEST_F(ImportNotes, CellsThatAreNotWhatTheirColumnHoldsFailTheRow)
{
    QStringList badQty = note("", "A", "C30", "十方", "300");
    // The price is the digit 3 followed by two letters O, which looks like 300 but is no number.
    QStringList badPrice = note("", "A", "C30", "10", "3OO");
    QStringList badTotal = note("", "A", "C30", "10", "300", "一千");
    QStringList badDate = note("", "A", "C30", "10", "300");
    badDate[1] = "2024-13-45";
    QStringList badTime = note("", "A", "C30", "10", "300");
    badTime[10] = "下午三点";
    const auto out = run(imp::Notes, kHeader, {badQty, badPrice, badTotal, badDate, badTime});
    EXPECT_EQ(out.failed, QStringList({"导入失败！第(1)笔送货单！本车方量必须是数字，不能是“十方”！",
                                       "导入失败！第(2)笔送货单！单价必须是数字，不能是“3OO”！",
                                       "导入失败！第(3)笔送货单！总金额必须是数字，不能是“一千”！",
                                       "导入失败！第(4)笔送货单！开单日期不是有效的日期：“2024-13-45”！",
                                       "导入失败！第(5)笔送货单！发货时间不是有效的时间：“下午三点”！"}));
    // The counts are added, so 0 means that neither a note nor a project was written.
    EXPECT_EQ(app.scalar("select (select count(*) from ss_sale)+(select count(*) from aa_company)"), "0");
}

// The figures the note's boxes take, and only those: full-width digits read, nothing that
// makes a figure or an amount at or beyond the number limit, no negative price while negative
// amounts are off.
TEST_F(ImportNotes, FiguresKeepToTheRuleOfTheNotesBoxes)
{
    // In the third row volume and price are each within the limit, but 1000000 × 10000000 is 10^13
    // and the amount is not. That message quotes no cell, because the figure was worked out and
    // not typed.
    const auto out = run(imp::Notes, kHeader,
                         {note("", "甲工地", "C30", "１０", "３００"),
                          note("", "乙工地", "C30", "1e300", "1e300"),
                          note("", "乙工地", "C30", "1000000", "10000000"),
                          note("", "乙工地", "C30", "10", "300", "9.99e27"),
                          note("", "乙工地", "C30", "10", "-5")});
    EXPECT_EQ(out.failed, QStringList({"导入失败！第(2)笔送货单！本车方量不能超过999,999,999,999.99，不能是“1e300”！",
                                       "导入失败！第(3)笔送货单！总金额不能超过999,999,999,999.99！",
                                       "导入失败！第(4)笔送货单！总金额不能超过999,999,999,999.99，不能是“9.99e27”！",
                                       "导入失败！第(5)笔送货单！单价不能为负数，不能是“-5”！"}));
    // Only the first note is stored, its full-width figures read as 10 and 300.
    EXPECT_EQ(app.scalar("select group_concat(kh_name||':'||c_g_qty||':'||price||':'||totalamt) from ss_sale"),
              "甲工地:10.0:300.0:3000.0");
    EXPECT_EQ(app.scalar("select count(*) from aa_company where name='乙工地'"), "0");
}

TEST_F(ImportNotes, DatesTimesUpperCaseAndTheActualVolumeRule)
{
    // With Lower2Upper on, abc工地 becomes ABC工地, so both notes must land on one project. With
    // FactQtyType 1 the actual volume comes from its own column.
    Lower2Upper = true;
    FactQtyType = 1;
    QStringList a = note("", "abc工地", "C30", "10", "300", "", "");
    a[10] = "2024-05-01 08:30";
    a[11] = "9.5";
    QStringList b = note("", "ABC工地", "C30", "4", "300", "", "");
    b[1] = "";
    b[10] = "14:05";
    const auto out = run(imp::Notes, kHeader, {a, b});
    ASSERT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // The actual amount is 9.5 × 300 = 2850 for the first note and 0 for the second, whose cell is
    // empty. A delivery time with a date keeps that date, even though the note is dated
    // 2024-05-15; a bare 14:05 is put on the note's date, which for an empty date cell is today.
    EXPECT_EQ(app.scalar("select group_concat(kh_name||'|'||billdate||'|'||fh_time||'|'||f_g_qty||'|'||f_totalqty||'|'||"
                         "f_totalamt,',') from (select * from ss_sale order by saleid)"),
              "ABC工地|2024-05-15|2024-05-01 08:30:00|9.5|9.5|2850.0,ABC工地|" + today + "|" + today
                  + " 14:05:00|0.0|0.0|0.0");
    EXPECT_EQ(app.scalar("select count(*) from aa_company"), "1");

    // Without the 实际方量 column the actual volume is 0 under rule 1; without 开单日期 it is today.
    QStringList header = kHeader;
    // Renaming two captions leaves those columns unmapped, so the 7 and the date still present in
    // the row are not read.
    header[11] = "其他";
    header[1] = "日期";
    QStringList c = note("", "ABC工地", "C30", "3", "300", "", "");
    c[11] = "7";
    const auto out2 = run(imp::Notes, header, {c});
    ASSERT_TRUE(out2.failed.isEmpty()) << out2.failed.join('\n').toStdString();
    // Here none stands for null: an unmapped date column leaves billdate null, whereas the mapped
    // but empty cell above was filled with today.
    EXPECT_EQ(app.scalar("select ifnull(billdate,'none')||'|'||f_totalqty from ss_sale where saleid=(select max(saleid) "
                         "from ss_sale)"),
              "none|0.0");
    EXPECT_EQ(app.scalar("select f_qty=0 from ss_saledetail where saleid=(select max(saleid) from ss_sale)"), "1");
}

TEST_F(ImportNotes, ChineseDateTextsAndAnIgnoredActualVolume)
{
    QStringList a = note("", "A", "C30", "5", "300", "", "");
    a[1] = "2024年5月16日";
    a[10] = "9时5分";
    a[11] = "不用"; // 实际方量 is read only under rule 1
    const auto out = run(imp::Notes, kHeader, {a});
    ASSERT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString();
    // The bare time 9时5分 is put on the note's date, and the actual volume under rule 0 is the
    // delivered 5.
    EXPECT_EQ(app.scalar("select billdate||'|'||fh_time||'|'||f_g_qty from ss_sale"), "2024-05-16|2024-05-16 09:05:00|5.0");
}

// 10,000 notes over 25 projects, three products (one new) and an 8-material template: every
// note has its lines, stock and the projects' totals match the notes.
TEST_F(ImportNotes, TenThousandNotes)
{
    // Replaces the template's two material lines by eight, on goods 21 to 28. Material g takes g /
    // 10 per m³ at a price of 100 + g.
    app.exec("delete from aa_matchnodetail");
    QString values;
    for (int g = 1; g <= 8; ++g) {
        app.exec(QString("insert or replace into aa_goods(goodsid,tablecode,name,goodsflag) values(%1,'M%1','料%1',1)")
                     .arg(g + 20));
        values += QString("%1(%2,5,%3,'M%3','料%3',%4,%5)").arg(g > 1 ? "," : "").arg(g).arg(g + 20).arg(g / 10.0).arg(
            100 + g);
    }
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,qty,price) values" + values);
    // Sets the key counter above goods 28, so that the product made by the import gets a free id.
    app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',40)");
    QVector<QStringList> rows;
    double volume = 0;
    for (int i = 0; i < 10000; ++i) {
        // Volumes run from 1 to 6.5 in steps of a half. Such values are exact in binary, so their
        // sum is exact too and can be compared strictly below.
        const double q = 1 + (i % 12) / 2.0;
        volume += q;
        rows << note(QString("IMP-%1").arg(i), QString("工地%1").arg(i % 25), i % 3 == 2 ? "C40新" : "C30",
                     QString::number(q), "300");
    }
    const auto out = run(imp::Notes, kHeader, rows);
    EXPECT_TRUE(out.failed.isEmpty()) << out.failed.mid(0, 5).join('\n').toStdString();
    EXPECT_EQ(out.succeeded.size(), 10000);
    EXPECT_EQ(app.scalar("select count(*) from ss_sale"), "10000");
    // Counts the notes that do not have exactly one product line and eight material lines.
    EXPECT_EQ(app.scalar("select count(*) from ss_sale s where (select count(*) from ss_saledetail d where "
                         "d.saleid=s.saleid)<>1 or (select count(*) from ss_goodsdetail d where d.saleid=s.saleid)<>8"),
              "0");
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where name='C40新'"), "1");
    EXPECT_EQ(app.scalar("select count(*) from aa_company"), "25");
    EXPECT_DOUBLE_EQ(app.scalar("select sum(t_g_qty) from aa_company").toDouble(), volume);
    EXPECT_EQ(app.scalar("select sum(t_c_qty) from aa_company"), "10000");
    // Goods 28 is the eighth material, at 0.8 per m³. The total volume is 37492, so its stock ends
    // near −29993.6; as 0.8 is not exact in binary, the check allows a small difference.
    EXPECT_NEAR(app.scalar("select curstock from aa_goods where goodsid=28").toDouble(), -0.8 * volume, 1e-6);
    db::Connection c(DbConnDefName);
    savetest::expectConsistent(c);
}
