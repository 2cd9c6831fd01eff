// Products, projects and suppliers from sheet rows: one insert per row, refused rows leave
// nothing, blank rows are skipped, an unexpected failure on one row does not stop the run.
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

#include "core/globals.h"
#include "import/import_master_row.h"
#include "import_fixture.h"
#include "log_reader.h"
#include "test_env.h"

using namespace importtest;

namespace {

// Each product row below lists its cells in this order, and tests change single cells by position:
// 0 code, 1 name, 2 attribute, 5 price. The starred 产品编号 and the bracketed 单价(单价1) are both forms
// the column match accepts.
const QStringList kGoodsHeader = {"*产品编号", "产品名称", "产品属性", "类别", "单位", "单价(单价1)", "成本价", "最小库存", "备注"};

// Two categories carry the same name 外加剂, with ids 3 and 4, so a lookup by name has to choose
// between them; the first product test expects 3. CurUserName is a process-wide global that the
// import writes into updateop, so it is set here and put back after each test.
class ImportMaster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedUser_ = CurUserName;
        CurUserName = QStringLiteral("张三");
        app.exec("insert into aa_goodstype(goodstypeid,name,levelcode) values(3,'外加剂','01'),(4,'外加剂','02')");
    }
    void TearDown() override { CurUserName = savedUser_; }
    // A member, so it exists before SetUp runs, which already writes to it, and it is built anew
    // with the fixture for each test.
    TestAppDir app;
    QString savedUser_;
};

} // namespace

TEST_F(ImportMaster, ProductRowBecomesOneProductWithItsColumns)
{
    // The name carries a trailing space that must not be stored, and the empty minimum stock must
    // stay null instead of becoming 0.
    const auto out = run(imp::Products, kGoodsHeader,
                         {{"CP9", "减水剂 ", "材料", "外加剂", "吨", "1200.5", "980", "", "进口"}});
    ASSERT_EQ(out.failed, QStringList());
    // The header counts as row 1 of the sheet, so the first data row is reported as 2.
    EXPECT_EQ(out.succeeded, QStringList({"导入成功！行(2)"}));
    // In SQL, || gives null as soon as one part is null, so this one text also proves that every
    // part except minstock, which has its own ifnull, is set. 材料 is stored as goodsflag 1, and
    // namecode holds the initials of the name.
    EXPECT_EQ(app.scalar("select tablecode||'|'||name||'|'||namecode||'|'||goodsflag||'|'||goodstypeid||'|'||unit_name||'|'"
                         "||price||'|'||costprice||'|'||ifnull(minstock,'none')||'|'||remark||'|'||updateop||'|'||"
                         "(startdate=date('now','localtime')) from aa_goods"),
              "CP9|减水剂|JSJ|1|3|吨|1200.5|980.0|none|进口|张三|1");
}

