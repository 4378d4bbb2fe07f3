/*
 * Merges a vault's own records and those of its shared vaults into flat lists, where parentID
 * carries the tree. Own records are converted from DTOs; shared ones arrive as states and are
 * copied with their parent adjusted. One optional placement map serves both the roots of ordinary
 * shared vaults and the elements of one-element vaults. The list queries then work on the finished
 * lists.
 */
#include "business_logic/business_state/pro_vault/pro_vault_state.h"

#include "business_to_ui_model/credential_tree_queries.h"

namespace vornalis {

namespace {

// Where an element of a shared vault appears: a one-element vault's element sits in the folder the
// vault was placed in (the root without a placement); any other keeps its own shared parent.
QString placedParent(const CredentialElementState& element, bool oneElementVault,
                     const std::optional<std::map<QString, QString>>& placements)
{
    if (!oneElementVault) {
        return element.parentID;
    }
    if (placements) {
        // The map is keyed by shared vault, so the key is derived from the element's ID. If that
        // key maps to "f7", the element lands in "f7"; with no map or no entry it falls through to
        // the root folder.
        const auto placed = placements->find(ElementIDX::parentSharedVaultID(element.id));
        if (placed != placements->end()) {
            return placed->second;
        }
    }
    return kRootFolderId;
}

template <class State, class DTO>
void appendOwn(QList<State>& out, const QList<DTO>& records)
{
    out.reserve(out.size() + records.size());
    for (const DTO& record : records) {
        out.append(State::fromDTO(record));
    }
}

template <class State>
void appendShared(QList<State>& out, const QList<State>& elements, bool oneElementVault,
                  const std::optional<std::map<QString, QString>>& placements)
{
    // Copied by value on purpose: the flag and the parent are changed on the copy, and the shared
    // vault's own list stays as it was.
    for (State element : elements) {
        element.isOneElementSharedVault = oneElementVault;
        element.parentID = placedParent(element, oneElementVault, placements);
        out.append(std::move(element));
    }
}

} // namespace

// The order of appending matters beyond display: showsSameAs compares the lists position by
// position, so the same elements appended in another order would count as a different state.
std::shared_ptr<const ProVaultStateUnlocked>
ProVaultStateUnlocked::rebuild(const RawProVaultContent& content, const std::vector<ProSharedVaultState>& sharedVaults)
{
    auto state = std::make_shared<ProVaultStateUnlocked>();
    state->creditCards = content.creditCardList;
    state->ibans = content.ibanList;
    const auto& placements = content.sharedVaultParentMap;

    appendOwn(state->folders, content.folderList);
    for (const ProSharedVaultState& shared : sharedVaults) {
        if (shared.isOneElementVault) {
            continue;
        }
        FolderState root = shared.rootFolder;
        // Without a placement the root folder keeps the parentID it came with, unlike the element
        // of a one-element vault, which is then put in the root folder.
        if (placements) {
            const auto placed = placements->find(ElementIDX::parentSharedVaultID(root.id));
            if (placed != placements->end()) {
                root.parentID = placed->second;
                root.isOneElementSharedVault = false;
            }
        }
        state->folders.append(std::move(root));
    }
    // A second pass, so that the roots of the shared vaults come before their sub-folders. The
    // sub-folders need no placement: they hang below their root through their own parentID.
    for (const ProSharedVaultState& shared : sharedVaults) {
        if (!shared.isOneElementVault) {
            state->folders.append(shared.folders);
        }
    }

    appendOwn(state->secureCodes, content.secureCodeList);
    appendOwn(state->internetAccounts, content.internetAccountList);
    appendOwn(state->connectorAccounts, content.connectorAccountList);
    for (const ProSharedVaultState& shared : sharedVaults) {
        appendShared(state->secureCodes, shared.secureCodes, shared.isOneElementVault, placements);
    }
    for (const ProSharedVaultState& shared : sharedVaults) {
        appendShared(state->internetAccounts, shared.internetAccounts, shared.isOneElementVault, placements);
    }
    for (const ProSharedVaultState& shared : sharedVaults) {
        appendShared(state->connectorAccounts, shared.connectorAccounts, shared.isOneElementVault, placements);
    }
    return state;
}

QList<FolderState> ProVaultStateUnlocked::listFoldersWithParentID(const QString& parentID) const
{
    return listWithParentID(folders, parentID);
}

QList<SecureCodeState> ProVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const
{
    return listWithParentID(secureCodes, parentID);
}

QList<ConnectorAccountState> ProVaultStateUnlocked::listConnectorAccountsWithParentID(const QString& parentID) const
{
    return listWithParentID(connectorAccounts, parentID);
}

QList<InternetAccountState> ProVaultStateUnlocked::listInternetAccountsWithParentID(const QString& parentID) const
{
    return listWithParentID(internetAccounts, parentID);
}

// A caller can pass one set to several calls to carry the checked folders along. With null, an
// empty set is used that ends with this call.
bool ProVaultStateUnlocked::hasSharedVaultChild(const QString& folderID, QSet<QString>* alreadyCheckedFolders) const
{
    QSet<QString> ownSet;
    return hasSharedVaultChildIn(folders, folderID, alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet);
}

} // namespace vornalis
