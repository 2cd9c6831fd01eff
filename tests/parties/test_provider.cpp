// Suppliers: the supplier edit dialog (codes and their duplicates, what an insert and an update
// write, category presets, labels from the grid layout, mnemonics) and the supplier list's
// layout, searches and batch commands.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/families/CategoryBox.h"
#include "core/families/family_hooks.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/load_dataset.h"
#include "parties/AA_ProviderEdit1.h"
#include "parties/AA_ProviderList.h"
#include "parties/parties_registration.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_host.h"
#include "party_session.h"
#include "test_env.h"
#include "editor_test.h"
#include "window_test.h"

namespace {

// Seeds each test with three categories and three suppliers. Supplier 1 is in a child category,
// supplier 2 in a top-level one, and supplier 3 has none and is the only one with useflag 1, so
// category and state handling can be told apart by id.
class ProviderTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    // Handed back to EndPartySession in TearDown, so the role changed for a test does not leak
    // into the next one.
    QString savedRole;

    void SetUp() override
    {
        savedRole = BeginPartySession();
        app.exec("insert into aa_providertype(providertypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'水泥',-1,'01','01'),(2,'散装水泥',1,'0101','0101'),(3,'砂石',-1,'02','02')");
        app.exec("insert into aa_provider(providerid,name,namecode,tablecode,providertypeid,linkman,phone,adr,"
                 "bank_name,bank_no,tax_no,remark,useflag,startdate,updatetime,updateop) values"
                 "(1,'海螺水泥','HLSN','CS0001',2,'周经理','13900002222','江北路2号','工商银行','6222001',"
                 "'91530100A','月结',0,'2024-01-02','2024-01-02 08:00:00','张三'),"
                 "(2,'金沙砂场','JSSC','CS0002',3,'吴老板','0871-7654321','金沙江边','农业银行','6228002',"
                 "'91530100B','',0,'2024-01-03','2024-01-03 08:00:00','张三'),"
                 "(3,'旧供应商','JGYS','CS0003',NULL,'','','','','','','停供',1,'2024-01-04','2024-01-04 08:00:00','张三')");
        // The key table must agree with the highest id inserted above. The first supplier a test
        // adds is then expected under id 4, which is the id the insert test reads back.
        app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_provider',3)");
    }
    void TearDown() override
    {
        EndPartySession(savedRole);
    }
    // `cols` is pasted into the SQL as it stands, so a test can join several columns with || and
    // compare them in one go. One NULL column makes the whole joined text NULL, so a column that
    // may be NULL needs ifnull.
    QString row(const QString &cols, int id)
    {
        return app.scalar("select " + cols + " from aa_provider where providerid=" + QString::number(id));
    }
};

// ---- supplier edit dialog ----

class ProviderEditTest : public ProviderTest
{
protected:
    // Plays the part of the list window's data: the dialog reads its record through this table and
    // writes saved values back into it.
    db::MemTable caller{"FDM_Master1"};

    void SetUp() override
    {
        ProviderTest::SetUp();
        // With the condition 1=1 the stopped supplier is loaded too. Ordered by id, row 0 is
        // supplier 1 and row 2 is supplier 3, which the row numbers used in the tests depend on.
        LoadDataSet(caller, 0, ProviderListFrom, ProviderListFields, "providerid asc", 1, "1=1");
    }
    // Opens the dialog as a caller would: mode 0 adds, mode 1 edits the record at `row` of the
    // caller table. The inputs are set and the signals connected before show(), and it returns
    // once record, labels and category tree have all arrived and the dialog is enabled. Touching
    // the boxes earlier could race with the loading.
    std::unique_ptr<TFrm_AA_ProviderEdit1> open(int mode, int row = -1, int presetType = 0,
                                                const QString &presetName = {}, const QString &typeName = {})
    {
        auto d = std::make_unique<TFrm_AA_ProviderEdit1>();
        d->EditMode = mode;
        d->CallerTable = &caller;
        d->CallerRow = row;
        d->PresetTypeId = presetType;
        d->PresetTypeName = typeName;
        d->PresetName = presetName;
        bool loaded = false, labels = false, tree = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        QObject::connect(d.get(), &RecordEditDialog::labelsApplied, [&] { labels = true; });
        QObject::connect(d->Box_Goodstype, &CategoryBox::treeLoaded, [&] { tree = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && labels && tree && d->isEnabled(); }));
        return d;
    }
    // Gives back the error text of the save, empty when it succeeded.
    QString save(TFrm_AA_ProviderEdit1 &d, QPushButton *button)
    {
        return SaveInEditor(d, button);
    }
};

