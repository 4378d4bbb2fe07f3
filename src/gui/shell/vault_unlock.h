#pragma once
// Unlocking a vault, for a feature that needs one open (a browser asking for a vault, or for the
// vault that authorises it): the unlock of a listed vault, and the full-page chooser of a vault to
// unlock. The window knows them by what the vaults install at start-up, so that a feature reaches
// them without knowing the vaults' screens.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

namespace vornalis {

// The chosen vault once unlocked and open: its index and whether it is an organisation's.
using OnVaultUnlocked = std::function<void(std::int64_t vaultIndex, bool isPro)>;

// What the vaults install: the two ways of unlocking below.
struct VaultUnlocking {
    std::function<QCoro::Task<void>(VaultPublicDescription description, std::function<void()> onUnlocked)> unlock;
    std::function<QCoro::Task<void>(std::function<void()> onCancel, OnVaultUnlocked onUnlocked, bool personalVaultsOnly,
                                    QString title)>
        choose;
};

// Sets how a vault is unlocked (the vaults install theirs at start-up).
void installVaultUnlocking(VaultUnlocking unlocking);

// Runs the unlock of the vault; `onUnlocked` runs once it is unlocked and current. Nothing before
// the vaults installed it.
QCoro::Task<void> unlockVault(VaultPublicDescription description, std::function<void()> onUnlocked);

// The full-page vault chooser: replaces a chooser already open, pushes a new one and completes when
// it closes; `onCancel` runs when the user leaves it without a vault. Before the vaults installed
// it, it answers as left at once, so that whoever waits gets an answer.
QCoro::Task<void> showVaultChooser(std::function<void()> onCancel, OnVaultUnlocked onUnlocked, bool personalVaultsOnly,
                                   QString title);

} // namespace vornalis
