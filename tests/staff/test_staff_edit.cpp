// The staff edit dialog with its rights matrix: codes stored from ticks, an operator's rights
// after save, the refusals (empty name, duplicate code, lock-out, shared login names), the
// birthday from an identity-card number and the notice of an unset password.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "platform/db/connection.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "shell/login_logic.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/rights_matrix.h"
#include "staff/staff_rules.h"
#include "test_env.h"
#include "editor_test.h"
#include "window_test.h"

namespace {

class StaffEditTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedName, savedRole, savedRights;
    int savedId = 0;
    db::MemTable caller{"FDM_Master1"};

    void SetUp() override
    {
        Clt_DM1 = new TClt_DM1;
        savedName = CurUserName;
        savedRole = CurUserRole;
        savedRights = CurRights;
        savedId = CurStaffId;
        CurUserName = "O'Neil"; // written into updateop
        CurUserRole = "管理员权限";
        CurStaffId = 1;
        app.exec("insert into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag,loginpwd) values"
                 "(2,'YG0002','张三',1,0,0,'123'),(3,'YG0003','李四',1,0,0,null)");
        app.exec("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values"
                 "(1,2,'0100402'),(2,2,'0100403'),(3,2,'0203402'),(4,2,'01004x3'),(5,2,'0103402')");
        app.exec("update xt_tablekey set maxkey=3 where tablename='aa_staff'");
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('xt_authoritydetail',5)");
        LoadDataSet(caller, 0, "aa_staff", "*", "staffid asc", 1, "");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserName = savedName;
        CurUserRole = savedRole;
        CurRights = savedRights;
        CurStaffId = savedId;
    }
    std::unique_ptr<TFrm_AA_StaffEdit1> open(int mode, int row = -1)
    {
        auto d = std::make_unique<TFrm_AA_StaffEdit1>();
        d->EditMode = mode;
        d->CallerTable = &caller;
        d->CallerRow = row;
        bool loaded = false, rights = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        QObject::connect(d.get(), &TFrm_AA_StaffEdit1::rightsLoaded, [&] { rights = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && rights && d->isEnabled(); }));
        return d;
    }
    QString save(TFrm_AA_StaffEdit1 &d, QPushButton *button)
    {
        return SaveInEditor(d, button, 20000);
    }
    QString codes(int staffId)
    {
        return app.scalar("select ifnull(group_concat(tablecode,' '),'') from (select tablecode from xt_authoritydetail "
                          "where staffid=" + QString::number(staffId) + " order by tablecode)");
    }
    static void select(TFrm_AA_StaffEdit1 &d, int module, int column)
    {
        d.StringGrid1->setCurrentCell(module - 1, column);
    }
};

TEST(RightCodes, OnlyCodesOfTheMatrixAreRead)
{
    struct Case
    {
        const char *code;
        bool ok;
        int row, column;
    } cases[] = {
        {"0100403", true, 4, 3}, {"0103309", true, 33, 9}, {"0100102", true, 1, 2},
        {"0203402", false, 0, 0}, // another page
        {"0103402", false, 0, 0}, // row 34
        {"0100410", false, 0, 0}, // column 10
        {"0100401", false, 0, 0}, // a fixed column
        {"01004x3", false, 0, 0}, {"010040", false, 0, 0}, {"01004031", false, 0, 0}, {"-100403", false, 0, 0},
    };
    for (const Case &c : cases) {
        int r = 0, col = 0;
        EXPECT_EQ(ParseRightCode(c.code, &r, &col), c.ok) << c.code;
        if (c.ok) {
            EXPECT_EQ(r, c.row) << c.code;
            EXPECT_EQ(col, c.column) << c.code;
            EXPECT_EQ(RightCode(r, col), c.code);
        }
    }
    EXPECT_EQ(RightModuleNames().size(), 33);
    EXPECT_EQ(RightModuleNames().at(3), "员工目录");
    EXPECT_EQ(RightOperationNames().size(), 8);
}

