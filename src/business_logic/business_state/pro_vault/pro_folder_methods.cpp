// Folder operations of ProVaultOrchestrator: renaming, moving and deleting a folder with what it
// holds, turning a folder into a shared vault and placing a shared vault in a folder. Children are
// read from the published state when the cascade reaches their folder, always in the same order:
// internet accounts, connector accounts, secure codes, sub-folders.
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

// Each folder operation becomes events queued in the vault or in the shared vault that holds the
// folder, and is then pushed. The queueing helpers send nothing: moveFolder, deleteFolder,
// makeFolderShared and moveSharedVaultIntoFolder call them first, then push once and rebuild the
// state. Two pairs of methods walk the tree by calling each other: queueFolderMove with
// queueFolderChildrenMove, and queueFolderDeletion with queueFolderContentDeletion. Along the way
// a new folder is queued before its children, and a deleted one after them.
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
    // Thrown rather than returning an empty name: in queueFolderMove the name is read before the
    // creation event is queued, so no nameless folder enters the target.
    throw std::logic_error("The vault holds no folder with this identifier");
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::editFolderName(QString folderId, QString newName)
{
    // Held in the coroutine's frame, this reference keeps the orchestrator alive while the method
    // is suspended. The parameters are taken by value for the same reason.
    auto self = shared_from_this();
    requireUnlocked();
    // Kept instead of leaving at once, so that the rebuild below runs after a failure as well as
    // after a success.
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        // Both tests count: the root identifier alone does not tell a shared vault's root from the
        // vault's own top level. On this path no event is queued, and the fate returned is the
        // default one.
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
            auto routing = routeEventAndPush(folderId, build);
            fate = co_await std::move(routing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    rebuildThenRethrow(failure);
    co_return fate;
}

// Queues the move of the folder's direct children. A sub-folder goes back through queueFolderMove,
// which creates it again under the new folder and handles its own children in turn.
QCoro::Task<void> ProVaultOrchestrator::queueFolderChildrenMove(QString folderId, QString newFolderId)
{
    auto self = shared_from_this();
    // Holding this snapshot keeps the children of this level fixed during the waits below, even if
    // a newer state is published meanwhile.
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    if (!state) {
        throw VaultLockedException();
    }
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        queueMoveCredential(MovedKind::internetAccount, account.id, newFolderId, false);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        queueMoveCredential(MovedKind::connectorAccount, account.id, newFolderId, false);
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        queueMoveCredential(MovedKind::secureCode, code.id, newFolderId, false);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        co_await queueFolderMove(folder.id, newFolderId);
    }
}

QCoro::Task<void> ProVaultOrchestrator::queueFolderMove(QString folderId, QString newParentID)
{
    auto self = shared_from_this();
    requireOnline();
    requireUnlocked();
    if (inOneSpace(folderId, newParentID)) {
        const QString innerParent = innerId(newParentID);
        const DateTime date = DateTime::now();
        // One event moves the whole subtree: the children name their folder by its identifier,
        // which does not change here. The parent is given in its inner form, as the identifier
        // handed to the builder is.
        routeEvent(folderId, [innerParent, date](const QString& inner) -> VornalisEvent {
            return FolderMoveEvent{.elId = inner, .parentID = innerParent, .date = date};
        });
        co_return;
    }
    // Across vaults: the folder again in the target, its content moved into it, the source deleted,
    // all queued before anything is sent (see queueCredentialMove).
    QString newFolderId;
    if (ElementIDX::isShared(newParentID)) {
        const std::shared_ptr<ProSharedVault> target = requireSharedVault(newParentID);
        const QString newId = target->nextElementID();
        target->addPendingEvent(
            FolderCreationEvent{.elId = newId, .name = folderNameInState(folderId), .parentID = innerId(newParentID)});
        // The creation event needs the inner identifier, but the children's move needs the one
        // that also names the shared vault, because each nested call finds its target from it.
        newFolderId = stateID(target->id(), newId);
    } else {
        newFolderId = m_content->nextElementID();
        queueEvent(
            FolderCreationEvent{.elId = newFolderId, .name = folderNameInState(folderId), .parentID = newParentID});
    }
    // The new folder's creation is already queued, so its children have a parent when they arrive.
    // For a folder A holding B, the order is: new A, A's credentials, new B, B's credentials,
    // deletion of the old B, deletion of the old A.
    co_await queueFolderChildrenMove(folderId, newFolderId);
    // The connector accounts were carried into the target: their partner accounts stay.
    co_await queueFolderDeletion(folderId, false);
}

