/*
 * Recognises set-up links, resolves an organisation server's address and enrols this device there.
 * storyCreateProVaultWithUrl turns typed text into a checked address and configuration, which its
 * onSuccess hands out in the form proSetupSubmitEmail takes. That story creates the keys and the
 * vault entry; when the server wants a confirmation, onValidateEmail finishes with the code and
 * onResendEmail asks again with the stored key. The stories share the vault list and the stored
 * key pairs, both addressed by vault index.
 */
#include "business_logic/stories/pro_vault/pro_setup_story.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include <QUrlQuery>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vornalis {

// Empty until the user interface assigns it; handleProSetupLink tests it first because calling an
// empty std::function throws.
std::function<void(QString url)> ProSetupStory::onLinkParseSuccess;

namespace {

const QLatin1String kCustomScheme("vornalis");
const QLatin1String kSetupHost("pro-setup");

bool hasUrlParameter(const QUrl& uri) { return QUrlQuery(uri).hasQueryItem(QStringLiteral("url")); }

// QUrl lower-cases scheme and host when it parses, so the plain comparisons also match a link
// written in capitals.
bool isCustomSetupLink(const QUrl& uri)
{
    return uri.scheme() == kCustomScheme && uri.host() == kSetupHost && hasUrlParameter(uri);
}

// The bare web host counts only when bareHostToo is set. The path must be exactly "/pro-setup".
bool isWebSetupLink(const QUrl& uri, bool bareHostToo)
{
    if (uri.scheme() != QLatin1String("https") || !hasUrlParameter(uri)) {
        return false;
    }
    const bool knownHost = uri.host() == api::webAppHost() || (bareHostToo && uri.host() == api::bareWebHost());
    return knownHost && uri.path() == QLatin1String("/pro-setup");
}

// Throws instead of returning a result, so a story that calls it before a request stops there and
// its failure handler takes over. Call it again whenever the address changes.
void requireAllowedServer(const QString& address)
{
    if (!VornalisProApi::isAcceptableServerUrl(address)) {
        throw InsecureServerAddressException(QStringLiteral("Organisation server addresses must use https"));
    }
}

// The frame of the enrolment stories: family failures go to the known-error callback with the
// failure, others to the unexpected one; then the failure is reported under `context`.
StoryFrameOptions setupStoryOptions(QString context)
{
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportAfterHandler = true;
    options.reportContext = std::move(context);
    return options;
}

// Asks the server for access for this device with its signing key (enrolment and resending).
QCoro::Task<DeviceAccessRequestResult> requestDeviceAccess(std::shared_ptr<VornalisProApi> api,
                                                           QString signingPublicKey)
{
    // The coroutine can suspend here before it uses its parameters, which is why both are taken by
    // value: a reference could outlive what it points to.
    const DeviceMetadata metadata = co_await DeviceInfo::getDeviceMetadataWithCache();
    co_return co_await api->requestDeviceAccess(metadata.deviceName, signingPublicKey, metadata.deviceType,
                                                metadata.installType, metadata.osNameAndVersion);
}

} // namespace

bool ProSetupStory::isProSetupLink(const QUrl& uri)
{
    if (isCustomSetupLink(uri)) {
        return true;
    }
    // Skipping empty parts makes "/pro-setup" and "/pro-setup/" the same single segment, while
    // "/x/pro-setup" gives two and is refused.
    const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return uri.scheme() == QLatin1String("https") && uri.host() == api::webAppHost() && segments.size() == 1
        && segments.first() == kSetupHost && hasUrlParameter(uri);
}

QCoro::Task<void> ProSetupStory::handleProSetupLink(QUrl uri)
{
    // Nothing thrown here reaches the caller: a missing handler and a failure inside the handler
    // are both only reported. The link itself is not tested, so check it with isProSetupLink
    // first; without a "url" parameter the handler would get an empty string.
    try {
        if (!onLinkParseSuccess) {
            throw std::logic_error("No handler is set for organisation set-up links");
        }
        onLinkParseSuccess(QUrlQuery(uri).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("handleProSetupLink"));
    }
    // Nothing is awaited above, so this statement is what makes the function a coroutine and gives
    // it its Task.
    co_return;
}

QString ProSetupStory::extractServerUrlFromSetupUrl(const QString& text)
{
    // Strict mode refuses malformed text that the default tolerant mode would try to repair. Blank
    // text is invalid too and throws below.
    const QUrl uri(text.trimmed(), QUrl::StrictMode);
    if (!uri.isValid()) {
        throw std::invalid_argument("Not a valid address");
    }
    if (isCustomSetupLink(uri) || isWebSetupLink(uri, true)) {
        const QString parameter = QUrlQuery(uri).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
        // The query value is decoded once by FullyDecoded and once here: "a%252Fb" becomes
        // "a%2Fb", then "a/b". A value encoded once has its escapes resolved by the first pass
        // already.
        return QUrl::fromPercentEncoding(parameter.toUtf8());
    }
    // Any other text is taken as the server address itself. No scheme is added and https is not
    // checked here; that is left to requireAllowedServer.
    return text.trimmed();
}

