// The operator's ways out of the program, with and without a window's work running: the exit
// waits for the work (saying so in the wait box) before it asks about typed input and ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <future>
#include <memory>

#include "core/WaitLoading1.h"
#include "core/globals.h"
#include "core/wait_step.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/ui/ribbon.h"
#include "platform/worker/running_work.h"
#include "platform/worker/worker.h"
#include "shell/Clt_LoginUser.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/idle_lock.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "quiet_start.h"
#include "test_env.h"
#include "wait_for.h"
#include "window_test.h"

namespace {

const QString kExitQuestion = QStringLiteral("是否确定退出系统？");
const QString kWaitText = QStringLiteral("正在等待未完成的操作结束后退出系统，请稍候......");
const QString kList = QStringLiteral("送货查询");

enum class Way { CloseBox, RibbonExit, MenuExit, Lock };

const char *wayName(Way w)
{
    switch (w) {
    case Way::CloseBox: return "close box";
    case Way::RibbonExit: return "退出系统 (ribbon)";
    case Way::MenuExit: return "退出系统 (application menu)";
    case Way::Lock: return "离开锁定 -> 取消";
    }
    return "";
}

// A work of a window that runs until the test lets it end, as a batch void does. Its last
// step hands the event loop on (as its message or preview would) and runs `inLastStep`.
struct GatedWork
{
    std::promise<void> gate;
    bool done = false;
    std::function<void()> inLastStep;
    void start(QWidget *window)
    {
        std::shared_future<void> open = gate.get_future().share();
        RunWindowWorker(
            window, QStringLiteral("正在作废单据，请稍候......"),
            [open] {
                open.wait();
                return QString();
            },
            [this](const QString &) {
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                if (inLastStep)
                    inLastStep();
                done = true;
            });
    }
    void finish() { gate.set_value(); }
};

class ExitWithRunningWork : public ::testing::Test
{
protected:
    TestAppDir app;
    QStringList shown;
    QList<int> unsavedAsked; // running works each time typed input was asked about
    QList<bool> unsavedAnswers;
    std::unique_ptr<TFrm_Main> main;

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
        ConfirmUnsavedInputHook = [this](QWidget *) {
            unsavedAsked << RunningWorkCount();
            return unsavedAnswers.isEmpty() ? true : unsavedAnswers.takeFirst();
        };
        RegisterMdiWindow(kList, [](QWidget *) {
            auto *w = new QWidget;
            w->setWindowTitle(kList);
            return w;
        });
        Frm_WaitLoading1 = new TFrm_WaitLoading1(nullptr); // as the start-up makes it
        Frm_WaitLoading1->StopAnimation();
        Frm_WaitLoading1->hide();
        startMain();
    }
    void TearDown() override
    {
        endMain();
        delete Frm_WaitLoading1;
        Frm_WaitLoading1 = nullptr;
        RegisterMdiWindow(kList, {});
        ConfirmUnsavedInputHook = nullptr;
        ui::setMessageBoxHandler({});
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

    QWidget *openList()
    {
        main->RunCommand(QStringLiteral("B_Y_BillCx"));
        QMdiSubWindow *sub = main->tabs()->childByCaption(kList);
        return sub ? sub->widget() : nullptr;
    }

    bool waitBoxSays(const QString &text) const
    {
        return Frm_WaitLoading1->isVisible() && Frm_WaitLoading1->LB_Content->text() == text;
    }

    // Asks for the end of the program the way an operator does; the lock's dialog is answered
    // with its cancel button, each time it shows.
    void leave(Way way)
    {
        switch (way) {
        case Way::CloseBox: main->close(); break;
        case Way::RibbonExit: main->dxRibbon1->button(QStringLiteral("B_B_Close1"))->click(); break;
        case Way::MenuExit: main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Close2"))->trigger(); break;
        case Way::Lock: {
            ModalCatcher<TFrm_Clt_LoginUser> cancel([](TFrm_Clt_LoginUser *d) { d->BitBtn2->click(); });
            main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger();
            break;
        }
        }
    }
};

TEST_F(ExitWithRunningWork, EveryWayOutWaitsForTheWorkThenAsksAboutTypedInputAndEnds)
{
    for (Way way : {Way::CloseBox, Way::RibbonExit, Way::MenuExit, Way::Lock}) {
        SCOPED_TRACE(wayName(way));
        if (!main)
            startMain();
        shown.clear();
        unsavedAsked.clear();
        QWidget *list = openList();
        ASSERT_TRUE(list);
        GatedWork work;
        bool wentOnEarly = true;
        work.inLastStep = [&] { wentOnEarly = main->isExiting() || !unsavedAsked.isEmpty(); };
        work.start(list);
        leave(way);
        // The question was answered, the work goes on and the program says what it waits for.
        EXPECT_EQ(shown, QStringList{kExitQuestion});
        EXPECT_FALSE(main->isExiting());
        EXPECT_TRUE(main->isWaitingToExit());
        EXPECT_TRUE(waitBoxSays(kWaitText));
        EXPECT_FALSE(main->isEnabled());
        EXPECT_TRUE(unsavedAsked.isEmpty());

        work.finish();
        ASSERT_TRUE(waitFor([&] { return main->isExiting(); }));
        EXPECT_TRUE(work.done);
        EXPECT_FALSE(wentOnEarly); // the exit never goes on inside the work's last step
        EXPECT_EQ(unsavedAsked, QList<int>{0}); // asked once, after the work's last step
        EXPECT_EQ(shown, QStringList{kExitQuestion});
        endMain();
    }
}

TEST_F(ExitWithRunningWork, WithNothingRunningTheExitGoesStraightOnAndNoKeepsTheProgram)
{
    ASSERT_TRUE(openList());
    ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return false;
    });
    leave(Way::MenuExit);
    EXPECT_EQ(shown, QStringList{kExitQuestion});
    EXPECT_FALSE(main->isExiting());
    EXPECT_FALSE(main->isWaitingToExit());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(main->LockTM->isEnabled());
    EXPECT_TRUE(unsavedAsked.isEmpty());

    ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    leave(Way::CloseBox);
    EXPECT_TRUE(main->isExiting()); // nothing to wait for
    EXPECT_FALSE(waitBoxSays(kWaitText));
    EXPECT_EQ(unsavedAsked, QList<int>{0});
}

// Typed input is asked about at the lock's exit too; keeping it returns to the lock, never into
// the program.
TEST_F(ExitWithRunningWork, LockExitAsksAboutTypedInputAndKeepingItLocksAgain)
{
    unsavedAnswers = {false, true};
    int locks = 0;
    {
        ModalCatcher<TFrm_Clt_LoginUser> cancel([&locks](TFrm_Clt_LoginUser *d) {
            ++locks;
            d->BitBtn2->click();
        });
        main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger();
    }
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(shown, QStringList({kExitQuestion, kExitQuestion}));
    EXPECT_EQ(unsavedAsked, QList<int>({0, 0}));
    EXPECT_TRUE(main->isExiting());
}

} // namespace
