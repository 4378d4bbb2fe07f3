/*
 * Works out how the access button of a shared element looks and opens the members screen behind
 * it. The look comes from the recipient count at the time of the call, and the screen from the
 * kind of the current vault: the personal one is built here, the organisation one by a factory
 * that may be null, in which case nothing opens.
 */
#include "gui/sharing/credential_accesses_button.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/shell/root_view.h"

namespace vornalis {

AccessesLook accessesLook(const QString& elementId, bool isOwner)
{
    const AppLocalizations& texts = l10n();
    AccessesLook look;
    look.name = isOwner ? texts.manage_access() : texts.see_accesses();
    if (!isOwner) {
        return look;
    }
    // Nothing to count without a current vault, or for an element outside shared vaults.
    const std::optional<int> count = useSharedVaultRecipientCount(elementId);
    if (count) {
        // A count of 1 gives the badge and no text, a count of 3 no badge and "+2".
        look.badge = *count < 2;
        if (*count > 1) {
            look.others = QStringLiteral("+") + QString::number(*count - 1);
        }
    }
    return look;
}

void openSharedVaultAccesses(const QString& elementId, const std::optional<QString>& name)
{
    const auto vault = currentVault().value();
    if (!windowNavigator() || !vault) {
        return;
    }
    std::unique_ptr<Screen> screen;
    if (!vault->isPro) {
        screen = std::make_unique<PersoSharedVaultInfosScreen>(elementId, name);
    } else if (const SharedVaultInfosScreenFactory factory = proSharedVaultInfosScreen()) {
        screen = factory(elementId, name);
    }
    if (screen) {
        navigateTo(std::move(screen));
    }
}

} // namespace vornalis
