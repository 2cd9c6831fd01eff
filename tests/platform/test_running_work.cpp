// Running work and those waiting for its end: the wait hears of an end from the event loop,
// after the step that dropped the work's last token, whichever thread that was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <future>
#include <memory>

#include "platform/worker/running_work.h"
#include "platform/worker/worker.h"
#include "wait_for.h"

namespace {

TEST(RunningWork, AnEndIsToldOnceFromTheEventLoopAndNeverToAWaiterThatIsGone)
{
    QObject waiter;
    auto goneWaiter = std::make_unique<QObject>();
    int told = 0, toldGone = 0, runningWhenTold = -1;

    // Dropped on this thread: told only once the event loop runs again.
    RunningWork here = BeginRunningWork(QStringLiteral("甲"));
    EXPECT_EQ(RunningWorkNames(), QStringList{QStringLiteral("甲")});
    AfterRunningWorkEnds(&waiter, [&] { ++told; });
    here.reset();
    EXPECT_EQ(RunningWorkCount(), 0);
    EXPECT_EQ(told, 0);
    ASSERT_TRUE(waitFor([&] { return told == 1; }));

    // Dropped by a worker as it ends; the waiter that went meanwhile hears nothing.
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    runWorker([open, work = BeginRunningWork(QStringLiteral("乙"))] { open.wait(); });
    EXPECT_EQ(RunningWorkCount(), 1);
    AfterRunningWorkEnds(&waiter, [&] {
        ++told;
        runningWhenTold = RunningWorkCount();
    });
    AfterRunningWorkEnds(goneWaiter.get(), [&] { ++toldGone; });
    goneWaiter.reset();
    gate.set_value();
    ASSERT_TRUE(waitFor([&] { return told == 2; }));
    EXPECT_EQ(runningWhenTold, 0);
    EXPECT_EQ(toldGone, 0);
    EXPECT_TRUE(waitForWorkers(60000));

    // Each wait is told once.
    BeginRunningWork(QStringLiteral("丙")).reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 2);
}

} // namespace
