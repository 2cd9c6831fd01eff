#include <gtest/gtest.h>

#include <QThread>

#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "platform/worker/worker.h"
#include "shell/Clt_MyCfg.h"
#include "shell/Clt_UserChangePWD.h"
#include "shell/Clt_UserInfo.h"
#include "shell/startup_loading.h"
#include "test_env.h"

namespace {
void loadSettings()
{
    db::MemTable sys, reg;
    LoadSystemSettings(sys, reg);
}
} // namespace

TEST(Settings, ShippedValuesLoad)
{
    TestAppDir app;
    PageSize = 0;
    PointPercentage = -1;
    loadSettings();
    EXPECT_EQ(PageSize, 30);
    EXPECT_EQ(SoftName, QString());
    EXPECT_FALSE(AmtMinus);
    EXPECT_EQ(AmtUnit, QStringLiteral("元"));
    EXPECT_TRUE(PrintFixed);
    EXPECT_FALSE(EditBillCode);
    EXPECT_TRUE(EditBillDate);
    EXPECT_EQ(PointQty, 2);
    EXPECT_EQ(CommaAmt, 1);
    EXPECT_TRUE(AutoSaveBillBoxData);
    EXPECT_EQ(FactQtyType, 0);
    EXPECT_EQ(PointPercentage, 2);
    EXPECT_EQ(CompanyName, QStringLiteral("澄枫混凝土有限公司"));
}

TEST(Settings, BadNumbersFallBackOrStopTheLoad)
{
    TestAppDir app;
    // A bad decimals value falls back to 2 and the load goes on.
    app.exec("update xt_accountset set cfgvalues='abc' where cfgkey='point_qty'");
    app.exec("update xt_accountset set cfgvalues='4' where cfgkey='point_amt'");
    PointQty = 9;
    loadSettings();
    EXPECT_EQ(PointQty, 2);
    EXPECT_EQ(PointAmt, 4);

    // A bad page size stops the load at its row: later rows (read in descending key order,
    // so smaller keys) and the company keep their values.
    app.exec("update xt_accountset set cfgvalues='x' where cfgkey='pagesize'");
    app.exec("update xt_userinfo set username='新公司'");
    CompanyName = QStringLiteral("旧公司");
    PageSize = 77;
    loadSettings();
    EXPECT_EQ(PageSize, 77);
    EXPECT_EQ(CompanyName, QStringLiteral("旧公司"));
}

TEST(Settings, DuplicateKeysAndClamping)
{
    TestAppDir app;
    app.exec("update xt_accountset set cfgvalues='甲' where cfgkey='softname'");
    app.exec("insert into xt_accountset (accountsetid,typeflag,cfgkey,cfgvalues) values (99,0,'softname','乙')");
    // Keys compare exactly: this row is not the page size.
    app.exec("insert into xt_accountset (accountsetid,typeflag,cfgkey,cfgvalues) values (98,0,'PageSize','x')");
    for (const auto &[stored, expected] : {std::pair{"7", 0}, {"-1", 0}, {"3", 3}, {"x", 0}}) {
        app.exec(QStringLiteral("update xt_accountset set cfgvalues='%1' where cfgkey='factqtytype'").arg(stored));
        FactQtyType = 2;
        loadSettings();
        EXPECT_EQ(FactQtyType, expected) << stored;
    }
    EXPECT_EQ(SoftName, QStringLiteral("甲")); // of two rows the smaller id wins
    EXPECT_EQ(PageSize, 30);
}

TEST(Settings, DefaultsOfNewBills)
{
    TestAppDir app;
    CurUserName = QStringLiteral("当前操作员");
    app.exec("insert into aa_staff (staffid,name,useflag,sk_flag,zg_flag,kj_flag) values "
             "(2,'收款甲',0,1,1,0),(3,'停用乙',1,0,0,1)");
    db::MemTable t;
    LoadDefaultValues(t);
    EXPECT_EQ(DefaultPlace, QStringLiteral("基础"));
    EXPECT_EQ(DefaultGrade, QStringLiteral("C30"));
    EXPECT_EQ(DefaultStone, QStringLiteral("5-25mm"));
    EXPECT_EQ(DefaultMatchno, QString());
    EXPECT_EQ(DefaultMatchnoId, 0);
    EXPECT_EQ(DefaultZgName, QStringLiteral("收款甲"));       // exactly one
    EXPECT_EQ(DefaultKjName, QString());                      // only a stopped one
    EXPECT_EQ(DefaultSkrName, QStringLiteral("当前操作员"));  // two (the administrator too)
    EXPECT_EQ(DefaultFkrName, QStringLiteral("管理员"));      // one
    EXPECT_EQ(DefaultZjyName, QStringLiteral("当前操作员"));  // none
}

TEST(Settings, PersonalSettingsPasswordAndCompany)
{
    TestAppDir app;
    app.exec("insert into aa_staff (staffid,name,useflag,loginpwd,loginflag) values (2,'O''Neil',0,'old',1),(3,'O''Neil',0,null,1)");
    db::MemTable t;
    EXPECT_EQ(IdleMinutesFromText(QStringLiteral("abc")), 0);
    EXPECT_EQ(IdleMinutesFromText(QStringLiteral("-5")), 0);
    EXPECT_EQ(IdleMinutesFromText(QStringLiteral(" 15 ")), 15);
    EXPECT_EQ(SaveMyCfg(t, QStringLiteral("O'Neil"), 15, true, false), QString());
    EXPECT_EQ(app.scalar("select group_concat(idlemin||printpreview||defaultprint) from aa_staff where staffid in (2,3)"),
              "1510,1510");
    EXPECT_EQ(SaveMyCfg(t, QStringLiteral("nobody"), 1, false, false), QStringLiteral("保存失败！该资料不存在！"));

    EXPECT_EQ(CheckNewPassword("a", "b"), QStringLiteral("两次新密码不一致，请重新输入！"));
    EXPECT_EQ(CheckNewPassword(QString(51, 'x'), QString(51, 'x')), QStringLiteral("新密码内容太长，请重新输入！"));
    EXPECT_EQ(CheckNewPassword("", ""), QString());

    EXPECT_EQ(CheckCompanyName(QString()), QStringLiteral("公司名称不能为空，请重新输入！"));
    EXPECT_EQ(CheckCompanyName(QStringLiteral("新澄枫建材")), QStringLiteral("请正确填写您的公司或个人信息！"));
    db::MemTable loaded;
    loaded.load(db::ResultSet{}); // nothing loaded: the first save inserts
    app.exec("delete from xt_userinfo");
    const CompanyInfo info{QStringLiteral("O'Brien 建材"), "L", "P", "F", "Z", "A", QStringLiteral("it's")};
    EXPECT_EQ(SaveCompanyInfo(loaded, info), QString());
    EXPECT_EQ(app.scalar("select username||'/'||remark from xt_userinfo"), QStringLiteral("O'Brien 建材/it's"));
}

// The company dialog is freed while its loading worker waits for its first step: the worker
// reads into its own table and never touches the freed dialog.
TEST(Settings, CompanyDialogFreedUnderItsLoadIsNeverTouched)
{
    TestAppDir app;
    auto *dlg = new TFrm_Clt_UserInfo(1, nullptr);
    dlg->show(); // starts the loading worker
    QThread::msleep(300); // no events meanwhile: the worker waits for its first step
    delete dlg;
    EXPECT_TRUE(waitForWorkers(20000));
}
