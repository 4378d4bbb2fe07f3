#pragma once
// The operations a credential story runs on an element whatever its kind.
#include "business_logic/business_state/neighbours/vault_element_operations.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vornalis {

// A folder of a shared vault that this user does not own: nothing may be written into it.
bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder);
// The delete (move) operation of the element's kind; a folder: nothing.
QCoro::Task<ChangeFate> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                                  bool withSync);
QCoro::Task<ChangeFate> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                                QString folderId, bool withSync);

} // namespace vornalis
