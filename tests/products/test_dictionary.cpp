// System dictionary: the list window over the thirteen lists and the entry dialog (names unique
// within a list and within a remark kind, defaults, lengths, an update that changes nothing).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "platform/ui/grid/data_grid.h"
#include "products/AA_BaseEdit1.h"
#include "products/AA_BaseList.h"
#include "test_env.h"
#include "editor_test.h"
#include "window_test.h"

namespace {

// Drives the dictionary window and its entry dialog through their own click handlers, then checks
// both what they show and what the database holds. SetUp opens the window under the administrator
// role and waits for the first load. From there choose() switches to another list, and edit() puts
// a script into RunEditor before it triggers add or edit, so the script works on the dialog while
// the list's click handler is still running. The counter `loads` is shared: each listLoaded raises
// it, and choose() waits for it to grow.
class DictionaryTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;
    TFrm_AA_BaseList *w = nullptr;
    int loads = 0;

    // The data module and the role are in place before the window is built, and listLoaded is
    // connected before show(), so the first load cannot slip by uncounted.
    void SetUp() override
    {
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
        w = new TFrm_AA_BaseList;
        QObject::connect(w, &SimpleModalList::listLoaded, [this] { ++loads; });
        w->show();
        ASSERT_TRUE(waitFor([this] { return loads == 1 && w->isEnabled(); }));
    }
    void TearDown() override
    {
        delete w;
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
    }
    // findItems searches the top level only, which is where the lists sit. A failed ASSERT here
    // leaves this helper but not the test that called it.
    void choose(const QString &caption)
    {
        const auto found = w->TreeView1->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w->TreeView1->setCurrentItem(found.first());
        // Taken before the click, so a load that ends inside the click still counts as new.
        const int before = loads;
        w->TreeView1Click();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            out << w->FDM_Master1.value(r, "name").toString();
        return out;
    }
    // Opens the entry dialog as the list does and runs `script` on it once loaded.
    void edit(int mode, const std::function<void(TFrm_AA_BaseEdit1 &)> &script)
    {
        // The lambda holds `script` by reference, so it is valid only until edit() returns. Each
        // opening of the dialog has to go through edit() again.
        w->RunEditor = [&](TFrm_AA_BaseEdit1 &d) {
            bool loaded = false;
            QObject::connect(&d, &RecordEditDialog::recordLoaded, [&] { loaded = true; });
            d.show();
            ASSERT_TRUE(waitFor([&] { return loaded && d.isEnabled(); }));
            script(d);
        };
        if (mode == 0)
            w->SpBtAddClick();
        else
            w->SpBtEditClick();
    }
    static QString save(TFrm_AA_BaseEdit1 &d, QPushButton *button)
    {
        return SaveInEditor(d, button);
    }
};

TEST_F(DictionaryTest, OpensOnTheAreasAndSwitchesLists)
{
    EXPECT_EQ(w->windowTitle(), "系统字典");
    EXPECT_EQ(w->TreeView1->topLevelItemCount(), 13);
    EXPECT_EQ(w->TreeView1->currentItem()->text(0), "工程区域");
    EXPECT_EQ(w->TableName, "aa_carea");
    EXPECT_EQ(names(), (QStringList{"郊区", "市区"})); // by default flag, then name
    // One remark of each kind: a list that ignored typeflag would show both names under 送货说明.
    app.exec("insert into aa_remark(remarkid,name,typeflag) values(91,'夜间施工',0),(92,'加急',1)");
    choose("送货说明");
    EXPECT_EQ(w->ItemCaption, "说明");
    EXPECT_TRUE(names().contains("加急"));
    EXPECT_FALSE(names().contains("夜间施工"));
    choose("计量单位");
    EXPECT_EQ(w->KeyColumn, "unitid");
    EXPECT_EQ(w->FDM_Master1.rowCount(), 5);
}

