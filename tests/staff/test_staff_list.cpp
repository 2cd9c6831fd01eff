// The staff list: its conditions and select list, the department tree and service filter,
// the department preset of a new staff member, deletes that keep someone able to log in as
// administrator, and the password reset.
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/Clt_StaffList.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Both helpers only build SQL text, so no database is needed here. The search condition is kept as
// given, even its leading blank; ListStateAll adds no useflag term, an empty department adds no
// department term, and a quote in the name is doubled.
TEST(StaffListCondition, FiltersServiceAndDepartmentByExactName)
{
    struct Case
    {
        const char *search;
        int state;
        const char *department, *cond;
    } cases[] = {
        {"1=1", ListStateNormal, "", "1=1 and a.useflag=0"},
        {"1=1", ListStateStopped, "", "1=1 and a.useflag=1"},
        {" 1=1", ListStateAll, "销'售部", " 1=1 and a.department_name='销''售部'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StaffListCondition(c.search, c.state, c.department), c.cond);

    // The key staffid comes first whatever the configuration holds, and a column with a byField
    // brings that field along right after its own. With no columns at all the key alone is left.
    GridColumnCfg name, dept;
    name.field = "name";
    dept.field = "department_name";
    dept.byField = "by_x";
    EXPECT_EQ(StaffListFields({name, dept}), "staffid,name,department_name,by_x");
    EXPECT_EQ(StaffListFields({}), "staffid");
}

// Adds three staff members to the administrator (staffid 1) who is already in the test database,
// and runs as that administrator. 李四 is stopped, so he is missing from the list until the service
// filter is lifted.
class StaffListTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole, savedRights;
    int savedId = 0;

    void SetUp() override
    {
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        savedRights = CurRights;
        savedId = CurStaffId;
        CurUserRole = "管理员权限";
        CurStaffId = 1;
        app.exec("insert into aa_department(departmentid,name,useflag) values(11,'销''售部',0),(12,'停用部',1)");
        // Each of the three has a password of his own, so the reset test can tell exactly whose
        // was changed.
        app.exec("insert into aa_staff(staffid,tablecode,name,namecode,department_name,loginflag,useflag,loginpwd) values"
                 "(2,'YG0002','张三','ZS','销''售部',1,0,'abc'),(3,'YG0003','李四','LS','销''售部',1,1,'def'),"
                 "(4,'YG0004','王五','WW','生产部',1,0,'ghi')");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        CurRights = savedRights;
        CurStaffId = savedId;
    }
    // Names come in row order, so comparing the result checks the sorting as well as the filter.
    QStringList names(TFrm_Clt_StaffList &w)
    {
        QStringList out;
        for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
            out << w.FDM_Master1.value(r, "name").toString();
        return out;
    }
    // Runs an action that reloads the list and waits for the new rows. The connection is made
    // before the action, so a quick load is not missed, and removed afterwards because the lambda
    // refers to the local `loaded`, which a later load would otherwise write to after it is gone.
    void reload(TFrm_Clt_StaffList &w, const std::function<void()> &action)
    {
        bool loaded = false;
        auto c = QObject::connect(&w, &PagedCategoryList::listLoaded, [&] { loaded = true; });
        action();
        EXPECT_TRUE(waitFor([&] { return loaded && w.isEnabled(); }));
        QObject::disconnect(c);
    }
    // Departments sit below the root node, so the search has to be recursive. Returns nullptr when
    // no node has exactly this caption.
    QTreeWidgetItem *node(TFrm_Clt_StaffList &w, const QString &caption)
    {
        const auto found = w.TreeView1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(StaffListTest, DepartmentsFilterAndPresetNewStaff)
{
    TFrm_Clt_StaffList w;
    bool tree = false;
    // The tree reports its loading by a signal separate from the list's, so both are awaited
    // before the nodes are looked up.
    QObject::connect(&w, &PagedCategoryList::treeLoaded, [&] { tree = true; });
    reload(w, [&] { w.show(); });
    ASSERT_TRUE(waitFor([&] { return tree; }));
    EXPECT_EQ(w.windowTitle(), "员工目录");
    EXPECT_EQ(w.RadioButton2->text(), "在职");
    EXPECT_EQ(names(w), QStringList({"管理员", "张三", "王五"}));
    EXPECT_FALSE(w.FDM_Master1.hasField("startdate")); // only the configured columns and the key
    EXPECT_TRUE(w.FDM_Master1.hasField("staffid"));
    EXPECT_EQ(node(w, "停用部"), nullptr);

    QTreeWidgetItem *sales = node(w, "销'售部");
    ASSERT_NE(sales, nullptr);
    reload(w, [&] {
        // The node must be current before FilterChanged, which filters by it.
        w.TreeView1->setCurrentItem(sales);
        w.FilterChanged();
    });
    EXPECT_EQ(names(w), QStringList({"张三"}));
    // Lifts only the service filter: the department stays in force, so the stopped 李四 joins 张三 but
    // 王五 of 生产部 does not.
    reload(w, [&] {
        w.RadioButton1->click();
    });
    EXPECT_EQ(names(w), QStringList({"张三", "李四"}));

    // 新增 under a department proposes it; under the root nothing.
    QString preset = "<none>";
    // Takes the place of running the editor, so SpBtAddClick returns without a modal dialog and
    // the preset can be read.
    w.RunEditor = [&](TFrm_AA_StaffEdit1 &d) { preset = d.PresetDepartment; };
    w.SpBtAddClick();
    EXPECT_EQ(preset, "销'售部");
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0));
    w.SpBtAddClick();
    EXPECT_EQ(preset, "");

    // The name 王五 contains no w; the row is found by its name code WW, regardless of case. The
    // root node is current by now, so no department narrows the search.
    reload(w, [&] {
        w.ComboBox1->setCurrentIndex(2); // 按员工姓名查询
        w.Edit1->setText("w");
        w.SpeedButton3Click();
    });
    EXPECT_EQ(names(w), QStringList({"王五"}));
}

TEST_F(StaffListTest, DeletesKeepTheOperatorAndTheLastAdministrator)
{
    TFrm_Clt_StaffList w;
    reload(w, [&] { w.show(); });
    ASSERT_EQ(w.FDM_Master1.rowCount(), 3);
    QString failures;
    // The failure report is a modal window and would hold up the test; the catcher keeps its text
    // and closes it.
    ModalCatcher<TFrm_Clt_ShowBillInfo> catcher([&](TFrm_Clt_ShowBillInfo *d) {
        failures = d->Memo1->toPlainText();
        d->close();
    });
    // Ticks 管理员, 张三 and 王五. 李四 is stopped and not listed, so he remains in the table beside the
    // refused administrator: 1,3.
    for (int v = 0; v < 3; ++v)
        w.cxGrid1->setRowChecked(v, true);
    bool done = false;
    QObject::connect(&w, &PagedCategoryList::batchFinished, [&] { done = true; });
    w.SpBtDeleteClick();
    ASSERT_TRUE(waitFor([&] { return done && w.isEnabled(); }));
    EXPECT_EQ(names(w), QStringList({"管理员"}));
    EXPECT_EQ(app.scalar("select group_concat(staffid) from aa_staff"), "1,3");
    // A refused row does not stop the batch: the first row is reported by its number and the other
    // two are still deleted.
    EXPECT_EQ(failures, "序号1：不能删除当前登录的操作员！\n");

    // Logged in as someone else, the administrator is still the last one who can log in.
    CurStaffId = 3;
    w.cxGrid1->setRowChecked(0, true);
    // Must be reset before the second delete, or the wait below would end at once on the first
    // batch's result.
    done = false;
    w.SpBtDeleteClick();
    ASSERT_TRUE(waitFor([&] { return done && w.isEnabled(); }));
    EXPECT_EQ(failures, "序号1：不能删除最后一个可以登录的管理员！\n");
    EXPECT_EQ(app.scalar("select count(*) from aa_staff where staffid=1"), "1");
}

TEST_F(StaffListTest, OnlyAdministratorsResetTheFocusedRowsPassword)
{
    TFrm_Clt_StaffList w;
    reload(w, [&] { w.show(); });
    // Ticks 王五 in row 2 while 张三 in row 1 is selected, so a reset that went by the ticks would
    // change the wrong password.
    w.cxGrid1->setRowChecked(2, true); // ticks play no part
    w.cxGrid1->view()->selectRow(1);  // 张三

    // Even with several rights of the staff list the reset is refused: it depends on the
    // administrator role and not on a right code.
    CurUserRole = "其他权限";
    CurRights = "0100402-0100403-0100404-0100405-0100406";
    w.ResetPassword();
    EXPECT_EQ(messages.last(), "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");

    CurUserRole = "管理员权限";
    // A successful reset reports an empty string, so the starting value has to be something else
    // for the wait to notice the signal.
    QString result = "<none>";
    QObject::connect(&w, &TFrm_Clt_StaffList::passwordReset, [&](const QString &r) { result = r; });
    w.ResetPassword();
    ASSERT_TRUE(waitFor([&] { return result != "<none>" && w.isEnabled(); }));
    EXPECT_EQ(result, "");
    EXPECT_EQ(messages.last(), "重置密码成功！");
    // Only staff member 2 has changed, and his password is now an empty string; a null would show
    // as NULL.
    EXPECT_EQ(app.scalar("select group_concat(staffid||':'||ifnull(loginpwd,'NULL'),' ') from aa_staff"),
              "1: 2: 3:def 4:ghi");
}

// A label whose column is missing from the layout would be left with an empty caption. The fixed
// count also catches a label that has disappeared from the panels, which the search for empty
// captions could not see.
TEST_F(StaffListTest, EveryEditorLabelHasItsColumnInTheLayout)
{
    TFrm_AA_StaffEdit1 d;
    bool labels = false, loaded = false;
    QObject::connect(&d, &RecordEditDialog::labelsApplied, [&] { labels = true; });
    QObject::connect(&d, &RecordEditDialog::recordLoaded, [&] { loaded = true; });
    d.show();
    ASSERT_TRUE(waitFor([&] { return labels && loaded && d.isEnabled(); }));
    QStringList shown;
    for (QWidget *panel : {d.GridPanel1, d.GridPanel2})
        for (QLabel *l : panel->findChildren<QLabel *>())
            if (l != d.LB_UpdateLog)
                shown << l->text();
    EXPECT_FALSE(shown.contains("")) << shown.join(",").toStdString();
    EXPECT_EQ(shown.size(), 21);
}

} // namespace
