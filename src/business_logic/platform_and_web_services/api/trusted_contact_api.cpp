// TrustedContactRelationshipAPI, TrustedContactInvitationAPI, TrustedContactDataBackupAPI and
// TrustedContactSyncAPI: relationships between two personal vaults, their invitations, the data
// backups entrusted to a contact and the mailbox of encrypted messages.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

using ApiVersion = VornalisApi::ApiVersion;

// The vault that asks, first in the routes that are not about one relationship.
api::JsonBody callerBody(const QString& vaultId, const QString& vaultAuthCode, std::int64_t deviceIndex)
{
    // Returns the builder still open, so that callers can chain their own fields before calling
    // json().
    api::JsonBody body;
    body.add("vaultId", vaultId).add("vaultAuthCode", vaultAuthCode).add("deviceIndex", deviceIndex);
    return body;
}

// The relationship-centred routes name the relationship first, then the vault that asks.
Json relationshipBody(const QString& contactRelationshipId, const QString& vaultId, const QString& vaultAuthCode,
                      std::int64_t deviceIndex)
{
    // Returns finished Json, unlike callerBody. A route that needs one more field sets it on the
    // result, as entrustContactWithDataBackups does.
    return api::JsonBody()
        .add("contactRelationshipId", contactRelationshipId)
        .add("vaultId", vaultId)
        .add("vaultAuthCode", vaultAuthCode)
        .add("deviceIndex", deviceIndex)
        .json();
}
// Used only by getContactInvitationData. Note that bad_sync_id is reported to callers as a revoked
// invitation.
const api::ErrorCode kInvitationDataCodes[] = {{"cannot_self_accept_invitation", api::raise<SelfInvitationException>},
                                               {"bad_sync_id", api::raise<ContactInvitationRevokedException>}};
// Shared by every route that goes through relationshipValue and by the two that start and stop
// entrusting backups. A change here therefore reaches all of them.
const api::ErrorCode kRevokedPendingInvitationCodes[] = {
    {"revoked", api::raise<RevokedContactException>}, {"pending_invitation", api::raise<PendingInvitationException>}};
// For sending and clearing messages. Pending invitations have no entry, so on those two routes
// pending_invitation does not become PendingInvitationException, while getContactMessages does
// raise it.
const api::ErrorCode kRevokedCodes[] = {{"revoked", api::raise<RevokedContactException>}};

// A relationship-centred route answered with a value: the reply object, a revoked or still pending
// relationship refused.
QCoro::Task<Json> relationshipValue(const VornalisApi* client, QString route, QString contactRelationshipId,
                                    QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex)
{
    // The strings are taken by value because this coroutine can be suspended in co_await after the
    // caller's own variables are gone. The client is only a raw pointer, so the VornalisApi object
    // must outlive the task.
    const VornalisApiResponse response = co_await client->post(
        route, relationshipBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex), ApiVersion::v2);
    co_return api::readValueReply(response, kRevokedPendingInvitationCodes, true);
}

// A route answered with an acknowledgement; `codes`: its own refusals.
QCoro::Task<void> postForAcknowledgement(const VornalisApi* client, QString route, Json body,
                                         std::span<const api::ErrorCode> codes)
{
    // The span does not own its codes, and they are read only after the reply has arrived. Pass
    // arrays with static lifetime, like the tables above; a local array could be gone by then.
    const VornalisApiResponse response = co_await client->post(route, std::move(body), ApiVersion::v2);
    api::readAcknowledgedReply(response, codes, true);
}

} // namespace

// The only relationship call that takes no relationship id, since its result is the new one. The
// returned id is what the other methods expect as contactRelationshipId.
QCoro::Task<QString> VornalisApi::createTrustedContactRelationship(QString vaultId, QString vaultAuthCode,
                                                                   std::int64_t deviceIndex) const
{
    const VornalisApiResponse response =
        co_await post(QStringLiteral("create-trusted-contact-relationship"),
                      callerBody(vaultId, vaultAuthCode, deviceIndex).json(), ApiVersion::v2);
    co_return json::readString(api::readValueReply(response, api::kNoCodes, true), "contactRelationshipId");
}

// Not a coroutine itself: it builds the body at once and hands back the task of
// postForAcknowledgement, so there is no co_await or co_return here. The other methods that only
// need an acknowledgement follow the same pattern, and adding a co_await to one means changing its
// return too.
QCoro::Task<void> VornalisApi::cleanupContactRelationship(QString contactRelationshipId, QString vaultId,
                                                          QString vaultAuthCode, std::int64_t deviceIndex) const
{
    return postForAcknowledgement(this, QStringLiteral("clean-up-contact-relationship"),
                                  relationshipBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex),
                                  api::kNoCodes);
}

// Differs from cleanupContactRelationship only in the route. Neither has refusal codes of its own,
// so a "revoked" answer is not turned into RevokedContactException here.
QCoro::Task<void> VornalisApi::revokeContactRelationship(QString contactRelationshipId, QString vaultId,
                                                         QString vaultAuthCode, std::int64_t deviceIndex) const
{
    return postForAcknowledgement(this, QStringLiteral("revoke-contact-relationship"),
                                  relationshipBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex),
                                  api::kNoCodes);
}

