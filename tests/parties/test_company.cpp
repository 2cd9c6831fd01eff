// Projects: the batch field update dialog's modes, the project edit dialog (codes, duplicates,
// what an insert and an update write, labels from the grid layout, mnemonics) and the project
// list's own columns, colours, searches and batch commands.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "core/data_module.h"
#include "core/families/CategoryBox.h"
#include "core/families/family_hooks.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/load_dataset.h"
#include "parties/AA_CompanyEdit1.h"
#include "parties/AA_CompanyList.h"
#include "parties/AA_PatchEdit1.h"
#include "parties/parties_registration.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "mouse_clicks.h"
#include "party_session.h"
#include "platform/ui/number_box.h"
#include "test_env.h"
#include "editor_test.h"
#include "window_test.h"

namespace {

// Runs the dialogs and the list window against a scratch database and checks both what the widgets
// show and what the rows hold afterwards. The base fixture seeds two categories, two projects and
// the key counter. The edit dialog tests add a caller table that gets saved rows copied back, and
// the list tests add a shown window with a counter of its loads. Windows fill in the background,
// so a test waits for the load signal and for the window to be enabled again before it touches
// anything.
class CompanyTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;

    void SetUp() override
    {
        // The role returned here is handed back in TearDown, because the session lives in globals
        // that outlast one test.
        savedRole = BeginPartySession();
        app.exec("insert into aa_companytype(companytypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'住宅',-1,'01','01'),(2,'高层',1,'0101','0101')");
        // The two rows differ where the list computes or colours something: project 1 has 12
        // delivered of a planned 100, project 2 has 12 delivered with no plan. Price policies 7
        // and 0 check that the stored number is shown as text.
        app.exec("insert into aa_company(companyid,name,namecode,tablecode,companytypeid,sgdw_name,linkman,phone,adr,"
                 "remark,p_g_qty,t_g_qty,t_c_qty,useprice,carea_name,startdate,updatetime,updateop) values"
                 "(1,'城南花园','CNHY','GC0001',2,'中建八局','王工','13800001111','南环路8号','老客户',100,12,2,7,'市区',"
                 "'2024-01-02','2024-01-02 08:00:00','张三'),"
                 "(2,'滨江大厦','BJDS','GC0002',1,'华东建工','李工','0871-6543210','滨江路1号','',0,12,3,0,'',"
                 "'2024-01-03','2024-01-03 08:00:00','张三')");
        // The counter equals the highest seeded id, so the first project a test inserts gets id 3,
        // the id the tests read back.
        app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_company',2)");
    }
    void TearDown() override
    {
        EndPartySession(savedRole);
    }
};

// ---- batch field update dialog ----

