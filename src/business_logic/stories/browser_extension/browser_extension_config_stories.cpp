#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/platform_and_web_services/desktop/window_focus.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"

#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

const QString kSetupHost = QStringLiteral("browser-setup");

// Shows the code of a new pairing once the authorising vault is chosen.
QCoro::Task<void> pairWithChosenVault(std::int64_t vaultIndex, QString name, QString authorizationId,
                                      QString secretKey)
{
    showLoader();
    const SetupCode setup = BrowserExtensionConfigStories::socketServer().generateSetupCode(
        std::move(name), std::move(authorizationId), std::move(secretKey), vaultIndex);
    hideLoader();
    if (BrowserExtensionConfigStories::displaySetupCode) {
        BrowserExtensionConfigStories::displaySetupCode(setup.code, setup.completion);
    }
    co_return;
}

QCoro::Task<std::optional<std::int64_t>> askAuthorisingVault()
{
    if (!BrowserExtensionConfigStories::requestSelectVault) {
        throw std::runtime_error("No vault chooser is installed");
    }
    auto asking = BrowserExtensionConfigStories::requestSelectVault();
    co_return co_await std::move(asking);
}

} // namespace

VornalisSocketServer& BrowserExtensionConfigStories::socketServer()
{
    return ServiceLocator::instance().requireSocketServer();
}

QCoro::Task<void> BrowserExtensionConfigStories::startServerSocker()
{
    std::shared_ptr<VornalisSocketServer> server = ServiceLocator::instance().shared<VornalisSocketServer>();
    if (!server) {
        throw MissingServiceException("vornalis::VornalisSocketServer");
    }
    server->setVaultChangeListener([] { dropWrittenTreesOfGoneStates(); });
    server->setAlternativeSetupReceiver(
        [](QString material) { return BrowserExtensionAlternativeSetupStories::storyReceiveAlternativeBrowserSetup(material); });
    std::weak_ptr<VornalisSocketServer> weak = server;
    VornalisSocketServer::Delegate delegate = [weak](Json request) -> QCoro::Task<QString> {
        std::function<void()> refresh = [weak] {
            if (auto alive = weak.lock()) {
                alive->refreshAllVaultsInBrowserExtensions();
            }
        };
        return handleBrowserExtensionMessagesAsText(std::move(request), refresh);
    };
    auto starting = server->initOnMainThread(delegate);
    co_await std::move(starting);
}

bool BrowserExtensionConfigStories::isBrowserSetupLink(const QUrl& link)
{
    const QUrlQuery query(link);
    return link.host() == kSetupHost && query.hasQueryItem(QStringLiteral("authorizationId"))
           && query.hasQueryItem(QStringLiteral("secretKey")) && query.hasQueryItem(QStringLiteral("name"));
}

QCoro::Task<void> BrowserExtensionConfigStories::handleBrowserSetupLink(QUrl link)
{
    try {
        auto asking = askAuthorisingVault();
        const std::optional<std::int64_t> vaultIndex = co_await std::move(asking);
        if (!vaultIndex) {
            co_return;
        }
        const QUrlQuery query(link);
        // Base64 keys carry "+", which a query may hold unencoded: read it as it stands.
        const QString authorizationId = query.queryItemValue(QStringLiteral("authorizationId"), QUrl::FullyDecoded);
        QString secretKey = query.queryItemValue(QStringLiteral("secretKey"), QUrl::FullyDecoded);
        const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        auto pairing = pairWithChosenVault(*vaultIndex, name, authorizationId, secretKey);
        co_await std::move(pairing);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("onReceiveBrowserSetupLink"));
        hideLoader();
    }
}

void BrowserExtensionConfigStories::cancelBrowserSetup() { socketServer().cancelOrCleanupSetup(); }

QCoro::Task<void> BrowserExtensionConfigStories::storyRevokeBrowser(QString authorizationId,
                                                                    std::function<void()> onError,
                                                                    std::function<void()> onSuccess,
                                                                    std::function<QCoro::Task<bool>()> confirm)
{
    try {
        auto confirming = confirm();
        if (!co_await std::move(confirming)) {
            co_return;
        }
        showLoader();
        auto revoking = socketServer().revokeAuthorizedSocketClient(authorizationId);
        co_await std::move(revoking);
        hideLoader();
        onSuccess();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("storyRevokeBrowser"));
        hideLoader();
        onError();
    }
}

ValueNotifier<std::optional<Base64KeyPair>>& BrowserExtensionAlternativeSetupStories::altSetupKeyPair()
{
    static ValueNotifier<std::optional<Base64KeyPair>> keyPair;
    return keyPair;
}

QCoro::Task<void> BrowserExtensionAlternativeSetupStories::storyStartAlternativeBrowserSetup(
    std::function<void()> onError)
{
    try {
        showLoader();
        altSetupKeyPair().setValue(VornalisCryptographyV2::generateEncryptionKeyPair());
        hideLoader();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("storyStartAlternativeBrowserSetup"));
        hideLoader();
        onError();
    }
    co_return;
}

QCoro::Task<bool> BrowserExtensionAlternativeSetupStories::storyReceiveAlternativeBrowserSetup(QString material)
{
    const std::optional<Base64KeyPair> keyPair = altSetupKeyPair().value();
    if (!keyPair) {
        co_return false;
    }
    try {
        const Json object = json::parse(VornalisCryptographyV2::decryptWithPrivateKey(material, *keyPair));
        const auto text = [&](const char* key) -> std::optional<QString> {
            const auto it = object.is_object() ? object.find(key) : object.end();
            return it != object.end() && it->is_string() ? std::optional<QString>(json::toQString(*it)) : std::nullopt;
        };
        const std::optional<QString> authorizationId = text("authorizationId");
        const std::optional<QString> secretKey = text("secretKey");
        const std::optional<QString> browserName = text("browserName");
        if (!authorizationId || !secretKey || !browserName) {
            co_return false;
        }
        auto continuing = subStoryContinueAlternativeBrowserSetup(*authorizationId, *browserName, *secretKey);
        Q_UNUSED(continuing);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> BrowserExtensionAlternativeSetupStories::subStoryContinueAlternativeBrowserSetup(
    QString authorizationId, QString browserName, QString secretKey)
{
    try {
        auto focusing = focusAppWindow();
        co_await std::move(focusing);
        auto asking = askAuthorisingVault();
        const std::optional<std::int64_t> vaultIndex = co_await std::move(asking);
        altSetupKeyPair().setValue(std::nullopt);
        if (!vaultIndex) {
            co_return;
        }
        auto pairing = pairWithChosenVault(*vaultIndex, browserName, authorizationId, secretKey);
        co_await std::move(pairing);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("subStoryContinueAlternativeBrowserSetup"));
        hideLoader();
    }
}

void BrowserExtensionAlternativeSetupStories::storyCancelAlternativeBrowserSetup()
{
    altSetupKeyPair().setValue(std::nullopt);
}

} // namespace vornalis
