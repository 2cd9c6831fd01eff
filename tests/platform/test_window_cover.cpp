// Steps that would open a window wait while a cover is up, and run in their order from the
// event loop once the last cover is lifted: never inside the lift, never before an earlier one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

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

} // namespace
