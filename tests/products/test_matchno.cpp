// Mix-ratio templates: the editor's lines (eight materials picked at once, amounts, the empty
// line checks, the questions before unsaved lines are dropped), the save, the list window, and
// a delivery note saved with the template's code getting exactly the template's lines.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/grid/Clt_GridCfg.h"
#include "core/load_dataset.h"
#include "delivery/logic/sale_save_prep.h"
#include "delivery/logic/sale_save_request.h"
#include "platform/ui/grid/data_grid.h"
#include "products/AA_MatchnoModalEdit1.h"
#include "products/AA_MatchnoModalList.h"
#include "products/matchno_template.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/pickers/picker_list_view.h"
#include "platform/ui/mem_table_model.h"
#include "platform/ui/popup_host.h"
#include "stockin/Clt_GoodsSel1.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Runs the real windows against a small seeded database. Code 1 starts without lines, code 2 has
// one stored line and code 3 has useflag 1, which keeps it out of the list. The windows load and
// save asynchronously, so the helpers wait for their signals and for the window to be enabled
// again before a test looks at any result.
class MatchnoTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    // The user and PointAmt are globals that outlive a test, so their former values are held here
    // and put back in TearDown.
    QString savedRole, savedName;
    int savedPointAmt = 2;

    void SetUp() override
    {
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        savedName = CurUserName;
        savedPointAmt = PointAmt;
        CurUserRole = "管理员权限";
        CurUserName = "管理员";
        // The expected amounts rely on two decimals, for instance 0.17 * 4.5 = 0.765 stored as
        // 0.77.
        PointAmt = 2;
        app.exec("insert into aa_matchno(matchnoid,name,defaultflag,useflag) values"
                 "(1,'PB-C30',0,0),(2,'PB-C25',0,0),(3,'PB-停用',0,1)");
        // Goods 100 has goodsflag 0 and is the finished product; the eight materials have
        // goodsflag 1. Their goodsid 1 to 8 run parallel to M01 to M08, so the tests can find a
        // line by id and still compare the result ordered by tablecode.
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,goodsmodal,unit_name,costprice,suserdef2) values"
                 "(100,'C30','C30混凝土',0,'','方',280,''),"
                 "(1,'M01','水泥',1,'P.O42.5','吨',400,'海螺'),(2,'M02','矿粉',1,'S95','吨',210,''),"
                 "(3,'M03','粉煤灰',1,'II级','吨',150,''),(4,'M04','中砂',1,'','吨',60,''),"
                 "(5,'M05','碎石',1,'5-25','吨',55,''),(6,'M06','减水剂',1,'聚羧酸','吨',3200,''),"
                 "(7,'M07','水',1,'','吨',4.5,''),(8,'M08','膨胀剂',1,'','吨',1800,'')");
        app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,price,amt)"
                 " values(1,2,4,'M04','中砂','吨',0.8,60,48)");
        // The rows above were inserted with fixed ids, so the key table is set to the highest id
        // of each table: 1 for the template lines and 100 for the goods.
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_matchnodetail',1),('aa_goods',100)");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        CurUserName = savedName;
        PointAmt = savedPointAmt;
    }

    // The editor of code 1, shown and loaded.
    std::unique_ptr<TFrm_AA_MatchnoModalEdit1> openEditor(int id = 1, const QString &name = "PB-C30")
    {
        auto d = std::make_unique<TFrm_AA_MatchnoModalEdit1>();
        d->MatchnoId = id;
        d->MatchnoName = name;
        bool loaded = false;
        // Connected before show(), so a load that starts or ends while the window is being shown
        // is not missed.
        QObject::connect(d.get(), &TFrm_AA_MatchnoModalEdit1::templateLoaded, [&] { loaded = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && d->isEnabled(); }));
        return d;
    }
    QString save(TFrm_AA_MatchnoModalEdit1 &d)
    {
        // An empty string is the result of a successful save, so the waiting state needs a text of
        // its own.
        QString result = "(none)";
        auto c = QObject::connect(&d, &TFrm_AA_MatchnoModalEdit1::saveFinished, [&](const QString &r) { result = r; });
        d.BitBtn1->click();
        EXPECT_TRUE(waitFor([&] { return result != "(none)" && d.isEnabled(); }));
        // The lambda writes to a local variable. Without the disconnect, a second save on the same
        // dialog, as in the refusal test, would write to a variable that no longer exists.
        QObject::disconnect(c);
        return result;
    }
    // F2 in the editor with the picker answered by `inPicker` once its list has loaded.
    void pickWithF2(TFrm_AA_MatchnoModalEdit1 &d, const std::function<void(TFrm_Clt_GoodsSel1 &)> &inPicker)
    {
        bool ran = false;
        // Triggering N11 returns only after the modal picker has closed, so the answer has to come
        // from a timer started beforehand. Each tick looks for the picker and leaves it alone
        // until it is enabled and has rows.
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] {
            auto *sel = qobject_cast<TFrm_Clt_GoodsSel1 *>(QApplication::activeModalWidget());
            if (!sel || !sel->isEnabled() || sel->FDM_Master1.rowCount() == 0 || ran)
                return;
            // Set before the callback, so a tick delivered while the callback runs cannot answer
            // the picker a second time.
            ran = true;
            inPicker(*sel);
        });
        t.start(20);
        d.N11->trigger();
        EXPECT_TRUE(ran);
    }
};