QString ProSetupStory::buildProSetupUrl(std::int64_t vaultIndex)
{
    const QString serverUrl = requireProVault(vaultIndex)->description().serverUrl;
    // The whole address is escaped, "/", "?" and "&" included, so that a query of its own cannot
    // be read as further parameters of the link. "/1" goes in as "%2F1".
    return QStringLiteral("https://") + api::webAppHost() + QStringLiteral("/pro-setup?url=")
        + QString::fromLatin1(QUrl::toPercentEncoding(serverUrl));
}

QUrl ProSetupStory::serverUriWithDefaultBankId(const QString& text)
{
    QUrl uri(text.trimmed(), QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty()) {
        throw std::invalid_argument("Not a valid server url");
    }
    // No path and "/" both become "/1", so the two spellings compare equal to an address that
    // already ends in "/1"; "/2" is kept and names another organisation.
    if (uri.path().isEmpty() || uri.path() == QLatin1String("/")) {
        uri.setPath(QStringLiteral("/1"));
    }
    return uri;
}

QCoro::Task<void> ProSetupStory::proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverAddress,
                                                     SubmitEmailCallbacks callbacks)
{
    auto story = runStory(
        QStringLiteral("ProSetupStory.proSetupSubmitEmail"),
        [config, email, serverAddress, callbacks](StoryRun& run) -> QCoro::Task<void> {
            AppStateServices& app = appStateServices();
            run.showOverlay();
            requireAllowedServer(serverAddress);
            const QUrl serverUri = serverUriWithDefaultBankId(serverAddress);
            VaultListServices& list = vaultListServices();
            // Already enrolled with this address on this server: open that vault. Addresses are compared
            // without regard to case on both sides.
            const QString typed = email.trimmed().toLower();
            for (const ProVaultPublicDescription& enrolled : list.rawVaultList().proVaultList) {
                if (serverUriWithDefaultBankId(enrolled.serverUrl) == serverUri
                    && enrolled.email.trimmed().toLower() == typed) {
                    run.hideOverlay();
                    // The existing entry is reused as it is: no keys are generated, no access is
                    // requested and the list stays unchanged.
                    app.setInitialProVaultIndex(enrolled.index);
                    callbacks.onDeviceReady();
                    co_return;
                }
            }
            // One device identifier per organisation server.
            QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Only the server is compared here, not the e-mail address. A second address on a
            // server already in the list gets the deviceId of the first matching entry; the random
            // one stays only when no entry matches.
            for (const ProVaultPublicDescription& enrolled : list.rawVaultList().proVaultList) {
                if (serverUriWithDefaultBankId(enrolled.serverUrl) == serverUri) {
                    deviceId = enrolled.deviceId;
                    break;
                }
            }
            // The two pairs serve different ends: the signing pair's public key goes out with the
            // access request, while the backup pair is only stored on the device by this story.
            const Base64KeyPair passwordBackupKeyPair = VornalisCryptographyV2::generateEncryptionKeyPair();
            const Base64KeyPair authenticationKeyPair = VornalisCryptographyV2::generateSigningKeyPair();
            const DeviceMetadata metadata = co_await DeviceInfo::getDeviceMetadataWithCache();
            const std::int64_t index = co_await list.getNextVaultIndex();
            ProVaultPublicDescription description;
            description.index = index;
            description.deviceId = deviceId;
            description.email = email;
            description.config = config;
            description.serverUrl = serverUri.toString();
            description.deviceMetadata = metadata.toProVaultDeviceMetadata(AppVersion::cached());
            // The orchestrator is created before it is registered because its API is needed for
            // the request. If the request throws, no key pair has been stored and no entry added.
            const std::shared_ptr<ProVaultOrchestrator> vault = ProVaultOrchestrator::create(description);
            const DeviceAccessRequestResult access =
                co_await requestDeviceAccess(vault->proApi(), authenticationKeyPair.publicKey);

            // Both key pairs are stored before the entry is added, so a failure to save them does
            // not leave a listed vault without its keys.
            co_await ProDeviceAuthenticationKeyPairPersistor::set(index, authenticationKeyPair);
            co_await ProDevicePasswordBackupKeyPairPersistor::set(index, passwordBackupKeyPair);
            // The list is read again after the waits above, so entries added or removed in the
            // meantime are not overwritten by an older copy.
            QList<ProVaultPublicDescription> descriptions = list.rawVaultList().proVaultList;
            descriptions.append(description);
            // The next index moves on together with the new entry: a vault enrolled as 4 leaves 5
            // for the next one, so no two share stored keys.
            list.setRawVaultList(list.rawVaultList().withProVaultList(descriptions).withNextVaultIndex(index + 1));
            co_await list.persistRawVaultList();
            // Registration comes before the callbacks hand the index out, since the later stories
            // find the vault with requireProVault.
            list.registerProVault(vault);
            list.recomputeState();

            run.hideOverlay();
            if (access == DeviceAccessRequestResult::authorized) {
                app.setInitialProVaultIndex(index);
                callbacks.onDeviceReady();
            } else {
                // The entry and its keys stay in place while the code is awaited; onValidateEmail
                // and onResendEmail both work from this index.
                callbacks.onEmailConfirmationNeeded(index);
            }
        },
        userErrorSplit(callbacks.onUnexpectedError, callbacks.onKnownError),
        setupStoryOptions(QStringLiteral("proSetupSubmitEmail")));
    co_await std::move(story);
}

