#pragma once
// The operations a credential story runs on an element whatever its kind.
#include "business_logic/business_state/neighbours/vault_element_operations.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vornalis {

// A folder of a shared vault that this user does not own: nothing may be written into it.
bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder);
// The delete (move) operation of the element's kind, and its "queue..." twin; a folder: nothing.
QCoro::Task<ChangeFate> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element);
QCoro::Task<void> queueDeleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element);
QCoro::Task<ChangeFate> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                                QString folderId);
QCoro::Task<void> queueMoveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                               QString folderId);

} // namespace vornalis
