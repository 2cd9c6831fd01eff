#pragma once
// The program's main window started as the start-up starts it, for tests that drive it as the
// operator would: messages are recorded in `shown` (answered yes) until a test wants real boxes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <memory>

#include "core/WaitLoading1.h"
#include "core/globals.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "quiet_start.h"
#include "test_env.h"
#include "wait_for.h"

class MainWindowTest : public ::testing::Test
{
protected:
    TestAppDir app;
    QStringList shown;
    std::unique_ptr<TFrm_Main> main;

    // Everything but the window itself, which startMain() opens.
    void SetUp() override
    {
        SetQuietStart(app);
        CurUserName = QStringLiteral("管理员");
        CurUserRole = QStringLiteral("管理员权限");
        CurRights.clear();
        InitShellResources();
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            shown << text;
            return true;
        });
        Frm_WaitLoading1 = new TFrm_WaitLoading1(nullptr); // as the start-up makes it
        Frm_WaitLoading1->StopAnimation();
        Frm_WaitLoading1->hide();
    }
    void TearDown() override
    {
        endMain();
        delete Frm_WaitLoading1;
        Frm_WaitLoading1 = nullptr;
        ui::setMessageBoxHandler({});
        IdleMinutes = 0;
    }
    void startMain()
    {
        main = std::make_unique<TFrm_Main>();
        main->resize(1366, 768);
        main->show();
        ASSERT_TRUE(waitFor([&] { return main->welcome() && main->isEnabled(); }));
    }
    void endMain()
    {
        EXPECT_TRUE(waitForWorkers(60000));
        // An exit sequence that ran ended with QCoreApplication::exit(), which with no loop
        // running would make every later modal loop return at once: the application's own
        // loop takes it, as in the program.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        QCoreApplication::exec();
        if (main && main->welcome())
            waitFor([&] { return !main->welcome()->isRefreshing(); });
        main.reset();
    }
};
