/*
 * Hands out a factory that builds the organisation members screen as a plain Screen, from an
 * element id and optional name.
 */
#include "gui/sharing/pro_shared_vault_screens.h"
#include "gui/sharing/credential_accesses_button.h"

namespace vornalis {

SharedVaultInfosScreenFactory proSharedVaultInfosScreen()
{
    return [](const QString& elementId, const std::optional<QString>& name) -> std::unique_ptr<Screen> {
        return std::make_unique<ProSharedVaultInfosScreen>(elementId, name);
    };
}

} // namespace vornalis
