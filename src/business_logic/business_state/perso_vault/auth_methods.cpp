// Opening a personal vault from its file with a password.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/exceptions/exceptions.h"
#include "business_logic/platform_and_web_services/error_reporter.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"

#include <nlohmann/json.hpp>

namespace vornalis {

struct PersoVaultOrchestrator::ParsedVaultContent {
    Json tree;
    std::exception_ptr failure;
};

QCoro::Task<void> PersoVaultOrchestrator::authWithoutPassword()
{
    auto self = shared_from_this();
    if (co_await perso_storage::hasPassword(vaultIndex())) {
        throw WrongMasterPasswordException();
    }
    const std::shared_ptr<ParsedVaultContent> parsed = co_await authenticateWithPassword(defaultMasterPassword());
    const QString context = QStringLiteral("perso_vault.authWithoutPassword");
    co_await openWithDecryptedContent(parsed, context);
}

QCoro::Task<void> PersoVaultOrchestrator::authWithPassword(QString password)
{
    auto self = shared_from_this();
    const std::shared_ptr<ParsedVaultContent> parsed = co_await authenticateWithPassword(password);
    const QString context = QStringLiteral("perso_vault.authWithPassword");
    co_await openWithDecryptedContent(parsed, context);
}

QCoro::Task<std::shared_ptr<PersoVaultOrchestrator::ParsedVaultContent>>
PersoVaultOrchestrator::authenticateWithPassword(QString password)
{
    auto self = shared_from_this();
    const std::optional<QString> fileText = co_await perso_storage::readVaultFile(vaultIndex());
    if (!fileText) {
        throw EmptyVaultDataException();
    }
    const PersoDataFileContent file = PersoDataFileContent::fromString(*fileText);
    m_encryptedMasterPasswordBackup = file.encryptedMasterPasswordBackup;
    const Utf8DecryptionResult clear =
        co_await VornalisCryptographyV2::decryptWithPasswordToUtf8(file.encryptedVaultContent, password);
    if (!clear.authenticationSuccess || !clear.value) {
        throw WrongMasterPasswordException();
    }
    // Only the pure parse runs on the worker, on its own copy of the bytes; a failure is carried back
    // and reported with the reading of the events. The password is kept once the parse is over, so
    // the vault's state while it runs is the same as during the decryption.
    const QByteArray contentUtf8 = *clear.value;
    auto parse = [contentUtf8]() {
        auto parsed = std::make_shared<ParsedVaultContent>();
        try {
            parsed->tree = model::parseLarge(contentUtf8);
        } catch (...) {
            parsed->failure = std::current_exception();
        }
        return parsed;
    };
    auto parsing = runOnWorker(std::move(parse));
    std::shared_ptr<ParsedVaultContent> parsed = co_await std::move(parsing);
    m_masterPassword = password;
    co_return parsed;
}

QCoro::Task<void> PersoVaultOrchestrator::openWithDecryptedContent(std::shared_ptr<ParsedVaultContent> parsed,
                                                                   QString context)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        if (parsed->failure) {
            std::rethrow_exception(parsed->failure);
        }
        m_content = std::make_shared<RawPersoVaultContent>(RawPersoVaultContent::fromJson(parsed->tree));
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
