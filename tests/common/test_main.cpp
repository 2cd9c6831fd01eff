#include <QApplication>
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
    waitForWorkers(10000);
    return rc;
}
