// The multi-product picker: what it lists (materials in use, by category and search) and what
// 选择 does to the caller's line table (new lines at cost price, one more unit on a line that
// already holds the product, ticks, 连续选择).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/category_tree.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "platform/ui/grid/data_grid.h"
#include "products/AA_GoodsEdit1.h"
#include "products/products_registration.h"
#include "stockin/Clt_GoodsSel1.h"
#include "stockin/goods_pick.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Fixture holding a small product catalogue and an empty line table that stands in for the
// caller's document. Some tests call AddPickedGoods directly on a loaded goods table; the others
// drive the picker window, which writes to `lines` through its TargetDataSet pointer.
class GoodsSelTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;
    db::MemTable lines{QStringLiteral("FDM_Detail1")};

    void SetUp() override
    {
        // The data module is a global owned by the fixture: created before anything is loaded,
        // then deleted and set to null in TearDown so that no stale pointer reaches the next test.
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
        app.exec("insert into aa_goodstype(goodstypeid,tablecode,name,parentid,levelcode) values"
                 "(1,'01','原材料',0,'01'),(2,'0101','胶凝材料',1,'0101'),(3,'02','外加剂',0,'02')");
        // Product 1 is a finished product (goodsflag 0) and product 5 a material out of use
        // (useflag 1), so the picker should offer 2, 3 and 4. Product 2 sits in a sub-category of
        // 原材料 and product 3 directly in it, which the category test relies on.
        app.exec("insert into aa_goods(goodsid,tablecode,name,namecode,goodsflag,goodstypeid,goodsmodal,unit_name,"
                 "costprice,useflag,suserdef1,suserdef6,remark) values"
                 "(1,'C30','C30混凝土','C30',0,0,'','方',280,0,'','',''),"
                 "(2,'SN01','水泥','SN',1,2,'P.O42.5','吨',400,0,'u1','u6',''),"
                 "(3,'S01','中砂','ZS',1,1,'中砂','吨',60.5,0,'','','河砂'),"
                 "(4,'JS01','减水剂','JSJ',1,3,'聚羧酸','吨',3200,0,'','',''),"
                 "(5,'SN02','停用水泥','TY',1,2,'','吨',380,1,'','','')");
        // No line belongs to matchnoid 0, so this gives the table its columns and leaves it
        // without rows.
        LoadDataSet(lines, 0, "aa_matchnodetail a", "*", "tablecode asc", 1, "matchnoid=0");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
    }
    // Shows the picker on `lines` and waits for its first list; `loads` counts its list loads.
    void showPicker(TFrm_Clt_GoodsSel1 &w, int &loads)
    {
        w.TargetDataSet = &lines;
        QObject::connect(&w, &TFrm_Clt_GoodsSel1::listLoaded, [&loads] { ++loads; });
        w.show();
        ASSERT_TRUE(waitFor([&] { return loads == 1 && w.isEnabled(); }));
    }
    static QStringList codes(const db::MemTable &t)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, "tablecode").toString();
        return out;
    }
};

TEST_F(GoodsSelTest, PickedProductsBecomeLinesOrAddOneUnit)
{
    db::MemTable goods;
    // This filter does not look at useflag, so product 5 is in the table too; what may be picked
    // is decided by the keys passed in.
    LoadDataSet(goods, 0, GoodsListFrom, GoodsListFields, "goodsid asc", 1, "a.goodsflag=1");
    // An existing line of 水泥 with 2.5 units.
    lines.append();
    lines.setFieldValue("goodsid", 2);
    lines.setFieldValue("tablecode", "SN01");
    lines.setFieldValue("qty", 2.5);
    lines.post();

    // Keys are handled in the order given. 4 goes in before SN01, 3 goes in before 4, and 2 finds
    // its existing line and raises it from 2.5 to 3.5. 99 matches no product and adds no line, but
    // is still reported as handled.
    const GoodsPickResult res = AddPickedGoods(goods, {4, 3, 2, 99}, lines);
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.handled, (QVector<qint64>{4, 3, 2, 99})); // an unknown key is skipped, not an error
    ASSERT_EQ(lines.rowCount(), 3);
    // Inserted before the current line, so the last one visited stands first.
    EXPECT_EQ(codes(lines), (QStringList{"S01", "JS01", "SN01"}));
    EXPECT_DOUBLE_EQ(lines.value(2, "qty").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(lines.value(0, "qty").toDouble(), 1);
    EXPECT_DOUBLE_EQ(lines.value(0, "price").toDouble(), 60.5);
    EXPECT_EQ(lines.value(0, "goodsmodal").toString(), "中砂");
    EXPECT_EQ(lines.value(0, "unit_name").toString(), "吨");
    EXPECT_EQ(lines.value(1, "goodsid").toInt(), 4);
    // The 水泥 line was appended in this test and never saved, so it counts as an inserted row along
    // with the two new ones.
    EXPECT_EQ(lines.insertedRows().size(), 3);
}

