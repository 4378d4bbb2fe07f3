// PersoSharedVaultAPI: personal shared vaults, synchronised like a personal vault, with the
// revocation acknowledgement, invitations of trusted contacts and removal of recipients.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// Starts the body of the requests below with the three fields that identify the calling vault and
// device; each route then adds its own keys. The key names matter: here the pair is "vaultId" and
// "vaultAuthCode", while the personal vault's event routes send "vaultSyncId" and "syncAuthCode".
Json caller(const QString& vaultId, const QString& vaultAuthCode, std::int64_t deviceIndex)
{
    return api::JsonBody()
        .add("vaultId", vaultId)
        .add("vaultAuthCode", vaultAuthCode)
        .add("deviceIndex", deviceIndex)
        .json();
}
// Tried after the common codes, which both routes using this table also ask for; a code found in
// neither list ends as UnexpectedApiResult.
const api::ErrorCode kAccessRevokedCodes[] = {
    {"shared_vault_access_revoked", api::raise<SharedVaultAccessRevokedException>}};
// A revoked contact is named "revoked" on this route and "contact_relationship_revoked" on the
// invitation route; both tables map it to RevokedContactException, so callers handle a single
// type.
const api::ErrorCode kGetSharedVaultEventsCodes[] = {
    {"revoked", api::raise<RevokedContactException>},
    {"shared_vault_access_revoked", api::raise<SharedVaultAccessRevokedException>},
    {"shared_vault_missing_error", api::raise<SharedVaultMissingException>}};
const api::ErrorCode kInviteContactCodes[] = {
    {"contact_relationship_revoked", api::raise<RevokedContactException>},
    {"pending_invitation", api::raise<PendingInvitationException>},
    {"shared_vault_access_revoked", api::raise<SharedVaultAccessRevokedException>}};
} // namespace

// Returns the id the server sends under "sharedVaultId". The parameters are taken by value so that
// they live in the coroutine frame across the co_await; `this` is only a pointer, so the client
// must outlive the returned task.
QCoro::Task<QString> VornalisApi::createSharedVault(QString vaultId, QString vaultAuthCode,
                                                    std::int64_t deviceIndex) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("create-shared-vault"),
                                                       caller(vaultId, vaultAuthCode, deviceIndex), ApiVersion::v2);
    // Must come before the body is read: readValueReply ignores the status, so a 408 with an empty
    // body would otherwise surface as JsonParseError instead of the timeout that callers can
    // recognise.
    if (response.statusCode == 408) {
        throw TimeOutAPIException();
    }
    co_return json::readString(api::readValueReply(response, api::kNoCodes, true), "sharedVaultId");
}

// Pushes both event lists in one request and returns the indexes the server gave, keyed by
// temporary id. A reply of {"insertedEventIdsMap": {"12": 340}} gives a map holding 12 -> 340,
// which lets the caller match its queued items to their server positions.
QCoro::Task<QMap<std::int64_t, std::int64_t>>
VornalisApi::updateSharedVaultEvents(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                     QString sharedVaultId, QList<EncryptedEventQueueItem> queue,
                                     QList<EncryptedEvent> missing) const
{
    Json body = caller(vaultId, vaultAuthCode, deviceIndex);
    body["sharedVaultId"] = sharedVaultId.toStdString();
    // An empty list is still sent as [], not null, because toJsonArray starts from an array value.
    // List order is kept on the wire.
    body["encryptedEventsQueue"] = api::toJsonArray(queue);
    body["encryptedMissingEvents"] = api::toJsonArray(missing);
    const VornalisApiResponse response =
        co_await post(QStringLiteral("update-shared-vault-events"), std::move(body), ApiVersion::v2);
    co_return api::readInsertedEventIdsMap(api::readValueReply(response, kAccessRevokedCodes, true));
}