TEST_F(ImportMaster, RefusedRowsLeaveNothingAndSayWhy)
{
    app.exec("insert into aa_goods(goodsid,tablecode,name) values(50,'CP1','旧产品'),(51,'','无编号产品')");
    // Moves the key counter past the ids 50 and 51 inserted by hand, so that ids handed out to
    // imported products cannot run into them.
    app.exec("update xt_tablekey set maxkey=60 where tablename='aa_goods'");
    // Five rows that break one rule each, then two that must pass without a code. The unknown
    // category in the sixth row is no reason to refuse it: the product gets goodstypeid 0. The
    // attribute may be written as 成品 or as 0, with the same goodsflag.
    const auto out = run(imp::Products, kGoodsHeader,
                         {
                             {"CP1", "重复编号", "", "", "", "", "", "", ""},
                             {"CP2", "", "", "", "", "", "", "", ""},
                             {"CP3", "价格写错", "", "", "", "12,5", "", "", ""},
                             {"CP4", "属性写错", "半成品", "", "", "", "", "", ""},
                             {"CP5", "库存写错", "", "", "", "", "", "十吨", ""},
                             {"", "自动编号", "成品", "没有的类别", "", "", "", "", ""},
                             {"", "自动编号二", "0", "", "", "", "", "", ""},
                         });
    EXPECT_EQ(out.failed, QStringList({"导入失败！行(2)产品编号重复！", "导入失败！行(3)产品名称不能为空！",
                                       "导入失败！行(4)单价1必须是数字，不能是“12,5”！",
                                       "导入失败！行(5)产品属性只能是成品、材料、0或1，不能是“半成品”！",
                                       "导入失败！行(6)最小库存必须是数字，不能是“十吨”！"}));
    EXPECT_EQ(out.succeeded, QStringList({"导入成功！行(7)", "导入成功！行(8)"}));
    // A generated code is new, even though a product without a code exists.
    EXPECT_EQ(app.scalar("select group_concat(substr(tablecode,1,2)||':'||name||':'||goodstypeid||':'||goodsflag,',') from "
                         "(select * from aa_goods where name like '自动编号%' order by goodsid)"),
              "CP:自动编号:0:0,CP:自动编号二:0:0");
    EXPECT_EQ(app.scalar("select count(distinct tablecode) from aa_goods where name like '自动编号%' and tablecode<>''"), "2");
    // The two products inserted by hand plus the two accepted rows; none of the five refused ones
    // was stored.
    EXPECT_EQ(app.scalar("select count(*) from aa_goods"), "4");
    // A refusal goes to the day's error log as well as to the outcome, with the same text.
    const QString log = readTodayErrorLog();
    EXPECT_TRUE(log.contains("C_10000")) << log.toStdString();
    EXPECT_TRUE(log.contains("导入失败！行(3)产品名称不能为空！")) << log.toStdString();
}

// The figures the editors' boxes take, and only those: full-width digits read, nothing at or
// beyond the number limit, no negative that an editor would keep at 0.
TEST_F(ImportMaster, NumbersKeepToTheRuleOfTheEntryBoxes)
{
    // The fixture does not look after AmtMinus, so this test restores it itself. The checks up to
    // that point are EXPECT, which do not leave the function, so a failed one cannot skip the
    // restore.
    const bool savedMinus = AmtMinus;
    AmtMinus = false;
    // With AmtMinus off the price -5 is refused, yet the cost －３ of N1 is taken: the sign rule
    // differs by column. The comma in １，２００ reads as a thousands separator, giving 1200, while
    // 12,5 in the test above is no number. N5 sits exactly on the largest figure allowed and N6
    // just over it.
    const auto goods = run(imp::Products, kGoodsHeader,
                           {{"N1", "全角", "", "", "", "１２．５", "－３", "１，２００", ""},
                            {"N2", "负价", "", "", "", "-5", "", "", ""},
                            {"N3", "天价", "", "", "", "9.99e27", "", "", ""},
                            {"N4", "负库存", "", "", "", "", "", "-1", ""},
                            {"N5", "最大", "", "", "", "999999999999.99", "", "", ""},
                            {"N6", "过万亿", "", "", "", "", "1000000000000", "", ""}});
    EXPECT_EQ(goods.failed, QStringList({"导入失败！行(3)单价1不能为负数，不能是“-5”！",
                                         "导入失败！行(4)单价1不能超过999,999,999,999.99，不能是“9.99e27”！",
                                         "导入失败！行(5)最小库存不能为负数，不能是“-1”！",
                                         "导入失败！行(7)成本价不能超过999,999,999,999.99，不能是“1000000000000”！"}));
    AmtMinus = true; // negative prices allowed: taken as typed
    const auto minus = run(imp::Products, kGoodsHeader, {{"N7", "负价", "", "", "", "-5", "", "", ""}});
    EXPECT_TRUE(minus.failed.isEmpty()) << minus.failed.join('\n').toStdString();
    AmtMinus = savedMinus;
    // An empty cost is stored as 0.0 but an empty minimum stock as null, which shows as none.
    EXPECT_EQ(app.scalar("select group_concat(tablecode||':'||price||':'||costprice||':'||ifnull(minstock,'none'),',') "
                         "from (select * from aa_goods order by goodsid)"),
              "N1:12.5:-3.0:1200.0,N5:999999999999.99:0.0:none,N7:-5.0:0.0:none");

    // The ratio and the planned volume of a project are refused when negative although AmtMinus
    // was true for the run before; only G3, typed in full-width digits, is stored.
    const auto projects = run(imp::Projects, {"工程编号", "工程名称", "转换比例", "计划方量"},
                              {{"G1", "一号", "-5", ""}, {"G2", "二号", "", "-3"}, {"G3", "三号", "９５", "１２００"}});
    EXPECT_EQ(projects.failed, QStringList({"导入失败！行(2)转换比例不能为负数，不能是“-5”！",
                                            "导入失败！行(3)计划方量不能为负数，不能是“-3”！"}));
    EXPECT_EQ(app.scalar("select group_concat(name||':'||changerate||':'||p_g_qty) from aa_company"), "三号:95.0:1200.0");
}

