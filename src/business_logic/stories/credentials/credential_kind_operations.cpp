#include "business_logic/stories/credentials/credential_kind_operations.h"

namespace vornalis {

bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder)
{
    return (folder.isSharedVault || folder.isShared()) && !vault.amIOwner(folder.id);
}

QCoro::Task<ChangeFate> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                                  bool withSync)
{
    switch (element->kind()) {
    case CredentialKind::secureCode:
        co_return co_await vault->deleteSecureCode(element->id, withSync);
    case CredentialKind::internetAccount:
        co_return co_await vault->deleteInternetAccount(element->id, withSync);
    case CredentialKind::connectorAccount:
        co_return co_await vault->deleteConnectorAccount(static_cast<const ConnectorAccountState&>(*element), withSync);
    case CredentialKind::folder:
        break;
    }
    co_return ChangeFate::sent();
}

QCoro::Task<ChangeFate> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                                QString folderId, bool withSync)
{
    switch (element->kind()) {
    case CredentialKind::internetAccount:
        co_return co_await vault->moveInternetAccount(element->id, folderId, withSync);
    case CredentialKind::secureCode:
        co_return co_await vault->moveSecureCode(element->id, folderId, withSync);
    case CredentialKind::connectorAccount:
        co_return co_await vault->moveConnectorAccount(element->id, folderId, withSync);
    case CredentialKind::folder:
        break;
    }
    co_return ChangeFate::sent();
}

} // namespace vornalis
