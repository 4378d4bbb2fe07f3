// The start body of the entry point: the window, its visibility, and a start failure shown in the
// window instead of the first screen.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/services/service_locator.h"
#include "gui/shell/main_window.h"
#include "gui/startup/bootstrap.h"
#include "gui/startup/start_error_view.h"
#include "support/coro_test.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

class BootstrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        qputenv("VORNALIS_DATA_DIR", dataDir.path().toUtf8());
        LinuxNativeSide::Options options;
        options.keychainService = QStringLiteral("VornalisBootstrapTests-%1").arg(QCoreApplication::applicationPid());
        const QString dir = dataDir.path();
        VornalisCorePlatform::setInstance(std::make_shared<VornalisCoreLinux>(
            std::make_shared<LinuxNativeSide>(options), [dir](const QString&) { return std::optional<QString>(dir); }));
        resetAppStateForTests();
        reporter = RecordingReporter::install();
    }
    void TearDown() override
    {
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        resetAppStateForTests();
        qunsetenv("VORNALIS_DATA_DIR");
    }

    QTemporaryDir dataDir;
    std::shared_ptr<RecordingReporter> reporter;
};

TEST_F(BootstrapTest, TheWindowOpensOnTheVaultRegistry)
{
    MainWindow window;
    await(runApplication(&window));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(qobject_cast<StartErrorView*>(window.centralWidget()), nullptr);
    EXPECT_TRUE(QDir(dataDir.path()).exists(QStringLiteral("v6-vaults.json")));
    EXPECT_TRUE(reporter->reports.empty());

    // The window's own events drive the visibility value.
    EXPECT_TRUE(isAppVisibleNotifier().value());
    window.showMinimized();
    EXPECT_FALSE(isAppVisibleNotifier().value());
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_TRUE(isAppVisibleNotifier().value());
    window.close();
    EXPECT_FALSE(isAppVisibleNotifier().value());
}

TEST_F(BootstrapTest, AFailedStartIsReportedAndShownWithItsTrace)
{
    // A vault list that cannot be read.
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("v6-vaults.json")));
    MainWindow window;
    await(runApplication(&window));

    auto* view = qobject_cast<StartErrorView*>(window.centralWidget());
    ASSERT_NE(view, nullptr);
    auto* details = view->findChild<QPlainTextEdit*>();
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->toPlainText().trimmed().isEmpty());
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("bootstrap")});
}

} // namespace
} // namespace vornalis::test