TEST_F(StaffEditTest, RightsMatrixRoundTripStoresTheCodes)
{
    auto d = open(1, 1); // 张三
    ASSERT_EQ(d->RecordId, 2);
    // Stored codes outside the matrix are skipped; the two of the matrix are ticked.
    EXPECT_EQ(d->Rights.tickedCodes().join(' '), "0100402 0100403");
    EXPECT_EQ(d->StringGrid1->item(3, 3)->text(), "√");
    EXPECT_EQ(d->StringGrid1->horizontalHeaderItem(3)->text(), "新增");
    EXPECT_EQ(d->StringGrid1->item(3, 1)->text(), "员工目录");

    // Toggling twice changes nothing.
    select(*d, 1, 2);
    d->Rights.toggle(1, 2);
    d->Rights.toggle(1, 2);
    EXPECT_FALSE(d->Rights.changed());

    select(*d, 3, 5); // 部门目录 删除
    d->SetRowRights(true);     // every operation of 部门目录
    select(*d, 4, 3);
    d->Rights.toggle(4, 3);    // untick 员工目录 新增
    select(*d, 30, 7);         // column 打印
    d->SetColumnRights(true);
    select(*d, 9, 7);
    d->Rights.toggle(9, 7);    // but not 产品目录 打印
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    QStringList expected{"0100302", "0100303", "0100304", "0100305", "0100306", "0100307", "0100308", "0100309"};
    for (int r = 1; r <= 33; ++r)
        if (r != 3 && r != 9)
            expected << RightCode(r, 7);
    expected << "0100402"
             << "0203402" << "01004x3" << "0103402"; // outside the matrix: left as they were
    expected.sort();
    EXPECT_EQ(codes(2), expected.join(' '));
    // The stored row of a kept right keeps its key; the codes outside the matrix stay.
    EXPECT_EQ(app.scalar("select authoritydetailid from xt_authoritydetail where tablecode='0100402'"), "1");
    EXPECT_EQ(app.scalar("select count(*) from xt_authoritydetail where staffid=2 and tablecode in "
                         "('0203402','01004x3','0103402','0100403')"),
              "3");

    // All, then none.
    d = open(1, 1);
    d->SetAllRights(true);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    // 33 modules x 8 operations, beside the three codes outside the matrix, none twice.
    EXPECT_EQ(app.scalar("select count(*)||'/'||count(distinct tablecode) from xt_authoritydetail where staffid=2"),
              "267/267");
    d = open(1, 1);
    select(*d, 1, 1); // a module-name cell: a column command does nothing
    d->SetColumnRights(false);
    EXPECT_FALSE(d->Rights.changed());
    d->SetAllRights(false);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(codes(2), "01004x3 0103402 0203402");
}

TEST_F(StaffEditTest, NewOperatorsRightsApplyAtLogin)
{
    auto d = open(0);
    EXPECT_TRUE(d->CB_DL->isChecked());
    EXPECT_TRUE(d->CB_SKR->isChecked());
    EXPECT_TRUE(d->CB_FKR->isChecked());
    EXPECT_FALSE(d->CB_GLY->isChecked());
    EXPECT_TRUE(d->LB_PwdState->isVisible()); // no password yet: any password lets him in
    d->Edit1->setText("王'五");
    select(*d, 4, 3);
    d->Rights.toggle(4, 3);
    select(*d, 11, 2);
    d->SetRowRights(true);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    const QString id = app.scalar("select staffid from aa_staff where name='王''五'");
    EXPECT_EQ(id, "4");
    EXPECT_EQ(app.scalar("select tablecode||'/'||updateop||'/'||(loginpwd is null) from aa_staff where staffid=4"),
              "YG0004/O'Neil/1");
    EXPECT_EQ(codes(4), "0100403 0101102 0101103 0101104 0101105 0101106 0101107 0101108 0101109");

    db::MemTable login("FDM_Login"), rights("FDM_Rights");
    ASSERT_EQ(CheckLogin(login, "王'五", "whatever"), "");
    ApplyLoginValues(login, rights);
    EXPECT_EQ(CurUserRole, "其他权限");
    EXPECT_TRUE(HasRight("0100403"));
    EXPECT_TRUE(HasRight("0101103"));
    EXPECT_FALSE(HasRight("0100404"));
    EXPECT_FALSE(HasRight("01004"));

    // The administrator flag passes every check whatever the matrix holds.
    app.exec("update aa_staff set gly_flag=1 where staffid=4");
    ASSERT_EQ(CheckLogin(login, "王'五", ""), "");
    ApplyLoginValues(login, rights);
    EXPECT_TRUE(HasRight("0101803"));
}

