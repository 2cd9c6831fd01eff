/*
 * Runs the wait box, the background worker wrapper and the failure list on real widgets with a
 * running event loop. The fixture supplies a shown window, a new shared box and a handler that
 * records messages. Showing a step must disable the window and set the wait cursor, and hiding it
 * or freeing its window must undo the cursor. Worker tests wait on flags set by the callbacks
 * before they check the widgets. The failure list test stands apart from the fixture and inspects
 * a modal dialog from a timer.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include "core/Clt_ShowBillInfo.h"
#include "core/WaitLoading1.h"
#include "core/wait_step.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "wait_for.h"

namespace {

struct Shown
{
    ui::MessageKind kind;
    QString caption, text;
};

class WaitBox : public testing::Test
{
protected:
    void SetUp() override
    {
        // Messages are stored in call order for the tests to compare, so no dialog opens and
        // blocks the run. The handler captures this, which is why TearDown replaces it before the
        // fixture goes away.
        ui::setMessageBoxHandler([this](ui::MessageKind k, QWidget *, const QString &c, const QString &t) {
            shown.push_back({k, c, t});
            return false;
        });
        window.resize(600, 400);
        window.show();
        Frm_WaitLoading1 = new TFrm_WaitLoading1();
    }
    void TearDown() override
    {
        // Either pointer may already be null here, since a test can free the boxes itself;
        // deleting null does nothing.
        delete Frm_WaitLoading1;
        delete LocalWaitForm;
        ui::setMessageBoxHandler({});
        // Override cursors form a stack in Qt, so one left behind by a test would still be in
        // force in the next.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    QWidget window;
    std::vector<Shown> shown;
};

TEST_F(WaitBox, ShowHideCycleEmptiesTextAndRestartsIndicator)
{
    TFrm_WaitLoading1 *box = Frm_WaitLoading1;
    EXPECT_TRUE(box->isAnimating()) << "a new box animates from the start";
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);

    // The second round shows that a hidden box can be used again: its animation was stopped by the
    // first hide and has to start anew.
    for (int round = 0; round < 2; ++round) {
        ShowWaitStep(&window, QStringLiteral("正在加载数据，请稍候......"));
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->LB_Content->text(), QStringLiteral("正在加载数据，请稍候......"));
        EXPECT_TRUE(box->isAnimating());
        EXPECT_FALSE(window.isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        const int frame = box->ActivityIndicator1->frame();
        // Two steps forward are required, so from frame 3 the wait ends at frame 5 or later.
        EXPECT_TRUE(waitFor([&] { return box->ActivityIndicator1->frame() > frame + 1; }, 2000))
            << "the indicator spins while shown";

        HideWaitStep(&window);
        EXPECT_FALSE(box->isVisible());
        EXPECT_TRUE(box->LB_Content->text().isEmpty());
        EXPECT_FALSE(box->isAnimating());
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(WaitBox, LongTextWrapsAndBoxKeepsItsSize)
{
    TFrm_WaitLoading1 *box = Frm_WaitLoading1;
    const QString text = QStringLiteral("正在导出数据到 Excel 文件，数据量较大时需要较长时间，请耐心等候，不要关闭程序......");
    ShowWaitStep(&window, text);
    // Pending layout events have to be handled before the sizes below are measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->size(), QSize(450, 180));
    EXPECT_TRUE(box->LB_Content->wordWrap());
    const int lineHeight = box->LB_Content->fontMetrics().height();
    // heightForWidth gives the height the wrapped text needs at the label's real width; with a
    // line height of 20 it must be at least 40.
    EXPECT_GE(box->LB_Content->heightForWidth(box->LB_Content->width()), 2 * lineHeight)
        << "the text takes several lines inside the label";
    EXPECT_LE(box->LB_Content->width(), 450);
    EXPECT_TRUE(box->LB_Content->font().bold());
    HideWaitStep(&window);
}

TEST_F(WaitBox, CloseRequestIsIgnored)
{
    ShowWaitStep(&window, QStringLiteral("x"));
    // QWidget::close returns false when the close event is refused, so only HideWaitStep takes the
    // box down here.
    EXPECT_FALSE(Frm_WaitLoading1->close());
    EXPECT_TRUE(Frm_WaitLoading1->isVisible());
    HideWaitStep(&window);
}

TEST_F(WaitBox, PrivateBoxLivesBetweenStepsAndNeverDangles)
{
    // Asked for, and when the shared box does not exist yet.
    for (bool shared : {true, false}) {
        // The first pass asks for a private box while the shared one exists; the second passes
        // false with the shared one deleted, and must get a private box all the same.
        if (!shared) {
            delete Frm_WaitLoading1;
            ASSERT_EQ(Frm_WaitLoading1, nullptr);
        }
        ShowWaitStep(&window, QStringLiteral("正在登录......"), shared);
        ASSERT_NE(LocalWaitForm, nullptr);
        EXPECT_TRUE(LocalWaitForm->isVisible());
        EXPECT_TRUE(LocalWaitForm->isAnimating());
        EXPECT_EQ(LocalWaitForm->LB_Content->text(), QStringLiteral("正在登录......"));
        EXPECT_FALSE(window.isEnabled());
        // On the second pass the shared box is gone and the pointer is null.
        if (Frm_WaitLoading1) {
            EXPECT_FALSE(Frm_WaitLoading1->isVisible());
        }
        HideWaitStep(&window);
        EXPECT_EQ(LocalWaitForm, nullptr);
        EXPECT_TRUE(window.isEnabled());
    }

    // A dialog freed while its private box is up takes the box and the reference with it.
    auto *dialog = new QWidget;
    dialog->show();
    ShowWaitStep(dialog, QStringLiteral("x"), true);
    ASSERT_NE(LocalWaitForm, nullptr);
    // HideWaitStep is not called for this dialog, so its destruction alone must free the box and
    // restore the cursor.
    delete dialog;
    EXPECT_EQ(LocalWaitForm, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WaitBox, RunWindowWorkerAlwaysHidesAndShowsTheResult)
{
    struct Case
    {
        const char *name;
        std::function<QString()> work;
        QString shownText; // empty: nothing shown
        // The result given to the done callback, which can differ from what is shown: "no" is
        // passed on without a message.
        QString doneWith;
    };
    // An exception counts as a failure whose text is what() read as UTF-8, so it is shown and
    // passed on like a returned one.
    const std::vector<Case> cases = {
        {"failure text", [] { return QStringLiteral("保存失败：磁盘已满"); }, QStringLiteral("保存失败：磁盘已满"),
         QStringLiteral("保存失败：磁盘已满")},
        {"nothing changed", [] { return QStringLiteral("no"); }, QString(), QStringLiteral("no")},
        {"success", [] { return QString(); }, QString(), QString()},
        {"exception", []() -> QString { throw std::runtime_error("数据库已锁定"); }, QStringLiteral("数据库已锁定"),
         QStringLiteral("数据库已锁定")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::atomic<bool> finished = false;
        bool boxUpDuringWork = false, windowOffDuringWork = false, onUi = false;
        // The marker tells a callback that never ran from a success, whose result is an empty
        // string.
        QString doneResult = QStringLiteral("<not called>");
        RunWindowWorker(&window, QStringLiteral("正在保存数据，请稍候......"),
                        [&]() -> QString {
                            // Widgets may only be touched on the UI thread, so the worker has
                            // their state read there while the work is still in progress.
                            runOnUi([&] {
                                boxUpDuringWork = Frm_WaitLoading1->isVisible();
                                windowOffDuringWork = !window.isEnabled();
                            });
                            return c.work();
                        },
                        [&](const QString &r) {
                            onUi = QThread::currentThread() == qApp->thread();
                            doneResult = r;
                            // Set last, so the other results are in place once the waiting test
                            // sees it.
                            finished = true;
                        });
        ASSERT_TRUE(waitFor([&] { return finished.load(); }));
        EXPECT_TRUE(boxUpDuringWork);
        EXPECT_TRUE(windowOffDuringWork);
        EXPECT_TRUE(onUi);
        EXPECT_EQ(doneResult, c.doneWith);
        EXPECT_FALSE(Frm_WaitLoading1->isVisible());
        EXPECT_TRUE(Frm_WaitLoading1->LB_Content->text().isEmpty());
        EXPECT_TRUE(window.isEnabled());
        if (c.shownText.isEmpty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, ui::MessageKind::Information);
            EXPECT_EQ(shown[0].caption, QStringLiteral("提示"));
            EXPECT_EQ(shown[0].text, c.shownText);
        }
    }
}

TEST_F(WaitBox, RunWindowWorkerLeavesAFreedWindowAlone)
{
    auto *doomed = new QWidget;
    doomed->show();
    // The worker loops until release is set, which guarantees that the window is deleted while the
    // work is still running.
    std::atomic<bool> release = false, workDone = false;
    bool doneCalled = false;
    RunWindowWorker(doomed, QStringLiteral("正在删除数据，请稍候......"),
                    [&] {
                        while (!release)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        workDone = true;
                        return QStringLiteral("删除失败！");
                    },
                    [&](const QString &) { doneCalled = true; });
    ASSERT_TRUE(waitFor([&] { return Frm_WaitLoading1->isVisible(); }));
    delete doomed;
    release = true;
    ASSERT_TRUE(waitFor([&] { return workDone.load(); }));
    // workDone is set before the work returns, so hiding the box comes later and needs its own
    // wait.
    EXPECT_TRUE(waitFor([&] { return !Frm_WaitLoading1->isVisible(); })) << "the shared box is still hidden";
    // The worker's remaining steps have come through once it has ended.
    ASSERT_TRUE(waitForWorkers(10000));
    // The work returned a failure text, yet with its window gone neither the callback nor a
    // message may follow.
    EXPECT_FALSE(doneCalled);
    EXPECT_TRUE(shown.empty());
}

TEST(FailureList, ShowsTheLinesReadOnlyAndClosesOnEsc)
{
    QWidget owner;
    owner.show();
    QString lines;
    for (int i = 1; i <= 30; ++i)
        lines += QStringLiteral("序号%1：该单据已审核，不能删除！\n").arg(i);
    lines += QStringLiteral("操作失败：数据库已锁定！");

    bool inspected = false;
    // ShowFailureList blocks in a modal loop, so the checks are queued beforehand and run inside
    // that loop.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TFrm_Clt_ShowBillInfo *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda; inspected then stays false and the fallback
        // timer ends the modal loop.
        ASSERT_NE(dlg, nullptr);
        inspected = true;
        EXPECT_EQ(dlg->parentWidget(), &owner);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("提示"));
        EXPECT_EQ(dlg->size(), QSize(444, 288));
        EXPECT_EQ(dlg->Label3->text() + dlg->Label1->text() + dlg->Label2->text(),
                  QStringLiteral("以下为失败的记录："));
        EXPECT_TRUE(dlg->Label1->font().bold());
        EXPECT_EQ(dlg->Memo1->toPlainText(), lines);
        EXPECT_TRUE(dlg->Memo1->isReadOnly());
        EXPECT_GT(dlg->Memo1->verticalScrollBar()->maximum(), 0) << "long lists scroll";
        EXPECT_EQ(dlg->BitBtn3->text(), QStringLiteral("退出(&C)"));
        EXPECT_EQ(dlg->focusWidget(), dlg->BitBtn3);
        // Esc from the memo as well as from the button closes the list.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QCoreApplication::sendEvent(dlg->Memo1, &esc);
    });
    // Without this timer a list that ignores Esc would block the test forever; after 3 seconds it
    // closes the dialog and marks the failure.
    QTimer fallback;
    fallback.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&fallback, &QTimer::timeout, [&] {
        timedOut = true;
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    fallback.start(3000);
    ShowFailureList(&owner, lines);
    EXPECT_TRUE(inspected);
    EXPECT_FALSE(timedOut) << "Esc did not close the list";
    EXPECT_TRUE(owner.findChildren<TFrm_Clt_ShowBillInfo *>().isEmpty()) << "the list is freed";
}

} // namespace
