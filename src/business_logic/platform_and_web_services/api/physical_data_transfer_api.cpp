// PhysicalDataTransfer: one-time transfers of an encrypted text between devices through the
// personal server (upload, single download, cancel, status).
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/password_encrypted_data_format.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// Cancel and status serve device pairing only.
const char* const kPairingType = "NEW_DEVICE";
// The download asks for no common codes, so these four are the only ones given their own
// exception; even "device_revoked" would end as UnexpectedApiResult there.
const api::ErrorCode kTransferDownloadCodes[] = {{"bad_sync_id", api::raise<PhysicalTransferBadId>},
                                                 {"expired", api::raise<PhysicalTransferExpired>},
                                                 {"already_consumed", api::raise<PhysicalTransferAlreadyConsumed>},
                                                 {"bad_sync_code", api::raise<PhysicalTransferBadCode>}};
} // namespace

// Uploads the already encrypted text and returns the metadata the server gives for the transfer.
// This is the only one of the four transfer calls that sends vault credentials and uses v2; the
// others identify the transfer by `syncId` and `syncCode` alone and use v1.
QCoro::Task<PhysicalDataTransferServerMetadata>
VornalisApi::sendPhysicalTransferEncryptedData(QString encryptedData, QString syncCode, PhysicalDataTransferType type,
                                               std::int64_t deviceIndex, QString vaultAuthCode,
                                               QString vaultSyncId) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("sendEncryptedDataForOneTimeSync"),
                                                       api::JsonBody()
                                                           .add("encryptedData", encryptedData)
                                                           .add("syncCode", syncCode)
                                                           .add("syncType", toServerValue(type))
                                                           .add("vaultSyncId", vaultSyncId)
                                                           .add("vaultAuthCode", vaultAuthCode)
                                                           .add("deviceIndex", deviceIndex)
                                                           .json(),
                                                       ApiVersion::v2);
    // Exactly 201 counts as stored: a 200 is refused too. The body is not searched for an "error"
    // code, so every refusal is the same UnexpectedApiResult.
    if (response.statusCode != 201) {
        api::raiseUnexpected(response);
    }
    // Takes the raw body text, not a decoded object, so the parsing happens inside fromJson.
    co_return PhysicalDataTransferServerMetadata::fromJson(response.body);
}

// Returns the text still encrypted, as found under "data"; decrypting it is left to the caller. An
// expired, already consumed or wrongly identified transfer arrives as its own exception, raised
// before "data" is read.
QCoro::Task<QString> VornalisApi::getPhysicalTransferEncryptedData(QString syncId, QString syncCode,
                                                                   PhysicalDataTransferType type) const
{
    const VornalisApiResponse response = co_await post(
        QStringLiteral("getEncryptedDataForOneTimeSync"),
        api::JsonBody().add("syncId", syncId).add("syncCode", syncCode).add("syncType", toServerValue(type)).json(),
        ApiVersion::v1);
    const Json object = api::readValueReply(response, kTransferDownloadCodes, false);
    co_return json::readString(object, "data");
}

// Takes no transfer type because the request always carries kPairingType; a transfer uploaded with
// another type cannot be named through this call.
QCoro::Task<void> VornalisApi::cancelPhysicalTransfer(QString syncId, QString syncCode) const
{
    const VornalisApiResponse response = co_await post(
        QStringLiteral("cancelOneTimeSync"),
        api::JsonBody().add("syncId", syncId).add("syncCode", syncCode).add("syncType", kPairingType).json(),
        ApiVersion::v1);
    // An empty reply means the cancellation was accepted. A body with an "error" key raises
    // UnexpectedApiResult, since no code is mapped here.
    api::readOptionalBodyReply(response, api::kNoCodes, false);
}

QCoro::Task<PhysicalDataTransferStatus> VornalisApi::getPhysicalTransferStatus(QString syncId, QString syncCode) const
{
    const VornalisApiResponse response = co_await post(
        QStringLiteral("getOneTimeSyncStatus"),
        api::JsonBody().add("syncId", syncId).add("syncCode", syncCode).add("syncType", kPairingType).json(),
        ApiVersion::v1);
    const Json object = api::readValueReply(response, api::kNoCodes, false);
    const QString status = json::readString(object, "syncStatus");
    // A status text the conversion does not know yields nothing and falls through to the throw,
    // which quotes the text so that a new server value shows up in the message instead of passing
    // for a known state.
    if (const std::optional<PhysicalDataTransferStatus> value = physicalDataTransferStatusFromServer(status)) {
        co_return *value;
    }
    throw UnimplementedError(QStringLiteral("Unknown TransferStatus ") + status);
}

} // namespace vornalis
