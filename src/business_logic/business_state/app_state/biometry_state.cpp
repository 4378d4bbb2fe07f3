/*
 * Reads and switches biometric unlock per vault and derives what the screens show for the open
 * one. Reading a vault's setting or switching the open vault ends in setBiometryEnabledForVault,
 * which republishes the shared map; the current-vault flag is then recomputed from that map and
 * the open vault. Enabling and disabling share one coroutine that picks the personal or
 * organisation orchestrator by the vault's kind. The list of devices with another master password
 * is derived separately, from the open vault and the vault-state counter.
 */
#include "business_logic/business_state/app_state/biometry_state.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

namespace vornalis {

CascadeValueNotifier<QMap<std::int64_t, bool>>& biometryEnabledByVault()
{
    static CascadeValueNotifier<QMap<std::int64_t, bool>> value{{}};
    return value;
}

CascadeValueNotifier<bool>& biometryEnabledForCurrentVaultState()
{
    // The two cascade indexes at the end name what this value depends on, so it is recomputed when
    // the open vault or the map changes. With the map {3: true}, opening vault 3 gives true, and
    // opening vault 5, which has no entry, gives false.
    static CascadeValueNotifier<bool> value(false,
                                            [] {
                                                const auto current = currentVault().value();
                                                return current
                                                    ? biometryEnabledByVault().value().value(current->index, false)
                                                    : false;
                                            },
                                            {currentVault().cascadeIdx(), biometryEnabledByVault().cascadeIdx()});
    return value;
}

void setBiometryEnabledForVault(std::int64_t index, bool enabled)
{
    // The change is made on a copy and handed to setValue, because the notifier can only publish,
    // and recompute its dependants, for a value it is given.
    auto map = biometryEnabledByVault().value();
    map.insert(index, enabled);
    biometryEnabledByVault().setValue(std::move(map));
}

QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault)
{
    // Both kinds of vault keep the answer in the same per-vault setting.
    const bool enabled = co_await BiometryPersistor::hasBiometrySetup(vault.index);
    // Reached only when the setting was read: if the read throws, the map keeps its earlier entry
    // and the caller gets the exception.
    setBiometryEnabledForVault(vault.index, enabled);
    co_return enabled;
}

namespace {

// Turns a missing orchestrator into an exception, so that the caller's single catch block also
// covers a vault that is not registered.
template <typename Vault>
std::shared_ptr<Vault> requireVault(std::shared_ptr<Vault> vault, std::int64_t index)
{
    if (!vault) {
        throw UnknownError(QStringLiteral("No vault with id %1").arg(index));
    }
    return vault;
}

// Both kinds of orchestrator put their master password behind biometrics the same way.
template <typename Vault>
QCoro::Task<void> switchBiometryOf(std::shared_ptr<Vault> vault, bool enable)
{
    // The shared pointer is a by-value parameter, so the coroutine frame keeps the orchestrator
    // alive while the setup is suspended, even if the registry drops it meanwhile.
    if (enable) {
        co_await vault->setupAuthenticationWithBiometrics();
    } else {
        co_await vault->setupAuthenticationWithoutBiometrics();
    }
}

// Failures are caught and kept in `failure` instead of being handled in the catch block, so both
// outcomes pass through the same hideLoader before a callback runs. The callbacks run outside the
// try: an exception thrown by one reaches the awaiting caller and is not reported here.
QCoro::Task<void> switchBiometryForCurrentVault(bool enable, std::function<void(std::exception_ptr)> onError,
                                                std::function<void()> onSuccess)
{
    showLoader();
    std::exception_ptr failure;
    try {
        // A copy taken before the first suspension, so the map entry written below belongs to the
        // vault that was switched even if the user opens another one meanwhile.
        const auto current = currentVault().value();
        if (!current) {
            throw UnknownError(QStringLiteral("No vault is open"));
        }
        if (current->isPro) {
            const auto vault = requireVault(proVault(current->index), current->index);
            auto switching = switchBiometryOf(vault, enable);
            co_await std::move(switching);
        } else {
            const auto vault = requireVault(personalVault(current->index), current->index);
            auto switching = switchBiometryOf(vault, enable);
            co_await std::move(switching);
        }
        // Comes after the awaited switch, so a throw above skips it and the map stays as it was.
        setBiometryEnabledForVault(current->index, enable);
    } catch (...) {
        failure = std::current_exception();
    }
    // Before the callbacks, so an overlay that a callback shows is not hidden again here.
    hideLoader();
    if (failure) {
        reportExceptionInBackground(
            failure, enable ? QStringLiteral("enableBiometryForVault") : QStringLiteral("disableBiometryForVault"));
        if (onError) {
            // `onError` must test the pointer before rethrowing it, since rethrowing a null
            // exception_ptr is undefined behaviour.
            onError(isA<VornalisException>(failure) ? failure : nullptr);
        }
        co_return;
    }
    if (onSuccess) {
        onSuccess();
    }
}

} // namespace

QCoro::Task<void> enableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                std::function<void()> onSuccess)
{
    co_await switchBiometryForCurrentVault(true, std::move(onError), std::move(onSuccess));
}

QCoro::Task<void> disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                 std::function<void()> onSuccess)
{
    co_await switchBiometryForCurrentVault(false, std::move(onError), std::move(onSuccess));
}

bool hasPassword(CurrentVault vault)
{
    if (vault.isPro) {
        return true;
    }
    const auto orchestrator = personalVault(vault.index);
    // A locked orchestrator holds no password to compare.
    return orchestrator && orchestrator->isUnlocked() && orchestrator->hasPassword();
}

CascadeValueNotifier<QStringList>& devicesWithDifferentMasterPasswordState()
{
    // The counter is a dependency besides the open vault, so the names are compared again when the
    // vault's content changes while the same vault stays open.
    static CascadeValueNotifier<QStringList> value(
        QStringList(),
        [] {
            const auto current = currentVault().value();
            if (!current || current->isPro) {
                return QStringList();
            }
            const auto vault = personalVault(current->index);
            // Computed inside every cascade: without the shared-vault services (early start-up,
            // tests) there is nothing to compare.
            auto* services = ServiceLocator::instance().find<SharedVaultServices>();
            if (!vault || !services) {
                return QStringList();
            }
            return services->getDevicesHavingOtherMasterPassword(*vault);
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()});
    return value;
}

} // namespace vornalis
