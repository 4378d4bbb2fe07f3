// Test main shared by every test executable: GoogleTest plus the Qt application object the
// event loop, timers and sockets need. Listing tests needs no display and no application.
// Widget tests bring their own main, which the linker takes over this one.
#include "support/test_isolation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return RUN_ALL_TESTS();
        }
    }
    QCoreApplication app(argc, argv);
    const auto dataDirectory = vornalis::test::isolateDataDirectory();
    return RUN_ALL_TESTS();
}
