// Steps that would open a window wait while a cover is up, and run in their order from the
// event loop once the last cover is lifted: never inside the lift, never before an earlier one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <QTimer>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/ui/message_box.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/worker.h"
#include "wait_for.h"

namespace {

TEST(WindowCover, StepsWaitForTheLastCoverAndRunInOrderFromTheEventLoop)
{
    QStringList ran;
    RunWhenUncovered([&] { ran << "now"; });
    EXPECT_EQ(ran, QStringList{"now"}); // no cover: at once
    EXPECT_FALSE(IsWindowCoverUp());

    std::optional<WindowCover> outer(std::in_place);
    {
        WindowCover inner;
        RunWhenUncovered([&] { ran << "1"; });
    }
    EXPECT_TRUE(IsWindowCoverUp()); // the outer one still stands
    RunWhenUncovered([&] { ran << "2"; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList{"now"});

    outer.reset();
    EXPECT_FALSE(IsWindowCoverUp());
    RunWhenUncovered([&] { ran << "3"; }); // after those that waited, not before them
    EXPECT_EQ(ran, QStringList{"now"}); // not inside the lift
    ASSERT_TRUE(waitFor([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, QStringList({"now", "1", "2", "3"}));
}

TEST(WindowCover, ACoverRaisedByAStepHoldsTheStepsAfterIt)
{
    QStringList ran;
    std::unique_ptr<WindowCover> raisedByStep;
    {
        WindowCover cover;
        RunWhenUncovered([&] {
            ran << "1";
            raisedByStep = std::make_unique<WindowCover>(); // a lock that came in the step's dialog
        });
        RunWhenUncovered([&] { ran << "2"; });
        RunWhenUncovered([] { throw std::runtime_error("failed step"); });
        RunWhenUncovered([&] { ran << "3"; });
    }
    ASSERT_TRUE(waitFor([&] { return !ran.isEmpty(); }));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(ran, QStringList{"1"});
    raisedByStep.reset();
    ASSERT_TRUE(waitFor([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, QStringList({"1", "2", "3"})); // a step that throws stops none after it
}

// A cover lifted as its dialog closes (its loop still on the stack): the steps that waited run
// only once that loop has returned, never from inside it, where they would hold whoever waits
// for the dialog's answer.
TEST(WindowCover, StepsRunOnlyOnceTheLiftingDialogsLoopHasReturned)
{
    std::optional<WindowCover> cover(std::in_place);
    bool loopReturned = false;
    int ranInsideLoop = -1;
    RunWhenUncovered([&] { ranInsideLoop = loopReturned ? 0 : 1; });
    QEventLoop dialogLoop;
    QTimer::singleShot(0, &dialogLoop, [&] {
        cover->lift();
        QCoreApplication::sendPostedEvents(); // what the closing loop still delivers
        dialogLoop.quit();
    });
    dialogLoop.exec();
    loopReturned = true;
    EXPECT_FALSE(IsWindowCoverUp());
    EXPECT_EQ(ranInsideLoop, -1);
    cover.reset();
    ASSERT_TRUE(waitFor([&] { return ranInsideLoop >= 0; }));
    EXPECT_EQ(ranInsideLoop, 0);
}

// From a worker: a step waits for the lift and holds the worker meanwhile; a step of the cover's
// own dialog runs at once; a step whose context was freed meanwhile is dropped, the worker goes on.
TEST(WindowCover, WorkerStepsWaitForTheLiftUnlessTheyAreTheCoversOwn)
{
    auto cover = std::make_unique<WindowCover>();
    QObject dialog;
    StandAboveCovers(&dialog);
    auto *inDialog = new QObject(&dialog);
    auto *doomed = new QObject;
    std::atomic<int> stage{0};
    QStringList ran; // user-interface thread only
    runWorker([&] {
        runOnUiWhenUncovered(inDialog, [&] { ran << "dialog's own"; });
        stage = 1;
        runOnUiWhenUncovered(doomed, [&] { ran << "freed"; });
        stage = 2;
        runOnUiWhenUncovered(nullptr, [&] { ran << "after the lift"; });
        stage = 3;
    });
    ASSERT_TRUE(waitFor([&] { return stage == 1; }));
    EXPECT_EQ(ran, QStringList{"dialog's own"});
    waitFor([] { return false; }, 200);
    EXPECT_EQ(stage, 1); // held under the cover
    delete doomed;
    cover.reset();
    ASSERT_TRUE(waitFor([&] { return stage == 3; }));
    EXPECT_EQ(ran, QStringList({"dialog's own", "after the lift"}));
    EXPECT_TRUE(waitForWorkers(5000));
}

// On the user-interface thread a box waits in the event loop while a cover is up, so no call site
// can open one above the lock: only the cover's own pass (a dialog marked to stand above, or a
// box opened right inside an OpenAboveCovers scope, not in a loop run from there). The wait ends
// as the cover's dialog closes, while its frame is still held by the waiting box.
TEST(WindowCover, BoxesOnTheUiThreadWaitUnlessTheyAreTheCoversOwn)
{
    QStringList shown;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    {
        WindowCover cover;
        QWidget lock;
        StandAboveCovers(&lock);
        ui::informationBox(&lock, {}, QStringLiteral("the lock's own"));
        bool deeper = true;
        {
            OpenAboveCovers above;
            EXPECT_TRUE(ui::questionBox(nullptr, {}, QStringLiteral("the exit's own")));
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                deeper = OpensAboveCovers(nullptr);
                loop.quit();
            });
            loop.exec();
        }
        EXPECT_FALSE(deeper); // a step run inside the exit's question is not the exit's
        EXPECT_EQ(shown, QStringList({"the lock's own", "the exit's own"}));
        // A box from a step of the event loop: it waits there, and the lift (as the cover's
        // dialog closes) lets it open while this frame still holds the cover object.
        // The wait runs the event loop inside the step: the lift comes from a timer, as a click.
        bool answered = false;
        int shownWhileCovered = -1;
        QTimer::singleShot(0, [&] { answered = ui::questionBox(nullptr, {}, QStringLiteral("a work's question")); });
        QTimer::singleShot(100, [&] {
            shownWhileCovered = int(shown.size());
            cover.lift();
        });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_EQ(shownWhileCovered, 2);
        EXPECT_EQ(shown.last(), QStringLiteral("a work's question"));
    }
    ui::setMessageBoxHandler({});
}

// The program's final cover: nothing opens any more. A worker's waiting step is dropped unrun (the
// worker goes on, so it can be joined) and a box waiting on the user-interface thread gives up.
TEST(WindowCover, TheFinalCoverDropsWhatWaitsAndOpensNothing)
{
    QStringList shown;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    auto lock = std::make_unique<WindowCover>();
    std::atomic<bool> workerOn{false};
    runWorker([&] {
        runOnUiWhenUncovered(nullptr, [&] { shown << "worker's step"; });
        workerOn = true;
    });
    int answer = -1;
    bool workerHeld = false;
    std::optional<WindowCover> final;
    QTimer::singleShot(0, [&] { answer = ui::questionBox(nullptr, {}, QStringLiteral("waits")) ? 1 : 0; });
    QTimer::singleShot(100, [&] {
        workerHeld = !workerOn;
        final.emplace(true);
    });
    {
        ASSERT_TRUE(waitFor([&] { return workerOn && answer == 0; }));
        EXPECT_TRUE(workerHeld);
        RunWhenUncovered([&] { shown << "later step"; });
        lock.reset();
        waitFor([] { return false; }, 50);
        final.reset();
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(waitForWorkers(5000));
    ui::setMessageBoxHandler({});
}

} // namespace
