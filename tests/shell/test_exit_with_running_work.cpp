// The operator's ways out of the program, with and without a window's work running: the exit
// waits for the work (saying so in the wait box) before it asks about typed input and ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <future>
#include <memory>

#include "core/WaitLoading1.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/wait_step.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/report/report_preview.h"
#include "platform/ui/ribbon.h"
#include "platform/worker/running_work.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/worker.h"
#include "shell/Clt_LoginUser.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/idle_lock.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "quiet_start.h"
#include "main_window_test.h"
#include "operator_on_top.h"
#include "test_env.h"
#include "ui_script.h"
#include "wait_for.h"
#include "window_test.h"

namespace {

const QString kExitQuestion = QStringLiteral("是否确定退出系统？");
const QString kWaitText = QStringLiteral("正在等待未完成的操作结束后退出系统，请稍候......");
const QString kList = QStringLiteral("送货查询");

enum class Way { CloseBox, RibbonExit, MenuExit };

const char *wayName(Way w)
{
    switch (w) {
    case Way::CloseBox: return "close box";
    case Way::RibbonExit: return "退出系统 (ribbon)";
    case Way::MenuExit: return "退出系统 (application menu)";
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
    void finish()
    {
        if (!finished)
            gate.set_value();
        finished = true;
    }
    bool finished = false;
};

// The preview a work's last step opens (a merged print's): the program's own, modal, on the
// work's window.
void openPreview(QWidget *window)
{
    report::PreparedPages pages(3);
    for (report::PreparedPage &page : pages) {
        report::Primitive text;
        text.rect = QRectF(20, 20, 120, 10);
        text.text = QStringLiteral("送货单");
        page.items << text;
    }
    report::showPreview(pages, window, QStringLiteral("报表预览"));
}

QDialog *openDialog(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

QDialog *preview()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<report::PreviewWindow *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

TFrm_Clt_LoginUser *lockDialog() { return qobject_cast<TFrm_Clt_LoginUser *>(openDialog(QStringLiteral("Frm_Clt_LoginUser"))); }

// Watches, from the lock's coming on, what the operator could reach: the lock must stay up until
// the program ends (or it is unlocked), and nothing it covers may be on top meanwhile.
struct LockWatch
{
    explicit LockWatch(const TFrm_Main *main)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, main] {
            if (!lock && lockDialog())
                lock = lockDialog();
            if (!lock.isNull() || !seen()) {
                if (QWidget *top = QApplication::activeModalWidget(); seen() && top && top != lock && !StandsAboveCovers(top))
                    aboveLock << top->objectName() + "/" + top->windowTitle();
                return;
            }
            if (!main->isExiting())
                liftedEarly = true;
        });
        timer.start(5);
    }
    bool seen() const { return lockSeen || (lockSeen = !lock.isNull()); }
    QPointer<QDialog> lock;
    mutable bool lockSeen = false;
    bool liftedEarly = false;
    QStringList aboveLock; // windows on top under the lock that are not the lock's or the exit's
    QTimer timer;
};

// Esc as the operator presses it, through the window system.
void closePreview() { QTest::keyClick(preview()->windowHandle(), Qt::Key_Escape); }

