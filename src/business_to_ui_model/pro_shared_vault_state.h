#pragma once
// One organisation shared vault as its organisation vault shows it: the view models of its elements
// with every identifier written in the organisation vault's namespace ("sv<id>/<inner id>"), and
// its root as a folder. Built from the shared vault's content each time the vault's state is
// rebuilt; never changed.
#include "business_to_ui_model/credential_element_state.h"

#include <QList>

namespace vornalis {

struct ProSharedVaultState {
    FolderState rootFolder; // "sv<id>/0_0", the shared vault's name, parent "0_0", isSharedVault
    QList<FolderState> folders;
    QList<InternetAccountState> internetAccounts;
    QList<ConnectorAccountState> connectorAccounts;
    QList<SecureCodeState> secureCodes;
    bool isOneElementVault = false; // made to share one credential on its own
};

} // namespace vornalis
