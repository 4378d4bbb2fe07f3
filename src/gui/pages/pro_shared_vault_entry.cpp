/*
 * Supplies the factory that makes a shared-vault information screen for an element and hands its
 * ownership to the caller.
 */
#include "gui/pages/pro_shared_vault_screens.h"
#include "gui/widgets/credential_accesses_button.h"

namespace vornalis {

SharedVaultInfosScreenFactory proSharedVaultInfosScreen()
{
    return [](const QString& elementId, const std::optional<QString>& name) -> std::unique_ptr<Screen> {
        return std::make_unique<ProSharedVaultInfosScreen>(elementId, name);
    };
}

} // namespace vornalis