// Queues the whole move, then pushes it once, naming both ends since two vaults may have changed.
// If queueing fails halfway, nothing is taken back out of the queues here, and the rebuild still
// runs.
QCoro::Task<ChangeFate> ProVaultOrchestrator::moveFolder(QString folderId, QString newParentID)
{
    auto self = shared_from_this();
    requireOnline();
    requireUnlocked();
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        co_await queueFolderMove(folderId, newParentID);
        auto pushing = pushMoveOf(folderId, newParentID);
        fate = co_await std::move(pushing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A change kept despite its push's failure shows all the same.
    rebuildThenRethrow(failure);
    co_return fate;
}

namespace {

VornalisEvent folderDeletion(const QString& inner) { return FolderDeletionEvent{.elId = inner}; }

} // namespace

// Deletes the folder with its content, partner accounts included. An exception from the content
// leaves before the folder's own deletion is queued, so the folder remains around whatever is left
// in it.
QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteFolder(QString folderId)
{
    auto self = shared_from_this();
    co_await queueFolderContentDeletion(folderId, true);
    // Applying the folder's deletion removes the folder entry alone: its content went first.
    auto routing = routeEventAndPushThenRebuild(folderId, folderDeletion);
    co_return co_await std::move(routing);
}

// Queues the deletions from the bottom up without pushing. With a code c and a sub-folder B
// holding a code d, folder A gives c, d, B, A.
QCoro::Task<void> ProVaultOrchestrator::queueFolderDeletion(QString folderId, bool deleteAtPartner)
{
    auto self = shared_from_this();
    co_await queueFolderContentDeletion(folderId, deleteAtPartner);
    routeEvent(folderId, folderDeletion);
}

// deleteAtPartner concerns connector accounts only and is passed unchanged to every level below.
// The folder itself is left for the caller to delete.
QCoro::Task<void> ProVaultOrchestrator::queueFolderContentDeletion(QString folderId, bool deleteAtPartner)
{
    auto self = shared_from_this();
    // Must come before the snapshot is read, which is used below without a null test.
    requireUnlocked();
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        co_await queueDeleteInternetAccount(account.id, false);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        if (deleteAtPartner) {
            // A refusal of the partner stops the cascade; what was queued so far stays.
            co_await queueDeleteConnectorAccount(account, false);
        } else {
            // The element only: its partner account lives on in the copy.
            removeMovedSource(MovedKind::connectorAccount, account.id);
        }
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        co_await queueDeleteSecureCode(code.id, false);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        co_await queueFolderDeletion(folder.id, deleteAtPartner);
    }
}