class ExitWithRunningWork : public MainWindowTest
{
protected:
    QList<int> unsavedAsked; // running works each time typed input was asked about
    QList<bool> unsavedAnswers;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        ConfirmUnsavedInputHook = [this](QWidget *) {
            unsavedAsked << RunningWorkCount();
            return unsavedAnswers.isEmpty() ? true : unsavedAnswers.takeFirst();
        };
        RegisterMdiWindow(kList, [](QWidget *) {
            auto *w = new QWidget;
            w->setWindowTitle(kList);
            return w;
        });
        startMain();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RegisterMdiWindow(kList, {});
        ConfirmUnsavedInputHook = nullptr;
    }
    // A failed run ends its work and answers no further question, so every loop unwinds.
    std::function<void()> giveUp(GatedWork &work)
    {
        return [&work] {
            ui::setMessageBoxHandler([](ui::MessageKind, QWidget *, const QString &, const QString &) { return false; });
            work.finish();
        };
    }
    // Real modal boxes from here on, answered with clicks.
    void realBoxes() { ui::setMessageBoxHandler({}); }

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

    // Asks for the end of the program the way an operator does (the lock's way has tests of its
    // own: the lock stays up until the program ends).
    void leave(Way way)
    {
        switch (way) {
        case Way::CloseBox: main->close(); break;
        case Way::RibbonExit: main->dxRibbon1->button(QStringLiteral("B_B_Close1"))->click(); break;
        case Way::MenuExit: main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Close2"))->trigger(); break;
        }
    }
};