TEST_F(MatchnoTest, EightMaterialsPickedAtOnceAreSavedAndANoteGetsExactlyThoseLines)
{
    auto d = openEditor();
    EXPECT_EQ(d->Label1->text(), "    说明：将产品资料添加到配比编号模板【PB-C30】中，然后在送货开单中自动调用！");
    pickWithF2(*d, [](TFrm_Clt_GoodsSel1 &sel) {
        sel.cxGrid1->setAllChecked(true);
        sel.ToolButton1Click();
    });
    ASSERT_EQ(d->FDM_Detail1.rowCount(), 8); // the finished product is never offered
    // Quantities per m³ as the plant types them; amounts follow each edit.
    const double qty[8] = {0.3, 0.08, 0.06, 0.75, 1.05, 0.0065, 0.17, 0.02};
    for (int r = 0; r < 8; ++r) {
        // The row is looked up by goodsid, so the test does not depend on the order in which the
        // picker hands over the lines. qty[0] goes to goods 1, qty[7] to goods 8.
        const int row = d->FDM_Detail1.locate("goodsid", r + 1);
        d->FDM_Detail1.setValue(row, "qty", qty[r]);
    }
    const int cement = d->FDM_Detail1.locate("goodsid", 1);
    // 0.3 * 400 = 120, worked out by the table's own reaction to the new qty, before any save.
    EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(cement, "amt").toDouble(), 120);
    EXPECT_EQ(d->FDM_Detail1.value(cement, "suserdef2").toString(), "海螺");
    EXPECT_EQ(save(*d), "");
    EXPECT_TRUE(d->Saved);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(app.scalar("select count(*) from aa_matchnodetail where matchnoid=1"), "8");
    // The inner select sorts the rows before group_concat joins them. Each entry is
    // code:qty:price:amt, such as M02 with 0.08 * 210 = 16.8.
    EXPECT_EQ(app.scalar("select group_concat(tablecode||':'||qty||':'||price||':'||amt,' ') from "
                         "(select * from aa_matchnodetail where matchnoid=1 order by tablecode)"),
              "M01:0.3:400.0:120.0 M02:0.08:210.0:16.8 M03:0.06:150.0:9.0 M04:0.75:60.0:45.0 M05:1.05:55.0:57.75 "
              "M06:0.0065:3200.0:20.8 M07:0.17:4.5:0.77 M08:0.02:1800.0:36.0");
    EXPECT_EQ(app.scalar("select count(*) from aa_matchnodetail where matchnoid=2"), "1"); // other codes untouched

    // A delivery note of 8 m³ saved with this code.
    db::MemTable tpl, master, products, materials;
    // The template is read back from the saved rows, not taken from the editor. The three tables
    // after it are loaded with conditions that match no row, which leaves them empty but with
    // their columns.
    LoadDataSet(tpl, 0, "aa_matchnodetail a", "*", "tablecode asc", 0, "matchnoid=1");
    LoadDataSet(master, 0, "ss_sale a", "*", "saleid asc", 1, "1=0");
    LoadDataSet(products, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");
    LoadDataSet(materials, 0, "ss_goodsdetail a", "*", "goodsdetailid asc", 1, "saleid=0");
    SaleHeaderValues note = NewSaleHeader("", QDateTime::currentDateTime());
    note.khName = "滨江花园";
    note.goodsId = 100;
    note.goodsNo = "C30";
    note.goodsName = "C30混凝土";
    note.matchnoId = 1;
    note.matchnoName = "PB-C30";
    note.figures.qty = 8;
    note.figures.price = 365;
    note.figures.amount = 2920;
    // Has to run before the request is built: its factQty and totals go into the input, and the
    // same products and materials tables are passed on to BuildSaleSaveRequest.
    const SaleSavePreparation p = PrepareSaleSave(note, tpl, products, materials);
    ASSERT_EQ(p.refusal, "");
    SaleSaveInput in;
    in.note = note;
    in.note.figures.factQty = p.factQty;
    in.totals = p.totals;
    int saleId = 0;
    ASSERT_EQ(BuildSaleSaveRequest(in, master, products, materials, &saleId), "");
    ASSERT_GT(saleId, 0);
    // %1 takes a table name together with its where clause, so one query reads both the note's
    // materials and the template. Quantities are left out because the note's are scaled by its
    // volume; the next check covers them.
    const QString lineOf = "select group_concat(goodsid||':'||tablecode||':'||name||':'||unit_name||':'||price,' ') from "
                           "(select * from %1 order by goodsid)";
    EXPECT_EQ(app.scalar(lineOf.arg("ss_goodsdetail where saleid=" + QString::number(saleId))),
              app.scalar(lineOf.arg("aa_matchnodetail where matchnoid=1")));
    // Each material of the note must be 8 times its template quantity, such as 8 * 0.3 = 2.4 for
    // cement. The tolerance absorbs binary rounding of such products.
    EXPECT_EQ(app.scalar("select count(*) from ss_goodsdetail a join aa_matchnodetail b on a.goodsid=b.goodsid"
                         " and b.matchnoid=1 where a.saleid=" + QString::number(saleId)
                         + " and abs(a.qty-8*b.qty)<1e-9"),
              "8");
}

