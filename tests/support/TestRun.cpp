/*
 * Sets up the process in a fixed order and runs the tests, whose result becomes the return value.
 */
#include "support/TestRun.h"

#include <QGuiApplication>
#include <cstdio>
#include <gst/gst.h>
#include <gtest/gtest.h>

namespace pixmoth::test {

int runTests(int argc, char* argv[], const std::function<void()>& prepareViews)
{
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first; a value already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    if (prepareViews)
        prepareViews();
    QGuiApplication::setOrganizationName(QStringLiteral("Pixmoth"));
    QGuiApplication::setApplicationName(QStringLiteral("Pixmoth Mirror Tests"));
    gst_init(&argc, &argv);
    return RUN_ALL_TESTS();
}

} // namespace pixmoth::test