// Copies the children and deletes nothing; makeFolderShared queues the deletion of the sources
// afterwards. The first call passes the shared vault's root as parent, so the folder itself is not
// created again: the shared vault takes its place.
void ProVaultOrchestrator::copyFolderChildrenIntoSharedVault(std::int64_t sharedVaultId, const QString& folderId,
                                                             const QString& innerParentID)
{
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    const std::shared_ptr<ProSharedVault> target = sharedVault(sharedVaultId);
    if (!state || !target) {
        throw VaultLockedException();
    }
    // Each copy takes a fresh identifier from the target, since the source's belongs to another
    // vault's numbering.
    auto handOver = [this, target, innerParentID](MovedKind kind, const QString& sourceId) {
        target->addPendingEvent(copyAsCreation(kind, sourceId, target->nextElementID(), innerParentID));
    };
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        handOver(MovedKind::internetAccount, account.id);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        handOver(MovedKind::connectorAccount, account.id);
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        handOver(MovedKind::secureCode, code.id);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        // Taken once and used twice: by the sub-folder's creation, then as the parent of its
        // children. The creation is queued first so that the parent precedes them.
        const QString newId = target->nextElementID();
        target->addPendingEvent(FolderCreationEvent{.elId = newId, .name = folder.name, .parentID = innerParentID});
        copyFolderChildrenIntoSharedVault(sharedVaultId, folder.id, newId);
    }
}

// The order matters: the shared vault is created, the copies are queued in it, it is placed, and
// only then is the source's deletion queued. A failure in an earlier step leaves the original
// folder untouched.
QCoro::Task<ChangeFate> ProVaultOrchestrator::makeFolderShared(QString folderId, QString folderName, QString parentID)
{
    auto self = shared_from_this();
    requireOnline();
    requireUnlocked();
    if (ElementIDX::isShared(folderId)) {
        throw std::runtime_error("Cannot share a folder that is already in a shared vault");
    }
    // Refused before anything is created on the server. The copy carries accounts, codes and
    // sub-folders only, so a shared vault placed inside would not follow.
    if (unlockedState()->hasSharedVaultChild(folderId)) {
        throw CannotShareAFolderAlreadyContainingASharedFolder();
    }
    auto creating = proSharedVaultServices().createSharedFolder(self, folderName);
    // The copy finds the new shared vault by this identifier, so it must be registered with the
    // orchestrator by now; otherwise the copy throws VaultLockedException.
    const std::int64_t sharedVaultId = co_await std::move(creating);
    copyFolderChildrenIntoSharedVault(sharedVaultId, folderId, kRootFolderId);
    // A shared vault can only be placed in a folder of the vault itself, so a parent inside a
    // shared vault queues no placement.
    if (!ElementIDX::isShared(parentID)) {
        queueEvent(SharedVaultMoveToFolder{.sharedVaultId = QString::number(sharedVaultId), .elId = parentID});
    }
    // The copies keep using the partner accounts of the connector accounts.
    co_await queueFolderDeletion(folderId, false);
    const QString sharedRoot = stateID(sharedVaultId, kRootFolderId);
    auto pushing = pushingChange([self, sharedRoot, folderId] { return self->pushMove(sharedRoot, folderId); });
    auto rebuilt = rebuiltAfter(std::move(pushing));
    co_return co_await std::move(rebuilt);
}

// The placement is an event of the vault, not of the shared vault, so synchronising the vault
// alone is enough.
QCoro::Task<ChangeFate> ProVaultOrchestrator::moveSharedVaultIntoFolder(QString idInSharedVault, QString targetFolderId)
{
    auto self = shared_from_this();
    co_await queueMoveSharedVaultIntoFolder(idInSharedVault, targetFolderId);
    auto pushing = pushingChange([self] { return self->launchProVaultSynchro(false); });
    auto rebuilt = rebuiltAfter(std::move(pushing));
    co_return co_await std::move(rebuilt);
}

QCoro::Task<void> ProVaultOrchestrator::queueMoveSharedVaultIntoFolder(QString idInSharedVault, QString targetFolderId)
{
    if (ElementIDX::isShared(targetFolderId)) {
        throw MoveSharedVaultInsideSharedVaultException();
    }
    queueEvent(SharedVaultMoveToFolder{.sharedVaultId = ElementIDX::parentSharedVaultID(idInSharedVault),
                                       .elId = targetFolderId});
    // Nothing is awaited here; this statement makes the method a coroutine, so that callers await
    // it like the other queueing methods.
    co_return;
}

} // namespace vornalis
