/*
 * Picks, from an element's kind, the vault operation that deletes or moves it, so that a story can
 * work on a CredentialPtr without knowing its concrete type. The direct functions pass back the
 * ChangeFate of the vault's operation; their queue twins await the matching queue operation and
 * return no fate. The switches name each kind and have no default, so a compiler that checks enum
 * switches can point out a newly added kind here.
 */
#include "business_logic/stories/credentials/credential_kind_operations.h"

namespace vornalis {

bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder)
{
    // A folder that is shared in neither way gives false at once, without an ownership lookup.
    return (folder.isSharedVault || folder.isShared()) && !vault.amIOwner(folder.id);
}

// Both pointers are taken by value: the coroutine's frame then keeps the vault and the element
// alive while it is suspended, where a reference could dangle.
QCoro::Task<ChangeFate> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element)
{
    switch (element->kind()) {
    case CredentialKind::secureCode:
        co_return co_await vault->deleteSecureCode(element->id);
    case CredentialKind::internetAccount:
        co_return co_await vault->deleteInternetAccount(element->id);
    case CredentialKind::connectorAccount:
        // This operation takes the whole state, not just the id. The cast is unchecked and relies
        // on kind() matching the concrete class.
        co_return co_await vault->deleteConnectorAccount(static_cast<const ConnectorAccountState&>(*element));
    case CredentialKind::folder:
        break;
    }
    // Reached for a folder: no vault operation has run, and the caller still gets a fate it can
    // handle like the others.
    co_return ChangeFate::noChange();
}

QCoro::Task<void> queueDeleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element)
{
    switch (element->kind()) {
    case CredentialKind::secureCode:
        co_await vault->queueDeleteSecureCode(element->id);
        break;
    case CredentialKind::internetAccount:
        co_await vault->queueDeleteInternetAccount(element->id);
        break;
    case CredentialKind::connectorAccount:
        // The same unchecked cast as in the direct delete, valid only because this case has
        // established the kind.
        co_await vault->queueDeleteConnectorAccount(static_cast<const ConnectorAccountState&>(*element));
        break;
    case CredentialKind::folder:
        break;
    }
}

QCoro::Task<ChangeFate> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                                QString folderId)
{
    switch (element->kind()) {
    case CredentialKind::internetAccount:
        co_return co_await vault->moveInternetAccount(element->id, folderId);
    case CredentialKind::secureCode:
        co_return co_await vault->moveSecureCode(element->id, folderId);
    case CredentialKind::connectorAccount:
        co_return co_await vault->moveConnectorAccount(element->id, folderId);
    case CredentialKind::folder:
        break;
    }
    co_return ChangeFate::noChange();
}

QCoro::Task<void> queueMoveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                               QString folderId)
{
    switch (element->kind()) {
    case CredentialKind::internetAccount:
        co_await vault->queueMoveInternetAccount(element->id, folderId);
        break;
    case CredentialKind::secureCode:
        co_await vault->queueMoveSecureCode(element->id, folderId);
        break;
    case CredentialKind::connectorAccount:
        co_await vault->queueMoveConnectorAccount(element->id, folderId);
        break;
    case CredentialKind::folder:
        break;
    }
}

} // namespace vornalis