TEST_F(ProviderEditTest, NewSuppliersAreNumberedAndKeepTheirCategory)
{
    auto d = open(0, -1, 3, {}, "砂石");
    EXPECT_EQ(d->windowTitle(), "厂商资料");
    EXPECT_EQ(d->Box_Goodstype->text(), "砂石");
    EXPECT_FALSE(d->LB_UpdateLog->isVisible());
    EXPECT_EQ(d->Edit3->placeholderText(), "厂商编号为空，保存新增时系统自动编号");

    // Two suppliers may share a name; the code comes from numbering rule 5.
    d->Edit1->setText("金沙砂场");
    // The apostrophe must reach the database unharmed, which it would not if the text were put
    // into the SQL without quoting.
    d->Edit12->setText("O'Bank");
    d->Memo1->setPlainText(QString(300, 'x')); // the remark holds 255 characters
    // BitBtn1 saves and keeps the dialog open for another supplier; BitBtn2, used further down,
    // saves and closes it.
    EXPECT_EQ(save(*d, d->BitBtn1), "");
    EXPECT_EQ(row("tablecode||'/'||name||'/'||providertypeid||'/'||bank_name||'/'||length(remark)||'/'||updateop", 4),
              "CS0004/金沙砂场/3/O'Bank/255/管理员");
    EXPECT_EQ(row("startdate", 4), QDate::currentDate().toString("yyyy-MM-dd"));
    // The lone separator also shows that both columns hold empty text: a NULL in either would have
    // made the joined value NULL.
    EXPECT_EQ(row("linkman||'|'||wxcode", 4), "|"); // untouched boxes are not written
    // The new supplier is appended to the caller's table as row 3, including the category name,
    // which is no column of aa_provider itself.
    ASSERT_EQ(caller.rowCount(), 4);
    EXPECT_EQ(caller.value(3, "tablecode").toString(), "CS0004");
    EXPECT_EQ(caller.value(3, "by_providertype").toString(), "砂石");
    // Ready for the next one, still in the preset category.
    EXPECT_EQ(d->Edit1->text(), "");
    EXPECT_EQ(d->Box_Goodstype->text(), "砂石");

    d->Edit1->setText("重复");
    // A typed code is checked rather than renumbered. The refused save leaves the dialog open with
    // its input, so the same name can be saved below once the code is emptied.
    d->Edit3->setText("CS0001");
    EXPECT_EQ(save(*d, d->BitBtn2), "厂商编号重复！");
    EXPECT_EQ(messages.last(), "厂商编号重复！");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(app.scalar("select count(*) from aa_provider where name='重复'"), "0");

    // A supplier without a code (made from a stock-in bill) does not block auto-numbering.
    app.exec("insert into aa_provider(providerid,name,tablecode) values(50,'自动新增的厂商','')");
    d->Edit3->clear();
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_FALSE(d->isVisible());
    // The numbering goes on from CS0004 to CS0005: neither the refused save nor the supplier with
    // an empty code disturbs the sequence.
    EXPECT_EQ(app.scalar("select tablecode||'/'||providertypeid from aa_provider where name='重复'"), "CS0005/3");
}

