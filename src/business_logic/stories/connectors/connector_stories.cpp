/*
 * Carries out the user's dealings with partner sites: following a partner's link, making an
 * account there, changing its data, and opening the partner's page with a connection token. Each
 * operation hands its work to runStory as a coroutine, with a failure callback and options. The
 * partner and the vault are two separate stores, so the order of calls matters: the partner is
 * asked first and the vault is written after it has accepted. onCreateConnectorAccount also
 * withdraws the partner's account when the vault could not store it. connectAndOpen is the shared
 * step that fetches a token and opens the page.
 */
#include "business_logic/stories/connectors/connector_stories.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/platform_and_web_services/partner/connector_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/generators/vornalis_password_generator.h"
#include "business_logic/services/helpers/string_compare.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/failure_notice_text.h"
#include "business_logic/stories/story_frame.h"

#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vornalis {

namespace {

// The length of the password generated for an account made or imported here; the user is not asked
// to choose one.
constexpr int connectorPasswordLength = 18;

// Gives the fields in the form the vault's operations take as account data, in the same order.
JsonObjectList mapsOf(const QList<SharedFieldStructure>& fields)
{
    JsonObjectList maps;
    for (const SharedFieldStructure& field : fields) {
        maps.append(JsonObject(field.toMap()));
    }
    return maps;
}

// The inner pair of braces is a key and its value, so this makes the object {"address": ...} and
// not an array. onEditConnectorAccount reads the address back under the same key, so the two must
// change together.
JsonObject emailValue(const QString& address) { return JsonObject(Json{{"address", address.toStdString()}}); }

// Asks the partner for a connection token and opens the partner's page with it.
QCoro::Task<void> connectAndOpen(QString url, QString userId, QString password, std::optional<QString> buttonId)
{
    const ConnectorConnectResult answer = co_await ConnectorApi::connect(url, userId, password, buttonId);
    // redirectionUrl throws on an address it does not accept, so nothing is opened in that case.
    const QUrl page = ConnectorStories::redirectionUrl(answer.redirectionUri, userId, answer.connectionToken);
    // The fully encoded form keeps the escapes that redirectionUrl put into the query; a decoded
    // form could change the values the partner reads.
    auto open = serviceOpenUrl(page.toString(QUrl::FullyEncoded));
    co_await std::move(open);
}

// The user identifier is compared as well: an account of another user at the same partner does not
// count as the one just made.
bool storedInVault(const QString& url, const QString& userId)
{
    const auto account = findConnectorAccount(url);
    return account && account->userId == userId;
}

// The vault could not store an account just made at the partner: withdraw it there, so that no
// password lives only at the partner. A failure of the withdrawal is reported.
QCoro::Task<void> withdrawUnstoredAccount(QString url, QString userId, QString password)
{
    // Storing can throw although the account did reach the vault. Deleting it at the partner would
    // then leave the vault with a login that no longer exists there.
    if (storedInVault(url, userId)) {
        co_return;
    }
    // No failure callback is passed: the caller rethrows the store's own failure afterwards, and
    // that is the one the screen hears of.
    auto story = runStory(
        QStringLiteral("ConnectorStories.onCreateConnectorAccount"),
        [url, userId, password](StoryRun&) -> QCoro::Task<void> {
            co_await ConnectorApi::deleteAccountAndData(url, userId, password);
        },
        {}, backgroundStoryOptions(false));
    co_await std::move(story);
}

QString connectorFailureText(const std::exception_ptr& failure) { return userFailureText(failure); }

} // namespace

// Tests the host and the presence of the two keys, not their values; handleConnectorLink reads the
// values and checks the keys again.
bool ConnectorStories::isConnectorProcotolLink(const QUrl& uri)
{
    const QUrlQuery query(uri);
    return uri.host() == QLatin1String("protocol") && query.hasQueryItem(QStringLiteral("url"))
        && query.hasQueryItem(QStringLiteral("buttonId"));
}

QUrl ConnectorStories::redirectionUrl(const QString& redirectionUri, const QString& userId,
                                      const QString& connectionToken)
{
    QUrl url(redirectionUri, QUrl::StrictMode);
    // The query built below carries the connection token, so an address that would send it
    // unencrypted is refused. The scheme is lower-cased for the comparison, and an address without
    // a host is refused too.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
        throw std::runtime_error("The partner's redirection address is not an https address");
    }
    QUrlQuery query;
    // QUrlQuery expects values that are already percent-encoded, and would leave a "+" as it is,
    // which many servers read as a space. Encoded first, "a+b" is sent as "a%2Bb".
    query.addQueryItem(QStringLiteral("userId"), QString::fromUtf8(QUrl::toPercentEncoding(userId)));
    query.addQueryItem(QStringLiteral("connectionToken"), QString::fromUtf8(QUrl::toPercentEncoding(connectionToken)));
    // Sets the whole query: one that the partner's address already had is replaced, not extended.
    url.setQuery(query);
    return url;
}

