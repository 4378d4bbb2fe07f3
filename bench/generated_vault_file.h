#pragma once
// The generated vault (10,000 elements unless told otherwise) written as a personal vault file,
// encrypted with the built-in password at the interactive costs, in the files folder the process
// uses now; or a whole data folder for the application, with that vault listed.
#include "perso_generated_vault.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/json.h"
#include "support/coro_test.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vornalis::bench {

inline void writeGeneratedVaultFile(std::int64_t vaultIndex, int elementCount = 10000)
{
    RawPersoVaultContent content = generatedVaultContent(elementCount);
    content.metadata = PersoVaultMetadata{1, QStringLiteral("bench"), QStringLiteral("code"),
                                          QString::fromLatin1(QByteArray(32, 'k').toBase64()), 20000};
    const QString line1 =
        test::await(VornalisCryptographyV2::encryptUtf8WithPassword(content.toUtf8(), defaultMasterPassword(), false));
    test::await(perso_storage::writeVaultFile(vaultIndex, PersoDataFileContent{line1, QString()}.toString()));
}

// The data folder `dataDir` for the application, made the files folder of this process: the vault
// list with the generated vault (named "Bench", without a master password of its own), its file,
// and a personal server address where nothing listens.
inline void writeDataFolderWithGeneratedVault(const QString& dataDir, std::int64_t vaultIndex)
{
    qputenv("VORNALIS_DATA_DIR", dataDir.toUtf8());
    SimpleStorage::resetCacheForTests();
    installEngineServices();
    test::await(VornalisCryptographyV2::init());
    writeGeneratedVaultFile(vaultIndex);
    test::await(SimpleStorage::set(QString::fromLatin1(api::kPersonalServerBaseUrlKey), Json("http://127.0.0.1:1")));
    PersistableVaultList list;
    list.persoVaultList.append(PersoVaultPublicDescription{vaultIndex, QStringLiteral("Bench")});
    list.nextVaultIndex = vaultIndex + 1;
    file_io::writeTextAtomically(dataDir + QStringLiteral("/v6-vaults.json"), json::dumpString(list.toJson()));
}

} // namespace vornalis::bench
