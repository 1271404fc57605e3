// GoogleTest entry for the suites of parts that work without a window: a
// plain QCoreApplication, no display and no platform plugin.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
