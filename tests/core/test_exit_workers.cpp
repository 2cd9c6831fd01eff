// The end of the program with a worker that cannot be joined: it is written to the error log,
// with the work it cut, and the process does not report success.
#include <gtest/gtest.h>

#include <future>

#include "core/startup.h"
#include "log_reader.h"
#include "platform/worker/running_work.h"
#include "platform/worker/worker.h"
#include "test_env.h"

namespace {

// A worker stuck until the test lets it go (as one on a dead network connection), carrying the
// token of a window's work.
std::shared_future<void> startStuckWorker(std::promise<void> &gate)
{
    std::shared_future<void> open = gate.get_future().share();
    RunningWork work = BeginRunningWork(QStringLiteral("送货查询：正在作废单据，请稍候......"));
    runWorker([open, work] { open.wait(); });
    return open;
}

TEST(ExitWorkers, OneThatCannotBeJoinedIsLoggedWithItsWorkAndTheEndIsAFailure)
{
    TestAppDir app;
    std::promise<void> gate;
    startStuckWorker(gate);
    int status = 0, ends = 0;
    // Any limit is past for a worker that waits for the test.
    EXPECT_FALSE(JoinWorkersBeforeExit(0, [&](int s) {
        status = s;
        ++ends;
    }));
    EXPECT_EQ(ends, 1);
    EXPECT_NE(status, 0);
    const QString log = readTodayErrorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[X_10000]"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("未完成的操作：送货查询：正在作废单据"))) << log.toStdString();

    gate.set_value();
    EXPECT_TRUE(JoinWorkersBeforeExit(60000, [&](int) { ++ends; }));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(RunningWorkCount(), 0);
}

TEST(ExitWorkersDeathTest, TheProcessEndsWithAFailureStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts afresh, not forked among threads
    EXPECT_EXIT(
        {
            TestAppDir app;
            std::promise<void> gate;
            startStuckWorker(gate);
            JoinWorkersBeforeExit(0);
            std::_Exit(0); // not reached when the end is a failure
        },
        testing::ExitedWithCode(EXIT_FAILURE), "");
}

} // namespace