TEST_F(ImportMaster, ProjectsAreUpperCasedAndTakeTheirPricePolicyAndNumbers)
{
    // The category is found by name and stored by id, so 市政 becomes 7.
    app.exec("insert into aa_companytype(companytypeid,name,levelcode) values(7,'市政','01')");
    const QStringList header = {"工程编号", "工程名称", "转换比例", "计划方量", "类别", "使用价格", "联系电话"};
    const auto out = run(imp::Projects, header,
                         {{"GC1", "abc工地", "98.5", "1200", "市政", "工程产品价格", "13812345678"},
                          {"GC2", "def工地", "", "", "", "单价", ""},
                          {"GC3", "ghi工地", "九五折", "", "", "", ""}});
    EXPECT_EQ(out.failed, QStringList({"导入失败！行(4)转换比例必须是数字，不能是“九五折”！"}));
    // In 7:7 the first figure is the category's id and the second the price policy 工程产品价格; 单价
    // gives policy 0. An empty ratio defaults to 100, an empty planned volume and category to 0.
    // Latin letters stay in namecode and the Chinese characters add their initials, as in ABCGD.
    EXPECT_EQ(app.scalar("select group_concat(name||':'||namecode||':'||changerate||':'||p_g_qty||':'||companytypeid||':'||"
                         "useprice||':'||phone,',') from (select * from aa_company order by companyid)"),
              "ABC工地:ABCGD:98.5:1200.0:7:7:13812345678,DEF工地:DEFGD:100.0:0.0:0:0:");
}

TEST_F(ImportMaster, SuppliersAndBlankRows)
{
    const QStringList header = {"厂商编号", "厂商名称", "联系电话", "开户账号"};
    // A name of one space counts as blank just like the wholly empty row. Skipped rows still count
    // in the numbering, so 海螺水泥 is reported as row 5.
    const auto out = run(imp::Suppliers, header,
                         {{"CS1", "华新水泥", "027-8888", "6222 0000 1111"},
                          {"", " ", "", ""},
                          {"", "", "", ""},
                          {"", "海螺水泥", "", ""}});
    EXPECT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString();
    EXPECT_EQ(out.blankRows, 2);
    EXPECT_EQ(out.succeeded, QStringList({"导入成功！行(2)", "导入成功！行(5)"}));
    // The account number keeps its inner spaces as text, and the supplier without a code gets one
    // that begins with CS.
    EXPECT_EQ(app.scalar("select group_concat(substr(tablecode,1,3)||':'||name||':'||bank_no,',') from (select * from aa_provider "
                         "order by providerid)"),
              "CS1:华新水泥:6222 0000 1111,CS0:海螺水泥:");
}

TEST_F(ImportMaster, AnUnexpectedFailureFailsItsRowAndTheRunGoesOn)
{
    // Without the table only a row that names a category fails, since an empty category cell needs
    // no lookup. Thus CP2 fails between two rows that succeed.
    app.exec("drop table aa_goodstype");
    const auto out = run(imp::Products, kGoodsHeader,
                         {{"CP1", "甲", "", "", "", "", "", "", ""},
                          {"CP2", "乙", "", "外加剂", "", "", "", "", ""},
                          {"CP3", "丙", "", "", "", "", "", "", ""}});
    ASSERT_EQ(out.failed.size(), 1);
    // Only the start is compared, as the rest is the text of the database error.
    EXPECT_TRUE(out.failed[0].startsWith("导入失败！行(3)导入时发生意外错误：")) << out.failed[0].toStdString();
    EXPECT_EQ(out.succeeded, QStringList({"导入成功！行(2)", "导入成功！行(4)"}));
    EXPECT_EQ(app.scalar("select group_concat(name,'') from (select name from aa_goods order by goodsid)"), "甲丙");
}

