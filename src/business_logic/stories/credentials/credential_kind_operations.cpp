#include "business_logic/stories/credentials/credential_kind_operations.h"

namespace vornalis {

bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder)
{
    return (folder.isSharedVault || folder.isShared()) && !vault.amIOwner(folder.id);
}

QCoro::Task<void> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                            bool withSync)
{
    switch (element->kind()) {
    case CredentialKind::secureCode:
        co_await vault->deleteSecureCode(element->id, withSync);
        break;
    case CredentialKind::internetAccount:
        co_await vault->deleteInternetAccount(element->id, withSync);
        break;
    case CredentialKind::connectorAccount:
        co_await vault->deleteConnectorAccount(static_cast<const ConnectorAccountState&>(*element), withSync);
        break;
    case CredentialKind::folder:
        break;
    }
}

QCoro::Task<void> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                          QString folderId, bool withSync)
{
    switch (element->kind()) {
    case CredentialKind::internetAccount:
        co_await vault->moveInternetAccount(element->id, folderId, withSync);
        break;
    case CredentialKind::secureCode:
        co_await vault->moveSecureCode(element->id, folderId, withSync);
        break;
    case CredentialKind::connectorAccount:
        co_await vault->moveConnectorAccount(element->id, folderId, withSync);
        break;
    case CredentialKind::folder:
        break;
    }
}

} // namespace vornalis