TEST_F(ExitWithRunningWork, EveryWayOutWaitsForTheWorkThenAsksAboutTypedInputAndEnds)
{
    for (Way way : {Way::CloseBox, Way::RibbonExit, Way::MenuExit}) {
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

// Typed input is asked about at the lock's exit too, in the entry window's own question over the
// lock; keeping it stays under the same lock, never in the program, and the lock's dialog is
// never lifted on the way.
TEST_F(ExitWithRunningWork, LockExitAsksAboutTypedInputAndKeepingItStaysLocked)
{
    realBoxes();
    const QString unsaved = QStringLiteral("当前单据尚未保存，是否确定关闭？");
    QWidget *entry = openList();
    ASSERT_TRUE(entry);
    ConfirmUnsavedInputHook = [&](QWidget *) {
        unsavedAsked << RunningWorkCount();
        return AskYesNo(unsaved, entry);
    };
    QPointer<QDialog> lock;
    LockWatch watch(main.get());
    Script script([] {});
    auto lockOnTop = [] { return lockDialog() && QApplication::activeModalWidget() == lockDialog() && lockDialog()->isEnabled(); };
    script.when("the lock", lockOnTop,
                [&] {
                    lock = lockDialog();
                    clickOn(lockDialog()->BitBtn2);
                })
        .when("the exit question", [] { return boxOnTop(kExitQuestion); },
              [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
        .when("the question about typed input", [&] { return boxOnTop(unsaved); },
              [&] {
                  EXPECT_EQ(lockDialog(), lock.data()); // over the lock, which stays
                  clickAnswer(boxOnTop(unsaved), QStringLiteral("否(&N)"));
              })
        .when("the same lock after keeping the input", [&] { return lockOnTop() && !main->isWaitingToExit(); },
              [&] {
                  EXPECT_EQ(lockDialog(), lock.data());
                  EXPECT_FALSE(main->isExiting());
                  EXPECT_FALSE(main->LockTM->isEnabled());
                  clickOn(lockDialog()->BitBtn2);
              })
        .when("the exit question again", [] { return boxOnTop(kExitQuestion); },
              [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
        .when("the question about typed input again", [&] { return boxOnTop(unsaved); },
              [&] { clickAnswer(boxOnTop(unsaved), QStringLiteral("是(&Y)")); })
        .when("the end", [&] { return main->isExiting(); }, [] {});
    QTimer::singleShot(0, qApp, [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); });
    EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
    EXPECT_FALSE(watch.liftedEarly) << "the lock was lifted before the end";
    EXPECT_EQ(watch.aboveLock, QStringList());
    EXPECT_EQ(unsavedAsked, QList<int>({0, 0}));
}

} // namespace

namespace {

// The lock comes over a preview that a work's last step has open, by the idle timer or by F12
// pressed in the preview; the lock's 退出 ends the program under the lock: the exit does not
// wait for the preview nobody can close, and the preview is never on top again.
TEST_F(ExitWithRunningWork, LocksExitWithAPreviewOpenEndsWithoutShowingIt)
{
    realBoxes();
    IdleMinutes = 1;
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "F12" : "idle timer");
        if (!main)
            startMain();
        unsavedAsked.clear();
        QWidget *list = openList();
        ASSERT_TRUE(list);
        GatedWork work;
        work.inLastStep = [list] { openPreview(list); };
        // Never idle when the key locks: the timer's own tick must not stand in for it.
        main->LockTM->idleMilliseconds = [byKey] { return byKey ? qint64(0) : qint64(3600000); };
        main->ExitWaitLimitMs = 200;
        LockWatch watch(main.get());
        Script script(giveUp(work));
        script.when("the preview", [] { return preview() && QApplication::activeModalWidget() == preview(); },
                    [&] {
                        if (byKey)
                            QTest::keyClick(preview()->windowHandle(), Qt::Key_F12);
                        else
                            main->LockTM->tick();
                    })
            .when("the lock above the preview", [] { return lockDialog() && QApplication::activeModalWidget() == lockDialog(); },
                  [] {
                      EXPECT_TRUE(lockDialog()->isEnabled());
                      QTest::keyClick(lockDialog()->windowHandle(), Qt::Key_F12); // no second lock
                      clickOn(lockDialog()->BitBtn2);
                  })
            .when("the exit question", [] { return boxOnTop(kExitQuestion); },
                  [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
            .when("the end", [&] { return main->isExiting(); }, [] {});
        work.start(list);
        work.finish();
        EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
        EXPECT_TRUE(waitFor([&] { return work.done; }));
        EXPECT_FALSE(watch.liftedEarly) << "the lock was lifted before the end";
        EXPECT_EQ(watch.aboveLock, QStringList());
        EXPECT_EQ(unsavedAsked.size(), 1);
        endMain();
    }
    IdleMinutes = 0;
}

// The lock's 退出 while a work (a merged print) still prepares: the exit waits under the lock
// with its wait box over the disabled lock, and once the work's data part is done the program
// ends without opening its preview.
TEST_F(ExitWithRunningWork, LocksExitWhileAWorkPreparesEndsWithoutItsPreview)
{
    realBoxes();
    QWidget *list = openList();
    ASSERT_TRUE(list);
    GatedWork work;
    bool previewOpened = false;
    work.inLastStep = [&] {
        previewOpened = true;
        openPreview(list);
    };
    LockWatch watch(main.get());
    Script script(giveUp(work));
    script.when("the lock", [] { return lockDialog() && QApplication::activeModalWidget() == lockDialog(); },
                [] { clickOn(lockDialog()->BitBtn2); })
        .when("the exit question", [] { return boxOnTop(kExitQuestion); },
              [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
        .when("the exit waiting under the lock", [&] { return main->isWaitingToExit() && waitBoxSays(kWaitText); },
              [&] {
                  ASSERT_TRUE(lockDialog());
                  EXPECT_FALSE(lockDialog()->isEnabled()); // no password meanwhile: the exit is on
                  EXPECT_FALSE(main->isExiting());
                  work.finish();
              })
        .when("the end", [&] { return main->isExiting(); }, [] {});
    work.start(list);
    QTimer::singleShot(0, qApp, [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); });
    EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
    EXPECT_TRUE(waitForWorkers(60000)); // the work's worker goes on: its last step was dropped
    EXPECT_FALSE(work.done);
    EXPECT_FALSE(previewOpened);
    EXPECT_FALSE(watch.liftedEarly) << "the lock was lifted before the end";
    EXPECT_EQ(watch.aboveLock, QStringList());
    EXPECT_EQ(unsavedAsked, QList<int>{1}); // the finished work's token goes with its dropped step
}

// The work finishes under the question at the wait limit (its preview pending): the question
// closes by itself, unanswered, and the exit never waits silently. Without the lock the preview
// opens once the question is gone and the exit waits for the operator to close it; under the
// lock the program ends and the preview never opens.
TEST_F(ExitWithRunningWork, WorkEndingUnderTheLimitQuestionClosesItAndEndsOrShowsThePreview)
{
    realBoxes();
    for (const bool underLock : {false, true}) {
        SCOPED_TRACE(underLock ? "under the lock" : "without the lock");
        if (!main)
            startMain();
        unsavedAsked.clear();
        QWidget *list = openList();
        ASSERT_TRUE(list);
        main->ExitWaitLimitMs = 300;
        GatedWork work;
        const QString name = kList + QStringLiteral("：正在作废单据，请稍候......");
        bool previewOpened = false, openedAboveTheQuestion = false;
        work.inLastStep = [&] {
            previewOpened = true;
            openedAboveTheQuestion = boxOnTop(name) != nullptr;
            openPreview(list);
        };
        Script script(giveUp(work));
        if (underLock)
            script.when("the lock", [] { return lockDialog() && QApplication::activeModalWidget() == lockDialog(); },
                        [] { clickOn(lockDialog()->BitBtn2); });
        script.when("the exit question", [] { return boxOnTop(kExitQuestion); },
                    [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
            .when("the question about the work", [&] { return boxOnTop(name); },
                  [&] { work.finish(); })
            .when("the question gone unanswered as the work's data part is done",
                  [&] { return RunningWorkNames().isEmpty() && !boxOnTop(name); });
        if (!underLock)
            script.when("the preview during the exit's wait",
                        [&] { return main->isWaitingToExit() && preview() && QApplication::activeModalWidget() == preview(); },
                        [] { closePreview(); });
        script.when("the end", [&] { return main->isExiting(); }, [] {});
        work.start(list);
        if (underLock)
            QTimer::singleShot(0, qApp, [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); });
        else
            QTimer::singleShot(0, qApp, [&] { main->close(); });
        EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
        EXPECT_TRUE(waitForWorkers(60000)); // under the lock the last step is dropped unrun
        EXPECT_EQ(work.done, !underLock);
        EXPECT_EQ(previewOpened, !underLock);
        EXPECT_FALSE(openedAboveTheQuestion);
        endMain();
    }
}

// F12 during a long work (a merged print): when the work ends, its preview does not open above
// the lock; it opens once the operator has unlocked, and is usable then.
TEST_F(ExitWithRunningWork, LockDuringALongWorkKeepsItsPreviewUntilUnlocked)
{
    realBoxes();
    QWidget *list = openList();
    ASSERT_TRUE(list);
    GatedWork work;
    work.inLastStep = [list] { openPreview(list); };
    QElapsedTimer sinceEnd;
    Script script(giveUp(work));
    script.when("the lock", [] { return lockDialog() && QApplication::activeModalWidget() == lockDialog(); },
                [&] {
                    EXPECT_TRUE(lockDialog()->isEnabled());
                    EXPECT_FALSE(Frm_WaitLoading1->isVisible()); // under the lock, not over it
                    work.finish();
                    sinceEnd.start();
                })
        .when("the work's end", [&] { return preview() || (sinceEnd.isValid() && sinceEnd.elapsed() > 800); },
              [] {
                  EXPECT_FALSE(preview()) << "the preview opened above the lock";
                  ASSERT_TRUE(lockDialog());
                  EXPECT_EQ(QApplication::activeModalWidget(), lockDialog());
                  clickOn(lockDialog()->BitBtn1); // the operator's password is empty
              })
        .when("the preview once unlocked", [] { return !lockDialog() && preview() && preview()->isEnabled(); },
              [&] {
                  EXPECT_TRUE(LoginOk);
                  EXPECT_EQ(QApplication::activeModalWidget(), preview());
                  closePreview();
              })
        .when("the end", [&] { return work.done; }, [] {});
    work.start(list);
    QTimer::singleShot(0, qApp, [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); });
    EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
    EXPECT_TRUE(waitFor([&] { return work.done && main->isEnabled() && !Frm_WaitLoading1->isVisible(); }));
    EXPECT_FALSE(main->isWaitingToExit());
}

// 是否确定退出系统？ stays on top while a work ends under it: its preview waits for the answer,
// so the click on 是 is never lost; the exit then waits for the preview, which is usable.
TEST_F(ExitWithRunningWork, ExitQuestionStaysOnTopWhenAWorkEndsUnderIt)
{
    realBoxes();
    QWidget *list = openList();
    ASSERT_TRUE(list);
    GatedWork work;
    work.inLastStep = [list] { openPreview(list); };
    QElapsedTimer sinceEnd;
    Script script(giveUp(work));
    script.when("the exit question", [] { return boxOnTop(kExitQuestion); },
                [&] {
                    EXPECT_FALSE(Frm_WaitLoading1->isVisible()) << "the work's wait box stands over the question";
                    work.finish();
                    sinceEnd.start();
                })
        .when("the work's end", [&] { return preview() || (sinceEnd.isValid() && sinceEnd.elapsed() > 800); },
              [] {
                  EXPECT_FALSE(preview()) << "the preview opened above the question";
                  clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)"));
              })
        .when("the preview during the exit's wait",
              [&] { return main->isWaitingToExit() && preview() && QApplication::activeModalWidget() == preview(); },
              [] { closePreview(); })
        .when("the end", [&] { return main->isExiting(); }, [] {});
    work.start(list);
    QTimer::singleShot(0, qApp, [&] { main->close(); });
    EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
    EXPECT_TRUE(waitFor([&] { return work.done; }));
}

// A window's own worker (not RunWindowWorker) while the lock is up: the step that only fills the
// window runs at once, its message or question from the worker thread waits until the lock is
// lifted and then opens, usable; its private wait box goes under the lock and comes back after.
// The lock's own steps (the password check, its wait box and its message) are never held up.
TEST_F(ExitWithRunningWork, WindowsOwnWorkerOpensNothingAboveTheLock)
{
    realBoxes();
    const QString boxText = QStringLiteral("正在导入数据，请稍候......");
    const QString outcome = QStringLiteral("导入完成，是否查看结果？");
    const QString wrong = QStringLiteral("操作员或密码有误，请重新输入！");
    auto onTop = [](QDialog *d) { return d && QApplication::activeModalWidget() == d && d->isEnabled(); };
    for (const bool ask : {false, true}) {
        SCOPED_TRACE(ask ? "AskYesNo" : "ShowInfo");
        QWidget *list = openList();
        ASSERT_TRUE(list);
        auto listBox = [list] { return list->findChild<TFrm_WaitLoading1 *>(QString(), Qt::FindDirectChildrenOnly); };
        std::promise<void> gate;
        bool opened = false;
        auto open = [&] {
            if (!std::exchange(opened, true))
                gate.set_value();
        };
        std::shared_future<void> go = gate.get_future().share();
        std::atomic<bool> filled{false}, ended{false};
        std::atomic<int> answer{-1};
        runWorker([=, &filled, &ended, &answer] {
            ShowWaitStep(list, boxText, true);
            go.wait();
            runOnUi(list, [&] { filled = true; });
            if (ask)
                answer = AskYesNo(outcome, list) ? 1 : 0;
            else
                ShowInfo(outcome);
            HideWaitStep(list);
            ended = true;
        });
        QElapsedTimer sinceOpen;
        Script script([&] {
            ui::setMessageBoxHandler([](ui::MessageKind, QWidget *, const QString &, const QString &) { return false; });
            open();
        });
        script.when("the window's wait box", [&] { return listBox() && listBox()->isVisible(); },
                    [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); })
            .when("the lock", [&] { return onTop(lockDialog()); },
                  [&] {
                      EXPECT_FALSE(listBox()->isVisible()) << "the wait box stands over the lock";
                      open();
                      sinceOpen.start();
                  })
            .when("the fill under the lock", [&] { return filled && sinceOpen.elapsed() > 600; },
                  [&] {
                      EXPECT_TRUE(onTop(lockDialog())) << "the worker's message opened above the lock";
                      EXPECT_FALSE(listBox()->isVisible());
                      lockDialog()->MaskEdit1->setText(QStringLiteral("x"));
                      clickOn(lockDialog()->BitBtn1);
                  })
            .when("the lock's own message", [&] { return boxOnTop(wrong); },
                  [&] {
                      EXPECT_FALSE(listBox()->isVisible());
                      clickAnswer(boxOnTop(wrong), QStringLiteral("确定"));
                  })
            .when("the lock again", [&] { return onTop(lockDialog()); },
                  [] {
                      lockDialog()->MaskEdit1->clear(); // the operator's password is empty
                      clickOn(lockDialog()->BitBtn1);
                  })
            .when("the message once unlocked", [&] { return !lockDialog() && boxOnTop(outcome); },
                  [&] {
                      EXPECT_TRUE(LoginOk);
                      EXPECT_TRUE(listBox() && listBox()->isVisible()); // back: the work goes on
                      EXPECT_FALSE(ended);
                      clickAnswer(boxOnTop(outcome), ask ? QStringLiteral("是(&Y)") : QStringLiteral("确定"));
                  })
            .when("the end", [&] { return ended.load(); }, [] {});
        EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
        EXPECT_TRUE(waitFor([&] { return ended.load(); }));
        // The unlock's reload shows its wait step over the main window: its state is read once
        // the reload is over (it turns the idle timer back on, then hides its step).
        EXPECT_TRUE(waitFor([&] { return main->LockTM->isEnabled() && main->isEnabled(); }));
        EXPECT_EQ(answer, ask ? 1 : -1);
        EXPECT_FALSE(listBox()); // freed by its hide step
        EXPECT_TRUE(list->isEnabled());
        realBoxes();
    }
}

// A work that never ends (a peer that does not answer) does not hold the exit for ever: once the
// limit has passed the operator is asked, naming the work; 否 waits on and asks again, 是 ends
// the program with the work still running.
TEST_F(ExitWithRunningWork, WorkThatNeverEndsIsAskedAboutOnceTheLimitPasses)
{
    realBoxes();
    QWidget *list = openList();
    ASSERT_TRUE(list);
    main->ExitWaitLimitMs = 300;
    GatedWork work;
    const QString name = kList + QStringLiteral("：正在作废单据，请稍候......");
    int asked = 0;
    Script script(giveUp(work));
    script.when("the exit question", [] { return boxOnTop(kExitQuestion); },
                [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
        .when("the question about the work", [&] { return boxOnTop(name); },
              [&] {
                  ++asked;
                  EXPECT_EQ(boxOnTop(name)->text(), EndAnywayQuestion({name}, 0));
                  clickAnswer(boxOnTop(name), QStringLiteral("否(&N)"));
              })
        .when("the wait going on", [&] { return !boxOnTop(name) && main->isWaitingToExit() && waitBoxSays(kWaitText); },
              [&] {
                  EXPECT_FALSE(main->isExiting());
                  EXPECT_FALSE(main->isEnabled());
              })
        .when("the question again", [&] { return boxOnTop(name); },
              [&] {
                  ++asked;
                  clickAnswer(boxOnTop(name), QStringLiteral("是(&Y)"));
              })
        .when("the end", [&] { return main->isExiting(); }, [] {});
    work.start(list);
    QTimer::singleShot(0, qApp, [&] { main->dxRibbon1->button(QStringLiteral("B_B_Close1"))->click(); });
    EXPECT_TRUE(waitFor([&] { return script.gaveUp() || script.done(); }) && !script.gaveUp());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(unsavedAsked, QList<int>{1}); // typed input still asked about, the work running
    work.finish();
    // The work still ends before the program goes; its last step, which would open its window's
    // message, is dropped: nothing opens once the program is ending.
    EXPECT_TRUE(waitForWorkers(60000));
    EXPECT_FALSE(work.done);
}

} // namespace