// 10,000 rows of which 200 are bad in four ways: exactly their 200 lines, 9,800 products.
TEST_F(ImportMaster, TenThousandRowsWithTwoHundredBadOnes)
{
    QVector<QStringList> rows;
    QStringList expectedFailures;
    for (int i = 0; i < 10000; ++i) {
        QStringList r = {QString("P%1").arg(i), QString("产品%1").arg(i), i % 2 ? "成品" : "材料", "", "方",
                         QString::number(100 + i % 300), "50", "", ""};
        const int n = i + 2;
        // One row in fifty is bad, which makes 200, and i / 50 picks the kind in turn, 50 of each:
        // i=7 is a bad price on row 9, i=57 an empty name on row 59, i=107 a repeated code on row
        // 109, i=157 a bad attribute on row 159.
        if (i % 50 == 7) {
            switch ((i / 50) % 4) {
            case 0:
                r[5] = "一百";
                expectedFailures << QString("导入失败！行(%1)单价1必须是数字，不能是“一百”！").arg(n);
                break;
            case 1:
                r[1] = "";
                expectedFailures << QString("导入失败！行(%1)产品名称不能为空！").arg(n);
                break;
            case 2:
                // P0 belongs to the very first row, which is good and stored by then, so this is a
                // duplicate within the same sheet.
                r[0] = "P0";
                expectedFailures << QString("导入失败！行(%1)产品编号重复！").arg(n);
                break;
            default:
                r[2] = "x";
                expectedFailures << QString("导入失败！行(%1)产品属性只能是成品、材料、0或1，不能是“x”！").arg(n);
            }
        }
        rows << r;
    }
    const auto out = run(imp::Products, kGoodsHeader, rows);
    EXPECT_EQ(out.failed.size(), 200);
    // Comparing whole lists also checks that failures come in sheet order.
    EXPECT_EQ(out.failed, expectedFailures);
    EXPECT_EQ(out.succeeded.size(), 9800);
    EXPECT_EQ(app.scalar("select count(*) from aa_goods"), "9800");
    EXPECT_EQ(app.scalar("select count(distinct tablecode) from aa_goods"), "9800");
}

// Two imports of one product sheet at once: each code is stored once, the other row refused.
TEST_F(ImportMaster, TwoImportsOfTheSameSheetAtOnceStoreEachCodeOnce)
{
    QVector<QStringList> rows;
    for (int i = 0; i < 150; ++i)
        rows << QStringList{QString("TW%1").arg(i), QString("产品%1").arg(i), "成品", "", "方", "300", "", "", ""};
    imp::ImportOutcome out[2];
    {
        // Each thread writes only its own slot of out, and both are joined before the results are
        // read.
        std::thread a([&] { out[0] = run(imp::Products, kGoodsHeader, rows); });
        std::thread b([&] { out[1] = run(imp::Products, kGoodsHeader, rows); });
        a.join();
        b.join();
    }
    EXPECT_EQ(out[0].succeeded.size() + out[1].succeeded.size(), 150);
    EXPECT_EQ(out[0].failed.size() + out[1].failed.size(), 150);
    // Each refusal must be for a duplicate; a lock wait that ran out or a clash of ids would end
    // in another text and show here.
    for (const auto &o : out)
        for (const QString &f : o.failed)
            EXPECT_TRUE(f.endsWith("重复！")) << f.toStdString();
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where tablecode like 'TW%'"), "150");
    EXPECT_EQ(app.scalar("select count(distinct tablecode) from aa_goods where tablecode like 'TW%'"), "150");
}