TEST_F(StaffEditTest, RefusesEmptyNamesDuplicateCodesAndSharedLoginNames)
{
    auto d = open(0);
    d->Edit1->setText("  ");
    d->BitBtn1->click();
    EXPECT_EQ(messages.last(), "员工姓名不能为空，请重新输入！");

    d->Edit1->setText("赵六");
    d->Edit3->setText("yg0002"); // codes compare without case
    select(*d, 2, 2);
    d->Rights.toggle(2, 2);
    EXPECT_EQ(save(*d, d->BitBtn1), "员工编号重复！");
    EXPECT_EQ(app.scalar("select count(*) from aa_staff where name='赵六'"), "0");
    EXPECT_EQ(app.scalar("select count(*) from xt_authoritydetail where staffid not in (2)"), "0");

    d->Edit3->clear();
    d->Edit1->setText("张三"); // an operator who can log in has that name
    EXPECT_EQ(save(*d, d->BitBtn1), "已有同名的可登录操作员【张三】，请修改员工姓名！");
    d->CB_DL->setChecked(false); // a staff member who cannot log in may share it
    EXPECT_EQ(save(*d, d->BitBtn1), "");
    EXPECT_EQ(codes(4), "0100202"); // the pending right went with the save that succeeded

    d = open(1, 1);
    d->Edit3->clear();
    d->BitBtn2->click();
    EXPECT_EQ(messages.last(), "员工编号不能为空，请重新输入！");
    d->Edit3->setText("YG0002x");
    d->Edit_D1->setText("2024-02-30");
    d->BitBtn2->click();
    EXPECT_EQ(messages.last(), "出生日期不是有效的日期，请重新输入！");
    d->Edit_D1->setText("1990/1/2");
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(app.scalar("select tablecode||'/'||birthday||'/'||updateop from aa_staff where staffid=2"),
              "YG0002x/1990-01-02/O'Neil");
}

TEST_F(StaffEditTest, BirthdayComesFromTheIdentityCard)
{
    auto d = open(0);
    struct Case
    {
        const char *idcard, *before, *after;
    } cases[] = {
        {"110101199003074518", "", "1990-03-07"},
        {" 11010119900307451X ", "2000-01-01", "1990-03-07"}, // trimmed; replaces a typed date
        {"110101850307451", "", "1985-03-07"},                 // 15 characters: 19xx
        {"1101011990030745", "2000-01-01", "2000-01-01"},      // 16 characters: no change
        {"110101199002304518", "2000-01-01", "2000-01-01"},    // no such day
    };
    for (const Case &c : cases) {
        d->Edit_D1->setText(c.before);
        d->Edit9->setText(c.idcard);
        emit d->Edit9->editingFinished();
        EXPECT_EQ(d->Edit_D1->text(), c.after) << c.idcard;
    }
}

TEST_F(StaffEditTest, TheLastAdministratorWhoCanLogInStays)
{
    // Row 0 is the shipped administrator (staffid 1), the only one.
    for (const char *flag : {"CB_GLY", "CB_DL", "CB_LZ"}) {
        auto d = open(1, 0);
        auto *box = d->findChild<QCheckBox *>(flag);
        box->setChecked(!box->isChecked());
        const QString r = save(*d, d->BitBtn2);
        EXPECT_TRUE(r.contains("最后一个可以登录的管理员")) << flag << r.toStdString();
    }
    EXPECT_EQ(app.scalar("select gly_flag||loginflag||useflag from aa_staff where staffid=1"), "110");

    db::Connection conn(DbConnDefName);
    EXPECT_EQ(StaffDeleteRefusal(conn, 1), "不能删除当前登录的操作员！");
    CurStaffId = 3;
    EXPECT_EQ(StaffDeleteRefusal(conn, 1), "不能删除最后一个可以登录的管理员！");
    EXPECT_EQ(StaffDeleteRefusal(conn, 3), "不能删除当前登录的操作员！");
    EXPECT_EQ(StaffDeleteRefusal(conn, 2), "");

    // With a second administrator who can log in, the first may lose his flag.
    app.exec("update aa_staff set gly_flag=1 where staffid=2");
    EXPECT_EQ(StaffDeleteRefusal(conn, 1), "");
    auto d = open(1, 0);
    d->CB_GLY->setChecked(false);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(app.scalar("select gly_flag from aa_staff where staffid=1"), "0");
    EXPECT_EQ(StaffDeleteRefusal(conn, 2), "不能删除最后一个可以登录的管理员！");
}

TEST_F(StaffEditTest, UnsetPasswordsAreShownAndRightsNeedTheirRight)
{
    auto d = open(1, 2); // 李四: no password
    EXPECT_TRUE(d->LB_PwdState->isVisible());
    d->CB_DL->setChecked(false);
    EXPECT_FALSE(d->LB_PwdState->isVisible());
    d = open(1, 1); // 张三 has one
    EXPECT_FALSE(d->LB_PwdState->isVisible());
    EXPECT_TRUE(d->PageControl1->isTabVisible(1));

    CurUserRole = "其他权限";
    CurRights = "0100402-0100403-0100404";
    d = open(1, 1);
    EXPECT_FALSE(d->PageControl1->isTabVisible(1));
    EXPECT_FALSE(d->CB_GLY->isEnabled());
    CurRights += "-0102003";
    d = open(1, 1);
    EXPECT_TRUE(d->PageControl1->isTabVisible(1));
    EXPECT_TRUE(d->CB_GLY->isEnabled());
}

} // namespace