QCoro::Task<void> ConnectorStories::handleConnectorLink(QUrl uri)
{
    // The screen hears of a failure only once a vault was chosen.
    auto pastStart = std::make_shared<bool>(false);
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportContext = QStringLiteral("ConnectorStories.handleConnectorLink");
    // The work sets the flag and the failure callback reads it. Each lambda holds its own
    // captures, so they share the flag through a pointer; a plain bool captured by value would
    // stay false in the callback.
    auto story = runStory(
        QStringLiteral("handleConnectorLink"),
        [uri, pastStart](StoryRun& run) -> QCoro::Task<void> {
            const std::pair<std::optional<std::int64_t>, bool> choice = co_await onRequestChooseVault();
            // The user chose no vault: nothing has been shown or requested from the partner yet,
            // so there is nothing to undo.
            if (!choice.first) {
                co_return;
            }
            *pastStart = true;
            // From here on, each co_return of this story comes after a hideOverlay. A new early
            // return has to do the same.
            run.showOverlay();
            const QUrlQuery query(uri);
            // Thrown after the flag is set, so this failure goes to the failure callback's screen
            // branch.
            if (!query.hasQueryItem(QStringLiteral("url")) || !query.hasQueryItem(QStringLiteral("buttonId"))) {
                throw std::invalid_argument("A partner link without url or buttonId");
            }
            // The values are read fully decoded: "a%2Fb" in the link gives "a/b". An absent
            // connectionToken gives an empty text, which further down means that there is nothing
            // to import.
            const QString url = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
            const QString buttonId = query.queryItemValue(QStringLiteral("buttonId"), QUrl::FullyDecoded);
            const QString token = query.queryItemValue(QStringLiteral("connectionToken"), QUrl::FullyDecoded);
            const auto vault = requireVaultOperations(*choice.first, choice.second);

            // The vault is searched as it stands first, and synchronised only when the account is
            // not found: it may have been added on another device. Without the second search the
            // user could be led to make an account they already have.
            auto account = findConnectorAccount(url);
            if (!account) {
                co_await vault->launchFullSynchro();
                account = findConnectorAccount(url);
            }
            // The partner check is made only when the vault holds no account for this url; a
            // stored account goes straight on to the connection.
            if (!account) {
                const bool partner = co_await ServiceLocator::instance().requireVornalisApi().checkIsPartner(url);
                if (!partner) {
                    onNotAPartnerError();
                    run.hideOverlay();
                    co_return;
                }
            }
            const ButtonConfig config = co_await ConnectorApi::getConnectorButtonConfig(url, buttonId);
            QList<ButtonFieldDeclaration> fields;
            for (const ButtonFieldDeclaration& field : config.fields) {
                fields.append(ButtonFieldDeclaration::fromJson(field.toJson()));
            }

            if (account) {
                // Caught here and not left to the story's failure callback, so that the screen
                // gets onConnectError, with a text that fits, after the overlay has gone.
                std::exception_ptr connectFailure;
                try {
                    co_await connectAndOpen(url, account->userId, account->password, buttonId);
                } catch (...) {
                    connectFailure = std::current_exception();
                }
                run.hideOverlay();
                if (connectFailure) {
                    onConnectError(connectorFailureText(connectFailure));
                    reportExceptionInBackground(connectFailure, QStringLiteral("ConnectorStories.handleConnectorLink"));
                }
                co_return;
            }
            // Without a token there is no account to import: the screen is sent to the creation
            // form with the url, button and fields that onCreateConnectorAccount later takes.
            if (token.isEmpty()) {
                onGoToCreateConnectorAccount(url, buttonId, fields);
                run.hideOverlay();
                co_return;
            }

            // Automatic import. The name is asked before the partner receives the new password, so
            // that leaving here stores nothing anywhere.
            run.hideOverlay();
            // A url without a scheme is parsed as a path and has no host; the name is then asked
            // for without a proposal.
            const QString host = QUrl(url).host();
            // Named before the co_await: GCC 12 destroys a conditional's temporary inside a co_await
            // expression twice.
            std::optional<QString> proposedName;
            if (!host.isEmpty()) {
                proposedName = host;
            }
            const std::optional<QString> name = co_await onRequestAccountNameForAutoImport(std::move(proposedName));
            // A dismissed question and an empty name both end the import here.
            if (!name || name->isEmpty()) {
                co_return;
            }
            run.showOverlay();
            const QString password = VornalisPasswordGenerator::generateRandomPassword(connectorPasswordLength);
            ImportedAccountData imported;
            std::exception_ptr importFailure;
            // The import has its own failure callback, onImportDataError. On this way out the
            // vault has not been touched.
            try {
                imported = co_await ConnectorApi::exportAccountWithToken(url, token, password);
            } catch (...) {
                importFailure = std::current_exception();
            }
            if (importFailure) {
                reportExceptionInBackground(importFailure, QStringLiteral("ConnectorStories.handleConnectorLink"));
                onImportDataError(connectorFailureText(importFailure));
                run.hideOverlay();
                co_return;
            }
            // The account is stored under the link's full url, the same value findConnectorAccount
            // was given above, and not under the host proposed as a name. The password is the one
            // sent to the partner, so both sides hold the same.
            const ConnectorAccountFields created{.name = *name,
                                                 .login = imported.userId,
                                                 .password = password,
                                                 .url = url,
                                                 .accountData = mapsOf(imported.userData)};
            std::exception_ptr creationFailure;
            try {
                // The outcome passed to the screen is read after this await, once the save has
                // ended.
                co_await run.saving(vault->createConnectorAccount(created));
                onAccountCreationSuccess(*name, run.outcome());
                setSearch(*name);
                run.hideOverlay();
            } catch (...) {
                creationFailure = std::current_exception();
            }
            // Told through onAccountCreationError, apart from the import's failure: at this point
            // the partner has answered and only the steps after it failed.
            if (creationFailure) {
                run.hideOverlay();
                reportExceptionInBackground(creationFailure, QStringLiteral("ConnectorStories.handleConnectorLink"));
                onAccountCreationError(connectorFailureText(creationFailure));
            }
        },
        [pastStart](std::exception_ptr failure) {
            if (*pastStart) {
                familyFailuresOnly(onLinkStoryError)(failure);
            }
        },
        options);
    co_await std::move(story);
}

