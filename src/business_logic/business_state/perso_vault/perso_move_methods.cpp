// Moves of credentials and folders, within a space and across spaces, deletion of a folder with its
// content, and sharing a folder as a new personal shared vault.
//
// A move across spaces creates the element again in the target under a new identifier, then removes
// it from its source: a failure between the two leaves it in both places, never in neither. The
// walks read the vault as it was when the operation started; their steps neither synchronise nor
// publish, and one synchronisation per space and one publication end the operation.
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

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveSecureCode(QString id, QString newParentId, bool withSync,
                                                               bool withStateRebuild)
{
    auto task = moveCredential(CredentialKind::secureCode, id, newParentId, withSync, withStateRebuild);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveInternetAccount(QString id, QString newParentId, bool withSync,
                                                                    bool withStateRebuild)
{
    auto task = moveCredential(CredentialKind::internetAccount, id, newParentId, withSync, withStateRebuild);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveConnectorAccount(QString id, QString newParentId, bool withSync,
                                                                     bool withStateRebuild)
{
    auto task = moveCredential(CredentialKind::connectorAccount, id, newParentId, withSync, withStateRebuild);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveCredential(CredentialKind kind, QString id, QString newParentId,
                                                               bool withSync, bool withStateRebuild)
{
    auto self = shared_from_this();
    auto state = requireCurrentState();
    auto steps = moveCredentialSteps(state, kind, id, newParentId, withSync);
    auto task = withStateRebuild ? publishingAfter(std::move(steps)) : std::move(steps);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveCredentialSteps(UnlockedStatePtr state, CredentialKind kind,
                                                                    QString id, QString newParentId, bool withSync)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString source = element_space::of(id);
    const QString target = element_space::of(newParentId);
    if (source == target) {
        auto task = writeAndSynchronise(source, moveEvent(kind, id, newParentId), withSync, false);
        co_return co_await std::move(task);
    }

    // Created in the target first. A copy kept there without being sent does not stop the move:
    // created in the target without the source removed, the element would show twice.
    const QString newId = newElementIdIn(target);
    VornalisEvent creation = recreation(*state, kind, id, newId, element_space::innerId(newParentId));
    auto creating = writeAndSynchronise(target, std::move(creation), withSync, false);
    ChangeFate fate = co_await std::move(creating);

    // Then removed from the source. A connector account is forgotten here only: its copy uses the
    // same account at the partner, which must keep it.
    requireUnlocked();
    auto removing = writeAndSynchronise(source, removalEvent(kind, id), withSync, false);
    fate += co_await std::move(removing);
    co_return fate;
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveFolder(QString folderId, QString newParentId, bool withSync,
                                                           bool withStateRebuild)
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
    auto steps = moveFolderSteps(state, folderId, newParentId, withSync);
    auto task = withStateRebuild ? publishingAfter(std::move(steps)) : std::move(steps);
    co_return co_await std::move(task);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveFolderSteps(UnlockedStatePtr state, QString folderId,
                                                                QString newParentId, bool withSync)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString source = element_space::of(folderId);
    const QString target = element_space::of(newParentId);
    if (source == target) {
        auto task =
            writeAndSynchronise(source, moveEvent(CredentialKind::folder, folderId, newParentId), withSync, false);
        co_return co_await std::move(task);
    }

    // The folder again in the target, then its content moved into it, without synchronisation.
    const QString newId = newElementIdIn(target);
    writeEvent(target,
               recreation(*state, CredentialKind::folder, folderId, newId, element_space::innerId(newParentId)));
    const QString contentParent = target.isEmpty() ? newId : ElementIDX::persoSharedElementInParent(target, newId);
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(folderId)) {
        auto moved = moveCredentialSteps(state, CredentialKind::internetAccount, account.id, contentParent, false);
        co_await std::move(moved);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(folderId)) {
        auto moved = moveCredentialSteps(state, CredentialKind::connectorAccount, account.id, contentParent, false);
        co_await std::move(moved);
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        auto moved = moveCredentialSteps(state, CredentialKind::secureCode, code.id, contentParent, false);
        co_await std::move(moved);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(folderId)) {
        auto moved = moveFolderSteps(state, folder.id, contentParent, false);
        co_await std::move(moved);
    }
    ChangeFate fate;
    if (withSync) {
        fate += co_await synchroniseSpace(target, false);
    }
    // The content has left through the moves: only the folder itself is deleted from its source.
    requireUnlocked();
    auto removing = writeAndSynchronise(source, removalEvent(CredentialKind::folder, folderId), withSync, false);
    fate += co_await std::move(removing);
    co_return fate;
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteFolder(QString folderId, bool withSync, bool withStateRebuild)
{
    auto self = shared_from_this();
    auto state = requireCurrentState();
    // A partner refusing the deletion of an account stops the walk at once, without a fold: what
    // was written stays queued.
    auto content = deleteFolderContent(state, folderId, false);
    co_await std::move(content);
    requireUnlocked();
    auto removed = writeAndSynchronise(element_space::of(folderId), removalEvent(CredentialKind::folder, folderId),
                                       withSync, withStateRebuild);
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
            auto deleted = deleteInternetAccount(account.id, false, false);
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
            auto deleted = deleteConnectorAccount(account, false, false);
            co_await std::move(deleted);
        }
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(folderId)) {
        if (!leavesSharedVaultAlone(code.id)) {
            auto deleted = deleteSecureCode(code.id, false, false);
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
    auto creating = sharedVaultServices().createSharedVault(self, folderName, userName, false);
    const QString sharedVaultId = co_await std::move(creating);
    requireUnlocked();

    auto copied = copyFolderContentIntoSharedVault(state, sharedVaultId, folderId, kRootFolderId);
    co_await std::move(copied);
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
    auto removed = writeAndSynchronise(QString(), std::move(removal), true, false);
    ChangeFate fate = co_await std::move(removed);
    if (syncFailure) {
        fate += ChangeFate::keptAfter(syncFailure, false);
    }
    co_return fate;
}

QCoro::Task<void> PersoVaultOrchestrator::copyFolderContentIntoSharedVault(UnlockedStatePtr state,
                                                                           QString sharedVaultId,
                                                                           QString sourceFolderId,
                                                                           QString targetParentId)
{
    auto self = shared_from_this();
    const auto copy = [&](CredentialKind kind, const QString& id) {
        requireUnlocked();
        const QString newId = loadedSharedVault(sharedVaultId)->nextSharedElementID();
        VornalisEvent creation = recreation(*state, kind, id, newId, targetParentId);
        return std::pair<QString, QCoro::Task<ChangeFate>>(newId,
                                                           applySharedEvent(sharedVaultId, std::move(creation), false));
    };
    for (const InternetAccountState& account : state->listInternetAccountsWithParentID(sourceFolderId)) {
        auto step = copy(CredentialKind::internetAccount, account.id);
        co_await std::move(step.second);
    }
    for (const ConnectorAccountState& account : state->listConnectorAccountsWithParentID(sourceFolderId)) {
        auto step = copy(CredentialKind::connectorAccount, account.id);
        co_await std::move(step.second);
    }
    for (const SecureCodeState& code : state->listCodesWithParentID(sourceFolderId)) {
        auto step = copy(CredentialKind::secureCode, code.id);
        co_await std::move(step.second);
    }
    for (const FolderState& folder : state->listFoldersWithParentID(sourceFolderId)) {
        auto step = copy(CredentialKind::folder, folder.id);
        co_await std::move(step.second);
        auto inner = copyFolderContentIntoSharedVault(state, sharedVaultId, folder.id, step.first);
        co_await std::move(inner);
    }
}

} // namespace vornalis
