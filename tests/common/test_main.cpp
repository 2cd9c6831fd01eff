#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/startup.h"
#include "platform/db/connection.h"
#include "platform/db/connection_faults.h"
#include "platform/worker/worker.h"

namespace {
// An internal fault of the program met by a test (a wait on its own transaction) fails that test,
// whatever the test itself checked; a test that expects one takes it (db::takeInternalFaults).
class InternalFaults : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override { db::takeInternalFaults(); }
    void OnTestEnd(const testing::TestInfo &) override
    {
        QString last;
        if (const int n = db::takeInternalFaults(&last))
            ADD_FAILURE() << n << " internal fault(s) of the program; the last: " << last.toStdString();
    }
};
} // namespace

int main(int argc, char **argv)
{
    // Widgets are tested without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new InternalFaults);
    const int rc = RUN_ALL_TESTS();
    // Every worker thread ends before the statics go; one still running is a fault of the
    // tests, reported without tearing down under it.
    if (!waitForWorkers(30000)) {
        std::fprintf(stderr, "worker threads still running after the tests\n");
        std::fflush(stderr);
        std::_Exit(rc != 0 ? rc : 1);
    }
    return rc;
}
