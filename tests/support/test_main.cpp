#include "widgets/common/input_tap.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every suite runs inside an application object, so that coroutines, timers,
// sockets and offscreen widgets work as they do in the app.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Marks a test run: the product tour does not start by itself.
    qputenv("TAVRIN_TEST_RUN", "1");
    tavrin::widgets::TavrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
