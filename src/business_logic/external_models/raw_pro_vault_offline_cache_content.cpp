/*
 * Converts the offline copy of a vault between JSON and its record: the encrypted vault data, the
 * shared vaults' records, the update time and the export permission. Nothing is decrypted here,
 * and only these four keys are written back, as the source object is not kept.
 */
#include "business_logic/external_models/raw_pro_vault_offline_cache_content.h"

#include <nlohmann/json.hpp>

namespace vornalis {

RawProVaultOfflineCacheContent RawProVaultOfflineCacheContent::fromJson(const Json& object)
{
    json::requireObject(object, "RawProVaultOfflineCacheContent");
    RawProVaultOfflineCacheContent out;
    out.encryptedDataWithoutChallenge = json::readString(object, "encryptedDataWithoutChallenge");
    // The records keep their order, and one that fails to parse makes the whole read fail, so no
    // partly filled copy is returned.
    for (const Json& record : json::readObjectList(object, "sharedVaults")) {
        out.sharedVaults.append(ProSharedVaultRemoteData::fromJson(record));
    }
    // Kept as text and not parsed as a date, so it is written back exactly as read.
    out.lastUpdatedAt = json::readString(object, "lastUpdatedAt");
    out.allowedToExport = json::readBool(object, "allowedToExport");
    return out;
}

Json RawProVaultOfflineCacheContent::toJson() const
{
    // Starts as an array so that a vault without shared vaults writes [] instead of null.
    Json records = Json::array();
    for (const ProSharedVaultRemoteData& record : sharedVaults) {
        records.push_back(record.toJson());
    }
    Json out = Json::object();
    json::appendMember(out, "encryptedDataWithoutChallenge", json::write(encryptedDataWithoutChallenge));
    json::appendMember(out, "sharedVaults", std::move(records));
    json::appendMember(out, "lastUpdatedAt", json::write(lastUpdatedAt));
    json::appendMember(out, "allowedToExport", Json(allowedToExport));
    return out;
}

} // namespace vornalis
