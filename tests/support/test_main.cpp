// Test main shared by every test executable: GoogleTest plus the Qt application object the
// event loop, timers and sockets need. Listing tests needs no display and no application.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <memory>

#ifdef VORNALIS_GUI_TESTS
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return RUN_ALL_TESTS();
        }
    }
#ifdef VORNALIS_GUI_TESTS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