TEST_F(GoodsSelTest, ABlankCurrentLineIsFilledFirstAndATypedOneIsKept)
{
    db::MemTable goods;
    LoadDataSet(goods, 0, GoodsListFrom, GoodsListFields, "goodsid asc", 1, "a.goodsflag=1");
    // The line 添加 leaves: quantity 1, no product.
    lines.append();
    lines.setFieldValue("qty", 1.0);
    lines.setFieldValue("price", 0.0);
    lines.post();
    // Product 4 takes over the blank line, then 3 and 2 are each inserted before the current one,
    // giving the reverse of the key order. The blank line's quantity of 1 stays 1 rather than
    // becoming 2, and its price of 0 is replaced by the cost price 3200.
    EXPECT_EQ(AddPickedGoods(goods, {4, 3, 2}, lines).error, "");
    EXPECT_EQ(codes(lines), (QStringList{"SN01", "S01", "JS01"}));
    for (int r = 0; r < lines.rowCount(); ++r)
        EXPECT_DOUBLE_EQ(lines.value(r, "qty").toDouble(), 1);
    EXPECT_DOUBLE_EQ(lines.value(2, "price").toDouble(), 3200);

    // A line with a typed name is the operator's: new products go beside it.
    lines.close();
    LoadDataSet(lines, 0, "aa_matchnodetail a", "*", "tablecode asc", 1, "matchnoid=0");
    lines.append();
    lines.setFieldValue("name", "自备砂");
    lines.post();
    // A line without a product key but with a name does not count as blank. The new product gets
    // its own line in front, and the typed one moves to row 1 unchanged.
    EXPECT_EQ(AddPickedGoods(goods, {3}, lines).error, "");
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.value(1, "name").toString(), "自备砂");
}

// Walks one window through the category tree and the search box, comparing the listed codes after
// each reload.
TEST_F(GoodsSelTest, ListsMaterialsInUseByCategoryAndSearch)
{
    TFrm_Clt_GoodsSel1 w;
    w.TargetDataSet = &lines;
    int loads = 0, trees = 0;
    QObject::connect(&w, &TFrm_Clt_GoodsSel1::listLoaded, [&] { ++loads; });
    QObject::connect(&w, &TFrm_Clt_GoodsSel1::treeLoaded, [&] { ++trees; });
    w.show();
    // Waits for the tree as well as the list, since the steps below look up and select tree items.
    ASSERT_TRUE(waitFor([&] { return loads == 1 && trees == 1 && w.isEnabled(); }));
    EXPECT_EQ(codes(w.FDM_Master1), (QStringList{"SN01", "S01", "JS01"}));
    EXPECT_EQ(w.StatusPanels[0]->text(), "总记录：3");

    // Notes the load count before acting, so that only a load finished after that point ends the
    // wait.
    auto reload = [&](const std::function<void()> &act) {
        const int before = loads;
        act();
        ASSERT_TRUE(waitFor([&] { return loads > before && w.isEnabled(); }));
    };
    // A category with its sub-categories; the root shows every material.
    QTreeWidgetItem *raw = nullptr;
    for (QTreeWidgetItemIterator it(w.TreeView1); *it; ++it)
        if ((*it)->text(0) == "原材料")
            raw = *it;
    ASSERT_NE(raw, nullptr);
    // The item is made current first because the click handler is called directly, without a mouse
    // event that would select it.
    w.TreeView1->setCurrentItem(raw);
    reload([&] { w.TreeView1Click(); });
    EXPECT_EQ(codes(w.FDM_Master1), (QStringList{"SN01", "S01"}));
    // A search within the category: the finished product and the stopped one never come up.
    w.Edit1->setText("水泥");
    // 停用水泥 contains the search text too and lies in the same category, so its absence comes from
    // useflag alone.
    reload([&] { w.SpeedButton1Click(); });
    EXPECT_EQ(codes(w.FDM_Master1), (QStringList{"SN01"}));
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0));
    // The search box was last set to 水泥, yet three materials come back, so choosing a category
    // drops the earlier search.
    reload([&] { w.TreeView1Click(); });
    EXPECT_EQ(codes(w.FDM_Master1), (QStringList{"SN01", "S01", "JS01"}));
    w.Edit1->setText("C30");
    // C30 exists in the catalogue as a finished product, so an empty list shows that searching
    // does not lift the materials filter.
    reload([&] { w.SpeedButton1Click(); });
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
}