TEST_F(MatchnoTest, EmptiedQuantityOfAStoredLineSavesAsZero)
{
    auto d = openEditor(2, "PB-C25");
    ASSERT_EQ(d->FDM_Detail1.rowCount(), 1);
    d->FDM_Detail1.setValue(0, "qty", QVariant()); // the cell cleared in the grid
    EXPECT_EQ(save(*d), "");
    // In SQL, joining a null with || gives null, so this text also proves that neither column was
    // stored as null.
    EXPECT_EQ(app.scalar("select qty||'/'||amt from aa_matchnodetail where matchnodetailid=1"), "0.0/0.0");
}

TEST_F(MatchnoTest, LinesWithoutMaterialAreRefusedWithTheirNumber)
{
    auto d = openEditor();
    struct Case { const char *setup; QString message; };
    // A line counts as empty both when its goodsid was never set and when it is 0. The message
    // counts from 1, so row index 1 is reported as line (2).
    const Case cases[] = {
        {"none", "产品明细不能为空，请添加！"},
        {"second empty", "产品明细：第(2)行为空，请删除！"},
        {"second zero", "产品明细：第(2)行为空，请删除！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        d->FDM_Detail1.copyFrom(db::MemTable()); // keeps nothing
        // One editor serves all the cases. No refused save has stored anything, so reloading code
        // 1 gives an empty table again for each case.
        LoadDataSet(d->FDM_Detail1, 0, "aa_matchnodetail a", "*", "tablecode asc", 1, "matchnoid=1");
        if (QString(c.setup) != "none") {
            d->SpBtAddClick();
            d->FDM_Detail1.setValue(0, "goodsid", 1);
            d->SpBtAddClick();
            if (QString(c.setup) == "second zero")
                d->FDM_Detail1.setValue(1, "goodsid", 0);
            // A line added by hand starts with quantity 1 and price 0, hence amount 0.
            EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(1, "qty").toDouble(), 1);
            EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(1, "price").toDouble(), 0);
            EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(1, "amt").toDouble(), 0);
        }
        EXPECT_EQ(save(*d), c.message);
        EXPECT_EQ(messages.last(), c.message);
        EXPECT_FALSE(d->Saved);
    }
    EXPECT_EQ(app.scalar("select count(*) from aa_matchnodetail where matchnoid=1"), "0");
    messages.answer = true; // drop the lines when the test closes the dialog
}

