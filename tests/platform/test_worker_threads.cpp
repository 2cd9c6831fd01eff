// Worker threads are joined, not left to end on their own: once waitForWorkers (or the next
// runWorker, for a worker already done) returns, the thread has ended, its thread-local values
// included. A thread still unwinding its font caches when the program returns would outlive
// the values Qt tears down at exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/worker/worker.h"
#include "wait_for.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> teardownsBegun{0}, teardownsDone{0};

// Stands for what a thread keeps until it ends (Qt's per-thread font cache, for example): its
// teardown takes a while and runs once the worker has returned and marked itself ended.
struct SlowTeardown
{
    bool used = false;
    ~SlowTeardown()
    {
        if (!used)
            return;
        ++teardownsBegun;
        teardownsBegun.notify_all();
        std::this_thread::sleep_for(300ms);
        ++teardownsDone;
    }
};
thread_local SlowTeardown slowTeardown;

// Measures a text, as a print preparation does, and leaves a slow teardown behind.
void measureAndLeaveTeardown(std::atomic<bool> &measured)
{
    QFontMetrics fm{QFont()};
    measured = fm.horizontalAdvance(QStringLiteral("送货单")) > 0;
    slowTeardown.used = true;
}

TEST(WorkerThreads, AreJoinedWithTheirTeardownByWaitOrTheNextStart)
{
    ASSERT_TRUE(waitForWorkers(10000));
    teardownsBegun = 0;
    teardownsDone = 0;

    // waitForWorkers returns once the thread has ended.
    std::atomic<bool> measured{false};
    runWorker([&] { measureAndLeaveTeardown(measured); });
    ASSERT_TRUE(waitForWorkers(10000));
    EXPECT_TRUE(measured);
    EXPECT_EQ(teardownsDone, 1);

    // A worker whose body has returned is joined by the next start, which keeps no ended
    // thread behind.
    runWorker([&] { measureAndLeaveTeardown(measured); });
    teardownsBegun.wait(1); // the worker has marked itself ended: its teardown has begun
    runWorker([] {});
    EXPECT_EQ(teardownsDone, 2);
    ASSERT_TRUE(waitForWorkers(10000));
}

TEST(WorkerThreads, WaitLetsStepsThroughTimesOutAndSkipsTheCaller)
{
    // A worker waiting for a step on this thread is let through while it is waited for.
    std::atomic<bool> stepRan{false};
    runWorker([&] {
        std::this_thread::sleep_for(30ms);
        runOnUi([&] { stepRan = true; });
    });
    ASSERT_TRUE(waitForWorkers(10000));
    EXPECT_TRUE(stepRan);

    // A worker still busy at the deadline: false, and a later wait sees it end.
    std::atomic<bool> release{false};
    runWorker([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(waitForWorkers(50));
    release = true;
    EXPECT_TRUE(waitForWorkers(10000));

    // A worker that waits for the others does not wait for itself.
    std::atomic<int> answer{-1};
    runWorker([&] { answer = waitForWorkers(2000) ? 1 : 0; });
    ASSERT_TRUE(waitForWorkers(10000));
    EXPECT_EQ(answer, 1);
}

} // namespace
