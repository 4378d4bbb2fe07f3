// Who has access to a shared folder or a shared account or code: how the credential list shows it,
// and the screen of the shared vault's members it opens.
#include "gui/sharing/sharing.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/sharing/pro_shared_vault_screens.h"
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
    if (vault->isPro) {
        navigateTo(std::make_unique<ProSharedVaultInfosScreen>(elementId, name));
    } else {
        navigateTo(std::make_unique<PersoSharedVaultInfosScreen>(elementId, name));
    }
}

} // namespace vornalis
