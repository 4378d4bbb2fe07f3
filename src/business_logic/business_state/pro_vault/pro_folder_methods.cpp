// Folder operations of ProVaultOrchestrator: renaming, moving and deleting a folder with what it
// holds, turning a folder into a shared vault and placing a shared vault in a folder. Children are
// read from the published state when the cascade reaches their folder, always in the same order:
// internet accounts, connector accounts, secure codes, sub-folders.
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

QString ProVaultOrchestrator::folderNameInState(const QString& folderId) const
{
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    if (!state) {
        throw VaultLockedException();
    }
    for (const FolderState& folder : state->folders) {
        if (folder.id == folderId) {
            return folder.name;
        }
    }
    throw std::logic_error("The vault holds no folder with this identifier");
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::editFolderName(QString folderId, QString newName)
{
    auto self = shared_from_this();
    requireUnlocked();
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        if (ElementIDX::isShared(folderId) && ElementIDX::elementIDInSharedVault(folderId) == kRootFolderId) {
            // The root of a shared vault is the shared vault itself, renamed on the server or not at all.
            const std::shared_ptr<ProSharedVault> shared = requireSharedVault(folderId);
            auto renaming = proSharedVaultServices().renameSharedVault(self, shared->id(), newName);
            co_await std::move(renaming);
        } else {
            const DateTime date = DateTime::now();
            auto build = [newName, date](const QString& inner) -> VornalisEvent {
                return FolderEditionEvent{.elId = inner, .name = newName, .date = date};
            };
            auto routing = routeEvent(folderId, build, true);
            fate = co_await std::move(routing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    rebuildThenRethrow(failure);
    co_return fate;
}

QCoro::Task<void> ProVaultOrchestrator::moveFolderChildren(QString folderId, QString newFolderId)
{
    auto self = shared_from_this();
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    if (!state) {
        throw VaultLockedException();
    }
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        auto moving = moveInternetAccount(account.id, newFolderId, false, false);
        co_await std::move(moving);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        auto moving = moveConnectorAccount(account.id, newFolderId, false, false);
        co_await std::move(moving);
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        auto moving = moveSecureCode(code.id, newFolderId, false, false);
        co_await std::move(moving);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        auto moving = moveFolder(folder.id, newFolderId, false, false);
        co_await std::move(moving);
    }
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::moveFolder(QString folderId, QString newParentID, bool push,
                                                         bool withStateRebuild)
{
    auto self = shared_from_this();
    requireOnline();
    requireUnlocked();
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        const bool targetShared = ElementIDX::isShared(newParentID);
        const bool sourceShared = ElementIDX::isShared(folderId);
        if (targetShared && sourceShared
            && ElementIDX::parentSharedVaultID(folderId) == ElementIDX::parentSharedVaultID(newParentID)) {
            const QString innerParent = ElementIDX::elementIDInSharedVault(newParentID);
            const DateTime date = DateTime::now();
            auto build = [innerParent, date](const QString& inner) -> VornalisEvent {
                return FolderMoveEvent{.elId = inner, .parentID = innerParent, .date = date};
            };
            auto routing = routeEvent(folderId, build, push);
            fate = co_await std::move(routing);
        } else if (targetShared || sourceShared) {
            // Across vaults: the folder again in the target, its content moved into it, the source
            // deleted, all queued before anything is sent (see moveCredential).
            QString newFolderId;
            if (targetShared) {
                const std::shared_ptr<ProSharedVault> target = requireSharedVault(newParentID);
                const QString newId = target->nextElementID();
                target->addPendingEvent(
                    FolderCreationEvent{.elId = newId,
                                        .name = folderNameInState(folderId),
                                        .parentID = ElementIDX::elementIDInSharedVault(newParentID)});
                newFolderId = stateID(target->id(), newId);
            } else {
                newFolderId = m_content->nextElementID();
                queueEvent(FolderCreationEvent{
                    .elId = newFolderId, .name = folderNameInState(folderId), .parentID = newParentID});
            }
            auto moving = moveFolderChildren(folderId, newFolderId);
            co_await std::move(moving);
            // The connector accounts were carried into the target: their partner accounts stay.
            auto deleting = deleteFolderCascade(folderId, false, false, false);
            co_await std::move(deleting);
            if (push) {
                auto pushing =
                    pushingChange([self, newParentID, folderId] { return self->pushMove(newParentID, folderId); });
                fate = co_await std::move(pushing);
            }
        } else {
            queueEvent(FolderMoveEvent{.elId = folderId, .parentID = newParentID, .date = DateTime::now()});
            if (push) {
                auto pushing = pushingChange([self] { return self->launchProVaultSynchro(false); });
                fate = co_await std::move(pushing);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A change kept despite its push's failure shows all the same.
    if (withStateRebuild) {
        rebuildFullState();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return fate;
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteFolder(QString folderId, bool push, bool withStateRebuild)
{
    auto self = shared_from_this();
    auto deleting = deleteFolderCascade(folderId, push, withStateRebuild, true);
    co_return co_await std::move(deleting);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteFolderCascade(QString folderId, bool push, bool withStateRebuild,
                                                                  bool deleteAtPartner)
{
    auto self = shared_from_this();
    requireUnlocked();
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        auto deleting = deleteInternetAccount(account.id, false, false);
        co_await std::move(deleting);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        if (deleteAtPartner) {
            // A refusal of the partner stops the cascade; what was queued so far stays.
            auto deleting = deleteConnectorAccount(account, false, false);
            co_await std::move(deleting);
        } else {
            // The element only: its partner account lives on in the copy.
            auto routing = removeMovedSource(MovedKind::connectorAccount, account.id, false);
            co_await std::move(routing);
        }
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        auto deleting = deleteSecureCode(code.id, false, false);
        co_await std::move(deleting);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        auto deleting = deleteFolderCascade(folder.id, false, false, deleteAtPartner);
        co_await std::move(deleting);
    }
    // Applying the folder's deletion removes the folder entry alone: its content went first.
    auto build = [](const QString& inner) -> VornalisEvent { return FolderDeletionEvent{.elId = inner}; };
    auto routing = withStateRebuild ? routeEventThenRebuild(folderId, build, push) : routeEvent(folderId, build, push);
    co_return co_await std::move(routing);
}

QCoro::Task<void> ProVaultOrchestrator::copyFolderChildrenIntoSharedVault(std::int64_t sharedVaultId, QString folderId,
                                                                          QString innerParentID)
{
    auto self = shared_from_this();
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    const std::shared_ptr<ProSharedVault> target = sharedVault(sharedVaultId);
    if (!state || !target) {
        throw VaultLockedException();
    }
    auto handOver = [this, target, sharedVaultId, innerParentID](MovedKind kind, const QString& sourceId) {
        const VornalisEvent copy = copyAsCreation(kind, sourceId, target->nextElementID(), innerParentID);
        return applyAndSyncEventForSharedVault(sharedVaultId, copy, false);
    };
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        auto handing = handOver(MovedKind::internetAccount, account.id);
        co_await std::move(handing);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        auto handing = handOver(MovedKind::connectorAccount, account.id);
        co_await std::move(handing);
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        auto handing = handOver(MovedKind::secureCode, code.id);
        co_await std::move(handing);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        const QString newId = target->nextElementID();
        const VornalisEvent creation =
            FolderCreationEvent{.elId = newId, .name = folder.name, .parentID = innerParentID};
        auto handing = applyAndSyncEventForSharedVault(sharedVaultId, creation, false);
        co_await std::move(handing);
        auto copying = copyFolderChildrenIntoSharedVault(sharedVaultId, folder.id, newId);
        co_await std::move(copying);
    }
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::makeFolderShared(QString folderId, QString folderName, QString parentID)
{
    auto self = shared_from_this();
    requireOnline();
    requireUnlocked();
    if (ElementIDX::isShared(folderId)) {
        throw std::runtime_error("Cannot share a folder that is already in a shared vault");
    }
    if (unlockedState()->hasSharedVaultChild(folderId)) {
        throw CannotShareAFolderAlreadyContainingASharedFolder();
    }
    auto creating = proSharedVaultServices().createSharedFolder(self, folderName);
    const std::int64_t sharedVaultId = co_await std::move(creating);
    auto copying = copyFolderChildrenIntoSharedVault(sharedVaultId, folderId, kRootFolderId);
    co_await std::move(copying);
    if (!ElementIDX::isShared(parentID)) {
        queueEvent(SharedVaultMoveToFolder{.sharedVaultId = QString::number(sharedVaultId), .elId = parentID});
    }
    // The copies keep using the partner accounts of the connector accounts.
    auto deleting = deleteFolderCascade(folderId, false, false, false);
    co_await std::move(deleting);
    const QString sharedRoot = stateID(sharedVaultId, kRootFolderId);
    auto pushing = pushingChange([self, sharedRoot, folderId] { return self->pushMove(sharedRoot, folderId); });
    auto rebuilt = rebuiltAfter(std::move(pushing));
    co_return co_await std::move(rebuilt);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::moveSharedVaultIntoFolder(QString idInSharedVault, QString targetFolderId,
                                                                        bool withSync)
{
    auto self = shared_from_this();
    if (ElementIDX::isShared(targetFolderId)) {
        throw MoveSharedVaultInsideSharedVaultException();
    }
    queueEvent(SharedVaultMoveToFolder{.sharedVaultId = ElementIDX::parentSharedVaultID(idInSharedVault),
                                       .elId = targetFolderId});
    if (!withSync) {
        co_return ChangeFate::sent();
    }
    auto pushing = pushingChange([self] { return self->launchProVaultSynchro(false); });
    auto rebuilt = rebuiltAfter(std::move(pushing));
    co_return co_await std::move(rebuilt);
}

} // namespace vornalis