TEST_F(CompanyTest, PatchDialogOffersTheChoicesOfEachMode)
{
    app.exec("update aa_carea set useflag=1 where name='郊区'");
    // Key 9 is well away from the item's position in the box, so the check on ChosenValue below
    // can tell a key from an index.
    app.exec("insert into aa_carea(careaid,name,useflag) values(9,'开发区',0)");
    const struct
    {
        // The negative modes offer a fixed list of choices; the others offer a dictionary table
        // headed by an empty entry.
        int mode;
        const char *label;
        QStringList items;
        int selected, value;
        // Empty for the fixed choices. A dictionary mode is expected to name the column for the
        // entry's text, which goes along with its key.
        const char *nameColumn;
    } cases[] = {
        {-10, "更新产品停用标志为：", {"启用", "停用"}, 1, 1, ""},
        {-11, "更新工程停用标志为：", {"启用", "停用"}, 1, 1, ""},
        {-13, "更新厂商停用标志为：", {"启用", "停用"}, 1, 1, ""},
        {-12, "更新客户使用价格为：",
         {"单价1", "单价2", "单价3", "单价4", "单价5", "单价6", "最新历史价", "客户产品价格", "客户最新历史价"}, 0, 0, ""},
        {8, "更新客户区域为：", {"", "开发区", "市区"}, 0, 0, "carea_name"}, // the stopped 郊区 is not offered
        {2, "更新产品单位为：", {"", "袋", "方", "吨", "千克", "立方米"}, 0, 0, "unit_name"},
    };
    for (const auto &c : cases) {
        TFrm_AA_PatchEdit1 dlg;
        dlg.PatchMode = c.mode;
        bool loaded = false;
        // Connected before show(), since a load that ended earlier would otherwise go unnoticed
        // and the wait would time out.
        QObject::connect(&dlg, &TFrm_AA_PatchEdit1::itemsLoaded, [&] { loaded = true; });
        dlg.show();
        ASSERT_TRUE(waitFor([&] { return loaded && dlg.isEnabled(); })) << c.mode;
        EXPECT_EQ(dlg.Label4->text(), QString::fromUtf8(c.label));
        QStringList items;
        for (int i = 0; i < dlg.BoxGoodsFlag->count(); ++i)
            items << dlg.BoxGoodsFlag->itemText(i);
        QStringList want = c.items;
        if (c.mode >= 0) { // dictionary entries come in name order as the database sorts them
            // Both sides are sorted the same way, so this compares which entries are offered and
            // not their order.
            items.sort();
            want.sort();
        }
        EXPECT_EQ(items, want) << c.mode;
        EXPECT_EQ(dlg.BoxGoodsFlag->currentIndex(), c.selected);
        dlg.BitBtn2Click(); // confirmed at once
        EXPECT_EQ(dlg.Confirmed, 1);
        // For a fixed choice the value is the item's index, as 停用 at index 1 gives 1. The empty
        // dictionary entry gives 0.
        EXPECT_EQ(dlg.ChosenValue, c.value);
        EXPECT_EQ(dlg.NameColumn, QString::fromUtf8(c.nameColumn));
    }
    // An area item carries its key; 取消 hands back nothing.
    TFrm_AA_PatchEdit1 dlg;
    dlg.PatchMode = 8;
    bool loaded = false;
    QObject::connect(&dlg, &TFrm_AA_PatchEdit1::itemsLoaded, [&] { loaded = true; });
    dlg.show();
    ASSERT_TRUE(waitFor([&] { return loaded && dlg.isEnabled(); }));
    dlg.BoxGoodsFlag->setCurrentIndex(dlg.BoxGoodsFlag->findText("开发区"));
    // Cancel must leave Confirmed at 0. The same dialog is then confirmed directly, which shows
    // that the selection was there and only the confirmation was missing.
    dlg.BitBtn3->click();
    EXPECT_EQ(dlg.Confirmed, 0);
    dlg.BitBtn2Click();
    EXPECT_EQ(dlg.ChosenValue, 9);
    EXPECT_EQ(dlg.ChosenText, "开发区");
}

TEST_F(CompanyTest, PatchDialogAfterAFailedPickListHandsBackNothing)
{
    // Without its table the pick list query fails, yet the dialog must still report itemsLoaded
    // and enable itself, or the wait below runs out.
    app.exec("drop table aa_carea");
    TFrm_AA_PatchEdit1 dlg;
    dlg.PatchMode = 8;
    bool loaded = false;
    QObject::connect(&dlg, &TFrm_AA_PatchEdit1::itemsLoaded, [&] { loaded = true; });
    dlg.show();
    ASSERT_TRUE(waitFor([&] { return loaded && dlg.isEnabled(); }));
    EXPECT_EQ(dlg.BoxGoodsFlag->count(), 1);
    // One entry is left but none is selected, so confirming has nothing to take: Confirmed stays 0
    // and the value is -1, not the 0 of a chosen empty entry.
    EXPECT_EQ(dlg.BoxGoodsFlag->currentIndex(), -1);
    dlg.BitBtn2Click();
    EXPECT_EQ(dlg.Confirmed, 0);
    EXPECT_EQ(dlg.ChosenValue, -1);
}

// ---- project edit dialog ----

class CompanyEditTest : public CompanyTest
{
protected:
    // Plays the part of the list's table. Dialogs keep a plain pointer to it, so it must outlive
    // each dialog opened on it.
    db::MemTable caller{"FDM_Master1"};

    void SetUp() override
    {
        CompanyTest::SetUp();
        loadList();
    }
    void loadList()
    {
        // Uses the list's own source and fields, so computed columns such as by_plan are present.
        // Ordering by companyid puts project 1 in row 0 and project 2 in row 1.
        LoadDataSet(caller, 0, CompanyListFrom, CompanyListFields, "companyid asc", 1, "1=1");
    }
    // Opens the dialog as the list would; a new project has no caller row, hence -1. The record
    // and the labels report separately and may finish in either order, so both are awaited. The
    // wait uses EXPECT because ASSERT cannot return from a function that yields a value.
    std::unique_ptr<TFrm_AA_CompanyEdit1> open(int mode, int row = -1)
    {
        auto d = std::make_unique<TFrm_AA_CompanyEdit1>();
        d->EditMode = mode;
        d->CallerTable = &caller;
        d->CallerRow = row;
        bool loaded = false, labels = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        QObject::connect(d.get(), &RecordEditDialog::labelsApplied, [&] { labels = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && labels && d->isEnabled(); }));
        return d;
    }
    // Returns an empty string when the save went through, otherwise the message that refused it.
    QString save(TFrm_AA_CompanyEdit1 &d, QPushButton *button)
    {
        return SaveInEditor(d, button);
    }
    // Reads the database and not the caller table, so a test can check the two independently. The
    // cols text is any SQL expression, which lets several fields be joined and compared at once.
    QString row(const QString &cols, int id)
    {
        return app.scalar("select " + cols + " from aa_company where companyid=" + QString::number(id));
    }
};

