/*
 * Checks login against a database that each database test sets up through its own TestAppDir.
 * CheckLogin returns an empty string on success or a refusal text, and the login table it was
 * given then goes to ApplyLoginValues, whose results are read from globals such as CurUserName and
 * CurRights. Later tests cover the remembered login and the version text.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/rights.h"
#include "platform/db/mem_table.h"
#include "shell/login_logic.h"
#include "test_env.h"

namespace {

// Staff rows beside the shipped administrator (staffid 1, password '').
void addStaff(const TestAppDir &app)
{
    // Each row varies one condition: staff 3 has a null password, 4 has loginflag 0, and 5 has
    // useflag 1, which here means not in use. The doubled quotes in row 6 are SQL escapes, so the
    // stored values are O'Neil and it's.
    app.exec("insert into aa_staff (staffid,name,loginpwd,loginflag,useflag,gly_flag,department_name,idlemin,"
             "printpreview,defaultprint) values "
             "(2,'张三','123',1,0,0,'业务部',5,0,1),"
             "(3,'李四',null,1,0,0,'',0,1,0),"
             "(4,'王五','1',0,0,0,'',0,0,0),"
             "(5,'赵六','1',1,1,0,'',0,0,0),"
             "(6,'O''Neil','it''s',1,0,0,'',0,0,0)");
    // Staff 2 gets 0100103 before 0100102, so the expected "0100102-0100103" also proves the codes
    // are sorted. 0101102 belongs to staff 3 alone and serves as the right staff 2 must lack.
    app.exec("insert into xt_authoritydetail (authoritydetailid,staffid,tablecode) values "
             "(1,2,'0100103'),(2,2,'0100102'),(3,3,'0101102')");
}

} // namespace

TEST(Login, CheckRules)
{
    TestAppDir app;
    addStaff(app);
    const QString refused = QStringLiteral("操作员或密码有误，请重新输入！");
    const struct
    {
        const char *name, *pwd;
        bool ok;
    } cases[] = {
        {"管理员", "", true},      {"管理员", "x", false},  // empty stored password takes only an empty box
        {"张三", "123", true},     {"张三", "12", false},   // wrong password
        {"李四", "anything", true}, {"李四", "", true},      // no password set: any password
        {"王五", "1", false},                                // may not log in
        {"赵六", "1", false},                                // not in use
        {"陈七", "", false},                                 // unknown
        {"O'Neil", "it's", true},                            // quotes are data
        {"张三' or '1'='1", "x' or '1'='1", false},          // and never SQL
    };
    for (const auto &c : cases) {
        db::MemTable login;
        const QString msg = CheckLogin(login, QString::fromUtf8(c.name), QString::fromUtf8(c.pwd));
        // Every refusal gives the same text, whether the name or the password is wrong. The
        // streamed pair identifies the failing row, as the loop carries on after a failure.
        EXPECT_EQ(msg, c.ok ? QString() : refused) << c.name << " / " << c.pwd;
    }
}

TEST(Login, OperatorValuesAndRights)
{
    TestAppDir app;
    addStaff(app);
    db::MemTable login, rights;

    ASSERT_EQ(CheckLogin(login, QStringLiteral("张三"), QStringLiteral("123")), QString());
    ApplyLoginValues(login, rights);
    EXPECT_EQ(CurUserName, QStringLiteral("张三"));
    EXPECT_EQ(CurUserRole, QStringLiteral("其他权限"));
    EXPECT_EQ(CurStaffId, 2);
    EXPECT_EQ(CurDepartment, QStringLiteral("业务部"));
    EXPECT_EQ(IdleMinutes, 5);
    EXPECT_FALSE(PrintPreview);
    EXPECT_TRUE(DefaultPrint);
    EXPECT_EQ(CurRights, QStringLiteral("0100102-0100103"));
    EXPECT_TRUE(HasRight(QStringLiteral("0100102")));
    EXPECT_FALSE(HasRight(QStringLiteral("0101102")));
    EXPECT_FALSE(IsAdministrator());

    // Both tables are reused, so this second login must replace the first operator's values.
    ASSERT_EQ(CheckLogin(login, QStringLiteral("管理员"), QString()), QString());
    ApplyLoginValues(login, rights);
    EXPECT_EQ(CurUserRole, QStringLiteral("管理员权限"));
    // The administrator's list is empty, yet 0101102, refused to staff 2 above, is now granted.
    EXPECT_EQ(CurRights, QString());
    EXPECT_TRUE(HasRight(QStringLiteral("0101102")));
    EXPECT_TRUE(IsAdministrator());
}

TEST(Login, RememberedLoginIsWrittenOrBlanked)
{
    TestAppDir app;
    db::MemTable t;
    // Nothing has been remembered yet, so this reads the starting data.
    RememberedLogin r = ReadRememberedLogin(t);
    EXPECT_EQ(r.name, QStringLiteral("管理员"));
    EXPECT_EQ(r.password, QString());

    RememberLogin(t, true, QStringLiteral("O'Neil"), QStringLiteral("it's"));
    r = ReadRememberedLogin(t);
    EXPECT_EQ(r.name, QStringLiteral("O'Neil"));
    EXPECT_EQ(r.password, QStringLiteral("it's"));

    // With false, the name and password passed in are not kept and the earlier pair is cleared.
    RememberLogin(t, false, QStringLiteral("O'Neil"), QStringLiteral("it's"));
    r = ReadRememberedLogin(t);
    EXPECT_EQ(r.name, QString());
    EXPECT_EQ(r.password, QString());
}

TEST(Login, VersionLine)
{
    EXPECT_EQ(VersionLine(), QStringLiteral("V12.1(Build2024051501)[A14-S1]"));
}
