/*
 * Drives the login dialog with its button handlers called directly and its message boxes replaced
 * by a recording handler whose return value is the answer. Loading and login run on workers, so
 * results are read only after waitFor sees the dialog enabled again, filled or hidden. Success or
 * refusal is judged by the globals LoginOk and CurUserName, the recorded texts and the stored row.
 * The handler is set globally and may hold references to a test's locals, so it is removed at the
 * end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QThread>
#include <QTimer>

#include "core/globals.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "shell/Clt_LoginUser.h"
#include "test_env.h"
#include "wait_for.h"

TEST(LoginDialog, StartModeUpgradesPrefillsAndLogsIn)
{
    TestAppDir app;
    app.exec("update xt_userloginpwd set name='管理员', pwd=''");
    QStringList shown;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    TFrm_Clt_LoginUser dlg;
    dlg.mode = 1;
    dlg.show();
    // The name shows that the stored row was read, the enabled state that the dialog takes input
    // again; the clicks below need both.
    ASSERT_TRUE(waitFor([&] { return dlg.isEnabled() && dlg.Box_LoginUser->text() == QStringLiteral("管理员"); }));
    EXPECT_TRUE(dlg.CheckBox1->isChecked());
    EXPECT_FALSE(LoginOk);

    dlg.MaskEdit1->setText(QStringLiteral("wrong"));
    dlg.BitBtn1Click();
    // Right after the click the dialog may still be enabled, so isEnabled() alone could pass
    // before the password was checked.
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty() && dlg.isEnabled(); }));
    EXPECT_EQ(shown.last(), QStringLiteral("操作员或密码有误，请重新输入！"));
    EXPECT_TRUE(dlg.isVisible());

    dlg.MaskEdit1->clear();
    // With the box unticked, a successful login empties the stored name, which leaves the bare "|"
    // read below.
    dlg.CheckBox1->setChecked(false);
    dlg.BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return !dlg.isVisible(); }));
    EXPECT_TRUE(LoginOk);
    EXPECT_EQ(CurUserName, QStringLiteral("管理员"));
    EXPECT_EQ(app.scalar("select name||'|'||pwd from xt_userloginpwd"), "|"); // not remembered
    ui::setMessageBoxHandler({});
}

TEST(LoginDialog, LockModeKeepsTheOperatorAndCancelAsks)
{
    TestAppDir app;
    CurUserName = QStringLiteral("管理员");
    QStringList asked;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        asked << text;
        return false; // No: the dialog stays
    });
    TFrm_Clt_LoginUser dlg;
    dlg.mode = 3;
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("离开锁定"));
    EXPECT_EQ(dlg.Box_LoginUser->text(), QStringLiteral("管理员"));
    EXPECT_FALSE(dlg.Box_LoginUser->isEnabled());
    EXPECT_FALSE(dlg.CheckBox1->isEnabled());
    dlg.BitBtn2Click();
    // Comparing the whole list also proves that opening in lock mode showed no message of its own.
    EXPECT_EQ(asked, QStringList({QStringLiteral("是否确定退出系统？")}));
    EXPECT_TRUE(dlg.isVisible());
    ui::setMessageBoxHandler({});
}

// The dialog is freed while its worker waits for the first step on the user-interface thread:
// the worker reads into its own tables and neither touches the freed dialog nor applies a login
// nobody is waiting for.
TEST(LoginDialog, DialogFreedUnderItsWorkersIsNeverTouched)
{
    TestAppDir app;
    app.exec("update xt_userloginpwd set name='管理员', pwd=''");
    ui::setMessageBoxHandler([](ui::MessageKind, QWidget *, const QString &, const QString &) { return true; });
    // Differs from the stored 管理员, so a login applied after the delete would show as a changed
    // name.
    CurUserName = QStringLiteral("张三");
    for (const bool loggingIn : {false, true}) {
        SCOPED_TRACE(loggingIn ? "login" : "loading");
        auto *dlg = new TFrm_Clt_LoginUser;
        dlg->mode = 2;
        dlg->show(); // starts the loading worker
        if (loggingIn) {
            ASSERT_TRUE(waitFor([&] { return dlg->isEnabled() && !dlg->Box_LoginUser->text().isEmpty(); }));
            dlg->BitBtn1Click();
        }
        // No events meanwhile: the worker has passed its start and waits for its first step.
        QThread::msleep(300);
        delete dlg;
        EXPECT_TRUE(waitForWorkers(20000));
        EXPECT_FALSE(LoginOk);
        EXPECT_EQ(CurUserName, QStringLiteral("张三"));
    }
    ui::setMessageBoxHandler({});
}
