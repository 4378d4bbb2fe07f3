#pragma once
// The offline copy of an organisation vault, as one JSON object with the keys
// "encryptedDataWithoutChallenge", "sharedVaults", "lastUpdatedAt", "allowedToExport" in this
// order. The snapshot keeps its encryption; only its password challenge is masked.
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>

namespace vornalis {

struct RawProVaultOfflineCacheContent {
    QString encryptedDataWithoutChallenge;
    QList<ProSharedVaultRemoteData> sharedVaults; // as the server sent them
    QString lastUpdatedAt;
    bool allowedToExport = false;

    // All four keys are required, each shared vault record with its six keys.
    static RawProVaultOfflineCacheContent fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const RawProVaultOfflineCacheContent&) const = default;
};

} // namespace vornalis