TEST_F(DictionaryTest, EntriesAreUniqueWithinTheirListAndRemarkKind)
{
    choose("送货备注");
    // BitBtn1 saves and keeps the dialog open with an empty name, so these scripts end with
    // reject(). BitBtn2 closes it after a successful save.
    edit(0, [&](TFrm_AA_BaseEdit1 &d) {
        EXPECT_EQ(d.windowTitle(), "备注");
        EXPECT_EQ(d.Label4->text(), "备注：");
        EXPECT_EQ(d.Edit1->maxLength(), 255);
        d.Edit1->setText("泵送");
        // setText() does not emit editingFinished, so the signal that fills the code from the name
        // is sent by hand.
        emit d.Edit1->editingFinished();
        EXPECT_EQ(d.Edit2->text(), "BS");
        EXPECT_EQ(save(d, d.BitBtn1), "");
        EXPECT_EQ(d.Edit1->text(), "");
        d.Edit1->setText("泵送");
        EXPECT_EQ(save(d, d.BitBtn1), "备注重复！");
        d.Edit1->clear();
        d.BitBtn1->click();
        EXPECT_EQ(messages.last(), "备注不能为空，请重新输入！");
        d.reject();
    });
    EXPECT_TRUE(names().contains("泵送"));
    EXPECT_EQ(app.scalar("select typeflag||'/'||namecode from aa_remark where name='泵送'"), "0/BS");

    // The same name in the other remark kind is a new entry.
    choose("送货说明");
    edit(0, [&](TFrm_AA_BaseEdit1 &d) {
        d.Edit1->setText("泵送");
        EXPECT_EQ(save(d, d.BitBtn2), "");
    });
    EXPECT_EQ(app.scalar("select group_concat(typeflag) from aa_remark where name='泵送' order by typeflag"), "0,1");

    choose("计量单位");
    edit(0, [&](TFrm_AA_BaseEdit1 &d) {
        EXPECT_EQ(d.Edit1->maxLength(), 50);
        d.BitBtn1->click();
        EXPECT_EQ(messages.last(), "单位不能为空，请重新输入！");
        // 方 is already among the stored units, so the refusal needs no earlier save.
        d.Edit1->setText("方");
        EXPECT_EQ(save(d, d.BitBtn1), "单位重复！");
        d.reject();
    });
}

TEST_F(DictionaryTest, EditingKeepsOtherDefaultsAndWritesOnlyChanges)
{
    // 郊区 becomes a second default; 市区 keeps its flag.
    w->cxGrid1->view()->setCurrentIndex(w->cxGrid1->view()->model()->index(0, 1));
    edit(1, [&](TFrm_AA_BaseEdit1 &d) {
        EXPECT_EQ(d.Edit1->text(), "郊区");
        EXPECT_FALSE(d.CheckBox2->isChecked());
        d.CheckBox2->setChecked(true);
        EXPECT_EQ(save(d, d.BitBtn2), "");
    });
    EXPECT_EQ(app.scalar("select group_concat(name) from aa_carea where defaultflag=1 order by name"), "市区,郊区");
    EXPECT_EQ(w->FDM_Master1.value(0, "defaultflag").toInt(), 1);

    // Added behind the window's back: the list has not been reloaded, so the duplicate can only be
    // found in the database.
    app.exec("insert into aa_carea(careaid,name) values(77,'开发区')");
    edit(1, [&](TFrm_AA_BaseEdit1 &d) {
        d.Edit1->setText("开发区");
        EXPECT_EQ(save(d, d.BitBtn2), "保存失败！该资料已存在！");
        d.reject();
    });
    // Unchanged: nothing written, so even a vanished entry is not noticed; a change is.
    edit(1, [&](TFrm_AA_BaseEdit1 &d) {
        app.exec("delete from aa_carea where name='郊区'");
        EXPECT_EQ(save(d, d.BitBtn2), "no");
        EXPECT_FALSE(d.isVisible());
    });
    edit(1, [&](TFrm_AA_BaseEdit1 &d) {
        d.Edit1->setText("郊区二");
        EXPECT_EQ(save(d, d.BitBtn2), "保存失败！该资料不存在！");
        d.reject();
    });
}

TEST_F(DictionaryTest, DeletingAMixCodeTakesItsTemplateLines)
{
    app.exec("insert into aa_matchno(matchnoid,name) values(81,'PB-C30')");
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,name) values(1,81,'水泥'),(2,81,'砂')");
    choose("配比编号");
    w->cxGrid1->setAllChecked(false);
    // locate() gives a row of the table, while the check box belongs to a row of the view;
    // viewRow() converts between them.
    const int r = w->cxGrid1->viewRow(w->FDM_Master1.locate("matchnoid", 81));
    w->cxGrid1->setRowChecked(r, true);
    bool done = false;
    QObject::connect(w, &SimpleModalList::batchFinished, [&] { done = true; });
    w->SpBtDeleteClick();
    ASSERT_TRUE(waitFor([&] { return done && w->isEnabled(); }));
    EXPECT_EQ(app.scalar("select count(*) from aa_matchnodetail where matchnoid=81"), "0");
    EXPECT_FALSE(names().contains("PB-C30"));
}

} // namespace
