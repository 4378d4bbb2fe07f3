// Moves of credentials and folders, within a space and across spaces, deletion of a folder with its
// content, and sharing a folder as a new personal shared vault.
//
// A move across spaces creates the element again in the target under a new identifier, then removes
// it from its source: a failure between the two leaves it in both places, never in neither. The
// walks read the vault as it was when the operation started; their steps only queue, and one
// synchronisation per space and one publication end the operation.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/perso_vault/element_space.h"
#include "business_logic/external_models/element_creation_events.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace vornalis {

namespace {

template <typename List>
auto findById(const List& list, const QString& id, const char* what)
{
    for (const auto& element : list) {
        if (element.id == id) {
            return element;
        }
    }
    throw ModelStateError(QStringLiteral("No %1 %2 in the vault").arg(QLatin1String(what), id));
}

// The creation event that makes the element again under `newId` in `parentId` (inner parts).
VornalisEvent recreation(const PersoVaultStateUnlocked& state, CredentialKind kind, const QString& id,
                         const QString& newId, const QString& parentId)
{
    switch (kind) {
    case CredentialKind::secureCode: {
        return secureCodeCreationEvent(findById(state.secureCodes, id, "secure code").fields(), newId, parentId);
    }
    case CredentialKind::internetAccount: {
        return internetAccountCreationEvent(findById(state.internetAccounts, id, "internet account").fields(), newId,
                                            parentId, DateTime::now());
    }
    case CredentialKind::connectorAccount: {
        const ConnectorAccountState account = findById(state.connectorAccounts, id, "connector account");
        return ConnectorAccountCreationEvent{.elId = newId,
                                             .name = account.name,
                                             .url = account.url,
                                             .login = account.userId,
                                             .pwd = account.password,
                                             .note = account.note,
                                             .parentID = parentId,
                                             .date = DateTime::now(),
                                             .accountData = account.accountData};
    }
    case CredentialKind::folder: {
        const FolderState folder = findById(state.folders, id, "folder");
        return FolderCreationEvent{.elId = newId, .name = folder.name, .parentID = parentId};
    }
    }
    throw std::logic_error("unknown credential kind");
}

// The move of the element `id` below `parentId`, both in the same space (the event carries the
// inner parts).
VornalisEvent moveEvent(CredentialKind kind, const QString& id, const QString& parentId)
{
    const QString elId = element_space::innerId(id);
    const QString parentID = element_space::innerId(parentId);
    switch (kind) {
    case CredentialKind::secureCode:
        return SecureCodeMoveEvent{.elId = elId, .parentID = parentID, .date = DateTime::now()};
    case CredentialKind::internetAccount:
        return InternetAccountMoveEvent{.elId = elId, .parentID = parentID, .date = DateTime::now()};
    case CredentialKind::connectorAccount:
        return ConnectorAccountMoveEvent{.elId = elId, .parentID = parentID, .date = DateTime::now()};
    case CredentialKind::folder:
        return FolderMoveEvent{.elId = elId, .parentID = parentID, .date = DateTime::now()};
    }
    throw std::logic_error("unknown credential kind");
}

// The event that forgets the element `id` in its space. A connector account's account at the
// partner is left alone: the callers that must delete it there do so first.
VornalisEvent removalEvent(CredentialKind kind, const QString& id)
{
    const QString elId = element_space::innerId(id);
    switch (kind) {
    case CredentialKind::secureCode:
        return SecureCodeDeletionEvent{.elId = elId};
    case CredentialKind::internetAccount:
        return InternetAccountDeletionEvent{.elId = elId};
    case CredentialKind::connectorAccount:
        return ConnectorAccountDeletionEvent{.elId = elId};
    case CredentialKind::folder:
        return FolderDeletionEvent{.elId = elId};
    }
    throw std::logic_error("unknown credential kind");
}

// Whether `candidate` is `folderId` or lies below it, following the parents the state shows (a
// shared vault's root hangs below the personal folder that holds it).
bool isWithinFolder(const PersoVaultStateUnlocked& state, const QString& folderId, const QString& candidate)
{
    QHash<QString, QString> parents;
    parents.reserve(state.folders.size());
    for (const FolderState& folder : state.folders) {
        parents.insert(folder.id, folder.parentID);
    }
    QSet<QString> seen;
    for (QString current = candidate; current != kRootFolderId && !seen.contains(current);) {
        if (current == folderId) {
            return true;
        }
        seen.insert(current);
        const auto parent = parents.constFind(current);
        if (parent == parents.constEnd()) {
            return false;
        }
        current = *parent;
    }
    return false;
}

} // namespace

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveSecureCode(QString id, QString newParentId)
{
    auto task = moveCredential(CredentialKind::secureCode, id, newParentId);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveInternetAccount(QString id, QString newParentId)
{
    auto task = moveCredential(CredentialKind::internetAccount, id, newParentId);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveConnectorAccount(QString id, QString newParentId)
{
    auto task = moveCredential(CredentialKind::connectorAccount, id, newParentId);
    co_return co_await std::move(task);
}

QCoro::Task<void> PersoVaultOrchestrator::queueMoveSecureCode(QString id, QString newParentId, bool withStateRebuild)
{
    queueMoveCredential(CredentialKind::secureCode, id, newParentId, withStateRebuild);
    co_return;
}

QCoro::Task<void> PersoVaultOrchestrator::queueMoveInternetAccount(QString id, QString newParentId,
                                                                   bool withStateRebuild)
{
    queueMoveCredential(CredentialKind::internetAccount, id, newParentId, withStateRebuild);
    co_return;
}

QCoro::Task<void> PersoVaultOrchestrator::queueMoveConnectorAccount(QString id, QString newParentId,
                                                                    bool withStateRebuild)
{
    queueMoveCredential(CredentialKind::connectorAccount, id, newParentId, withStateRebuild);
    co_return;
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveCredential(CredentialKind kind, QString id, QString newParentId)
{
    auto self = shared_from_this();
    auto state = requireCurrentState();
    auto steps = moveCredentialSteps(state, kind, id, newParentId);
    auto task = publishingAfter(std::move(steps));
    co_return co_await std::move(task);
}

void PersoVaultOrchestrator::queueMoveCredential(CredentialKind kind, const QString& id, const QString& newParentId,
                                                 bool withStateRebuild)
{
    auto state = requireCurrentState();
    std::exception_ptr failure;
    try {
        queueCredentialMove(*state, kind, id, newParentId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (withStateRebuild) {
        publishIfChanged();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveCredentialSteps(UnlockedStatePtr state, CredentialKind kind,
                                                                    QString id, QString newParentId)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString source = element_space::of(id);
    const QString target = element_space::of(newParentId);
    if (source == target) {
        auto task = writeAndSynchronise(source, moveEvent(kind, id, newParentId), false);
        co_return co_await std::move(task);
    }

    // Created in the target first. A copy kept there without being sent does not stop the move:
    // created in the target without the source removed, the element would show twice.
    const QString newId = newElementIdIn(target);
    VornalisEvent creation = recreation(*state, kind, id, newId, element_space::innerId(newParentId));
    auto creating = writeAndSynchronise(target, std::move(creation), false);
    ChangeFate fate = co_await std::move(creating);

    // Then removed from the source. A connector account is forgotten here only: its copy uses the
    // same account at the partner, which must keep it.
    requireUnlocked();
    auto removing = writeAndSynchronise(source, removalEvent(kind, id), false);
    fate += co_await std::move(removing);
    co_return fate;
}

void PersoVaultOrchestrator::queueCredentialMove(const PersoVaultStateUnlocked& state, CredentialKind kind,
                                                 const QString& id, const QString& newParentId)
{
    requireUnlocked();
    const QString source = element_space::of(id);
    const QString target = element_space::of(newParentId);
    if (source == target) {
        writeEvent(source, moveEvent(kind, id, newParentId));
        return;
    }
    // As moveCredentialSteps: created in the target, then removed from the source.
    const QString newId = newElementIdIn(target);
    writeEvent(target, recreation(state, kind, id, newId, element_space::innerId(newParentId)));
    writeEvent(source, removalEvent(kind, id));
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveFolder(QString folderId, QString newParentId)
{
    auto self = shared_from_this();
    auto state = requireCurrentState();
    // Below itself, the folder would hang from its own content: a loop that no longer reaches the
    // top of the tree, and the folder with everything in it would vanish from every list.
    if (isWithinFolder(*state, folderId, newParentId)) {
        throw MoveFolderIntoItselfException(
            QStringLiteral("Cannot move a folder into itself or one of its sub-folders"));
    }
    // Moved into a shared vault, the shared vault it holds would be emptied into that one.
    if (ElementIDX::isShared(newParentId) && !ElementIDX::isShared(folderId) && state->hasSharedVaultChild(folderId)) {
        throw MoveSharedVaultInsideSharedVaultException();
    }
    auto steps = moveFolderSteps(state, folderId, newParentId);
    auto task = publishingAfter(std::move(steps));
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveFolderSteps(UnlockedStatePtr state, QString folderId,
                                                                QString newParentId)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString source = element_space::of(folderId);
    const QString target = element_space::of(newParentId);
    if (source == target) {
        auto task = writeAndSynchronise(source, moveEvent(CredentialKind::folder, folderId, newParentId), false);
        co_return co_await std::move(task);
    }

    // The folder again in the target with its content moved into it, sent; then the folder itself
    // deleted from its source (its content has left through the moves).
    queueFolderCopy(*state, folderId, newParentId);
    ChangeFate fate = co_await synchroniseSpace(target, false);
    requireUnlocked();
    auto removing = writeAndSynchronise(source, removalEvent(CredentialKind::folder, folderId), false);
    fate += co_await std::move(removing);
    co_return fate;
}

void PersoVaultOrchestrator::queueFolderMove(const PersoVaultStateUnlocked& state, const QString& folderId,
                                             const QString& newParentId)
{
    const QString source = element_space::of(folderId);
    if (source == element_space::of(newParentId)) {
        writeEvent(source, moveEvent(CredentialKind::folder, folderId, newParentId));
        return;
    }
    queueFolderCopy(state, folderId, newParentId);
    writeEvent(source, removalEvent(CredentialKind::folder, folderId));
}

void PersoVaultOrchestrator::queueFolderCopy(const PersoVaultStateUnlocked& state, const QString& folderId,
                                             const QString& newParentId)
{
    requireUnlocked();
    const QString target = element_space::of(newParentId);
    const QString newId = newElementIdIn(target);
    writeEvent(target, recreation(state, CredentialKind::folder, folderId, newId, element_space::innerId(newParentId)));
    const QString contentParent = target.isEmpty() ? newId : ElementIDX::persoSharedElementInParent(target, newId);
    for (const InternetAccountState& account : state.listInternetAccountsWithParentID(folderId)) {
        queueCredentialMove(state, CredentialKind::internetAccount, account.id, contentParent);
    }
    for (const ConnectorAccountState& account : state.listConnectorAccountsWithParentID(folderId)) {
        queueCredentialMove(state, CredentialKind::connectorAccount, account.id, contentParent);
    }
    for (const SecureCodeState& code : state.listCodesWithParentID(folderId)) {
        queueCredentialMove(state, CredentialKind::secureCode, code.id, contentParent);
    }
    for (const FolderState& folder : state.listFoldersWithParentID(folderId)) {
        queueFolderMove(state, folder.id, contentParent);
    }
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteFolder(QString folderId)
{
    auto self = shared_from_this();
    auto state = requireCurrentState();
    // A partner refusing the deletion of an account stops the walk at once, without a fold: what
    // was written stays queued.
    auto content = deleteFolderContent(state, folderId, false);
    co_await std::move(content);
    requireUnlocked();
    auto removed =
        writeAndSynchronise(element_space::of(folderId), removalEvent(CredentialKind::folder, folderId), true);
    co_return co_await std::move(removed);
}

QCoro::Task<void> PersoVaultOrchestrator::deleteFolderContent(UnlockedStatePtr state, QString folderId,
                                                              bool keepConnectorAccounts)
{
    auto self = shared_from_this();
    requireUnlocked();
    // A personal shared vault found in a personal folder is emptied only by an owner: for anyone
    // else it is put back at the top level, untouched for its other members.
    QSet<QString> detached;
    const auto leavesSharedVaultAlone = [&](const QString& id) {
        if (!ElementIDX::isShared(id) || ElementIDX::isShared(folderId)) {
            return false;
        }
        const QString sharedVaultId = ElementIDX::parentSharedVaultID(id);
        for (const auto& [loadedId, sharedVault] : m_sharedVaultOrchestrators) {
            if (loadedId == sharedVaultId && sharedVault->isOwner()) {
                return false;
            }
        }
        if (!detached.contains(sharedVaultId)) {
            detached.insert(sharedVaultId);
            writeEvent(QString(), SharedVaultMoveToFolder{.sharedVaultId = sharedVaultId, .elId = kRootFolderId});
        }
        return true;
    };

    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        if (!leavesSharedVaultAlone(account.id)) {
            auto deleted = queueDeleteInternetAccount(account.id, false);
            co_await std::move(deleted);
        }
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        if (leavesSharedVaultAlone(account.id)) {
            continue;
        }
        if (keepConnectorAccounts) {
            requireUnlocked();
            writeEvent(element_space::of(account.id), removalEvent(CredentialKind::connectorAccount, account.id));
        } else {
            auto deleted = queueDeleteConnectorAccount(account, false);
            co_await std::move(deleted);
        }
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        if (!leavesSharedVaultAlone(code.id)) {
            auto deleted = queueDeleteSecureCode(code.id, false);
            co_await std::move(deleted);
        }
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        if (leavesSharedVaultAlone(folder.id)) {
            continue;
        }
        auto content = deleteFolderContent(state, folder.id, keepConnectorAccounts);
        co_await std::move(content);
        requireUnlocked();
        writeEvent(element_space::of(folder.id), removalEvent(CredentialKind::folder, folder.id));
    }
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::makeFolderShared(QString folderId, QString folderName, QString userName,
                                                                 QString parentId)
{
    auto self = shared_from_this();
    auto state = requireCurrentState();
    if (ElementIDX::isShared(folderId)) {
        throw std::runtime_error("Cannot share a folder that is already in a shared vault");
    }
    if (state->hasSharedVaultChild(folderId)) {
        throw CannotShareAFolderAlreadyContainingASharedFolder();
    }
    auto steps = makeFolderSharedSteps(state, folderId, folderName, userName, parentId);
    auto rebuilt = publishingAfter(std::move(steps));
    co_return co_await std::move(rebuilt);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::makeFolderSharedSteps(UnlockedStatePtr state, QString folderId,
                                                                      QString folderName, QString userName,
                                                                      QString parentId)
{
    auto self = shared_from_this();
    auto creating = sharedVaultServices().createSharedVault(self, folderName, userName);
    const QString sharedVaultId = co_await std::move(creating);
    requireUnlocked();

    copyFolderContentIntoSharedVault(*state, sharedVaultId, folderId, kRootFolderId);
    if (!ElementIDX::isShared(parentId)) {
        writeEvent(QString(), SharedVaultMoveToFolder{.sharedVaultId = sharedVaultId, .elId = parentId});
    }

    // The personal folder goes only once the copy is safe: sent to the server, or at least written
    // in the shared vault's file here, from which a later synchronisation sends it.
    std::exception_ptr syncFailure;
    try {
        auto sharedVault = loadedSharedVault(sharedVaultId);
        auto sync = sharedVaultServices().synchronizeSharedVault(self, sharedVault);
        co_await std::move(sync);
    } catch (...) {
        syncFailure = std::current_exception();
    }
    if (syncFailure) {
        std::exception_ptr persistFailure;
        try {
            auto sharedVault = loadedSharedVault(sharedVaultId);
            auto persisted = sharedVault->persist();
            co_await std::move(persisted);
        } catch (...) {
            persistFailure = std::current_exception();
        }
        if (persistFailure) {
            std::rethrow_exception(syncFailure);
        }
    }

    auto content = deleteFolderContent(state, folderId, true);
    co_await std::move(content);
    requireUnlocked();
    VornalisEvent removal = FolderDeletionEvent{.elId = folderId};
    auto removed = writeAndSynchronise(QString(), std::move(removal), false);
    ChangeFate fate = co_await std::move(removed);
    if (syncFailure) {
        fate += ChangeFate::keptAfter(syncFailure, false);
    }
    co_return fate;
}

void PersoVaultOrchestrator::copyFolderContentIntoSharedVault(const PersoVaultStateUnlocked& state,
                                                              const QString& sharedVaultId,
                                                              const QString& sourceFolderId,
                                                              const QString& targetParentId)
{
    const auto copy = [&](CredentialKind kind, const QString& id) {
        requireUnlocked();
        const QString newId = loadedSharedVault(sharedVaultId)->nextSharedElementID();
        writeEvent(sharedVaultId, recreation(state, kind, id, newId, targetParentId));
        return newId;
    };
    for (const InternetAccountState& account : state.listInternetAccountsWithParentID(sourceFolderId)) {
        copy(CredentialKind::internetAccount, account.id);
    }
    for (const ConnectorAccountState& account : state.listConnectorAccountsWithParentID(sourceFolderId)) {
        copy(CredentialKind::connectorAccount, account.id);
    }
    for (const SecureCodeState& code : state.listCodesWithParentID(sourceFolderId)) {
        copy(CredentialKind::secureCode, code.id);
    }
    for (const FolderState& folder : state.listFoldersWithParentID(sourceFolderId)) {
        const QString newId = copy(CredentialKind::folder, folder.id);
        copyFolderContentIntoSharedVault(state, sharedVaultId, folder.id, newId);
    }
}

} // namespace vornalis