QCoro::Task<PersoVaultEventsResponse> VornalisApi::getSharedVaultEvents(QString vaultId, QString vaultAuthCode,
                                                                        std::int64_t deviceIndex,
                                                                        std::int64_t lastSharedEventIndex,
                                                                        QString sharedVaultId) const
{
    Json body = caller(vaultId, vaultAuthCode, deviceIndex);
    body["lastSharedEventIndex"] = lastSharedEventIndex;
    body["sharedVaultId"] = sharedVaultId.toStdString();
    const VornalisApiResponse response =
        co_await post(QStringLiteral("get-shared-vault-events"), std::move(body), ApiVersion::v2);
    // An "error" key throws here, before fromMap sees the object, so a revoked or missing shared
    // vault is never mistaken for a vault without new events.
    const Json object = api::readValueReply(response, kGetSharedVaultEventsCodes, true);
    co_return PersoVaultEventsResponse::fromMap(object);
}

QCoro::Task<void> VornalisApi::updateSharedVaultDeviceSyncStatus(QString vaultId, QString vaultAuthCode,
                                                                 std::int64_t deviceIndex, QString sharedVaultId,
                                                                 std::int64_t lastEventIndex,
                                                                 QList<std::int64_t> missingEventIds) const
{
    Json body = caller(vaultId, vaultAuthCode, deviceIndex);
    body["sharedVaultId"] = sharedVaultId.toStdString();
    body["lastEventIndex"] = lastEventIndex;
    body["missingEventIds"] = api::toJsonArray(missingEventIds);
    const VornalisApiResponse response =
        co_await post(QStringLiteral("update-shared-vault-device-sync-status"), std::move(body), ApiVersion::v2);
    // The status decides first: any 2xx succeeds with its body unread. A 403 with {"error":
    // "shared_vault_access_revoked"} raises SharedVaultAccessRevokedException, and a refusal with
    // an empty body raises JsonParseError, because the body is then decoded.
    api::readAcknowledgedReply(response, kAccessRevokedCodes, true);
}

QCoro::Task<void> VornalisApi::acknowledgeSharedVaultRevocation(QString vaultId, QString vaultAuthCode,
                                                                std::int64_t deviceIndex, QString sharedVaultId) const
{
    Json body = caller(vaultId, vaultAuthCode, deviceIndex);
    body["sharedVaultId"] = sharedVaultId.toStdString();
    const VornalisApiResponse response =
        co_await post(QStringLiteral("acknowledge-shared-vault-revocation"), std::move(body), ApiVersion::v2);
    // This route has no codes of its own, so a refusal naming "shared_vault_access_revoked" comes
    // out as UnexpectedApiResult here, not as the exception the event routes raise.
    api::readAcknowledgedReply(response, api::kNoCodes, true);
}

QCoro::Task<void> VornalisApi::inviteContactToSharedVault(QString vaultId, QString vaultAuthCode,
                                                          std::int64_t deviceIndex, QString sharedVaultId,
                                                          QString contactRelationshipId,
                                                          QList<EncryptedEvent> allVaultEvents) const
{
    Json body = caller(vaultId, vaultAuthCode, deviceIndex);
    body["sharedVaultId"] = sharedVaultId.toStdString();
    body["contactRelationshipId"] = contactRelationshipId.toStdString();
    // The caller supplies the events to hand over; the list is sent whole, as given, with no
    // filtering or splitting into several requests.
    body["allVaultEvents"] = api::toJsonArray(allVaultEvents);
    const VornalisApiResponse response =
        co_await post(QStringLiteral("invite-contact-to-shared-vault"), std::move(body), ApiVersion::v2);
    // A "pending_invitation" refusal gets its own exception, so callers can tell an invitation
    // already under way from a revoked contact or a lost access.
    api::readAcknowledgedReply(response, kInviteContactCodes, true);
}

QCoro::Task<void> VornalisApi::removeRecipientFromSharedVault(QString vaultId, QString vaultAuthCode,
                                                              std::int64_t deviceIndex, QString sharedVaultId,
                                                              QString recipientVaultId) const
{
    Json body = caller(vaultId, vaultAuthCode, deviceIndex);
    body["sharedVaultId"] = sharedVaultId.toStdString();
    // Two vault ids travel in this body: "vaultId" from caller() is the vault making the request,
    // "recipientVaultId" the one losing access. Both are plain strings, so swapping them would
    // compile.
    body["recipientVaultId"] = recipientVaultId.toStdString();
    const VornalisApiResponse response =
        co_await post(QStringLiteral("remove-recipient-from-shared-vault"), std::move(body), ApiVersion::v2);
    api::readAcknowledgedReply(response, api::kNoCodes, true);
}

} // namespace vornalis
