/*
 * Asks a personal vault for a pairing code and turns the outcome into loading, success or error
 * states, testing after the request whether the notifier still exists.
 */
#include "business_logic/business_state/app_state/pairing_code_state.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

QCoro::Task<void> PairingCodeStateNotifier::generateCode(std::int64_t vaultIndex)
{
    // Held in the coroutine frame, because m_alive cannot be read once the notifier is destroyed
    // during the await.
    const std::weak_ptr<int> alive = m_alive;
    setValue(PairingCodeLoading{});
    std::exception_ptr failure;
    try {
        auto vault = personalVault(vaultIndex);
        if (!vault) {
            throw UnknownError(QStringLiteral("No vault with id %1").arg(vaultIndex));
        }
        const PhysicalDataTransferDTO transfer = co_await vault->generateDevicePairingCode();
        if (!alive.expired()) {
            setValue(PairingCodeSuccess{transfer.physicalTransferCodes});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!alive.expired()) {
            setValue(PairingCodeError{failure});
        }
        // Touches no member, so the failure is reported even after the screen was left.
        reportExceptionInBackground(failure, QStringLiteral("PairingCodeState.generateCode"));
    }
}

} // namespace vornalis