// A load that fails must still emit listLoaded and enable the window again, or the wait below
// would time out. The three rows from the first load have to disappear, so that nobody picks from
// a list that no longer reflects the database.
TEST_F(GoodsSelTest, AFailedLoadIsToldAndClearsTheList)
{
    TFrm_Clt_GoodsSel1 w;
    int loads = 0;
    showPicker(w, loads);
    ASSERT_EQ(w.FDM_Master1.rowCount(), 3);
    app.exec("alter table aa_goods rename to aa_goods_away"); // the list's statement cannot run
    w.SpeedButton1Click();
    ASSERT_TRUE(waitFor([&] { return loads == 2 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
    EXPECT_EQ(messages.last(), ListLoadFailedText);
    EXPECT_EQ(w.cxGrid1->emptyText(), "提示：数据加载失败！");
    app.exec("alter table aa_goods_away rename to aa_goods");
}

TEST_F(GoodsSelTest, ChooseNeedsTicksAndClosesUnlessContinuing)
{
    TFrm_Clt_GoodsSel1 w;
    int loads = 0;
    showPicker(w, loads);

    // With nothing ticked the operator gets a message and the line table stays untouched.
    w.ToolButton1Click();
    EXPECT_EQ(messages.last(), "请先勾选！");
    EXPECT_EQ(lines.rowCount(), 0);

    w.CheckBox1->setChecked(true);
    // Rows 0 and 2 are SN01 and JS01. They arrive in the line table in the same order as in the
    // list.
    w.cxGrid1->setRowChecked(0, true);
    w.cxGrid1->setRowChecked(2, true);
    w.ToolButton1Click();
    EXPECT_TRUE(w.isVisible()); // 连续选择: stays open, the handled rows unticked
    EXPECT_FALSE(w.cxGrid1->isRowChecked(0));
    EXPECT_FALSE(w.cxGrid1->isRowChecked(2));
    EXPECT_EQ(codes(lines), (QStringList{"SN01", "JS01"}));

    w.CheckBox1->setChecked(false);
    w.cxGrid1->setRowChecked(0, true);
    // SN01 already has a line with quantity 1, so picking it again makes that 2 and the table
    // keeps two lines. With 连续选择 off, the window closes afterwards.
    w.ToolButton1Click();
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_DOUBLE_EQ(lines.value(lines.locate("goodsid", 2), "qty").toDouble(), 2);
}

} // namespace

TEST_F(GoodsSelTest, AddOpensTheProductEditorAndListsTheSavedProduct)
{
    RegisterProducts();
    app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_goods',5)"); // past the fixture's rows
    TFrm_Clt_GoodsSel1 w;
    int loads = 0;
    showPicker(w, loads);
    const int before = w.FDM_Master1.rowCount();
    bool editorSeen = false;
    // Marks that no save has finished yet. An empty string cannot serve for that, because it is
    // the result of a successful save.
    QString saved = "<none>";
    auto *timer = new QTimer;
    // ToolButton7Click does not return while the modal editor is open, so the editor is operated
    // from this timer. Ticks are ignored until the editor is the active modal window and enabled;
    // the first usable tick enters a name and clicks save, and later ones look for the result.
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *d = qobject_cast<TFrm_AA_GoodsEdit1 *>(QApplication::activeModalWidget());
        if (!d || !d->isEnabled())
            return;
        if (!editorSeen) {
            editorSeen = true;
            // Connected before the click, so the result is caught however quickly the save ends.
            QObject::connect(d, &RecordEditDialog::saveFinished, [&](const QString &r) { saved = r; });
            d->Edit1->setText(QStringLiteral("粉煤灰"));
            d->BitBtn2->click();
        } else if (saved != "<none>") {
            timer->stop();
            timer->deleteLater();
            // Rejecting ends the modal loop, so ToolButton7Click returns and the check on `saved`
            // reports the error text instead of the test hanging.
            if (!saved.isEmpty())
                d->reject(); // a failed save leaves the editor open
        }
    });
    timer->start(10);
    w.ToolButton7Click();
    EXPECT_TRUE(editorSeen);
    EXPECT_EQ(saved, "");
    // Checked without waiting, so the list must already include the new product when
    // ToolButton7Click returns.
    ASSERT_EQ(w.FDM_Master1.rowCount(), before + 1);
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where name='粉煤灰'"), "1");
    // This global outlives the test, so it is cleared for the tests that follow.
    GoodsSelEditor = nullptr;
}
