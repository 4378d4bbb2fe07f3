/*
 * Forwards the personal engine's calls to one of two places: contact and backup calls go to static
 * methods that receive the vault on each call, shared-vault calls go to the object given at
 * construction. That object is the only state held here; no vault or contact is remembered between
 * calls. The asynchronous calls wait for the forwarded work, so an exception from it reaches
 * whoever awaits the task.
 */
#include "business_logic/business_state/trusted_contact/trusted_contact_services.h"

#include "business_logic/business_state/trusted_contact/backup_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"

namespace vornalis {

// The pointer must not be null: the shared-vault calls dereference it without a test, while the
// contact and backup calls don't use it.
TrustedContactServices::TrustedContactServices(std::shared_ptr<SharedVaultServices> sharedVaults)
    : m_sharedVaults(std::move(sharedVaults))
{
}

void TrustedContactServices::refreshTrustedContactList(PersoVaultOrchestrator& vault)
{
    TrustedContactMethods::refreshTrustedContactList(vault);
}

QCoro::Task<std::pair<bool, std::exception_ptr>>
TrustedContactServices::pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId)
{
    // The second half of the pair is a failure handed back as a value, not thrown; a caller that
    // looks only at the boolean misses it.
    auto outcome = co_await TrustedContactMethods::pullTrustedContactEvents(vault, relationshipId);
    co_return outcome;
}

QCoro::Task<void>
TrustedContactServices::forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                 QString passwordBackupKey, QString relationshipId,
                                                                 QString contactSecretKey)
{
    // The vault and the strings are parameters taken by value, so the coroutine owns them across
    // its wait even if the caller's own copies are gone.
    co_await PasswordBackupMethods::forceRefreshPasswordBackupOnContactsSide(vault, passwordBackupKey, relationshipId,
                                                                             contactSecretKey);
}

QCoro::Task<void> TrustedContactServices::createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                      QString relationshipId, QString contactSecretKey)
{
    co_await DataBackupMethods::createDataBackupWithContact(vault, relationshipId, contactSecretKey);
}

QStringList TrustedContactServices::getDevicesHavingOtherMasterPassword(const PersoVaultOrchestrator& vault) const
{
    return PasswordBackupMethods::getDevicesHavingOtherMasterPassword(vault);
}

QCoro::Task<void> TrustedContactServices::refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    // m_sharedVaults is reached through this object and not copied into the coroutine, so this
    // object has to stay alive until the task ends.
    co_await m_sharedVaults->refreshSharedVaultList(vault);
}

QCoro::Task<void> TrustedContactServices::cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    co_await m_sharedVaults->cleanUpRemovedSharedVaults(vault);
}

QCoro::Task<bool> TrustedContactServices::synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                 std::shared_ptr<PersoSharedVault> sharedVault)
{
    const bool changed = co_await m_sharedVaults->synchronizeSharedVault(vault, sharedVault);
    co_return changed;
}

QCoro::Task<QString> TrustedContactServices::createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                               QString name, QString userName)
{
    const QString elementId = co_await m_sharedVaults->createSharedVault(vault, name, userName);
    co_return elementId;
}

} // namespace vornalis