QCoro::Task<void> ConnectorStories::onCreateConnectorAccount(QString accountName, QString buttonId,
                                                             QStringList fieldValues,
                                                             QList<ButtonFieldDeclaration> fields, QString url,
                                                             std::function<void(std::exception_ptr)> onError,
                                                             OnSaved onSuccess)
{
    // This function is not a coroutine and its parameters end when it returns, so the story takes
    // copies of them through [=]. Capturing by reference would leave the coroutine with dangling
    // references.
    return runStory(
        QStringLiteral("onCreateConnectorAccount"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            run.start();
            // Values and declarations are paired by position: with 3 fields and 2 values the loop
            // below would read past the end. Surplus values are ignored. The check comes before
            // the partner is called, so nothing has been made yet.
            if (fieldValues.size() < fields.size()) {
                throw std::invalid_argument("Fewer field values than field declarations");
            }
            QList<SharedFieldStructure> shared;
            for (qsizetype i = 0; i < fields.size(); ++i) {
                SharedFieldStructure field;
                field.type = fields[i].type;
                field.key = fields[i].key;
                // An address becomes an object, a consent a JSON boolean, and any other kind a
                // JSON string, so that a value typed as 42 is sent as "42" and not as a number.
                if (fields[i].type == RequestableField::email) {
                    field.value = emailValue(fieldValues[i]);
                } else if (fields[i].type == RequestableField::newsletterConsent) {
                    // A consent is a yes or a no: never a text that any reader takes for a yes.
                    field.value = JsonObject(Json(fieldValues[i] == QLatin1String("true")));
                } else {
                    field.value = JsonObject(Json(fieldValues[i].toStdString()));
                }
                shared.append(field);
            }
            // Taken before the partner is called: if this fails, no account has been made there
            // that would need withdrawing.
            const auto vault = run.operations();
            const QString password = VornalisPasswordGenerator::generateRandomPassword(connectorPasswordLength);
            // The partner chooses the user identifier, which becomes the account's login in the
            // vault.
            const QString userId = co_await ConnectorApi::createAccount(url, password, shared);
            const ConnectorAccountFields account{
                .name = accountName, .login = userId, .password = password, .url = url, .accountData = mapsOf(shared)};
            // A store kept on this device despite the server is an account stored: the partner keeps it.
            std::exception_ptr storeFailure;
            try {
                co_await run.saving(vault->createConnectorAccount(account));
            } catch (...) {
                // C++ does not allow co_await inside a catch handler, so the failure is carried
                // out of it and the withdrawal awaited afterwards.
                storeFailure = std::current_exception();
            }
            if (storeFailure) {
                co_await withdrawUnstoredAccount(url, userId, password);
                // The store's failure is thrown again so that the story ends as failed: neither
                // the partner's page nor onSuccess is reached.
                std::rethrow_exception(storeFailure);
            }
            // The account is made: a partner site that then does not open is reported, and the
            // screen is done all the same (told otherwise, the user would make the account again).
            std::exception_ptr openFailure;
            try {
                co_await connectAndOpen(url, userId, password, buttonId);
            } catch (...) {
                openFailure = std::current_exception();
            }
            if (openFailure) {
                reportExceptionInBackground(openFailure, QStringLiteral("ConnectorStories.onCreateConnectorAccount"));
            }
            setSearch(accountName);
            run.succeed();
            onSuccess(run.outcome());
        },
        onError, {.reportContext = QStringLiteral("ConnectorStories.onCreateConnectorAccount")});
}