TEST_F(MatchnoTest, MaterialCellPicksIntoTheLineAndOtherPopupsOpenNothing)
{
    auto d = openEditor();
    d->SpBtAddClick();
    // brand_name is a column without a picker, so neither popup may appear.
    d->OpenCellPicker(nullptr, 0, "brand_name");
    EXPECT_FALSE(d->PL_TwoQuery->isVisible());
    EXPECT_FALSE(d->PL_OneQuery->isVisible());

    d->OpenCellPicker(nullptr, 0, "tablecode");
    ASSERT_TRUE(waitFor([&] { return !d->Frm_AA_TwoQuery1->isLoading(); }));
    ASSERT_EQ(d->Frm_AA_TwoQuery1->FDM_Pop.rowCount(), 8); // materials only
    TFrm_AA_TwoQuery *q = d->Frm_AA_TwoQuery1;
    // locate() gives a row of the dataset, while the view selects by its own row numbers;
    // viewRow() translates between the two.
    q->cxGDBTV_Q->setCurrentViewRow(q->cxGDBTV_Q->listModel()->viewRow(q->FDM_Pop.locate("goodsid", 6)));
    d->Frm_AA_TwoQuery1->ApplyTwoQueryPick();
    // Still one line: the pick fills the line it was opened from and does not append another.
    ASSERT_EQ(d->FDM_Detail1.rowCount(), 1);
    EXPECT_EQ(d->FDM_Detail1.value(0, "tablecode").toString(), "M06");
    EXPECT_EQ(d->FDM_Detail1.value(0, "goodsmodal").toString(), "聚羧酸");
    EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(0, "price").toDouble(), 3200);
    // The new line's default quantity of 1 times the picked price of 3200.
    EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(0, "amt").toDouble(), 3200);
    EXPECT_EQ(save(*d), "");
}

TEST_F(MatchnoTest, AmountIsRoundedToTheAmountDecimals)
{
    // 0.35 * 3.3333 = 1.166655, which gives 1.17 with the two decimals set in SetUp.
    EXPECT_DOUBLE_EQ(TemplateLineAmount(0.35, 3.3333), 1.17);
    EXPECT_DOUBLE_EQ(TemplateLineAmount(0.125, 1), 0.13); // half away from zero
}