TEST_F(ProviderEditTest, EditingWritesWhatChangedAndAlwaysWhoAndWhen)
{
    auto d = open(1, 0);
    EXPECT_EQ(d->RecordId, 1);
    EXPECT_EQ(d->Edit1->text(), "海螺水泥");
    EXPECT_EQ(d->Box_Goodstype->text(), "散装水泥");
    EXPECT_EQ(d->Edit13->text(), "6222001");
    EXPECT_EQ(d->Memo1->toPlainText(), "月结");
    EXPECT_EQ(d->LB_UpdateLog->text(), "张三最后更新于2024-01-02 08:00:00");
    EXPECT_EQ(save(*d, d->BitBtn2), ""); // nothing changed: who and when are still written
    EXPECT_EQ(row("updateop", 1), "管理员");
    EXPECT_NE(row("updatetime", 1), "2024-01-02 08:00:00");
    // The caller's row is refreshed along with the database, so the list shows the new operator
    // without a reload.
    EXPECT_EQ(caller.value(0, "updateop").toString(), "管理员");

    // The assignment destroys the closed dialog, and the new one starts from the caller row that
    // the previous save refreshed.
    d = open(1, 0);
    d->Box_Goodstype->SetCategory(0, QString()); // cleared category: NULL
    d->Edit3->setText("CS0002");
    // Taking another supplier's code fails on an update as it does on an insert, but with a
    // different message.
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料已存在！");
    // A blank counts as no code. When editing, that is refused, whereas a new supplier without a
    // code gets a number.
    d->Edit3->setText(" ");
    d->BitBtn2->click();
    EXPECT_EQ(messages.last(), "厂商编号不能为空，请重新输入！");
    d->Edit3->setText("CS0001A");
    d->Edit14->setText("TAX-9");
    d->CheckBox1->setChecked(true);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    // ifnull makes the cleared category visible as the word NULL; without it the whole joined text
    // would be lost.
    EXPECT_EQ(row("ifnull(providertypeid,'NULL')||'/'||tablecode||'/'||tax_no||'/'||useflag", 1),
              "NULL/CS0001A/TAX-9/1");
    EXPECT_EQ(caller.value(0, "by_providertype").toString(), "");
    EXPECT_EQ(caller.value(0, "tax_no").toString(), "TAX-9");
    // An edit changes the existing row and must not append one.
    EXPECT_EQ(caller.rowCount(), 3);

    // Deleted meanwhile.
    d = open(1, 1);
    app.exec("delete from aa_provider where providerid=2");
    d->Edit5->setText("x");
    // The dialog had loaded its record before the delete, so the missing row only comes to light
    // when the update is written.
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料不存在！");
}

TEST_F(ProviderEditTest, NamesMnemonicsLabelsAndRights)
{
    // The operator renamed 厂商名称 in his own copy of the layout.
    db::MemTable cfg;
    LoadDefaultGridCfgInto(cfg, ProviderGridName, false);
    for (int r = 0; r < cfg.rowCount(); ++r)
        if (cfg.value(r, "s_truecolname").toString() == "name")
            cfg.setValue(r, "m_colcaption", "供应商名称");
    // An empty result means the layout was stored. The test stops here otherwise, since the
    // captions and messages checked below come from it.
    ASSERT_EQ(SaveGridCfg(cfg, ProviderGridName), "");

    auto d = open(0, -1, 0, "搜索的厂商");
    EXPECT_EQ(d->LabelName->text(), "供应商名称：");
    // Every label of the dialog has its row in the layout.
    QStringList labels;
    // LB_UpdateLog is left out because it shows who last changed the record and is no field
    // caption. A label left empty would mean its column was not found in the layout, and the fixed
    // count catches labels that vanish.
    for (QWidget *panel : {d->Panel_Top, d->Panel_Page})
        for (QLabel *l : panel->findChildren<QLabel *>())
            if (l != d->LB_UpdateLog)
                labels << l->text();
    EXPECT_FALSE(labels.contains("")) << labels.join(",").toStdString();
    EXPECT_EQ(labels.size(), 16);

    // A picker's search text names the first new supplier only.
    EXPECT_EQ(d->Edit1->text(), "搜索的厂商");
    d->Edit1->setText("  ");
    d->BitBtn1->click();
    // The message is built from the renamed caption, not from a fixed text.
    EXPECT_EQ(messages.last(), "供应商名称不能为空，请重新输入！");

    // The mnemonic made from the name follows it; a typed one stays; an emptied one is made again.
    Lower2Upper = true;
    d->Edit1->setText("abc建材");
    // setText does not emit editingFinished, so the test emits it to imitate the user leaving the
    // box. With Lower2Upper on, the name is raised to capitals, and the mnemonic joins those
    // letters with the initials of the Chinese characters: ABC and JC.
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit1->text(), "ABC建材");
    EXPECT_EQ(d->Edit2->text(), "ABCJC");
    d->Edit1->setText("华新");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "HX");
    d->Edit2->setText("自编");
    d->Edit1->setText("abc建材");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "自编");
    d->Edit2->clear();
    emit d->Edit2->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "ABCJC");
    d->Edit1->setText("华新");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit2->text(), "HX");

    CurUserRole.clear();
    CurRights = "0102302-0102304";
    // With the role emptied and just these rights, a new supplier can be saved with BitBtn2, while
    // BitBtn1, which would go on to the next one, is disabled.
    d = open(0);
    EXPECT_FALSE(d->BitBtn1->isEnabled());
    EXPECT_TRUE(d->BitBtn2->isEnabled());
}