QCoro::Task<void> ConnectorStories::onEditConnectorAccount(ConnectorAccountState account, QString name, QString note,
                                                           QList<SharedFieldStructure> currentFields,
                                                           QStringList newEmails, std::function<void()> onError,
                                                           std::function<void()> onNoChange, OnSaved onSuccess,
                                                           std::function<void(std::exception_ptr)> onUserError)
{
    return runStory(
        QStringLiteral("onEditConnectorAccount"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            // This first pass only compares. Nothing is started, sent or stored until a change is
            // known to exist.
            bool dataChanged = false;
            for (qsizetype i = 0; i < currentFields.size(); ++i) {
                const SharedFieldStructure& field = currentFields[i];
                // Only addresses can be edited here: a single field of another kind ends the story
                // before anything has changed.
                if (field.type != RequestableField::email) {
                    throw std::invalid_argument(
                        ("Cannot extract email on field of type " + fieldName(field.type)).toStdString());
                }
                const Json& value = field.value.json();
                // A value without a readable address counts as an empty one, so an empty new
                // address is no change and a filled one is.
                const QString address = value.is_object() && value.contains("address") && value["address"].is_string()
                    ? QString::fromStdString(value["address"].get<std::string>())
                    : QString();
                // Addresses are matched to fields by position, and a position beyond the end of
                // newEmails does not count as a change.
                if (i < newEmails.size() && newEmails[i] != address) {
                    dataChanged = true;
                }
            }
            // Null and empty count as the same: an empty note in the form, where the account has
            // none, is not a change.
            const bool nameChanged = !areEqualOrBothEmptyOrNull(name, account.name);
            const bool noteChanged = !areEqualOrBothEmptyOrNull(note, account.note);
            if (!dataChanged && !nameChanged && !noteChanged) {
                onNoChange();
                co_return;
            }
            QList<SharedFieldStructure> newFields;
            // The whole list is rebuilt, with types and keys kept and only the addresses replaced,
            // because both the partner and the vault are given all the fields even when one
            // address differs.
            for (qsizetype i = 0; i < currentFields.size(); ++i) {
                SharedFieldStructure field;
                field.type = currentFields[i].type;
                field.key = currentFields[i].key;
                field.value = emailValue(i < newEmails.size() ? newEmails[i] : QString());
                newFields.append(field);
            }
            run.start();
            const auto vault = run.operations();
            if (dataChanged) {
                std::exception_ptr refusal;
                try {
                    // The partner comes first: if it refuses, the vault keeps the old data, which
                    // still matches what the partner has.
                    co_await ConnectorApi::updateData(account.url, account.userId, account.password, newFields);
                    co_await vault->editConnectorAccountData(account.id, mapsOf(newFields));
                } catch (const VornalisException&) {
                    // Only this family of failures goes to onUserError with its reason; any other
                    // exception leaves the story and reaches onError.
                    refusal = std::current_exception();
                }
                // Returns before the name and the note are edited, so a refused data change leaves
                // those as they were too. The failure is not thrown any further, so the run has to
                // be told of it here.
                if (refusal) {
                    run.endFailed();
                    onUserError(refusal);
                    reportExceptionInBackground(refusal, QStringLiteral("onEditConnectorAccount"));
                    co_return;
                }
            }
            if (nameChanged) {
                co_await vault->editConnectorAccountName(account.id, name);
            }
            if (noteChanged) {
                co_await vault->editConnectorAccountNote(account.id, note);
            }
            // One synchronisation comes after all the edits, so data, name and note go out
            // together, and the outcome given to onSuccess covers them all.
            co_await run.saving(vault->synchroniseChanges(true));
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError), {.reportContext = QStringLiteral("ConnectorStories.onEditConnectorAccount")});
}

QCoro::Task<void> ConnectorStories::connect(QString userId, QString password, QString url,
                                            std::function<void()> onError)
{
    auto story = runStory(
        QStringLiteral("ConnectorStories.connect"),
        [userId, password, url](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            // Mind the order: connect receives userId, password, url, while connectAndOpen takes
            // the url first. All three are QStrings, so the compiler would not notice a swap. No
            // button identifier is passed, as this connection does not start from a partner's
            // link.
            co_await connectAndOpen(url, userId, password, std::nullopt);
            run.hideOverlay();
        },
        plainFailure(onError), backgroundStoryOptions(false));
    co_await std::move(story);
}

} // namespace vornalis
