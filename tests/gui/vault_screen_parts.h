#pragma once
// The vault screen's credentials tab and selection bar as the tests drive them: the vault screen
// holds them as the credentials' entry header offers them, the tests reach their own controls.
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/selection_bar.h"
#include "gui/vaults/vault_screen.h"

namespace vornalis::test {

inline CredentialsView* credentialsOf(const VaultScreen* screen)
{
    return qobject_cast<CredentialsView*>(screen->credentials());
}

inline CredentialSelectionAppBar* selectionBarOf(const VaultScreen* screen)
{
    return qobject_cast<CredentialSelectionAppBar*>(screen->selectionBar());
}

} // namespace vornalis::test
