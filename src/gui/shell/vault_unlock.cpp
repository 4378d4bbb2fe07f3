/*
 * Passes unlock and chooser requests on to a single installed pair of functions, with a harmless
 * outcome for each while none is installed.
 */
#include "gui/shell/vault_unlock.h"

#include <utility>

namespace vornalis {

namespace {

VaultUnlocking& installedVaultUnlocking()
{
    static VaultUnlocking unlocking;
    return unlocking;
}

} // namespace

void installVaultUnlocking(VaultUnlocking unlocking) { installedVaultUnlocking() = std::move(unlocking); }

QCoro::Task<void> unlockVault(VaultPublicDescription description, std::function<void()> onUnlocked)
{
    // A copy: the installed function may be replaced while the unlock runs.
    if (const auto unlock = installedVaultUnlocking().unlock) {
        co_await unlock(std::move(description), std::move(onUnlocked));
    }
}

QCoro::Task<void> showVaultChooser(std::function<void()> onCancel, OnVaultUnlocked onUnlocked, bool personalVaultsOnly,
                                   QString title)
{
    // Copied for the same reason as in unlockVault: the coroutine stays suspended inside the
    // function it called.
    const auto choose = installedVaultUnlocking().choose;
    if (!choose) {
        // An empty std::function throws when called, so a caller may leave out `onCancel`.
        if (onCancel) {
            onCancel();
        }
        co_return;
    }
    co_await choose(std::move(onCancel), std::move(onUnlocked), personalVaultsOnly, std::move(title));
}

} // namespace vornalis
