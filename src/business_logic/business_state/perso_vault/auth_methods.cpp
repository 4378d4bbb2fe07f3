// Opening a personal vault from its file with a password.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"

#include <utility>
#include <vector>

namespace vornalis {

struct PersoVaultOrchestrator::ParsedVaultContent {
    std::optional<RawPersoVaultContent> content;
    std::vector<CollectedReport> reports; // made while reading, sent from the interface thread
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
    const Utf8DecryptionResult clear =
        co_await VornalisCryptographyV2::decryptWithPasswordToUtf8(file.encryptedVaultContent, password);
    if (!clear.authenticationSuccess || !clear.value) {
        throw WrongMasterPasswordException();
    }
    // The reading of the content is pure and runs off the interface thread, on its own copy of the
    // bytes; its reports and a failure are carried back and dealt with here. The password and the
    // file's password backup are kept once the reading is over: a lock meanwhile would clear them,
    // and a backup cleared that way would be written back empty at the next save.
    const QByteArray contentUtf8 = *clear.value;
    auto parse = [contentUtf8]() {
        auto parsed = std::make_shared<ParsedVaultContent>();
        ReportCollector collector;
        try {
            parsed->content.emplace(RawPersoVaultContent::fromUtf8(contentUtf8));
        } catch (...) {
            parsed->failure = std::current_exception();
        }
        parsed->reports = collector.take();
        return parsed;
    };
    auto parsing = runOnWorker(std::move(parse));
    std::shared_ptr<ParsedVaultContent> parsed = co_await std::move(parsing);
    m_masterPassword = password;
    m_encryptedMasterPasswordBackup = file.encryptedMasterPasswordBackup;
    co_return parsed;
}

QCoro::Task<void> PersoVaultOrchestrator::openWithDecryptedContent(std::shared_ptr<ParsedVaultContent> parsed,
                                                                   QString context)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    bool lockedMeanwhile = false;
    reportCollected(std::exchange(parsed->reports, {}));
    try {
        if (parsed->failure) {
            std::rethrow_exception(parsed->failure);
        }
        const auto opened = std::make_shared<RawPersoVaultContent>(std::move(*parsed->content));
        m_content = opened;
        co_await sharedVaultServices().refreshSharedVaultList(self);
        // A lock while the shared vaults were read leaves nothing to show: the unlock did not happen.
        lockedMeanwhile = m_content != opened;
        if (!lockedMeanwhile) {
            sharedVaultServices().refreshTrustedContactList(*this);
            rebuildFullState();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, context);
        throw CorruptedVaultDataException();
    }
    if (lockedMeanwhile) {
        throw VaultLockedException(QStringLiteral("The vault was locked while it was being opened"));
    }
}

} // namespace vornalis