TEST_F(CompanyEditTest, NewProjectsAreNumberedAndCopiedIntoTheCaller)
{
    auto d = open(0);
    EXPECT_EQ(d->windowTitle(), "工程资料");
    EXPECT_DOUBLE_EQ(d->Edit_Frate->value(), 100);
    EXPECT_DOUBLE_EQ(d->Edit_P->value(), 0);
    EXPECT_EQ(d->Box_Useprice->currentText(), "单价1");
    EXPECT_FALSE(d->LB_UpdateLog->isVisible());

    // The apostrophe would end an SQL string early, so the name only arrives whole if it is
    // escaped on the way to the database.
    d->Edit1->setText("O'Neil 广场");
    d->Edit_P->setValue(-5);      // never negative
    d->Edit_Frate->setValue(-1);
    d->Edit12->setText("中建三局");
    d->Box_Useprice->setCurrentIndex(8);
    EXPECT_EQ(save(*d, d->BitBtn1), "");
    // Code GC0003 follows the two seeded ones. The -5 and -1 entered above both arrive as 0.0, and
    // the price policy is stored as the box index, 8.
    EXPECT_EQ(row("tablecode||'/'||name||'/'||p_g_qty||'/'||changerate||'/'||useprice||'/'||updateop", 3),
              "GC0003/O'Neil 广场/0.0/0.0/8/管理员");
    EXPECT_EQ(row("startdate", 3), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(row("typeof(companytypeid)", 3), "integer"); // column default, no category written
    // An insert appends one row to the two already loaded, so the new project is at index 2
    // without a reload.
    ASSERT_EQ(caller.rowCount(), 3);
    EXPECT_EQ(caller.value(2, "tablecode").toString(), "GC0003");
    EXPECT_EQ(caller.value(2, "sgdw_name").toString(), "中建三局");
    EXPECT_TRUE(caller.hasField("by_plan"));
    // Ready for the next one: empty name, defaults back.
    EXPECT_EQ(d->Edit1->text(), "");
    EXPECT_DOUBLE_EQ(d->Edit_Frate->value(), 100);

    d->Edit1->setText("重复");
    d->Edit3->setText("GC0001");
    // GC0001 belongs to project 1. A refused insert must keep the dialog open with its entries and
    // leave no row behind.
    EXPECT_EQ(save(*d, d->BitBtn2), "工程编号重复！");
    EXPECT_EQ(messages.last(), "工程编号重复！");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(app.scalar("select count(*) from aa_company where name='重复'"), "0");

    // A project without a code (made from a delivery note) does not block auto-numbering.
    app.exec("insert into aa_company(companyid,name,tablecode) values(50,'自动新增的工程','')");
    d->Edit3->clear();
    // With the code box emptied, the next number is made again: the highest code is GC0003, the
    // row with the empty code is passed over, and the result is GC0004.
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(app.scalar("select tablecode from aa_company where name='重复'"), "GC0004");
}

TEST_F(CompanyEditTest, EditingWritesWhatChangedAndAlwaysWhoAndWhen)
{
    auto d = open(1, 0);
    // The record's id is taken from the caller's row 0.
    EXPECT_EQ(d->RecordId, 1);
    EXPECT_EQ(d->Edit1->text(), "城南花园");
    EXPECT_EQ(d->Box_Goodstype->text(), "高层");
    EXPECT_EQ(d->Box_Useprice->currentText(), "工程产品价格");
    EXPECT_EQ(d->Box_Carea->text(), "市区");
    EXPECT_EQ(d->LB_UpdateLog->text(), "张三最后更新于2024-01-02 08:00:00");
    EXPECT_EQ(save(*d, d->BitBtn2), ""); // nothing changed: still written and copied back
    EXPECT_EQ(row("updateop", 1), "管理员");
    EXPECT_NE(row("updatetime", 1), "2024-01-02 08:00:00");
    EXPECT_EQ(caller.value(0, "updateop").toString(), "管理员");

    d = open(1, 0);
    // Category 0 with no name means none. It has to reach the database as NULL and not as 0, which
    // the ifnull below makes visible.
    d->Box_Goodstype->SetCategory(0, QString()); // cleared category: NULL
    d->Edit3->setText("GC0002");
    // GC0002 is project 2's code. A duplicate met by an update is reported with a different text
    // from the one an insert gives.
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料已存在！");
    d->Edit3->setText("  ");
    // Two spaces count as empty. The message is read right after the click, with no wait, so this
    // check has to run before any background work.
    d->BitBtn2->click();
    EXPECT_EQ(messages.last(), "工程编号不能为空，请重新输入！");
    d->Edit3->setText("GC0001A");
    d->CheckBox1->setChecked(true);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(row("ifnull(companytypeid,'NULL')||'/'||tablecode||'/'||useflag", 1), "NULL/GC0001A/1");
    EXPECT_EQ(caller.value(0, "by_companytype").toString(), "");
    EXPECT_EQ(caller.value(0, "useflag").toInt(), 1);
    // An update overwrites its row in the caller, so the count stays at two.
    EXPECT_EQ(caller.rowCount(), 2);

    // Deleted meanwhile.
    d = open(1, 1);
    // The row goes away after the dialog has read it, so the update matches nothing and has to be
    // reported as a failure.
    app.exec("delete from aa_company where companyid=2");
    d->Edit12->setText("x");
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料不存在！");
}

TEST_F(CompanyEditTest, NamesMnemonicsPresetsAndRights)
{
    messages.texts.clear();
    auto d = open(0);
    d->Edit1->setText("   ");
    d->BitBtn1->click();
    EXPECT_EQ(messages.last(), "工程名称不能为空，请重新输入！");

    // The mnemonic made from the name follows it; a typed one stays; an emptied one is made again.
    Lower2Upper = true;
    // Lower2Upper turns the letters of the name to capitals when the box is left. The mnemonic
    // keeps Latin letters and takes the initial of each Chinese syllable: ABC花园 gives ABCHY.
    d->Edit1->setText("abc花园");
    // setText does not move the focus, so the signal for leaving the box is emitted by hand.
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit1->text(), "ABC花园");
    EXPECT_EQ(d->Edit2->text(), "ABCHY");
    d->Edit1->setText("新城");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "XC");
    d->Edit2->setText("自编");
    d->Edit1->setText("abc花园");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "自编");
    d->Edit2->clear();
    // Making the mnemonic again also ends the operator's claim on the box: it counts as made from
    // the name, so the next name, 新城, changes it to XC.
    emit d->Edit2->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "ABCHY");
    d->Edit1->setText("新城");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "XC");

    // A picker's search text names the first new project only; the category preset stays.
    auto p = std::make_unique<TFrm_AA_CompanyEdit1>();
    // Not opened through open(), because the presets have to be set before the dialog is shown.
    p->EditMode = 0;
    p->CallerTable = &caller;
    p->PresetName = "搜索的名称";
    p->PresetTypeId = 1;
    p->PresetTypeName = "住宅";
    bool loaded = false;
    QObject::connect(p.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
    p->show();
    ASSERT_TRUE(waitFor([&] { return loaded && p->isEnabled(); }));
    EXPECT_EQ(p->Edit1->text(), "搜索的名称");
    EXPECT_EQ(save(*p, p->BitBtn1), "");
    // 保存新增 empties the name for the next project, so the preset name must not come back, while the
    // category is kept.
    EXPECT_EQ(p->Edit1->text(), "");
    EXPECT_EQ(p->Box_Goodstype->text(), "住宅");
    EXPECT_EQ(app.scalar("select companytypeid from aa_company where name='搜索的名称'"), "1");

    // Without the edit right a new project is saved with 保存新增 only.
    CurUserRole.clear();
    // With the role emptied just above, the rights string decides what is allowed. Both are set
    // before the dialog opens.
    CurRights = "0100602-0100603";
    d = open(0);
    EXPECT_TRUE(d->BitBtn1->isEnabled());
    EXPECT_FALSE(d->BitBtn2->isEnabled());
}

