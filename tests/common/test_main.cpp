#include <QApplication>
#include <gtest/gtest.h>

#include "core/startup.h"

int main(int argc, char **argv)
{
    // Widgets are tested without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