QCoro::Task<void> ProSetupStory::onValidateEmail(QString code, std::int64_t vaultIndex,
                                                 ValidateEmailCallbacks callbacks)
{
    auto story = runStory(
        QStringLiteral("ProSetupStory.onValidateEmail"),
        [code, vaultIndex, callbacks](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            // The failure is carried out of the handler because co_await is not allowed inside a
            // catch block, and the removal below has to be awaited.
            std::exception_ptr checkFailure;
            try {
                co_await requireProVault(vaultIndex)->checkDevice(code);
            } catch (...) {
                checkFailure = std::current_exception();
            }
            // Only a revoked device loses its vault. Any other failure goes to the error callbacks
            // and leaves the vault in place, so the user can try again.
            if (checkFailure && !isA<ProDeviceRevokedException>(checkFailure)) {
                std::rethrow_exception(checkFailure);
            }
            if (checkFailure) {
                // This device was refused: the vault goes, under the overlay, and the screen says why.
                callbacks.onDeviceRevoked(checkFailure);
                std::exception_ptr removalFailure;
                try {
                    co_await subStoryRevokeAndDeleteProVault(vaultIndex, true);
                } catch (...) {
                    removalFailure = std::current_exception();
                }
                run.hideOverlay();
                if (removalFailure) {
                    // A failed removal is reported but not thrown again: the screen already has
                    // onDeviceRevoked, and a throw would bring a second, conflicting callback.
                    reportExceptionInBackground(removalFailure, QStringLiteral("onValidateEmail"));
                }
                co_return;
            }
            run.hideOverlay();
            appStateServices().setInitialProVaultIndex(vaultIndex);
            callbacks.onSuccess();
        },
        userErrorSplit(callbacks.onUnexpectedError, callbacks.onKnownError),
        setupStoryOptions(QStringLiteral("onValidateEmail")));
    co_await std::move(story);
}

QCoro::Task<void> ProSetupStory::onResendEmail(std::int64_t vaultIndex, ResendEmailCallbacks callbacks)
{
    auto story = runStory(
        QStringLiteral("ProSetupStory.onResendEmail"),
        [vaultIndex, callbacks](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
            // The stored pair is sent again instead of a new one, so the request carries the same
            // device key as the enrolment did.
            const std::optional<Base64KeyPair> keyPair =
                co_await ProDeviceAuthenticationKeyPairPersistor::get(vaultIndex);
            if (!keyPair) {
                throw DeviceKeyUnavailableException();
            }
            co_await requestDeviceAccess(vault->proApi(), keyPair->publicKey);
            run.hideOverlay();
            callbacks.onSuccess();
        },
        userErrorSplit(callbacks.onUnexpectedError, callbacks.onKnownError),
        setupStoryOptions(QStringLiteral("onResendEmail")));
    co_await std::move(story);
}