TEST_F(CompanyEditTest, FiguresTypedOverADoubleClickAreTheFiguresSaved)
{
    auto d = open(0);
    d->Edit1->setText("城北工地");
    d->PageControl1->setCurrentIndex(0); // 基本信息, where the planned volume is
    struct Case
    {
        ui::NumberBox *box;
        const char *typed;
        double value;
    };
    // A double click on the decimals selects the whole figure, so the typed one replaces it.
    for (const Case &c : {Case{d->Edit_Frate, "95", 95}, Case{d->Edit_P, "360", 360},
                          Case{d->Edit_P, "999999999999", 999999999999.0}}) {
        SCOPED_TRACE(c.typed);
        // The half gives the figure a decimal part for the double click to land on. Without the
        // whole figure selected, the typed digits would be mixed into 100.5.
        c.box->setValue(100.5);
        QLineEdit *e = c.box->findChild<QLineEdit *>();
        ASSERT_TRUE(e);
        e->setFocus();
        // Twelve pixels in from the right edge, over the decimals, halfway down the box.
        doubleClick(e, QPoint(e->width() - 12, e->height() / 2));
        QTest::keyClicks(e, c.typed);
        // A spin box may hold typed text back until it loses the focus; this makes it take the
        // value now.
        c.box->interpretText();
        EXPECT_DOUBLE_EQ(c.box->value(), c.value);
    }
    // The planned volume takes what the number rule takes, and no more.
    QLineEdit *volume = d->Edit_P->findChild<QLineEdit *>();
    // Thirteen digits make exactly 1e12, one more than the largest figure accepted above, so the
    // box must end up below it.
    volume->selectAll();
    QTest::keyClicks(volume, "1000000000000");
    d->Edit_P->interpretText();
    EXPECT_LT(d->Edit_P->value(), 1e12);
    // Larger than a signed 32-bit integer can hold (2147483647), so the saved figure shows that
    // the volume is not narrowed on its way to the database.
    d->Edit_P->setValue(2500000000);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    // The 95.0 is the figure typed in the first case, which nothing has changed since.
    EXPECT_EQ(row("p_g_qty||'/'||changerate", 3), "2500000000.0/95.0");
}

