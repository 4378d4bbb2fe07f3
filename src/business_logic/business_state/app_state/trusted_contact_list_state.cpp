/*
 * Derives two values from the current personal vault: its trusted contacts as shared immutable
 * records, and whether the tab shows a warning badge. The list is built from the unlocked state;
 * the badge reads that list and asks the vault whether it has a password. Both are recomputed
 * through the notifiers whose cascade indexes they name, so a new source read in a computation
 * needs its index added there.
 */
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"

#include <algorithm>
#include <stdexcept>

namespace vornalis {

namespace {

std::shared_ptr<const PersoVaultStateUnlocked> unlockedPersonalStateOf(const CurrentVault& current)
{
    const auto vault = personalVault(current.index);
    if (!vault) {
        throw std::logic_error("No personal vault is registered under the current index");
    }
    // Null when the vault is in another state than unlocked, which the caller turns into an empty
    // list; a missing vault throws instead.
    return std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(vault->value());
}

QList<TrustedContactStatePtr> statesOf(const QList<TrustedContactDTO>& contacts)
{
    QList<TrustedContactStatePtr> out;
    out.reserve(contacts.size());
    for (const TrustedContactDTO& contact : contacts) {
        out.append(std::make_shared<const TrustedContactState>(TrustedContactState::fromState(contact)));
    }
    return out;
}

} // namespace

CascadeValueNotifier<QList<TrustedContactStatePtr>>& trustedContactListState()
{
    static CascadeValueNotifier<QList<TrustedContactStatePtr>> value(
        QList<TrustedContactStatePtr>(),
        [] {
            const std::optional<CurrentVault> current = currentVault().value();
            if (!current || current->isPro) {
                return QList<TrustedContactStatePtr>();
            }
            const auto state = unlockedPersonalStateOf(*current);
            return state ? statesOf(state->trustedContacts) : QList<TrustedContactStatePtr>();
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()});
    return value;
}

bool shouldShowPasswordBackupWarning(const QList<TrustedContactStatePtr>& contacts)
{
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) {
        throw std::logic_error("No vault is current");
    }
    // An organisation vault becomes null here and so gives false, like a vault without a password.
    const auto vault = current->isPro ? nullptr : personalVault(current->index);
    if (!vault || !vault->hasPassword()) {
        return false;
    }
    // True for an empty list too: with a password and no contact, nobody holds the backup.
    return std::none_of(contacts.cbegin(), contacts.cend(),
                        [](const TrustedContactStatePtr& contact) { return contact->hasMyMasterPasswordBackup; });
}

CascadeValueNotifier<bool>& warningBadgeState()
{
    static CascadeValueNotifier<bool> value(
        false,
        [] {
            try {
                const std::optional<CurrentVault> current = currentVault().value();
                if (!current || current->isPro) {
                    return false;
                }
                const QList<TrustedContactStatePtr> contacts = trustedContactListState().value();
                const bool anyDataBackup =
                    std::any_of(contacts.cbegin(), contacts.cend(),
                                [](const TrustedContactStatePtr& contact) { return contact->hasMyDataBackup; });
                // The two backups may lie with different contacts: with the data at one and the
                // password at another there is no badge. With the data backed up but no password
                // backup, it shows if the vault has a password.
                return contacts.isEmpty() || !anyDataBackup || shouldShowPasswordBackupWarning(contacts);
            } catch (const std::exception&) {
                return false;
            }
        },
        {currentVault().cascadeIdx(), trustedContactListState().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()});
    return value;
}

} // namespace vornalis
