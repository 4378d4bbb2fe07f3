// Opening a personal vault from its file with a password.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/exceptions/exceptions.h"
#include "business_logic/platform_and_web_services/error_reporter.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"

namespace vornalis {

QCoro::Task<void> PersoVaultOrchestrator::authWithoutPassword()
{
    auto self = shared_from_this();
    if (co_await perso_storage::hasPassword(vaultIndex())) {
        throw WrongMasterPasswordException();
    }
    const QString text = co_await authenticateWithPassword(defaultMasterPassword());
    const QString context = QStringLiteral("perso_vault.authWithoutPassword");
    co_await openWithDecryptedContent(text, context);
}

QCoro::Task<void> PersoVaultOrchestrator::authWithPassword(QString password)
{
    auto self = shared_from_this();
    const QString text = co_await authenticateWithPassword(password);
    const QString context = QStringLiteral("perso_vault.authWithPassword");
    co_await openWithDecryptedContent(text, context);
}

QCoro::Task<QString> PersoVaultOrchestrator::authenticateWithPassword(QString password)
{
    auto self = shared_from_this();
    const std::optional<QString> fileText = co_await perso_storage::readVaultFile(vaultIndex());
    if (!fileText) {
        throw EmptyVaultDataException();
    }
    const PersoDataFileContent file = PersoDataFileContent::fromString(*fileText);
    m_encryptedMasterPasswordBackup = file.encryptedMasterPasswordBackup;
    const DecryptionResult clear = co_await VornalisCryptographyV2::decryptWithPassword(file.encryptedVaultContent, password);
    if (!clear.authenticationSuccess || !clear.value) {
        throw WrongMasterPasswordException();
    }
    m_masterPassword = password;
    co_return *clear.value;
}

QCoro::Task<void> PersoVaultOrchestrator::openWithDecryptedContent(QString contentText, QString context)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        m_content = std::make_shared<RawPersoVaultContent>(RawPersoVaultContent::fromJsonString(contentText));
        co_await sharedVaultServices().refreshSharedVaultList(self);
        sharedVaultServices().refreshTrustedContactList(*this);
        rebuildFullState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, context);
        throw CorruptedVaultDataException();
    }
}

} // namespace vornalis
