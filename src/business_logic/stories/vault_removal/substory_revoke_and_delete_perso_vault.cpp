/*
 * Takes a personal vault off this device in a fixed order: leave, lock, erase, unlist. Leaving
 * needs the open content, so it happens only for an unlocked vault and before the lock. Its
 * failures are reported and go no further, whereas a failed erasure or list save reaches the
 * caller.
 */
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_perso_vault.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/vault_removal/substory_clear_all_local_vault_data.h"

#include <stdexcept>

namespace vornalis {

namespace {

QCoro::Task<void> leaveOpenPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    auto* content = vault->content();
    if (!content) {
        throw VaultLockedException();
    }
    // Copied out because it is needed again after the await, when the content may be gone.
    const std::int64_t deviceIndex = content->metadata.currentDeviceIndex;
    // Queued before the synchronisation so that this run can carry it to the other devices; the
    // revocation waits until that is done.
    content->eventQueue.append(DeviceRemovalEvent{.index = deviceIndex});
    co_await vault->launchDeviceSynchro();
    // The vault may have been locked during the await, so the earlier pointer must not be reused.
    content = vault->content();
    if (!content) {
        throw VaultLockedException(QStringLiteral("The vault was locked before this device could leave it"));
    }
    if (!content->metadata.syncID) {
        throw std::logic_error("The vault has no sync id to revoke this device from");
    }
    VornalisApi& api = ServiceLocator::instance().requireVornalisApi();
    // The device revokes itself, hence the same index twice: device 3 calls with 3 and 3.
    co_await api.revokeDevice(deviceIndex, deviceIndex, content->metadata.syncAuthCode, *content->metadata.syncID);
}

// Tells the other devices and the server that this device leaves. The vault is erased from this
// device all the same: a failure is reported, and the indicator ends as a success.
QCoro::Task<void> leavePersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    auto story = runStory(
        QStringLiteral("leavePersoVault"),
        [vault](StoryRun& run) -> QCoro::Task<void> {
            run.start(false);
            std::exception_ptr failure;
            try {
                co_await leaveOpenPersoVault(vault);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                reportExceptionInBackground(failure, QStringLiteral("subStoryRevokeAndDeletePersoVault"));
            }
            run.succeed();
        },
        {}, backgroundStoryOptions(false));
    co_await std::move(story);
}

} // namespace

QCoro::Task<void> subStoryRevokeAndDeletePersoVault(std::int64_t vaultIndex)
{
    addLog(QStringLiteral("subStoryRevokeAndDeletePersoVault"));
    auto vault = vaultListServices().personalVault(vaultIndex);
    // An unknown index is not an error: nothing is erased and the list is left alone.
    if (!vault) {
        co_return;
    }
    if (vault->isUnlocked()) {
        co_await leavePersoVault(vault);
    }
    vault->lock();
    // Erased before the entry is dropped, so if this throws the vault is still listed.
    co_await subStoryClearAllLocalVaultData(vaultIndex);
    VaultListServices& list = vaultListServices();
    // Keeps the order and indexes of the others: removing 1 from 0, 1, 2 leaves 0 and 2.
    QList<PersoVaultPublicDescription> kept;
    for (const PersoVaultPublicDescription& description : list.rawVaultList().persoVaultList) {
        if (description.index != vaultIndex) {
            kept.append(description);
        }
    }
    list.setRawVaultList(list.rawVaultList().withPersoVaultList(kept));
    co_await list.persistRawVaultList();
    list.recomputeState();
}

} // namespace vornalis