// ---- supplier list ----

class ProviderListTest : public ProviderTest
{
protected:
    TFrm_AA_ProviderList *w = nullptr;
    // Counts finished loads, so that waitLoad can tell a new load from an earlier one.
    int loads = 0;

    void SetUp() override
    {
        ProviderTest::SetUp();
        RegisterParties();
        w = new TFrm_AA_ProviderList;
        QObject::connect(w, &PagedCategoryList::listLoaded, [this] { ++loads; });
        w->show();
        // Opening the window must cause exactly one load. The category tree is waited for as well,
        // because tests select its nodes.
        ASSERT_TRUE(waitFor([this] { return loads == 1 && w->TreeView1->topLevelItemCount() > 0; }));
    }
    void TearDown() override
    {
        // The window goes first, while the session and the test database it works with still
        // exist.
        delete w;
        ProviderTest::TearDown();
    }
    void waitLoad(const std::function<void()> &action)
    {
        // The count is taken before the action, so a load that ends while the action is still
        // running is noticed too.
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    void waitBatch(const std::function<void()> &action)
    {
        bool done = false;
        auto c = QObject::connect(w, &PagedCategoryList::batchFinished, [&] { done = true; });
        action();
        EXPECT_TRUE(waitFor([&] { return done && w->isEnabled(); }));
        // The handler refers to the local `done`, so it must be disconnected before this function
        // returns; a later batch would otherwise write to a dead variable.
        QObject::disconnect(c);
    }
    QVector<int> ids() const
    {
        QVector<int> out;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            out << w->FDM_Master1.value(r, "providerid").toInt();
        return out;
    }
    // Replaces the ticks with exactly these suppliers. Each key is first located in the data and
    // then mapped to its grid row, as the two positions need not agree.
    void tick(std::initializer_list<int> keys)
    {
        w->cxGrid1->setAllChecked(false);
        for (int k : keys)
            w->cxGrid1->setRowChecked(w->cxGrid1->viewRow(w->FDM_Master1.locate("providerid", k)), true);
    }
    // Searches all levels of the tree for the exact text; null when there is no such node.
    QTreeWidgetItem *node(const QString &name)
    {
        const auto found = w->TreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(ProviderListTest, LayoutMenusAndEverySearchMode)
{
    EXPECT_EQ(w->windowTitle(), "厂商目录");
    EXPECT_EQ(ids(), (QVector<int>{1, 2})); // 正常 at first
    EXPECT_EQ(w->cxGrid1->columns().first().caption, "厂商编号");
    EXPECT_FALSE(w->cxGrid1->footerVisible());
    QStringList menu;
    for (QAction *a : w->AutoResfreshPop1->actions())
        menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu.join(","), "刷新,-,更新厂商类别,更新厂商标志,-,导出数据,-,表格列配置");

    // Lifts the restriction to active suppliers, without which the cases expecting supplier 3
    // would find nothing.
    w->RadioButton1->setChecked(true);
    // Mode 0 looks through many columns at once, from mnemonic to remark, while the other modes
    // keep to their own field. The last case proves this: 金沙 is part of a name, so searching by
    // code finds nothing.
    const struct
    {
        int mode;
        const char *text;
        QVector<int> want;
    } cases[] = {
        {0, "HLSN", {1}}, {0, "CS0002", {2}}, {0, "周经理", {1}}, {0, "7654", {2}}, {0, "江北", {1}},
        {0, "农业", {2}}, {0, "6222", {1}}, {0, "0100B", {2}}, {0, "停供", {3}}, {1, "0003", {3}},
        {2, "金沙", {2}}, {2, "JG", {3}}, {3, "吴", {2}}, {4, "139", {1}}, {5, "金沙江", {2}},
        {6, "工商", {1}}, {7, "8002", {2}}, {8, "A", {1}}, {9, "月", {1}}, {1, "金沙", {}},
    };
    for (const auto &c : cases) {
        w->ComboBox1->setCurrentIndex(c.mode);
        w->Edit1->setText(QString::fromUtf8(c.text));
        waitLoad([&] { w->SpeedButton3Click(); });
        EXPECT_EQ(ids(), c.want) << c.mode << " " << c.text;
    }
    EXPECT_EQ(w->ComboBox1->itemText(10), "显示全部");
}

TEST_F(ProviderListTest, BatchCommandsChangeTheShownRowsInPlace)
{
    // The second of three ticked suppliers was deleted by someone else meanwhile.
    w->RadioButton1->setChecked(true);
    waitLoad([&] { w->FilterChanged(); });
    tick({1, 2, 3});
    // Only the database row goes; the list still shows supplier 2 with its tick, so the batch will
    // try to change it.
    app.exec("delete from aa_provider where providerid=2");
    QString failures;
    // The batch reports failures in a modal window, which would block the test; the catcher keeps
    // its text and closes it.
    ModalCatcher<TFrm_Clt_ShowBillInfo> catcher([&](TFrm_Clt_ShowBillInfo *d) {
        failures = d->Memo1->toPlainText();
        d->close();
    });
    // Stands in for the choice dialog and answers at once with useflag 1.
    FieldPatchDialog = [](QWidget *, int mode, PatchChoice *c) {
        EXPECT_EQ(mode, -13);
        c->value = 1;
        c->text = "停用";
        return true;
    };
    waitBatch([&] { w->N2->trigger(); });
    // A failed row is reported and does not stop the batch: supplier 3, which comes after it, is
    // still updated.
    EXPECT_EQ(failures, "序号：2：保存失败！该资料不存在！\n");
    EXPECT_EQ(app.scalar("select group_concat(providerid) from aa_provider where useflag=1 order by providerid"), "1,3");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("providerid", 1), "useflag").toInt(), 1);
    // The row that failed keeps its old value on screen.
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("providerid", 2), "useflag").toInt(), 0);
    EXPECT_EQ(row("updateop", 3), "管理员");

    // Moved to the root "全部": no category; listed only without a category node.
    tick({1});
    CategoryChooserDialog = [](QWidget *, const QString &table, const QString &key, const QString &caption, NODEDATA *n) {
        EXPECT_EQ(table, "aa_providertype");
        EXPECT_EQ(key, "providertypeid");
        EXPECT_EQ(caption, "厂商分类");
        n->id = -1;
        n->name = "全部";
        return true;
    };
    waitBatch([&] { w->N20->trigger(); });
    // Moving to the root stores 0, whereas clearing the category in the edit dialog stores NULL;
    // code looking for suppliers without a category has to expect both.
    EXPECT_EQ(row("providertypeid", 1), "0");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("providerid", 1), "by_providertype").toString(), "");
    w->TreeView1->setCurrentItem(node("水泥"));
    waitLoad([&] { w->FilterChanged(); });
    EXPECT_TRUE(ids().isEmpty());

    // A new supplier added under a category node starts in it.
    w->TreeView1->setCurrentItem(node("散装水泥"));
    // Receives the prepared dialog instead of showing it, so what the list passes on can be
    // checked.
    w->RunEditor = [](TFrm_AA_ProviderEdit1 &d) {
        EXPECT_EQ(d.PresetTypeId, 2);
        EXPECT_EQ(d.PresetTypeName, "散装水泥");
        EXPECT_EQ(d.EditMode, 0);
    };
    w->SpBtAddClick();
    // The report window appeared for the first batch alone; the category move had no failures and
    // stayed silent.
    EXPECT_EQ(catcher.seen, 1);
}

} // namespace
