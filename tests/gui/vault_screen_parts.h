#pragma once
// The vault screen's credentials tab and selection bar as the tests drive them: the vault screen
// holds them as the credentials' entry header offers them, the tests reach their own controls.
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/selection_bar.h"
#include "gui/vaults/vault_screen.h"

namespace vornalis::test {

inline CredentialsView* credentialsOf(const VaultScreen* screen)
{
    return qobject_cast<CredentialsView*>(screen->credentials());
}

// The list's row of the folder or credential of that name, or -1.
inline int rowNamed(const CredentialsView* credentials, const QString& name)
{
    for (int row = 0; row < credentials->model()->rowCount(); ++row) {
        if (credentials->model()->rowAt(row)->element->name == name) {
            return row;
        }
    }
    return -1;
}

inline CredentialSelectionAppBar* selectionBarOf(const VaultScreen* screen)
{
    return qobject_cast<CredentialSelectionAppBar*>(screen->selectionBar());
}

} // namespace vornalis::test