QCoro::Task<void> storyCreateProVaultWithUrl(std::function<QString(QString bankName)> loaderMessage,
                                             QString typedAddress, CreateProVaultCallbacks callbacks)
{
    StoryFrameOptions options = backgroundStoryOptions();
    // An address the user typed without encryption is the user's to mend, not a fault.
    const bool saysInsecure = bool(callbacks.onInsecureAddress);
    // Reporting is skipped only when onInsecureAddress is there to tell the user; without it the
    // same failure goes to onError and is reported.
    options.reportsFailure = [saysInsecure](const std::exception_ptr& failure) {
        return !(isA<InsecureServerAddressException>(failure) && saysInsecure);
    };
    auto story = runStory(
        QStringLiteral("storyCreateProVaultWithUrl"),
        [loaderMessage, typedAddress, callbacks](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            QString url = ProSetupStory::extractServerUrlFromSetupUrl(typedAddress);
            std::optional<ProConfigResponse> config;
            // Runs until a configuration without a new address is held. Moves 0, 1 and 2 are
            // followed; a further one arrives with moves at 3 and throws, so at most four servers
            // are asked.
            for (int moves = 0; !config; ++moves) {
                // Inside the loop on purpose: an address given by a server must pass the same test
                // as the typed one before it is contacted.
                requireAllowedServer(url);
                std::exception_ptr requestFailure;
                try {
                    config = co_await VornalisProApi::getProConfig(url);
                } catch (...) {
                    requestFailure = std::current_exception();
                }
                // This case and the transport one below return normally after their own callback,
                // so the failure handler does not run and onError is not called on top.
                if (isA<ProServerNotFoundException>(requestFailure)) {
                    run.hideOverlay();
                    callbacks.onServerNotFound(requestFailure);
                    co_return;
                }
                if (const auto* transport = exceptionAs<HttpTransportException>(requestFailure)) {
                    run.hideOverlay();
                    // The case is told apart by the start of the transport's error text, so a
                    // change of that wording would turn it into onError. A missing text counts as
                    // empty and goes there too.
                    if (transport->error().value_or(QString()).startsWith(QLatin1String("Failed host lookup"))) {
                        callbacks.onHostLookupFailed();
                    } else {
                        callbacks.onError();
                    }
                    co_return;
                }
                if (requestFailure) {
                    std::rethrow_exception(requestFailure);
                }
                const QString moved = config->newUrl.value_or(QString()).trimmed();
                if (!moved.isEmpty()) {
                    // The organisation moved its server: follow it, a few times at most.
                    if (moves >= kMaxFollowedServerMoves) {
                        throw std::runtime_error("The organisation server keeps moving");
                    }
                    url = moved;
                    // Clearing the configuration keeps the loop going; otherwise it would end with
                    // the old server's configuration paired with the new address.
                    config.reset();
                }
            }
            // The overlay is shown again with the organisation's name in place of the spinner alone.
            run.hideOverlay();
            run.showOverlay(loaderMessage ? loaderMessage(config->bankName) : QString());
            // The address asked about is the one reached after all moves, not the one typed.
            const bool registered = co_await ServiceLocator::instance().requireVornalisApi().checkIsPro(url);
            run.hideOverlay();
            if (!registered) {
                callbacks.onNotRegistered();
                co_return;
            }
            // The caller gets the final address and should enrol with it, since the typed text may
            // be a set-up link or a server that has moved.
            callbacks.onSuccess(ProVaultConfig{config->bankName, config->preventUpdatePopup}, url);
        },
        [callbacks](std::exception_ptr failure) {
            if (isA<InsecureServerAddressException>(failure) && callbacks.onInsecureAddress) {
                callbacks.onInsecureAddress(failure);
            } else {
                callbacks.onError();
            }
        },
        std::move(options));
    co_await std::move(story);
}

QCoro::Task<void> storyCreateProVaultWithPreconfig(std::function<QString(QString bankName)> loaderMessage,
                                                   CreateProVaultCallbacks callbacks)
{
    // Both results are shared with the lambdas because they are read after the first story has
    // ended. Two are needed to tell a failed read from a device without a pre-configuration.
    auto address = std::make_shared<std::optional<QString>>();
    auto failed = std::make_shared<bool>(false);
    auto story = runStory(
        QStringLiteral("storyCreateProVaultWithPreconfig"),
        [address](StoryRun&) -> QCoro::Task<void> {
            const std::optional<QString> preconfiguration = co_await GpoConfigurationPersistor::get();
            if (preconfiguration) {
                *address = json::readOptionalString(json::parse(*preconfiguration), "proConfigUrl");
            }
        },
        [failed, onError = callbacks.onError](std::exception_ptr) {
            *failed = true;
            onError();
        },
        backgroundStoryOptions());
    co_await std::move(story);
    // onError has already run in the handler; going on would call onNoPreconfiguration as well.
    if (*failed) {
        co_return;
    }
    // Reached both when nothing is stored and when the stored configuration has no "proConfigUrl".
    if (!*address) {
        callbacks.onNoPreconfiguration();
        co_return;
    }
    // The configured address gets no shortcut: it may be a set-up link, must pass the https test
    // and follows moves like a typed one.
    auto creating = storyCreateProVaultWithUrl(loaderMessage, **address, callbacks);
    co_await std::move(creating);
}

} // namespace vornalis
