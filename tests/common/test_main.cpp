#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/startup.h"
#include "platform/worker/worker.h"

int main(int argc, char **argv)
{
    // Widgets are tested without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    testing::InitGoogleTest(&argc, argv);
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
