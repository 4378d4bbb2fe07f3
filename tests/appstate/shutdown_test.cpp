// The end of the process: the business logic started as the application starts it (a vault open,
// the socket server listening), stopped as the application stops it, then main returns and every
// static object is destroyed. Run under valgrind, which sees any read of freed memory on the way
// out; the program it runs is this test executable itself, limited to the child case below.
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "support/coro_test.h"
#include "support/fake_personal_server.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// Checks the whole way out of the process by running this executable a second time under valgrind.
// ShutdownTest sets this variable for the child process alone and filters it down to
// ShutdownChild, which starts the business logic, opens a vault, waits for the socket server and
// stops everything. The static objects are destroyed only after the child's main returns, so the
// verdict cannot be given inside the child: the parent reads it from the exit code and the output.
const char* const kChildVariable = "VORNALIS_SHUTDOWN_CHILD";

// The program valgrind watches; skipped in an ordinary run.
TEST(ShutdownChild, StartsTheBusinessLogicOpensAVaultAndStops)
{
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        GTEST_SKIP() << "run under valgrind by ShutdownTest";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Set before the settings cache is dropped and before start-up, so that both already run with
    // the temporary folder in place.
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    SimpleStorage::resetCacheForTests();
    LinuxNativeSide::Options options;
    // The process id keeps the keychain entries of runs going on at the same time apart.
    options.keychainService = QStringLiteral("VornalisShutdownTest-%1").arg(QCoreApplication::applicationPid());
    const QString path = dir.path();
    // The path is captured by value: the platform instance is held beyond this test body, when
    // `dir` no longer exists.
    VornalisCorePlatform::setInstance(std::make_shared<VornalisCoreLinux>(
        std::make_shared<LinuxNativeSide>(options), [path](const QString&) { return std::optional<QString>(path); }));

    FakePersonalServer personalServer;
    await(AppInitializer::startBusinessLogic());
    // Registered after start-up and before the first vault is made, so that the vault work below
    // finds the API that points at the fake server.
    ServiceLocator::instance().registerVornalisApi(
        std::make_shared<VornalisApi>(QStringLiteral("7.1.0"), personalServer.baseUrl()));
    auto vault = await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("V")}));
    await(vaultListOrchestrator().addPersoVault(vault));
    await(vault->createInternetAccount({.name = QStringLiteral("Site"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw"),
                                        .parentID = QStringLiteral("0_0")}));
    // Gives up the test's own reference, so that the vault's lifetime on the way out depends on
    // the application's holders and not on this local variable.
    vault.reset();
    QElapsedTimer listening;
    listening.start();
    // The port becomes known some time after start-up. Stopping earlier would not exercise a
    // listening server; the wait gives up after 20 seconds.
    while (!ServiceLocator::instance().requireSocketServer().value().usedPort && listening.elapsed() < 20000) {
        waitMilliseconds(10);
    }
    // EXPECT rather than ASSERT, so that the business logic is stopped even when no port came up.
    EXPECT_TRUE(ServiceLocator::instance().requireSocketServer().value().usedPort.has_value());

    AppInitializer::stopBusinessLogic();
}

TEST(ShutdownTest, StoppingTheBusinessLogicAndLeavingMainReadsNoFreedMemory)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    ASSERT_FALSE(valgrind.isEmpty()) << "valgrind is missing: run scripts/setup.sh";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Valgrind's findings and the test's own lines end up in one output, which every failure below
    // prints.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // With --error-exitcode valgrind ends with 97 when it found errors and otherwise passes on the
    // program's own code, so 0 means no error found and no failed test. Leaks are not looked for:
    // memory still held at exit is not the subject here. The filter also keeps the child from
    // running ShutdownTest, which would start valgrind again.
    child.start(valgrind,
                QStringList{QStringLiteral("--error-exitcode=97"), QStringLiteral("--leak-check=no"),
                            QStringLiteral("--num-callers=30"), QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=ShutdownChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(280000)) << "the child never ended";
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The exit code only has a meaning after a normal exit, so a crash is told apart first.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test, or a filter that matches nothing, also ends with 0; the count of one passed
    // test shows that the child's body really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace vornalis::test
