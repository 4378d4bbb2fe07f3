// The start body of the entry point: the window, its visibility, and a start failure shown in the
// window instead of the first screen.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/service_locator.h"
#include "gui/l10n/l10n.h"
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

#include <cerrno>
#include <stdexcept>

namespace vornalis::test {
namespace {

// Runs the application's start coroutine on a real window against a throwaway data folder, then
// reads the result from the window, the disk and a recording reporter. The fixture points both the
// environment variable and the platform core at that folder and clears the process-wide state
// before and after each test. One test lets the start succeed and then follows the visibility
// value; another blocks the vault list and expects the error view. The last one needs no fixture:
// it compares the error summary with a table of failures and languages.
class BootstrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a folder
        // that could not be created.
        ASSERT_TRUE(dataDir.isValid());
        qputenv("VORNALIS_DATA_DIR", dataDir.path().toUtf8());
        LinuxNativeSide::Options options;
        // The process id keeps the keychain entries of test processes running at the same time
        // apart.
        options.keychainService = QStringLiteral("VornalisBootstrapTests-%1").arg(QCoreApplication::applicationPid());
        const QString dir = dataDir.path();
        // The callback ignores its argument and answers with the same folder whatever is asked. It
        // captures a copy of the path, so it does not depend on the fixture's lifetime.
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

    // Each test gets a fresh fixture, hence an empty folder. It is deleted with the fixture, after
    // TearDown has reset the services.
    QTemporaryDir dataDir;
    std::shared_ptr<RecordingReporter> reporter;
};

TEST_F(BootstrapTest, TheWindowOpensOnTheVaultRegistry)
{
    // Local to the test, so the window is destroyed before TearDown resets the services and the
    // platform core.
    MainWindow window;
    await(runApplication(&window));
    EXPECT_TRUE(window.isVisible());
    // The cast also gives null for any other widget, so this only rules out the error view.
    EXPECT_EQ(qobject_cast<StartErrorView*>(window.centralWidget()), nullptr);
    EXPECT_TRUE(QDir(dataDir.path()).exists(QStringLiteral("v6-vaults.json")));
    EXPECT_TRUE(reporter->reports.empty());

    // The window's own events drive the visibility value.
    EXPECT_TRUE(isAppVisibleNotifier().value());
    window.showMinimized();
    EXPECT_FALSE(isAppVisibleNotifier().value());
    // Shown again, then closed: the close puts it away (no tray here: minimised).
    window.showNormal();
    // sendEvent delivers synchronously, so the value can be checked on the next line without
    // waiting for the window system to activate the window.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_TRUE(isAppVisibleNotifier().value());
    window.close();
    EXPECT_FALSE(isAppVisibleNotifier().value());
}

// A directory takes the name of the registry file, so reading it as a file fails even for root,
// whom permission bits would not stop.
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
    // The whole list is compared, so a second report of the same failure would break the test too.
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("bootstrap")});
}

TEST(StartErrorSummary, SaysWhatFailedAndWhyInTheWindowsLanguageThenTheAdvice)
{
    // The system's own words would be "Input/output error" or "Read-only file system", in the
    // system's language whatever the window's.
    const auto unreadable =
        std::make_exception_ptr(FileAccessError(QStringLiteral("cannot read /data/v6-vaults.json: Input/output error"),
                                                EIO, QStringLiteral("/data/v6-vaults.json")));
    // The exception names the file /data/v6-uuid, but the expected text shows its folder, /data,
    // because the advice is about the folder's permissions.
    const auto readOnly = std::make_exception_ptr(FolderNotWritableException(
        QStringLiteral("cannot write /data/v6-uuid: Read-only file system"), QStringLiteral("/data/v6-uuid"), EROFS));
    // Neither of the two file exceptions: no cause is expected, only the advice.
    const auto other = std::make_exception_ptr(std::runtime_error("boom"));
    const QString email = QStringLiteral(VORNALIS_SUPPORT_EMAIL);
    const struct {
        QLocale::Language language;
        std::exception_ptr failure;
        QString said;
    } cases[] = {
        {QLocale::English, unreadable,
         QStringLiteral("Vornalis cannot start: it cannot use one of its files (input/output error):\n"
                        "/data/v6-vaults.json\n\nMake sure that you can read and write the data folder and its "
                        "files, then start Vornalis again.\n\n")},
        {QLocale::French, unreadable,
         QStringLiteral("Vornalis ne peut pas démarrer\u00a0: il ne peut pas utiliser l'un de ses fichiers (erreur "
                        "d'entrée-sortie)\u00a0:\n/data/v6-vaults.json\n\nVérifiez que vous pouvez lire et écrire "
                        "le dossier de données et ses fichiers, puis relancez Vornalis.\n\n")},
        {QLocale::English, readOnly,
         QStringLiteral("Vornalis cannot start: it cannot write in its data folder (read-only file system):\n/data"
                        "\n\nCheck the permissions of the data folder: make sure that you can write in it, then "
                        "start Vornalis again.\n\n")},
        {QLocale::French, readOnly,
         QStringLiteral("Vornalis ne peut pas démarrer\u00a0: il ne peut pas écrire dans son dossier de données "
                        "(système de fichiers en lecture seule)\u00a0:\n/data\n\nVérifiez les permissions du "
                        "dossier de données\u00a0: assurez-vous que vous pouvez y écrire, puis relancez "
                        "Vornalis.\n\n")},
        {QLocale::English, other, QString()},
        {QLocale::French, other, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        // The summary takes only the failure, so its language comes from this process-wide locale,
        // which must be set first.
        setAppLocale(QLocale(c.language));
        const QString advice = c.language == QLocale::French
            ? QStringLiteral("L'application n'a pas pu s'initialiser.\n\nNe désinstallez pas l'application pour ne "
                             "pas perdre vos données.\n\nÉcrivez à %1.")
            : QStringLiteral("The app could not initialize.\n\nDo not uninstall the app because that would remove "
                             "your data.\n\nWrite to %1.");
        // The address is filled into the advice alone, so the paths in the first part are never
        // searched for a %1.
        EXPECT_EQ(StartErrorView::summary(c.failure), c.said + advice.arg(email));
    }
    // The locale outlives this test; later ones in the same process would otherwise start in
    // French.
    setAppLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace vornalis::test
