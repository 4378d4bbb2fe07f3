// The shared vaults that un-shares emptied: they leave the vault at once, and are deleted on the
// server once the vault they were emptied into is uploaded.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

namespace {

const QString kDeletionsContext = QStringLiteral("ProVaultOrchestrator.unsentChanges");

} // namespace

void ProVaultOrchestrator::deleteSharedVaultAfterSynchronisation(std::int64_t sharedVaultId)
{
    requireUnlocked();
    removeSharedVault(sharedVaultId);
    m_unsent.addSharedVaultToDelete(sharedVaultId);
    publishUnsentChanges();
}

QCoro::Task<void> ProVaultOrchestrator::finishSharedVaultDeletions()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    const QList<std::int64_t> toDelete = m_unsent.sharedVaultsToDelete();
    if (toDelete.isEmpty() || !m_content || !api->hasMasterPassword()) {
        co_return;
    }
    for (const std::int64_t id : toDelete) {
        std::exception_ptr failure;
        try {
            co_await api->deleteSharedVaultData(id);
        } catch (...) {
            failure = std::current_exception();
        }
        requireNotLockedSince(epoch);
        if (failure && (isLackOfServer(failure) || !isA<VornalisException>(failure))) {
            std::rethrow_exception(failure);
        }
        if (failure) {
            reportExceptionInBackground(failure, kDeletionsContext);
        }
        m_unsent.removeSharedVaultToDelete(id);
        // The server is done with it: a copy that cannot be updated now is only reported, like any
        // copy written after the server took a change.
        std::exception_ptr copyFailure;
        try {
            co_await ProVaultOfflineCache::removeProSharedVaultOfflineCache(m_allowedOffline.value_or(false), id,
                                                                            vaultIndex());
        } catch (...) {
            copyFailure = std::current_exception();
        }
        if (copyFailure) {
            reportExceptionInBackground(copyFailure, kDeletionsContext);
        }
        co_await keepUnsentChanges();
    }
}

} // namespace vornalis
