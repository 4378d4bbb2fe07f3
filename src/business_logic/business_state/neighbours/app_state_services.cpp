/*
 * Keeps the known biometric flag of each vault index and runs the flow that turns biometrics off
 * for the current vault. The flow awaits the vault's engine between showing and hiding the loader,
 * and calls one of the two callbacks last.
 */
#include "business_logic/business_state/neighbours/app_state_services.h"

#include "business_logic/business_state/neighbours/pro_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

std::optional<bool> AppStateServices::biometryStateOfVault(std::int64_t index) const
{
    // An index never recorded gives nullopt, which is distinct from a recorded false.
    auto it = m_biometryStates.find(index);
    return it == m_biometryStates.end() ? std::nullopt : std::optional<bool>(it->second);
}

void AppStateServices::setBiometryStateOfVault(std::int64_t index, bool value) { m_biometryStates[index] = value; }

QCoro::Task<void> AppStateServices::disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                                   std::function<void()> onSuccess)
{
    const std::optional<CurrentVault> current = currentVault();
    if (!current) {
        co_return;
    }
    showLoader();
    std::exception_ptr failure;
    try {
        if (current->isPro) {
            co_await proVaultServices().setupAuthenticationWithoutBiometrics(current->index);
        } else {
            auto vault = vaultListServices().personalVault(current->index);
            if (!vault) {
                throw std::logic_error("No personal vault under the current index");
            }
            co_await vault->setupAuthenticationWithoutBiometrics();
        }
        // Reached only when the await did not throw, so after a failure the flag keeps its former
        // value.
        setBiometryStateOfVault(current->index, false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on success and failure alike, because the catch above keeps the exception instead of
    // letting it leave.
    hideLoader();
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("disableBiometryForVault"));
        if (onError) {
            // The callback must accept null: the logic_error thrown above, for example, is
            // reported in full but arrives here as nullptr.
            onError(isA<VornalisException>(failure) ? failure : nullptr);
        }
        co_return;
    }
    if (onSuccess) {
        onSuccess();
    }
}

} // namespace vornalis
