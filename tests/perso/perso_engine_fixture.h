#pragma once
// Engines of personal vaults run against the fake personal server through the real client and
// HTTP transport. Each simulated device has its own data directory; a test switches the process
// to a device before driving that device's engine.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/service_locator.h"
#include "support/coro_test.h"
#include "support/fake_personal_server.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornalis::test {

// An internet account with a login and the password "secret", at the root.
inline VornalisEvent newAccount(const QString& id, const QString& name)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = QStringLiteral("me"),
                                        .pwd = QStringLiteral("secret"),
                                        .parentID = kRootFolderId,
                                        .date = DateTime::now()};
}

class PersoEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::await(VornalisCryptographyV2::init()); }

    void SetUp() override
    {
        reporter = RecordingReporter::install();
        LinuxNativeSide::Options options;
        options.keychainService = QStringLiteral("VornalisPersoTests-%1").arg(QCoreApplication::applicationPid());
        native = std::make_shared<LinuxNativeSide>(options);
        // The files directory follows the device the test is driving.
        platform = std::make_shared<VornalisCoreLinux>(
            native, [](const QString&) { return std::optional<QString>(qEnvironmentVariable("VORNALIS_DATA_DIR")); });
        VornalisCorePlatform::setInstance(platform);
        server = std::make_unique<FakePersonalServer>();
        serverUp();
        resetAppStateForTests();
        appState = std::make_shared<AppState>();
        installAppStateServices(appState);
        broadcast = std::make_shared<NoBrowserExtensionBroadcast>();
        installBrowserExtensionBroadcast(broadcast);
        vaultList = sharedVaultListOrchestrator();
        installVaultListServices(vaultList);
        installSharedVaultServices(std::make_shared<NoSharedVaultServices>());
        onDevice(deviceA);
    }
    void TearDown() override
    {
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        resetAppStateForTests();
        qunsetenv("VORNALIS_DATA_DIR");
    }

    void serverUp()
    {
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), server->baseUrl()));
    }
    // Nothing listens on port 1: every request fails in the transport.
    void serverDown()
    {
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), QStringLiteral("http://127.0.0.1:1")));
    }
    // The settings store keeps its object for the run: it is read again from the device's own file.
    void onDevice(const QTemporaryDir& dir)
    {
        qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
    }
    QStringList filesOn(const QTemporaryDir& dir) const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    std::shared_ptr<PersoVaultOrchestrator> createVault(std::int64_t index,
                                                        const QString& name = QStringLiteral("Perso"))
    {
        return test::await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{index, name}));
    }
    // This device's copy of `source`, as device pairing would make it.
    std::shared_ptr<PersoVaultOrchestrator> pairedCopy(const PersoVaultOrchestrator& source, std::int64_t index)
    {
        const RawPersoVaultContent* content = source.content();
        DevicePairingDataToTransfer pairing{content->metadata.syncID.value_or(QString()),
                                            content->metadata.syncAuthCode, content->metadata.syncKey,
                                            content->eventList};
        return test::await(PersoVaultOrchestrator::createPersoVaultFromPairingData(
            PersoVaultPublicDescription{index, QStringLiteral("Copy")}, pairing, std::nullopt));
    }
    static void sync(const std::shared_ptr<PersoVaultOrchestrator>& vault)
    {
        test::await(vault->launchDeviceSynchroThenRefreshState());
    }
    // The vault as the window's current one, which the stories reach through its element operations.
    void makeCurrent(const std::shared_ptr<PersoVaultOrchestrator>& vault)
    {
        installVaultElementOperationsFinder(std::make_shared<AppVaultElementOperationsFinder>());
        vaultList->registerPersoVault(vault);
        setCurrentVault(vault->vaultIndex(), false);
    }
    static QString syncIdOf(const PersoVaultOrchestrator& vault) { return *vault.content()->metadata.syncID; }

    std::shared_ptr<RecordingReporter> reporter;
    std::shared_ptr<LinuxNativeSide> native;
    std::shared_ptr<VornalisCoreLinux> platform;
    std::unique_ptr<FakePersonalServer> server;
    std::shared_ptr<AppState> appState;
    std::shared_ptr<NoBrowserExtensionBroadcast> broadcast;
    std::shared_ptr<VaultListOrchestrator> vaultList;
    QTemporaryDir deviceA;
    QTemporaryDir deviceB;
};

} // namespace vornalis::test
