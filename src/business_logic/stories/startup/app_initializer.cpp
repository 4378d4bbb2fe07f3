#include "business_logic/stories/startup/app_initializer.h"

#include "business_logic/stories/pro_vault/pro_vault_engine_services.h"

#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/pro_vault_refresh.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_element_operations.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/perso_shared_vault_services.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_services.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/logging/sentry_error_reporter.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/platform_name.h"
#include "business_logic/platform_and_web_services/platform_facts/vornalis_platform_channel.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "business_logic/stories/csv/import_data_helper.h"

#include <QRegularExpression>

#include <vector>

namespace vornalis {

std::function<void()> AppInitializer::popToRoot;

namespace {

StartupRepairs& startupRepairs()
{
    static StartupRepairs repairs;
    return repairs;
}

// The leading major.minor.patch of a version text, or "" when it does not begin with one.
QString withoutSuffix(const QString& version)
{
    static const QRegularExpression leading(QStringLiteral(R"(^\d+\.\d+\.\d+)"));
    const QRegularExpressionMatch match = leading.match(version);
    return match.hasMatch() ? match.captured(0) : QString();
}

// Organisation vaults one after the other, each with a locked orchestrator: the configuration,
// then (when the server could be reached) the device metadata, each request bounded so that dead
// servers hold the first screen back a few seconds at most. An orchestrator is registered only
// once both refreshes are over.
QCoro::Task<void> initProVaults(QList<ProVaultPublicDescription> descriptions)
{
    for (const ProVaultPublicDescription& description : descriptions) {
        const std::shared_ptr<ProVaultOrchestrator> vault = ProVaultOrchestrator::create(description);
        const ProVaultRefreshTarget target = refreshTargetOf(vault);
        auto refreshingConfig = subStoryUpdateProVaultConfig(target, kStartupProRequestTimeoutSeconds);
        const ProServerReach reach = co_await std::move(refreshingConfig);
        if (reach == ProServerReach::answered) {
            auto syncingMetadata = subStorySyncProVaultDeviceMetadata(target);
            co_await std::move(syncingMetadata);
        } else {
            // Kept for the next start: the metadata is stored only once a server took it.
            addLog(QStringLiteral("subStorySyncProVaultDeviceMetadata skipped: server not reachable"));
        }
        vaultListOrchestrator().registerProVault(vault);
    }
}

QCoro::Task<void> initVaultList()
{
    VaultListOrchestrator& registry = vaultListOrchestrator();
    const RawVaultListPersistor::Reading reading = co_await RawVaultListPersistor::readWithRepairOutcome();
    registry.setRawVaultList(reading.list);
    registry.recomputeState();
    const PersistableVaultList list = registry.rawVaultList();
    for (const PersoVaultPublicDescription& description : list.persoVaultList) {
        if (reading.recoveredVaults.contains(description.index)) {
            startupRepairs().recoveredVaults.append(description);
        }
    }
    startupRepairs().unlistedOrganisationVaults = reading.unlistedOrganisationVaults;
    for (const PersoVaultPublicDescription& description : list.persoVaultList) {
        registry.registerPersoVault(PersoVaultOrchestrator::create(description));
    }
    co_await initProVaults(list.proVaultList);
}

void installSessionLockListener()
{
    SessionLockActions actions;
    actions.currentVaultIndex = []() -> std::optional<int> {
        const auto current = currentVault().value();
        return current ? std::optional<int>(int(current->index)) : std::nullopt;
    };
    actions.shouldAutolockWithSession = [](int vaultIndex) {
        return LockWithSessionPersistor::getShouldAutolockWithSession(vaultIndex);
    };
    actions.lockAll = []() -> QCoro::Task<void> {
        // Changes that only memory keeps are sent once more before this lock drops them, and those
        // it drops are told: those vaults send side by side, and every other vault locks at once
        // rather than stay open behind their sends.
        std::vector<QCoro::Task<void>> lastSends;
        for (const auto& vault : vaultListOrchestrator().proVaults()) {
            if (vault->isUnlocked() && vault->unsentChangesLostAtLock()) {
                lastSends.push_back(vault->lockAfterLastSend());
            }
        }
        auto lockingTheOthers = vaultListOrchestrator().lockAll(
            [](const ProVaultOrchestrator& vault) { return vault.unsentChangesLostAtLock(); });
        co_await std::move(lockingTheOthers);
        for (QCoro::Task<void>& sending : lastSends) {
            co_await std::move(sending);
        }
        co_await vaultListOrchestrator().lockAll();
    };
    actions.popToRoot = [] {
        if (AppInitializer::popToRoot) {
            AppInitializer::popToRoot();
        }
    };
    VornalisPlatformChannel::addPlatformSessionLockListener(std::move(actions));
}

} // namespace

QCoro::Task<void> AppInitializer::setupErrors(Runner runner)
{
    initAppFlavor(AppFlavor::prod);
    // The system back action (Escape, Alt+Left) is the navigator's own.
    co_await initializeErrorReporter(std::move(runner));
}

QCoro::Task<void> initializeErrorReporter(AppInitializer::Runner runner)
{
    SentryErrorReporter::Options options;
    // Nothing is sent while the window is not in front of the user.
    options.isInForeground = [] { return isAppVisibleNotifier().value(); };
    auto reporter = std::make_shared<SentryErrorReporter>(std::move(options));
    ServiceLocator::instance().registerErrorReporter(reporter);
    const QString version = withoutSuffix(co_await AppVersion::getAppVersionWithBuildNumber());
    const QString flavour = QStringLiteral("prod");
    const QString platform = PlatformName::getCurrent();
    auto starting = reporter->initialize(flavour, std::move(runner), version, platform);
    co_await std::move(starting);
}

QCoro::Task<void> AppInitializer::startBusinessLogic()
{
    // The password estimator's word lists, read on a worker meanwhile: the first vault screen rates
    // every account's password, and would otherwise read them on the interface thread.
    zxcvbn::prepareInBackground();
    co_await AppVersion::initAppVersionCache();
    initBiometryAvailability(co_await BiometryPersistor::isBiometryAvailable());
    co_await VornalisCryptographyV2::init();
    if (!VornalisCryptographyV2::isInitialized()) {
        throw UnknownError(QStringLiteral("The cryptography library could not be initialised"));
    }

    ServiceLocator& locator = ServiceLocator::instance();
    locator.registerVornalisApi(std::make_shared<VornalisApi>(AppVersion::cached()));
    auto socketServer = std::make_shared<VornalisSocketServer>(SocketPortRange::forThisProcess());
    locator.registerSocketServer(socketServer);
    // The engines reach the app-wide state, the vault registry and their neighbours through the
    // locator.
    installAppWideState();
    installBrowserExtensionBroadcast(socketServer);
    installSharedVaultServices(std::make_shared<TrustedContactServices>(std::make_shared<PersoSharedVaultServices>()));
    installVaultElementOperationsFinder(
        std::make_shared<AppVaultElementOperationsFinder>(std::make_shared<ProVaultElementOperationsFinder>()));
    installDataImportRoutine(std::make_shared<ImportDataRoutine>());
    installProSharedVaultServices(std::make_shared<ProSharedVaultServicesImpl>());
    // Without it no organisation vault could be unlocked or given a master password.
    installProVaultServices(std::make_shared<ProVaultEngineServices>());

    startupRepairs() = StartupRepairs{};
    co_await initVaultList();
    startupRepairs().settings = co_await SimpleStorage::loadRepairOutcome();
    // Browser extensions may connect from now on; the start does not wait for the port.
    auto serving = BrowserExtensionConfigStories::startServerSocker();
    Q_UNUSED(serving);
    installSessionLockListener();
    VornalisConnectivity::onConnectivityRestored = [] {
        // Runs on by itself; it reports its own failures.
        auto restoring = ProVaultOfflineCache::onConnectivityRestored();
        Q_UNUSED(restoring);
    };
    co_await DeviceUUID::init();
    // Links that started the program, or came while it started, are handled once all is in place.
    auto readingLinks = VornalisAppLinks::storyReadInitialAppLinkAndListen();
    Q_UNUSED(readingLinks);
}

void AppInitializer::stopBusinessLogic()
{
    // The vault engines listen to app-wide values and hold cascade values: they go first, while
    // everything they point at still exists.
    currentVault().setValue(std::nullopt);
    vaultListOrchestrator().releaseVaults();
    VornalisConnectivity::onConnectivityRestored = nullptr;
    // Then the services, among them the socket server with its connections and the server
    // clients: their sockets and timers belong to the event loop, which must still exist.
    ServiceLocator::instance().reset();
}

const StartupRepairs& AppInitializer::repairsAtStart() { return startupRepairs(); }

QCoro::Task<void> AppInitializer::onAppError(std::exception_ptr error, std::optional<StackTrace> stackTrace)
{
    if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
        co_await reporter->reportException(error, std::move(stackTrace), QStringLiteral("bootstrap"),
                                           ReportLevel::error);
    }
}

} // namespace vornalis
