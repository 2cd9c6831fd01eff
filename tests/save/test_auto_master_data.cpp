/*
 * Checks the master rows a save creates or updates from names typed into a bill: projects,
 * products, suppliers and dictionary values. A bill is built in memory, saved through the fixture
 * helpers, and the resulting tables are read back with SQL. A key of 0 beside a name is what marks
 * an entry as typed. The switch for copying contact data is a global, so it is set before each
 * test and cleared after it.
 */
#include <gtest/gtest.h>

#include "save_fixture.h"
#include "test_env.h"

using namespace savetest;

namespace {

class AutoMasterData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureDeltaLists();
        CurUserName = QStringLiteral("赵六");
        SyncCustomerData = false;
        // The highest product code in use is CP0003, so the first product created by a note is
        // expected as CP0004; project GC0009 leads to GC0010 in the same way.
        app.exec("insert into aa_goods(goodsid,tablecode,name) values(3,'CP0003','C30')");
        app.exec("insert into aa_company(companyid,tablecode,name,sgdw_name) values(9,'GC0009','城北一期','旧单位')");
        app.exec("insert into aa_place(placeid,name) select 900,'基础' where not exists(select 1 from aa_place where "
                 "name='基础')");
        // The key counters start at 10, above the fixture's own keys 3 and 9, so new rows cannot
        // collide with them.
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',10),('aa_company',10)");
    }
    void TearDown() override { SyncCustomerData = false; }
    QString s(const QString &sql) const { return app.scalar(sql); }
    // Saves a new note of 7.5 with one typed product line and returns its key. companyid 0 leaves
    // the project to be found or created by the name kh; any other value is a picked project.
    qint64 saveNote(qint64 companyid, const QString &kh, const QString &product = QStringLiteral("C35'特"))
    {
        Note n;
        appendLine(n.products, 0, 1);
        // appendLine has already posted the row, so it is made current again before the typed
        // columns are filled and posted a second time.
        n.products.setCurrentRow(0);
        n.products.setFieldValue("name", product);
        n.products.setFieldValue("unit_name", "方");
        n.products.setFieldValue("d_remark", "夜间");
        n.products.post();
        auto h = noteHeader(companyid, kh, 7.5);
        // The column list and the value list are extended in step; a name added to one needs its
        // value at the same position in the other.
        h.first += ",sgdw_name,pactno,carno_range,sgbw_name,qddj_name";
        h.second += ",'新单位','HT-1','12km','基础','C35'";
        EXPECT_EQ(n.save(1, h).value("msg").toString(), "");
        return n.key;
    }
    TestAppDir app;
};

TEST_F(AutoMasterData, TypedProjectProductAndDictionaryValues)
{
    // A typed project name with an apostrophe: created, linked and counted.
    const QString k = QString::number(saveNote(0, "王'庄工程"));
    // The project is reached through the note's own companyid, so the checks below also prove that
    // the note was linked to it.
    const QString p = s("select companyid from ss_sale where saleid=" + k);
    EXPECT_EQ(s("select tablecode||'|'||name||'|'||sgdw_name||'|'||pactno||'|'||carno_range||'|'||remark||'|'||updateop||"
                "'|'||t_g_qty||'|'||t_c_qty from aa_company where companyid=" + p),
              "GC0010|王'庄工程|新单位|HT-1|12km|[系统自动新增]|赵六|7.5|1");
    // The product line's typed product: new code, line linked, remark after the line's remark.
    EXPECT_EQ(s("select g.tablecode||'|'||g.name||'|'||g.unit_name||'|'||g.remark from aa_goods g join ss_saledetail d on "
                "d.goodsid=g.goodsid where d.saleid=" + k),
              "CP0004|C35'特|方|夜间[系统自动新增]");
    EXPECT_EQ(s("select tablecode from ss_saledetail where saleid=" + k), "CP0004");
    // Dictionary rows: the new grade and unit added once, the existing place not again.
    EXPECT_EQ(s("select count(*) from aa_grade where name='C35'"), "1");
    EXPECT_EQ(s("select count(*) from aa_unit where name='方'"), "1");
    EXPECT_EQ(s("select count(*) from aa_place where name='基础'"), "1");

    // The same name again: no new project, no new product; sync off leaves the project alone.
    saveNote(0, "王'庄工程");
    // Two projects are the fixture's own and the one created by the first save.
    EXPECT_EQ(s("select count(*) from aa_company"), "2");
    EXPECT_EQ(s("select t_c_qty from aa_company where companyid=" + p), "2");
    EXPECT_EQ(s("select count(*) from aa_goods where name='C35''特'"), "1");
}

TEST_F(AutoMasterData, LineWithoutProductNameMakesNoProduct)
{
    // Both an empty name and one of spaces only must leave the line unlinked, with goodsid 0 and
    // no code.
    for (const QString &blank : {QString(), QStringLiteral("  ")}) {
        const QString k = QString::number(saveNote(9, "城北一期", blank));
        EXPECT_EQ(s("select ifnull(goodsid,0)||'|'||ifnull(tablecode,'') from ss_saledetail where saleid=" + k), "0|");
    }
    EXPECT_EQ(s("select count(*) from aa_goods"), "1");
}

TEST_F(AutoMasterData, SyncCustomerDataCopiesContacts)
{
    // The typed name equals that of project 9, so the note joins that project: its count rises to
    // 1, but with the switch off its old unit stays.
    saveNote(0, "城北一期");
    EXPECT_EQ(s("select count(*) from aa_company"), "1");
    EXPECT_EQ(s("select sgdw_name||'|'||t_c_qty from aa_company where companyid=9"), "旧单位|1");
    SyncCustomerData = true;
    saveNote(0, "城北一期");
    EXPECT_EQ(s("select sgdw_name||'|'||pactno||'|'||carno_range||'|'||t_c_qty from aa_company where companyid=9"),
              "新单位|HT-1|12km|2");
    // A picked project takes unit and contract, not the haul distance.
    app.exec("update aa_company set sgdw_name='',pactno='',carno_range='' where companyid=9");
    saveNote(9, "城北一期");
    EXPECT_EQ(s("select sgdw_name||'|'||pactno||'|'||carno_range from aa_company where companyid=9"), "新单位|HT-1|");
    // Three notes carried the same typed product, yet one product row exists.
    EXPECT_EQ(s("select count(*) from aa_goods where name='C35''特'"), "1");
}

TEST_F(AutoMasterData, TypedSupplierAndProductCodeOfAStockInBill)
{
    StockIn b;
    // goodsid 0 with a typed code: the new product takes CL-99 as its code instead of a generated
    // one, and its stock becomes the 5 received.
    appendLine(b.lines, 0, 5);
    b.lines.setCurrentRow(0);
    b.lines.setFieldValue("tablecode", "CL-99");
    b.lines.setFieldValue("name", "粉煤灰");
    b.lines.post();
    ASSERT_EQ(b.save(1, {"billdate,cs_name,linkman,phone,fkfs_name", "'2024-05-15','石料厂','老周','139','月结'"})
                  .value("msg").toString(), "");
    EXPECT_EQ(s("select p.tablecode||'|'||p.name||'|'||p.linkman||'|'||p.remark from aa_provider p join pp_purchase b on "
                "b.providerid=p.providerid"),
              "CS0001|石料厂|老周|[系统自动新增]");
    EXPECT_EQ(s("select g.tablecode||'|'||g.curstock from aa_goods g join pp_purchasedetail d on d.goodsid=g.goodsid"),
              "CL-99|5.0");
    EXPECT_EQ(s("select count(*) from aa_chargetype where name='月结'"), "1");
}

} // namespace
