/*
 * Pairs browser extensions with the application and connects the socket server to the request
 * handler. Both ways of pairing, by link and by sealed material, end in the same step: the user
 * picks a vault, the server generates a code for it and the window displays that code. The
 * alternative way depends on one shared key pair, which has to exist before the extension's
 * material arrives and is cleared once the vault chooser has answered. The flows the user takes
 * part in run inside runStory, each with the context its failures are reported under.
 */
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"

#include "business_logic/platform_and_web_services/desktop/window_focus.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"
#include "business_logic/stories/story_frame.h"

#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// Compared with QUrl::host(), which returns the host in lower case, so this text has to stay in
// lower case to match.
const QString kSetupHost = QStringLiteral("browser-setup");

// Shows the code of a new pairing once the authorising vault is chosen.
void pairWithChosenVault(StoryRun& run, std::int64_t vaultIndex, QString name, QString authorizationId,
                         QString secretKey)
{
    run.showOverlay();
    // The server ties the code to the identifier, key and vault index given here. The completion
    // it returns travels with the code to the display, which needs it to know when the pairing has
    // ended.
    const SetupCode setup = BrowserExtensionConfigStories::socketServer().generateSetupCode(
        std::move(name), std::move(authorizationId), std::move(secretKey), vaultIndex);
    run.hideOverlay();
    if (BrowserExtensionConfigStories::displaySetupCode) {
        BrowserExtensionConfigStories::displaySetupCode(setup.code, setup.completion);
    }
}

// The frame of these stories: failures reported in the background under `context`, the
// synchronisation indicator left alone.
StoryFrameOptions reportedUnder(QString context)
{
    StoryFrameOptions options = backgroundStoryOptions(false);
    options.reportContext = std::move(context);
    return options;
}

