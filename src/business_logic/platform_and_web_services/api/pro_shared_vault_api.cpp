// VornalisProApiSharedVaultData and VornalisProApiSharedVaultRecipient: organisation shared vaults,
// their data and their recipients. Every route is a session route renewed once on 401.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {
// Status check for routes whose reply body is not needed, or is read only afterwards. The limit is
// inclusive: 399 passes, 400 raises.
void failAtOrAbove400(const VornalisApiResponse& response)
{
    if (response.statusCode >= 400) {
        api::raiseUnexpected(response);
    }
}

// Server bodies go to the local log on one line.
QString oneLine(QString text)
{
    // Each character is replaced one for one, so "a\r\nb" becomes "a", two spaces, "b". Without
    // this a body with line breaks would spread over several log lines.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
} // namespace

// Returns the new vault's id and its lastUpdatedAt stamp, the two values that
// updateSharedVaultData takes along with the new content. The data and the vault key are sent
// exactly as received, so the caller must have encrypted both.
QCoro::Task<std::pair<std::int64_t, QString>>
VornalisProApi::createProSharedVault(QString encryptedData, QString encryptedSharedVaultKey, QString sharedVaultName)
{
    Json body = sessionBody();
    body["encryptedData"] = encryptedData.toStdString();
    body["sharedVaultName"] = sharedVaultName.toStdString();
    body["encryptedSharedVaultKey"] = encryptedSharedVaultKey.toStdString();
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("create-shared-vault"), std::move(body));
    // Only the empty body is caught here, because there would be nothing to decode. The status is
    // not tested in this method; an error reply with a body goes on to decodeObject and the field
    // readers.
    if (response.body.isEmpty()) {
        api::raiseUnexpected(response);
    }
    const Json object = api::decodeObject(response);
    co_return std::make_pair(json::readIntNoFraction(object, "sharedVaultId"),
                             json::readString(object, "lastUpdatedAt"));
}

QCoro::Task<ProSharedVaultRemoteData> VornalisProApi::getSharedVaultData(std::int64_t sharedVaultId)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("get-shared-vault-data"), std::move(body));
    if (response.body.isEmpty()) {
        api::raiseUnexpected(response);
    }
    const Json object = api::decodeObject(response);
    const Json* shared = json::readOptionalObject(object, "sharedVault");
    // A reply without a sharedVault object is refused here. The dereference below relies on
    // raiseUnexpected not returning.
    if (!shared) {
        api::raiseUnexpected(response);
    }
    co_return ProSharedVaultRemoteData::fromJson(*shared);
}

// Sends the caller's lastUpdatedAt together with the new data and returns the stamp that
// readUpdatedDataStamp takes from the reply. The two Json arguments are moved into the body, so
// they must not be used after that point.
QCoro::Task<QString> VornalisProApi::updateSharedVaultData(Json contentDetails, QString lastUpdatedAt,
                                                           QString newEncryptedData, std::int64_t sharedVaultId,
                                                           Json vaultStats)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    body["newEncryptedData"] = newEncryptedData.toStdString();
    body["lastUpdatedAt"] = lastUpdatedAt.toStdString();
    body["vaultStats"] = std::move(vaultStats);
    body["contentDetails"] = std::move(contentDetails);
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("update-shared-vault-data"), std::move(body));
    // Logged before the empty check, so that a reply about to be refused still leaves its line in
    // the log.
    addLog(QStringLiteral("updateSharedVaultData response: ") + oneLine(response.body));
    if (response.body.isEmpty()) {
        api::raiseUnexpected(response);
    }
    co_return api::readUpdatedDataStamp(response);
}

// Success is judged by the status alone: the body is ignored, so an empty one is fine here, unlike
// in the routes that return data.
QCoro::Task<void> VornalisProApi::deleteSharedVaultData(std::int64_t sharedVaultId)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("delete-shared-vault"), std::move(body));
    failAtOrAbove400(response);
}

// Sends only the id and the new name, with no lastUpdatedAt stamp, and returns none. As with
// deletion, the status alone decides the outcome.
QCoro::Task<void> VornalisProApi::renameSharedVaultData(QString newName, std::int64_t sharedVaultId)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    body["newName"] = newName.toStdString();
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("rename-shared-vault"), std::move(body));
    failAtOrAbove400(response);
}

QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
VornalisProApi::getRecipientsForSharedVaults(std::int64_t sharedVaultId)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("get-recipients-for-shared-vault"), std::move(body));
    // The status is tested before decoding, so an error reply cannot be read as a list of
    // recipients.
    failAtOrAbove400(response);
    QList<ProSharedVaultRecipientWithEmail> recipients;
    // Kept in a named variable on purpose. A temporary created inside the loop's range expression
    // is destroyed before the first turn under the rules before C++23, which would leave any list
    // that refers into it dangling.
    const Json reply = api::decodeObject(response);
    for (const Json& item : json::readObjectList(reply, "recipients")) {
        recipients.append(ProSharedVaultRecipientWithEmail::fromMap(item));
    }
    co_return recipients;
}

// The vault key is sent as received, so the caller must already have encrypted it for this
// recipient. To add a manager, call updateRecipientRightsOnSharedVault after this one succeeds.
QCoro::Task<void> VornalisProApi::addRecipientToSharedVault(QString encryptedSharedVaultKey, std::int64_t recipientId,
                                                            std::int64_t sharedVaultId)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    body["recipientId"] = recipientId;
    body["encryptedSharedVaultKey"] = encryptedSharedVaultKey.toStdString();
    body["isManager"] = false; // manager rights are given afterwards, by a rights update
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("add-recipient-to-shared-vault"), std::move(body));
    failAtOrAbove400(response);
}

QCoro::Task<void> VornalisProApi::removeRecipientFromSharedVault(std::int64_t recipientId, std::int64_t sharedVaultId)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    body["recipientId"] = recipientId;
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("remove-recipient-from-shared-vault"), std::move(body));
    failAtOrAbove400(response);
}

// Sets the manager flag to the given value, so the same call grants and withdraws the right. A
// refusal with last_manager_error gets its own exception, which lets callers tell it from other
// failures.
QCoro::Task<void> VornalisProApi::updateRecipientRightsOnSharedVault(std::int64_t recipientId,
                                                                     std::int64_t sharedVaultId, bool willBeManager)
{
    Json body = sessionBody();
    body["sharedVaultId"] = sharedVaultId;
    body["recipientId"] = recipientId;
    body["willBeManager"] = willBeManager;
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("update-recipient-rights-on-shared-vault"), std::move(body));
    if (api::isSuccessStatus(response.statusCode)) {
        co_return;
    }
    // The specific code has to be looked for before failAtOrAbove400, which would turn it into the
    // generic error. An empty body is skipped because it cannot be decoded: a 500 without a body
    // goes straight to the status check. An absent error code compares unequal to the text and
    // falls through as well.
    if (!response.body.isEmpty()) {
        if (api::errorCodeOf(api::decodeObject(response)) == QStringLiteral("last_manager_error")) {
            throw LastManagerException();
        }
    }
    failAtOrAbove400(response);
}

// Successive searches are tied together by m_searchSession, which this method both sends and
// updates, so a call depends on the replies to earlier ones.
QCoro::Task<QStringList> VornalisProApi::getMatchingEmailAddressesForSharing(QString emailAddressSearch)
{
    Json body = sessionBody();
    body["emailAddressSearch"] = emailAddressSearch.toStdString();
    // Until a reply has supplied a session the key is sent as an explicit null, not left out.
    body["searchSession"] = m_searchSession ? Json(m_searchSession->toStdString()) : Json(nullptr);
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("get-matching-email-addresses-for-sharing"), std::move(body));
    if (response.body.isEmpty()) {
        api::raiseUnexpected(response);
    }
    const Json object = api::decodeObject(response);
    // A reply without a searchSession keeps the stored one, so the next search goes on with it.
    if (const std::optional<QString> session = json::readOptionalString(object, "searchSession")) {
        m_searchSession = *session;
    }
    co_return json::readStringList(object, "emails");
}

// The status is tested as well as the empty body because a refusal carries a body too: without
// that test the error object would be handed to fromMap as if it were a recipient.
QCoro::Task<ProSharedVaultRecipientWithPublicKey> VornalisProApi::getRecipientPublicKey(QString emailAddress)
{
    Json body = sessionBody();
    body["emailAddress"] = emailAddress.toStdString();
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("get-recipient-public-key"), std::move(body));
    // An address the server does not know is refused with an error status and body.
    if (response.body.isEmpty() || response.statusCode >= 400) {
        api::raiseUnexpected(response);
    }
    co_return ProSharedVaultRecipientWithPublicKey::fromMap(api::decodeObject(response));
}

} // namespace vornalis
