// PersoVaultSyncAPI: registering a personal vault, pulling and pushing its encrypted events,
// device synchronisation statuses and device revocation.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

// Registers the vault under `syncAuthCode` and returns the id the server assigns it. That id is
// what the event and status routes below expect as `vaultSyncId`, so this call comes first for a
// new vault.
QCoro::Task<QString> VornalisApi::getVaultSyncID(QString syncAuthCode) const
{
    // The JsonBody temporary lives until the end of the full expression, and json() moves its
    // content out, so each request needs a fresh builder.
    const VornalisApiResponse response = co_await post(
        QStringLiteral("create-perso-vault"), api::JsonBody().add("syncAuthCode", syncAuthCode).json(), ApiVersion::v2);
    // Only an "error" key marks a refusal here; the status is not consulted. Apart from the common
    // codes "deprecated_app" and "device_revoked", an error ends as UnexpectedApiResult.
    co_return json::readString(api::readValueReply(response, api::kNoCodes, true), "vaultSyncId");
}

// Pulls events for one device, telling the server the last index the caller passes in. The reply
// has the same form as that of getSharedVaultEvents, so both return a PersoVaultEventsResponse.
QCoro::Task<PersoVaultEventsResponse> VornalisApi::getPersoVaultEvents(QString vaultSyncId, QString syncAuthCode,
                                                                       std::int64_t deviceIndex,
                                                                       std::int64_t lastEventIndex) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("get-perso-vault-events"),
                                                       api::JsonBody()
                                                           .add("vaultSyncId", vaultSyncId)
                                                           .add("syncAuthCode", syncAuthCode)
                                                           .add("deviceIndex", deviceIndex)
                                                           .add("lastEventIndex", lastEventIndex)
                                                           .json(),
                                                       ApiVersion::v2);
    // Errors are raised before the conversion, so fromMap only receives an object without an
    // "error" key.
    const Json object = api::readValueReply(response, api::kNoCodes, true);
    co_return PersoVaultEventsResponse::fromMap(object);
}

// Unlike getPersoVaultEvents, this sends neither a device index nor a last event index: the
// request does not depend on how far any device has synchronised.
QCoro::Task<QList<ServerEventResponse>> VornalisApi::getAllPersoVaultEvents(QString vaultSyncId,
                                                                            QString syncAuthCode) const
{
    const VornalisApiResponse response = co_await post(
        QStringLiteral("get-all-perso-vault-events"),
        api::JsonBody().add("vaultSyncId", vaultSyncId).add("syncAuthCode", syncAuthCode).json(), ApiVersion::v2);
    // Kept in a named variable for the loop below: before C++23, a temporary nested inside a range
    // expression is destroyed before the first pass, which would leave dangling any part of the
    // list that refers into it.
    const Json object = api::readValueReply(response, api::kNoCodes, true);
    QList<ServerEventResponse> events;
    for (const Json& item : json::readObjectList(object, "allEvents")) {
        // Server order is preserved. An exception from one item leaves the coroutine and drops the
        // events already gathered, so the caller gets the whole list or a failure.
        events.append(ServerEventResponse::fromMap(item));
    }
    co_return events;
}

// The personal counterpart of updateSharedVaultEvents: same two lists and same result, from
// temporary ids to server indexes, but with the personal vault's credentials and no shared-vault
// codes. If the server stores temporary id 7 at index 51, its reply holds "7": 51 and the map 7 ->
// 51.
QCoro::Task<QMap<std::int64_t, std::int64_t>>
VornalisApi::updatePersoVaultEvents(QString vaultSyncId, QString syncAuthCode, std::int64_t deviceIndex,
                                    QList<EncryptedEventQueueItem> queue, QList<EncryptedEvent> missing) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("update-perso-vault-events"),
                                                       api::JsonBody()
                                                           .add("vaultSyncId", vaultSyncId)
                                                           .add("syncAuthCode", syncAuthCode)
                                                           .add("deviceIndex", deviceIndex)
                                                           .add("encryptedEventsQueue", api::toJsonArray(queue))
                                                           .add("encryptedMissingEvents", api::toJsonArray(missing))
                                                           .json(),
                                                       ApiVersion::v2);
    // The reply is checked for an error first; only then are the ids converted, where a
    // non-decimal key raises JsonFormatError and a non-integer value JsonTypeError.
    co_return api::readInsertedEventIdsMap(api::readValueReply(response, api::kNoCodes, true));
}

// Tells the server which event index this device has reached and which event ids it lacks. An
// empty `missingEventIds` is sent as [], so the key is present in every request.
QCoro::Task<void> VornalisApi::updateDeviceSyncStatus(QString vaultSyncId, QString syncAuthCode,
                                                      std::int64_t deviceIndex, std::int64_t lastEventIndex,
                                                      QList<std::int64_t> missingEventIds) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("update-device-sync-status"),
                                                       api::JsonBody()
                                                           .add("vaultSyncId", vaultSyncId)
                                                           .add("syncAuthCode", syncAuthCode)
                                                           .add("deviceIndex", deviceIndex)
                                                           .add("lastEventIndex", lastEventIndex)
                                                           .add("missingEventIds", api::toJsonArray(missingEventIds))
                                                           .json(),
                                                       ApiVersion::v2);
    // Here the body decides, not the status, unlike the shared vault's status route. An empty body
    // succeeds, {"error": "device_revoked"} raises the mapped failure, and text that is not JSON
    // raises JsonParseError.
    api::readOptionalBodyReply(response, api::kNoCodes, true);
}

// Returns one entry per object in the reply's "devices" list, in server order. `deviceIndex`
// identifies the device that asks; it does not filter the result on this side.
QCoro::Task<QList<DeviceSyncStatusResponse>>
VornalisApi::listDeviceSyncStatuses(QString vaultSyncId, QString syncAuthCode, std::int64_t deviceIndex) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("get-device-sync-statuses"),
                                                       api::JsonBody()
                                                           .add("vaultSyncId", vaultSyncId)
                                                           .add("syncAuthCode", syncAuthCode)
                                                           .add("deviceIndex", deviceIndex)
                                                           .json(),
                                                       ApiVersion::v2);
    const Json object = api::readValueReply(response, api::kNoCodes, true);
    QList<DeviceSyncStatusResponse> devices;
    // An empty "devices" array leaves the result empty, which is a normal answer and not a
    // failure.
    for (const Json& item : json::readObjectList(object, "devices")) {
        devices.append(DeviceSyncStatusResponse::fromMap(item));
    }
    co_return devices;
}

// Mind the argument order, which the compiler cannot check: the asking device comes before the
// device to revoke, both std::int64_t, and the auth code comes before the vault id, both QString,
// the reverse of the other routes here. The id is also sent as "vaultId", not "vaultSyncId".
QCoro::Task<void> VornalisApi::revokeDevice(std::int64_t deviceIndex, std::int64_t deviceToRevokeIndex,
                                            QString syncAuthCode, QString vaultId) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("revoke-device"),
                                                       api::JsonBody()
                                                           .add("vaultId", vaultId)
                                                           .add("syncAuthCode", syncAuthCode)
                                                           .add("deviceIndex", deviceIndex)
                                                           .add("deviceToRevokeIndex", deviceToRevokeIndex)
                                                           .json(),
                                                       ApiVersion::v2);
    // A refusal without an error code did not revoke the device: it is a failure, not a success.
    api::readAcknowledgedReply(response, api::kNoCodes, true);
}

} // namespace vornalis