// Needs a relationship that already exists, so createTrustedContactRelationship comes first. The
// invitation code and the encrypted contact data both come from the caller; nothing is generated
// or encrypted here.
QCoro::Task<TrustedContactInvitationResponse>
VornalisApi::generateContactInvitation(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                       QString encryptedContactData, QString invitationAuthCode,
                                       QString contactRelationshipId) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("generate-contact-invitation"),
                                                       callerBody(vaultId, vaultAuthCode, deviceIndex)
                                                           .add("encryptedContactData", encryptedContactData)
                                                           .add("invitationAuthCode", invitationAuthCode)
                                                           .add("contactRelationshipId", contactRelationshipId)
                                                           .json(),
                                                       ApiVersion::v2);
    co_return TrustedContactInvitationResponse::fromMap(api::readValueReply(response, api::kNoCodes, true));
}

// The caller's own vault is named alongside the invitation id and code, but no relationship id,
// which is why this does not go through relationshipValue. The contact data is returned still
// encrypted.
QCoro::Task<QString> VornalisApi::getContactInvitationData(QString vaultId, QString vaultAuthCode,
                                                           std::int64_t deviceIndex, QString invitationId,
                                                           QString invitationAuthCode) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("get-contact-invitation-data"),
                                                       callerBody(vaultId, vaultAuthCode, deviceIndex)
                                                           .add("invitationId", invitationId)
                                                           .add("invitationAuthCode", invitationAuthCode)
                                                           .json(),
                                                       ApiVersion::v2);
    const Json object = api::readValueReply(response, kInvitationDataCodes, true);
    co_return json::readString(object, "encryptedContactData");
}

// The id is required: it is read with readString, not with the optional reader that
// getContactDataBackups uses.
QCoro::Task<QString> VornalisApi::getContactVaultId(QString contactRelationshipId, QString vaultId,
                                                    QString vaultAuthCode, std::int64_t deviceIndex) const
{
    const Json object = co_await relationshipValue(this, QStringLiteral("get-contact-vault-id"), contactRelationshipId,
                                                   vaultId, vaultAuthCode, deviceIndex);
    co_return json::readString(object, "contactVaultId");
}

QCoro::Task<void> VornalisApi::entrustContactWithDataBackups(QString contactRelationshipId, QString vaultId,
                                                             QString vaultAuthCode, std::int64_t deviceIndex,
                                                             QString encryptedDeviceBackups) const
{
    // Not const, because the backups are added to the common fields and the body is then moved
    // into the request. The backups are sent as received, so they must be encrypted beforehand.
    Json body = relationshipBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    body["encryptedDeviceBackups"] = encryptedDeviceBackups.toStdString();
    return postForAcknowledgement(this, QStringLiteral("entrust-contact-with-data-backups"), std::move(body),
                                  kRevokedPendingInvitationCodes);
}

QCoro::Task<std::optional<QString>> VornalisApi::getContactDataBackups(QString contactRelationshipId, QString vaultId,
                                                                       QString vaultAuthCode,
                                                                       std::int64_t deviceIndex) const
{
    const Json object = co_await relationshipValue(this, QStringLiteral("get-contact-data-backups"),
                                                   contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    // A reply without backups is a normal result and gives nullopt. Revoked and pending
    // relationships have already been raised as exceptions, so callers need not read nullopt as a
    // refusal.
    co_return json::readOptionalString(object, "backups");
}

// Sends the common relationship fields alone. Unlike the message routes it also maps a pending
// invitation to its own exception, as entrusting does.
QCoro::Task<void> VornalisApi::stopTrustingContactWithDataBackups(QString contactRelationshipId, QString vaultId,
                                                                  QString vaultAuthCode, std::int64_t deviceIndex) const
{
    return postForAcknowledgement(this, QStringLiteral("stop-trusting-contact-with-data-backups"),
                                  relationshipBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex),
                                  kRevokedPendingInvitationCodes);
}

// The relationship id comes fourth here but first in getContactMessages and
// cleanUpContactMessages, so check the argument order when moving code between them. The message
// is passed on as given, already encrypted by the caller.
QCoro::Task<void> VornalisApi::sendMessageToTrustedContact(QString vaultId, QString vaultAuthCode,
                                                           std::int64_t deviceIndex, QString contactRelationshipId,
                                                           QString encryptedMessage) const
{
    return postForAcknowledgement(this, QStringLiteral("send-message-to-trusted-contact"),
                                  callerBody(vaultId, vaultAuthCode, deviceIndex)
                                      .add("contactRelationshipId", contactRelationshipId)
                                      .add("encryptedMessage", encryptedMessage)
                                      .json(),
                                  kRevokedCodes);
}

// Reading sends no request to clear anything; that takes a separate call to
// cleanUpContactMessages. The messages are returned in the form the server delivers them, so
// decryption is up to the caller.
QCoro::Task<QStringList> VornalisApi::getContactMessages(QString contactRelationshipId, QString vaultId,
                                                         QString vaultAuthCode, std::int64_t deviceIndex) const
{
    const Json object = co_await relationshipValue(this, QStringLiteral("get-contact-messages"), contactRelationshipId,
                                                   vaultId, vaultAuthCode, deviceIndex);
    co_return json::readStringList(object, "messages");
}

// The request names only the relationship, not which messages were read. Call it after the
// messages from getContactMessages have been dealt with.
QCoro::Task<void> VornalisApi::cleanUpContactMessages(QString contactRelationshipId, QString vaultId,
                                                      QString vaultAuthCode, std::int64_t deviceIndex) const
{
    return postForAcknowledgement(this, QStringLiteral("clean-up-contact-messages"),
                                  relationshipBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex),
                                  kRevokedCodes);
}

} // namespace vornalis
