/*
 * Checks the rights lookup, window sizing and password change against fixed inputs. The rights and
 * sizing checks feed their functions through globals, while the password checks run against staff
 * rows inserted into a test database.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "core/globals.h"
#include "core/rights.h"
#include "core/window_helpers.h"
#include "test_env.h"

namespace {

// The destructor empties both globals instead of restoring earlier values, so scopes must follow
// one another, not nest.
struct OperatorScope
{
    OperatorScope(const QString &role, const QString &rights) { CurUserRole = role; CurRights = rights; }
    ~OperatorScope() { CurUserRole.clear(); CurRights.clear(); }
};

TEST(Rights, AdministratorAndOperators)
{
    {
        OperatorScope op("管理员权限", "");
        EXPECT_TRUE(HasRight("0101102"));
        EXPECT_TRUE(HasRight("0103309"));
    }
    {
        OperatorScope op("其他权限", "0100102-0100103");
        // The list is split at "-", so the last code must match as well as the first.
        EXPECT_TRUE(HasRight("0100103"));
        EXPECT_FALSE(HasRight("0100104"));
        EXPECT_FALSE(HasRight("00102"));   // part of a code is not a code
        EXPECT_FALSE(HasRight(""));
    }
    {
        OperatorScope op("", "");
        EXPECT_FALSE(HasRight("0101102"));
    }
    EXPECT_EQ(RightRefusalText("基础数据->员工资料", "系统字典", "新增"),
              "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->系统字典中添加【新增】权限！");
}

TEST(WindowHelpers, Sizes)
{
    QWidget w;
    w.resize(800, 600);
    // The width 800 is raised to 835, while the height 600 already suffices and stays.
    EnsureMinFormSize(&w);
    EXPECT_EQ(w.size(), QSize(835, 600));
    MainClientWidth = 1366;
    MainClientHeight = 705;
    // The form shrinks to just under three quarters of each side: 1366 gives 1023, 705 gives 528.
    FitFormToScreen(&w);
    EXPECT_EQ(w.size(), QSize(1023, 528));
}

TEST(ChangePassword, ChangeAndReset)
{
    TestAppDir app;
    app.exec("insert into aa_staff(staffid,name,loginpwd) values(301,'张三','abc'),(302,'李四',null)");
    EXPECT_EQ(ChangePassword(nullptr, 2, "wrong", "new", 301), "旧密码错误！");
    // A refused change must leave the stored password untouched.
    EXPECT_EQ(app.scalar("select loginpwd from aa_staff where staffid=301"), "abc");
    // The apostrophe must reach the table as typed, not end an SQL literal.
    EXPECT_EQ(ChangePassword(nullptr, 2, "abc", "it's", 301), "");
    EXPECT_EQ(app.scalar("select loginpwd from aa_staff where staffid=301"), "it's");
    // A null stored password matches whatever old password is typed.
    EXPECT_EQ(ChangePassword(nullptr, 2, "anything", "p2", 302), "");
    EXPECT_EQ(ChangePassword(nullptr, 1, "", "", 301), "");
    EXPECT_EQ(app.scalar("select loginpwd from aa_staff where staffid=301"), "");
    // Neither inserted row has id 999.
    EXPECT_EQ(ChangePassword(nullptr, 0, "", "", 999), "操作员不存在！");
}

} // namespace
