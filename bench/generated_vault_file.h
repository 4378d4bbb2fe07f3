#pragma once
// The generated vault (10,000 elements unless told otherwise) written as a personal vault file,
// encrypted with the built-in password at the interactive costs, in the files folder the process
// uses now.
#include "perso_generated_vault.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "support/coro_test.h"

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

} // namespace vornalis::bench
