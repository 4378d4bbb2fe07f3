// Main of the GUI test area: GoogleTest with a QApplication on the offscreen platform. Listing the
// tests needs no display and no application.
#include "gui/theme/theme.h"
#include "support/test_isolation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return RUN_ALL_TESTS();
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The application's own look and keyboard behaviour, as the program sets them.
    QApplication::setApplicationVersion(QStringLiteral(VORNALIS_VERSION));
    vornalis::Theme::apply(app);
    const auto dataDirectory = vornalis::test::isolateDataDirectory();
    return RUN_ALL_TESTS();
}