TEST_F(CompanyEditTest, LabelsFollowTheOperatorsColumnCaptions)
{
    // The operator renamed 工程名称 and hid 运距 in his own copy of the layout.
    db::MemTable cfg;
    LoadDefaultGridCfgInto(cfg, CompanyGridName, false);
    for (int r = 0; r < cfg.rowCount(); ++r) {
        if (cfg.value(r, "s_truecolname").toString() == "name")
            cfg.setValue(r, "m_colcaption", "项目名称");
        if (cfg.value(r, "s_truecolname").toString() == "carno_range")
            cfg.setValue(r, "m_showflag", 0);
    }
    // Saved before the dialog opens, because the labels are taken from the stored layout while it
    // loads.
    ASSERT_EQ(SaveGridCfg(cfg, CompanyGridName), "");
    auto d = open(0);
    EXPECT_EQ(d->LabelName->text(), "项目名称：");
    QStringList labels;
    for (QLabel *l : d->Panel_Page->findChildren<QLabel *>())
        labels << l->text();
    // The label of a hidden column stays in the page with its text blanked, which is why an empty
    // text is expected among them.
    EXPECT_TRUE(labels.contains("") && labels.contains("合同编号：") && labels.contains("使用价格："));
    EXPECT_FALSE(labels.contains("运距："));
    // The message for an empty name uses the operator's caption too, so it says 项目名称 here.
    d->BitBtn1->click();
    EXPECT_EQ(messages.last(), "项目名称不能为空，请重新输入！");
}

// ---- project list ----

class CompanyListTest : public CompanyTest
{
protected:
    TFrm_AA_CompanyList *w = nullptr;
    int loads = 0;

    void SetUp() override
    {
        CompanyTest::SetUp();
        RegisterParties();
        w = new TFrm_AA_CompanyList;
        QObject::connect(w, &PagedCategoryList::listLoaded, [this] { ++loads; });
        w->show();
        // Exactly one load is expected from showing the window; the searches below count on from
        // there.
        ASSERT_TRUE(waitFor([this] { return loads == 1; }));
    }
    void TearDown() override
    {
        // The window goes first, while the session and the database it works on still exist.
        delete w;
        CompanyTest::TearDown();
    }
    // Goes from id to table row to grid row, since the grid may show rows in another order than
    // the table holds them.
    int viewRowOf(int id) { return w->cxGrid1->viewRow(w->FDM_Master1.locate("companyid", id)); }
};

