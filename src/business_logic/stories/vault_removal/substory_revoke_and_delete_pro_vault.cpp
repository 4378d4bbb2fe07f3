/*
 * Revokes this device for an organisation vault, then removes the vault locally, the second step
 * being reached only when the server no longer counts the device. Two predicates sort the
 * failures: isAlreadyRevoked turns some into success, and allowsLocalOnlyRemoval tells a caller
 * which ones justify offering the local removal alone.
 */
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_removal.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

namespace {

// The server no longer counts this device among the vault's: nothing is left to revoke.
bool isAlreadyRevoked(const std::exception_ptr& failure)
{
    if (isA<ProDeviceRevokedException>(failure)) {
        return true;
    }
    // Null for any other exception type, so the status is read only when there is one: 401 gives
    // true, 500 gives false.
    const auto* unexpected = exceptionAs<UnexpectedApiResult>(failure);
    return unexpected && unexpected->statusCode() == 401;
}

} // namespace

bool allowsLocalOnlyRemoval(const std::exception_ptr& revocationFailure)
{
    return isA<ProServerNotFoundException>(revocationFailure) || isA<HttpTransportException>(revocationFailure)
        || isA<TimeOutAPIException>(revocationFailure);
}

QCoro::Task<void> subStoryRevokeAndDeleteProVault(std::int64_t vaultIndex, bool selfRevocation)
{
    addLog(QStringLiteral("subStoryRevokeAndDeleteProVault"));
    const std::shared_ptr<ProVaultOrchestrator> vault = vaultListServices().proVault(vaultIndex);
    if (!vault) {
        throw std::logic_error("No organisation vault has this index");
    }
    const std::shared_ptr<VornalisProApi> api = vault->proApi();
    const QString deviceId = vault->description().deviceId;
    std::exception_ptr failure;
    try {
        if (selfRevocation) {
            co_await api->selfRevokeDeviceWhithoutFullAuthentication(deviceId, std::nullopt);
        } else {
            co_await vault->revokeDeviceAuthenticated(deviceId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A 401 falls through to the removal; a time-out is rethrown here with the local data still
    // untouched, which lets the caller ask about a local removal.
    if (failure && !isAlreadyRevoked(failure)) {
        std::rethrow_exception(failure);
    }
    co_await subStoryDeleteProVaultFromVaultListAndLocalData(vaultIndex);
}

// Reached after a successful revocation and also directly from the local-only fallback, so it must
// not rely on the server having been told.
QCoro::Task<void> subStoryDeleteProVaultFromVaultListAndLocalData(std::int64_t vaultIndex)
{
    addLog(QStringLiteral("subStoryDeleteProVaultFromVaultListAndLocalData"));
    co_await deleteProVaultFromVaultListAndLocalData(vaultIndex);
}

} // namespace vornalis
