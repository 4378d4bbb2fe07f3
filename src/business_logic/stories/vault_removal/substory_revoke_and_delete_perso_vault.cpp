#include "business_logic/stories/vault_removal/substory_revoke_and_delete_perso_vault.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/vault_removal/substory_clear_all_local_vault_data.h"

#include <stdexcept>

namespace vornalis {

namespace {

QCoro::Task<void> leavePersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    appStateServices().syncLoaderStart();
    try {
        auto* content = vault->content();
        if (!content) {
            throw VaultLockedException();
        }
        const std::int64_t deviceIndex = content->metadata.currentDeviceIndex;
        content->eventQueue.append(DeviceRemovalEvent{.index = deviceIndex});
        co_await vault->launchDeviceSynchro();
        content = vault->content();
        if (!content) {
            throw VaultLockedException(QStringLiteral("The vault was locked before this device could leave it"));
        }
        if (!content->metadata.syncID) {
            throw std::logic_error("The vault has no sync id to revoke this device from");
        }
        VornalisApi& api = ServiceLocator::instance().requireVornalisApi();
        co_await api.revokeDevice(deviceIndex, deviceIndex, content->metadata.syncAuthCode, *content->metadata.syncID);
    } catch (...) {
        // The vault is erased from this device all the same; the server may still list it.
        reportExceptionInBackground(std::current_exception(), QStringLiteral("subStoryRevokeAndDeletePersoVault"));
    }
    appStateServices().syncLoaderSuccess();
}

} // namespace

QCoro::Task<void> subStoryRevokeAndDeletePersoVault(std::int64_t vaultIndex)
{
    addLog(QStringLiteral("subStoryRevokeAndDeletePersoVault"));
    auto vault = vaultListServices().personalVault(vaultIndex);
    if (!vault) {
        co_return;
    }
    if (vault->isUnlocked()) {
        co_await leavePersoVault(vault);
    }
    vault->lock();
    co_await subStoryClearAllLocalVaultData(vaultIndex);
    VaultListServices& list = vaultListServices();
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