TEST_F(CompanyListTest, ColumnsColoursAndTheFooter)
{
    ui::DataGrid *g = w->cxGrid1;
    EXPECT_EQ(w->windowTitle(), "工程目录");
    EXPECT_EQ(g->columns().first().caption, "工程编号");
    EXPECT_EQ(g->footerText("tablecode"), "合计");
    // The footer adds up both projects: 12 + 12.
    EXPECT_DOUBLE_EQ(g->footerValue("t_g_qty").toDouble(), 24);
    // Delivered 12 of a plan of 0 counts against 1: 1200 percent.
    EXPECT_DOUBLE_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 2), "by_plan").toDouble(), 1200);
    // 12 delivered of a planned 100 is 12 percent.
    EXPECT_DOUBLE_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 1), "by_plan").toDouble(), 12);
    EXPECT_EQ(g->displayText(viewRowOf(1), "useprice"), "工程产品价格");
    EXPECT_EQ(g->displayText(viewRowOf(1), "by_companytype"), "高层");
    // A planned volume of zero is drawn grey; the 100 of project 1 is blue and bold.
    const ui::CellStyle zero = g->cellStyle(viewRowOf(2), g->modelColumn("p_g_qty"));
    EXPECT_EQ(zero.text, QColor(0x80, 0x80, 0x80));
    const ui::CellStyle plan = g->cellStyle(viewRowOf(1), g->modelColumn("p_g_qty"));
    EXPECT_EQ(plan.text, QColor(0, 0, 255));
    EXPECT_EQ(plan.bold, 1);
    EXPECT_EQ(w->N20->text(), "更新工程类别");
    QStringList menu;
    for (QAction *a : w->AutoResfreshPop1->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(menu, QStringList({"刷新", "-", "更新工程类别", "更新工程区域", "更新使用价格", "更新工程标志", "-",
                                 "导出数据", "-", "表格列配置"}));
}

TEST_F(CompanyListTest, EverySearchModeFindsItsColumns)
{
    const struct
    {
        int mode;
        const char *text;
        // Ids expected in the order loaded. Mode 0 looks through mnemonic, code, contractor,
        // contact, phone, address and remark; the others are narrower, so the address text 南环
        // finds nothing in mode 1.
        QVector<int> want;
    } cases[] = {
        {0, "CNHY", {1}}, {0, "GC0002", {2}}, {0, "华东", {2}}, {0, "王工", {1}}, {0, "6543", {2}},
        {0, "南环", {1}}, {0, "老客户", {1}}, {1, "0001", {1}}, {2, "BJ", {2}}, {2, "滨江", {2}},
        {3, "中建", {1}}, {4, "李工", {2}}, {4, "1380", {1}}, {4, "滨江路", {2}}, {5, "老", {1}}, {1, "南环", {}},
    };
    for (const auto &c : cases) {
        w->ComboBox1->setCurrentIndex(c.mode);
        w->Edit1->setText(QString::fromUtf8(c.text));
        // Taken before the search starts, so the wait ends on a later load and not on one already
        // counted.
        const int before = loads;
        w->SpeedButton3Click();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
        QVector<int> got;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            got << w->FDM_Master1.value(r, "companyid").toInt();
        EXPECT_EQ(got, c.want) << c.mode << " " << c.text;
    }
    EXPECT_EQ(w->ComboBox1->itemText(6), "显示全部");
}

TEST_F(CompanyListTest, BatchPricePolicyThroughTheDialog)
{
    w->cxGrid1->setAllChecked(true);
    // The dialog is modal and holds up the command, so the catcher has to operate it. It acts only
    // when the nine price choices are in the box.
    ModalCatcher<TFrm_AA_PatchEdit1> pick([](TFrm_AA_PatchEdit1 *d) {
        if (d->BoxGoodsFlag->count() == 9) {
            d->BoxGoodsFlag->setCurrentIndex(2);
            d->BitBtn2Click();
        }
    });
    bool done = false;
    QObject::connect(w, &PagedCategoryList::batchFinished, [&] { done = true; });
    w->N4->trigger();
    ASSERT_TRUE(waitFor([&] { return done && w->isEnabled(); }));
    // Index 2 is 单价3 and is stored as 2. Both projects were checked, so both rows change, and the
    // grid must show the new text as well.
    EXPECT_EQ(app.scalar("select group_concat(useprice) from aa_company"), "2,2");
    EXPECT_EQ(w->cxGrid1->displayText(viewRowOf(1), "useprice"), "单价3");
}

} // namespace