QCoro::Task<std::optional<std::int64_t>> askAuthorisingVault()
{
    // A missing chooser is an error for the calling story to report. It is kept apart from an
    // empty result, which means that the user gave up and ends the story quietly.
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

// Installs the vault listener, the large answer writer and the alternative set-up receiver before
// starting the server, so that they are in place for the first extension that connects.
QCoro::Task<void> BrowserExtensionConfigStories::startServerSocker()
{
    std::shared_ptr<VornalisSocketServer> server = ServiceLocator::instance().shared<VornalisSocketServer>();
    if (!server) {
        throw MissingServiceException("vornalis::VornalisSocketServer");
    }
    // Without this, the written tree of a vault that was locked would stay in memory until the
    // next vault list request.
    server->setVaultChangeListener([] { dropWrittenTreesOfGoneStates(); });
    // The writer returns false and leaves `answer` untouched for any request other than the vault
    // list; those need the delegate below.
    server->setLargeAnswerWriter(
        [](const Json& request, std::string& answer) { return writeBrowserExtensionLargeAnswer(request, answer); });
    server->setAlternativeSetupReceiver([](QString material) {
        return BrowserExtensionAlternativeSetupStories::storyReceiveAlternativeBrowserSetup(material);
    });
    // The delegate holds the server weakly. A shared pointer would keep the server alive as long
    // as the delegate exists, and for good if the server itself stores the delegate.
    std::weak_ptr<VornalisSocketServer> weak = server;
    VornalisSocketServer::Delegate delegate = [weak](Json request) -> QCoro::Task<QString> {
        std::function<void()> refresh = [weak] {
            if (auto alive = weak.lock()) {
                alive->refreshAllVaultsInBrowserExtensions();
            }
        };
        // This lambda is a plain function that hands on the handler's task. The request and
        // `refresh` are by-value parameters of that coroutine, so they outlive this call.
        return handleBrowserExtensionMessagesAsText(std::move(request), refresh);
    };
    auto starting = server->initOnMainThread(delegate);
    co_await std::move(starting);
}

// Looks at the host and at the presence of the three names only: the scheme is not compared, and
// an item with an empty value, such as "name=", still counts as present.
bool BrowserExtensionConfigStories::isBrowserSetupLink(const QUrl& link)
{
    const QUrlQuery query(link);
    return link.host() == kSetupHost && query.hasQueryItem(QStringLiteral("authorizationId"))
        && query.hasQueryItem(QStringLiteral("secretKey")) && query.hasQueryItem(QStringLiteral("name"));
}

QCoro::Task<void> BrowserExtensionConfigStories::handleBrowserSetupLink(QUrl link)
{
    auto story = runStory(
        QStringLiteral("handleBrowserSetupLink"),
        [link](StoryRun& run) -> QCoro::Task<void> {
            auto asking = askAuthorisingVault();
            const std::optional<std::int64_t> vaultIndex = co_await std::move(asking);
            // Giving up in the chooser ends the story before any code is generated, and nothing is
            // reported.
            if (!vaultIndex) {
                co_return;
            }
            const QUrlQuery query(link);
            // Base64 keys carry "+", which a query may hold unencoded: read it as it stands.
            const QString authorizationId = query.queryItemValue(QStringLiteral("authorizationId"), QUrl::FullyDecoded);
            // FullyDecoded turns percent escapes into characters and QUrlQuery leaves a plus sign
            // alone, so "a%2Bb+c" is read as "a+b+c".
            QString secretKey = query.queryItemValue(QStringLiteral("secretKey"), QUrl::FullyDecoded);
            const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
            pairWithChosenVault(run, *vaultIndex, name, authorizationId, secretKey);
        },
        {}, reportedUnder(QStringLiteral("onReceiveBrowserSetupLink")));
    co_await std::move(story);
}

void BrowserExtensionConfigStories::cancelBrowserSetup() { socketServer().cancelOrCleanupSetup(); }

QCoro::Task<void> BrowserExtensionConfigStories::storyRevokeBrowser(QString authorizationId,
                                                                    std::function<void()> onError,
                                                                    std::function<void()> onSuccess,
                                                                    std::function<QCoro::Task<bool>()> confirm)
{
    auto story = runStory(
        QStringLiteral("storyRevokeBrowser"),
        [authorizationId, onSuccess, confirm](StoryRun& run) -> QCoro::Task<void> {
            // The question comes before the overlay, which covers only the revocation itself. When
            // the answer is no, neither `onSuccess` nor `onError` is called.
            auto confirming = confirm();
            if (!co_await std::move(confirming)) {
                co_return;
            }
            run.showOverlay();
            auto revoking = socketServer().revokeAuthorizedSocketClient(authorizationId);
            co_await std::move(revoking);
            run.hideOverlay();
            onSuccess();
        },
        plainFailure(onError), reportedUnder(QStringLiteral("storyRevokeBrowser")));
    co_await std::move(story);
}

ValueNotifier<std::optional<Base64KeyPair>>& BrowserExtensionAlternativeSetupStories::altSetupKeyPair()
{
    // One pair for the whole process, empty at first. Whether it holds a value is what tells the
    // receiving side that an alternative set-up is in progress.
    static ValueNotifier<std::optional<Base64KeyPair>> keyPair;
    return keyPair;
}

QCoro::Task<void>
BrowserExtensionAlternativeSetupStories::storyStartAlternativeBrowserSetup(std::function<void()> onError)
{
    auto story = runStory(
        QStringLiteral("storyStartAlternativeBrowserSetup"),
        [](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            // Starting again replaces the pair, so material sealed for the earlier public key no
            // longer opens.
            altSetupKeyPair().setValue(VornalisCryptographyV2::generateEncryptionKeyPair());
            run.hideOverlay();
            co_return;
        },
        plainFailure(onError), reportedUnder(QStringLiteral("storyStartAlternativeBrowserSetup")));
    co_await std::move(story);
}

QCoro::Task<bool> BrowserExtensionAlternativeSetupStories::storyReceiveAlternativeBrowserSetup(QString material)
{
    const std::optional<Base64KeyPair> keyPair = altSetupKeyPair().value();
    if (!keyPair) {
        co_return false;
    }
    // Material that cannot be decrypted or parsed ends in the catch below and is answered with
    // false. The key pair is kept in that case, so the extension can send its material again.
    try {
        const Json object = json::parse(VornalisCryptographyV2::decryptWithPrivateKey(material, *keyPair));
        // Gives no text when the document is not an object, the key is absent or the value is not
        // a string. With "secretKey": 5, for example, the whole material is refused.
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
        // Deliberately not awaited: a QCoro task starts when it is called and goes on after its
        // Task object is destroyed. Awaiting it would hold back the extension's answer until the
        // user had chosen a vault.
        auto continuing = subStoryContinueAlternativeBrowserSetup(*authorizationId, *browserName, *secretKey);
        Q_UNUSED(continuing);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void>
BrowserExtensionAlternativeSetupStories::subStoryContinueAlternativeBrowserSetup(QString authorizationId,
                                                                                 QString browserName, QString secretKey)
{
    auto story = runStory(
        QStringLiteral("subStoryContinueAlternativeBrowserSetup"),
        [authorizationId, browserName, secretKey](StoryRun& run) -> QCoro::Task<void> {
            // The window comes forward first, because the user is in the browser at this moment
            // and would not see the chooser.
            auto focusing = focusAppWindow();
            co_await std::move(focusing);
            auto asking = askAuthorisingVault();
            const std::optional<std::int64_t> vaultIndex = co_await std::move(asking);
            // Cleared before the choice is examined, so the pair is gone whether a vault was
            // chosen or not, and another attempt needs a new pair.
            altSetupKeyPair().setValue(std::nullopt);
            if (!vaultIndex) {
                co_return;
            }
            pairWithChosenVault(run, *vaultIndex, browserName, authorizationId, secretKey);
        },
        {}, reportedUnder(QStringLiteral("subStoryContinueAlternativeBrowserSetup")));
    co_await std::move(story);
}

// Clears the key pair only: material that arrives afterwards is answered with false. A code
// already on display is ended by cancelBrowserSetup instead.
void BrowserExtensionAlternativeSetupStories::storyCancelAlternativeBrowserSetup()
{
    altSetupKeyPair().setValue(std::nullopt);
}

} // namespace vornalis