TEST_F(MatchnoTest, UnsavedLinesAskBeforeClosingOrReconfiguring)
{
    auto d = openEditor(2, "PB-C25");
    ASSERT_EQ(d->FDM_Detail1.rowCount(), 1);
    // Nothing changed: closes without a question.
    d->BitBtn3->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(messages.texts.empty());

    d = openEditor(2, "PB-C25");
    d->FDM_Detail1.setValue(0, "qty", 0.9);
    messages.answer = false;
    d->BitBtn3->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages.last(), "模板明细已修改，尚未保存，是否放弃修改并退出？");
    d->close(); // the window's close button asks the same
    EXPECT_TRUE(d->isVisible());
    // One question from the button and one from close(); neither path asks twice.
    EXPECT_EQ(messages.texts.size(), 2u);

    // 表格列配置: No keeps the lines and opens nothing; Yes goes on to the configuration.
    ModalCatcher<TFrm_Clt_GridCfg> cfg([](TFrm_Clt_GridCfg *w) { w->reject(); });
    d->N1->trigger();
    EXPECT_EQ(messages.last(), "模板明细已修改，尚未保存。重新配置表格将放弃这些修改，是否继续？");
    // Lets a window whose opening was only queued appear before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(cfg.seen, 0);
    EXPECT_DOUBLE_EQ(d->FDM_Detail1.value(0, "qty").toDouble(), 0.9);
    messages.answer = true;
    d->N1->trigger();
    EXPECT_EQ(cfg.seen, 1);

    d->BitBtn3->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->Saved);
    // Both questions were answered with yes, yet the stored quantity is still the seeded 0.8, not
    // the edited 0.9.
    EXPECT_EQ(app.scalar("select qty from aa_matchnodetail where matchnodetailid=1"), "0.8");
}

TEST_F(MatchnoTest, ListShowsCodesInUseAndReloadsAfterASave)
{
    TFrm_AA_MatchnoModalList w;
    // Counts finished loads. Each step waits for the next exact number, so the checks never read
    // the lines of an earlier load.
    int loads = 0;
    QObject::connect(&w, &SimpleModalList::listLoaded, [&] { ++loads; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return loads == 1 && w.isEnabled(); }));
    ASSERT_EQ(w.TreeView1->topLevelItemCount(), 2); // the stopped code is not listed
    EXPECT_EQ(w.TreeView1->currentItem()->text(0), "PB-C25");
    ASSERT_EQ(w.FDM_Master1.rowCount(), 1);
    EXPECT_EQ(w.FDM_Master1.value(0, "name").toString(), "中砂");

    // Item 1 is PB-C30, which has no stored lines, so the second load must empty the grid that
    // showed 中砂.
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(1));
    w.TreeView1Click();
    ASSERT_TRUE(waitFor([&] { return loads == 2 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);

    // The editor opens on the selected code; a save reloads the list's lines.
    w.RunEditor = [&](TFrm_AA_MatchnoModalEdit1 &d) {
        EXPECT_EQ(d.MatchnoId, 1);
        bool loaded = false;
        QObject::connect(&d, &TFrm_AA_MatchnoModalEdit1::templateLoaded, [&] { loaded = true; });
        d.show();
        ASSERT_TRUE(waitFor([&] { return loaded && d.isEnabled(); }));
        pickWithF2(d, [](TFrm_Clt_GoodsSel1 &sel) {
            sel.cxGrid1->setRowChecked(0, true);
            sel.ToolButton1Click();
        });
        EXPECT_EQ(save(d), "");
    };
    w.SpeedButton3Click();
    ASSERT_TRUE(waitFor([&] { return loads == 3 && w.isEnabled(); }));
    ASSERT_EQ(w.FDM_Master1.rowCount(), 1);
    EXPECT_EQ(w.FDM_Master1.value(0, "tablecode").toString(), "M01");

    // Without a code in use there is nothing to edit.
    app.exec("update aa_matchno set useflag=1");
    w.LoadCodes();
    ASSERT_TRUE(waitFor([&] { return loads == 4 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
    w.SpeedButton3Click();
    EXPECT_EQ(messages.last(), "请先在基础数据->系统字典中新增配比编号！");
}

} // namespace
