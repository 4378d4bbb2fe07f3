/*
 * Turns the flat vault lists into one tree of folders and credentials, and answers the counts,
 * tests, lookups and display rows read from it. buildFilteredFolderTree works in a fixed order:
 * folder nodes are made and indexed, credentials are placed by parent identifier, nodes are hung
 * below the root, the sharing flags prune, and sorting comes last. The read methods then recurse
 * through subFolders and keep the order of each level. A node owns its sub-folders, while the
 * credentials stay shared with the vault lists.
 */
#include "business_to_ui_model/folder_tree.h"

#include "business_logic/services/helpers/natural_order.h"
#include "business_logic/services/helpers/search.h"

#include <QHash>

#include <algorithm>

namespace vornalis {

namespace {

QString& rootName()
{
    static QString name = QStringLiteral("Root folder");
    return name;
}

bool isInternetAccount(const CredentialElementState& element)
{
    return element.kind() == CredentialKind::internetAccount;
}

// The cast is unchecked, so the kind must be tested first; the callers below do so on the left of
// their "&&".
const InternetAccountState& asInternetAccount(const CredentialElementState& element)
{
    return static_cast<const InternetAccountState&>(element);
}

// Whether a credential passes the filter's root and sharing tests.
bool passesPlacementTests(const CredentialElementState& element, const CredentialFilter& filter)
{
    // Looks at the stored parent identifier, not at the place in the tree: a credential whose
    // parent folder is missing lands at the root yet passes here.
    if (filter.hideRootElements && element.parentID == kRootFolderId) {
        return false;
    }
    if (filter.hasSharingFlag()) {
        const bool shared = element.isShared();
        return (filter.showSharedItems && shared) || (filter.showUnsharedItems && !shared);
    }
    return true;
}

// Whether an internet account passes the rating tests; an account without a rating never does.
bool passesRatingTests(const InternetAccountState& account, const CredentialFilter& filter)
{
    // With neither rating flag on, every account passes, even one without a rating. Past this
    // point a rating is required, and it is checked before it is read.
    if (!filter.showWeakPasswords && !filter.showVeryWeakPasswords) {
        return true;
    }
    if (!account.strength) {
        return false;
    }
    return (filter.showWeakPasswords && *account.strength == Strength::medium)
        || (filter.showVeryWeakPasswords && *account.strength == Strength::weak);
}

// Which sorts of credentials a subtree still holds once pruned; both stay false when it holds
// none.
struct SharingContent {
    bool shared = false;
    bool nonShared = false;
};

// Removes, deepest first, the folders that do not fit the sharing flag; answers what is left below
// the node.
SharingContent pruneForSharing(FolderTree& node, const CredentialFilter& filter)
{
    SharingContent content;
    for (const CredentialPtr& credential : node.credentials) {
        (credential->isShared() ? content.shared : content.nonShared) = true;
    }
    auto& subFolders = node.subFolders;
    // `kept` is the write position: folders that stay are moved forward over dropped ones, which
    // keeps their order, and the leftover tail is erased after the loop.
    auto kept = subFolders.begin();
    for (auto& folder : subFolders) {
        // The recursion comes before the decision, because a folder is judged by what is left
        // below it, not by what it held at first.
        const SharingContent below = pruneForSharing(*folder, filter);
        // With only showSharedItems on, a shared folder stays even when empty, and an unshared one
        // stays if a shared credential is left below. With only showUnsharedItems on, a shared
        // folder goes with all its contents, and an unshared one needs an unshared credential
        // below.
        const bool keep = (!filter.showSharedItems || folder->isShared || below.shared)
            && (!filter.showUnsharedItems || (!folder->isShared && below.nonShared));
        if (keep) {
            // Only kept folders are counted, so that no ancestor is kept for the sake of something
            // that was just dropped.
            content.shared = content.shared || below.shared;
            content.nonShared = content.nonShared || below.nonShared;
            *kept++ = std::move(folder);
        }
    }
    subFolders.erase(kept, subFolders.end());
    return content;
}

} // namespace

const QString& rootFolderDisplayName() { return rootName(); }
void setRootFolderDisplayName(const QString& name) { rootName() = name; }

std::unique_ptr<FolderTree> FolderTree::initRoot()
{
    auto root = std::make_unique<FolderTree>();
    root->id = kRootFolderId;
    root->name = rootFolderDisplayName();
    // The root names itself as its parent. It is never listed among the children when the tree is
    // built, so this makes no loop.
    root->parentID = kRootFolderId;
    return root;
}

std::unique_ptr<FolderTree> FolderTree::initFolder(const ViewModelPtr<FolderState>& folder)
{
    auto node = std::make_unique<FolderTree>();
    node->id = folder->id;
    node->name = folder->name;
    node->parentID = folder->parentID;
    node->isShared = folder->isShared();
    node->isSharedVault = folder->isSharedVault;
    node->m_folder = folder;
    return node;
}

const QString& FolderTree::searchableName() const
{
    // A folder's own view model keeps its normalised name across the rebuilds of the tree.
    if (m_folder) {
        return m_folder->searchableName();
    }
    // Computed from the name at the first call and then kept, so the name must not change
    // afterwards. The same holds for the sort key below.
    return m_searchableName.get([this] { return prepareForSearchMatch(name); });
}

const QString& FolderTree::sortKey() const
{
    if (m_folder) {
        return m_folder->sortKey();
    }
    return m_sortKey.get([this] { return naturalSortKeyIgnoringCase(name); });
}

int FolderTree::elementCount() const
{
    int count = int(credentials.size());
    for (const auto& folder : subFolders) {
        count += folder->elementCount();
    }
    return count;
}

// A root with one credential and one folder of two credentials gives 1 + 1 + 2 = 4, where
// elementCount gives 3.
int FolderTree::listItemCount() const
{
    int count = int(credentials.size() + subFolders.size());
    for (const auto& folder : subFolders) {
        count += folder->listItemCount();
    }
    return count;
}

QStringList FolderTree::allSubFolderIds() const
{
    QStringList ids;
    for (const auto& folder : subFolders) {
        ids.append(folder->id);
        ids.append(folder->allSubFolderIds());
    }
    return ids;
}

// Stops at the first credential that passes, trying the node's own before those of its
// sub-folders. The template is defined in this source file, so members that call it must live here
// too, or there is nothing to link against.
template <typename Test>
bool FolderTree::anyCredentialBelow(const Test& test) const
{
    for (const CredentialPtr& credential : credentials) {
        if (test(*credential)) {
            return true;
        }
    }
    for (const auto& folder : subFolders) {
        if (folder->anyCredentialBelow(test)) {
            return true;
        }
    }
    return false;
}

bool FolderTree::hasAtLeastOnePassword() const
{
    return anyCredentialBelow([](const CredentialElementState& element) {
        return isInternetAccount(element) && asInternetAccount(element).hasPassword();
    });
}

bool FolderTree::hasAtLeastOneTotp() const
{
    return anyCredentialBelow([](const CredentialElementState& element) {
        return isInternetAccount(element) && asInternetAccount(element).totp.has_value();
    });
}

bool FolderTree::hasAtLeastOneSharedElement() const
{
    return anyCredentialBelow([](const CredentialElementState& element) { return element.isShared(); });
}

// Not the opposite of hasAtLeastOneSharedElement: a mixed tree answers true to both, an empty one
// false to both.
bool FolderTree::hasAtLeastOneNonSharedElement() const
{
    return anyCredentialBelow([](const CredentialElementState& element) { return !element.isShared(); });
}

const FolderTree* FolderTree::getFolder(const QString& folderId) const
{
    for (const auto& folder : subFolders) {
        if (folder->id == folderId) {
            // The pointer is into the tree, which keeps ownership; it is valid only while the tree
            // lives.
            return folder.get();
        }
        if (const FolderTree* found = folder->getFolder(folderId)) {
            return found;
        }
    }
    return nullptr;
}

CredentialList FolderTree::allElementsWhere(const std::function<bool(const CredentialElementState&)>& test) const
{
    CredentialList found;
    for (const CredentialPtr& credential : credentials) {
        if (test(*credential)) {
            found.append(credential);
        }
    }
    for (const auto& folder : subFolders) {
        found.append(folder->allElementsWhere(test));
    }
    return found;
}

// The identifiers of the folders leading to the first credential, then that of the credential
// itself; the starting node is left out. Credential "c" in folder "b" inside folder "a" gives a,
// b, c when asked of the root.
QStringList FolderTree::firstElementPath() const
{
    if (!credentials.isEmpty()) {
        return {credentials.first()->id};
    }
    for (const auto& folder : subFolders) {
        // Folders without any credential are skipped, so the path never ends in a folder and the
        // recursive call always finds something.
        if (folder->elementCount() > 0) {
            QStringList path{folder->id};
            path.append(folder->firstElementPath());
            return path;
        }
    }
    return {};
}

FolderForDisplay FolderTree::forDisplay() const
{
    FolderForDisplay folder;
    folder.id = id;
    folder.name = name;
    folder.parentID = parentID;
    folder.isSharedVault = isSharedVault;
    // This count and the identifier list below each walk the whole subtree, so a deep folder is
    // visited again for the row of each folder above it.
    folder.childrenCount = elementCount();
    folder.subFolderIds = allSubFolderIds();
    return folder;
}

DisplayRows FolderTree::getFlatListOfFoldersAndItems(const QSet<QString>& foldedFolderIds) const
{
    // Set only when the tree holds exactly one credential. With two or more the path is empty,
    // nothing is forced, and the folded set alone decides.
    const QStringList forcedPath = elementCount() == 1 ? firstElementPath() : QStringList{};
    DisplayRows rows;
    for (const CredentialPtr& credential : credentials) {
        const bool forced = forcedPath.contains(credential->id);
        // The last two values sit where appendRows puts isFolded and forcedFolder: a credential
        // starts folded unless it is the forced one.
        rows.append({credential, 0, !forced, forced});
    }
    for (const auto& folder : subFolders) {
        folder->appendRows(rows, 0, foldedFolderIds, forcedPath);
    }
    return rows;
}

void FolderTree::appendRows(DisplayRows& rows, int depth, const QSet<QString>& folded,
                            const QStringList& forcedPath) const
{
    const bool forcedFolder = forcedPath.contains(id);
    // The forced path wins over the folded set, otherwise a folder the user had folded would hide
    // the only credential.
    const bool isFolded = !forcedFolder && folded.contains(id);
    rows.append({std::make_shared<const FolderForDisplay>(forDisplay()), depth, isFolded, forcedFolder});
    if (isFolded) {
        // The folder's own row is already in the list, so only its contents are hidden.
        return;
    }
    for (const CredentialPtr& credential : credentials) {
        const bool forced = forcedPath.contains(credential->id);
        rows.append({credential, depth + 1, !forced, forced});
    }
    for (const auto& folder : subFolders) {
        folder->appendRows(rows, depth + 1, folded, forcedPath);
    }
}

void FolderTree::reduceToFlatFoldersList(DisplayRows& rows, int depth) const
{
    // Every row is open and forced, and the starting node gets a row too, unlike in
    // getFlatListOfFoldersAndItems.
    rows.append({std::make_shared<const FolderForDisplay>(forDisplay()), depth, false, true});
    for (const auto& folder : subFolders) {
        folder->reduceToFlatFoldersList(rows, depth + 1);
    }
}

// Runs once the tree is complete. The search that may follow only removes entries, so the order
// holds without sorting again.
void FolderTree::sortLevels()
{
    // Stable, so that names equal once lower-cased keep the order of the lists.
    std::stable_sort(credentials.begin(), credentials.end(),
                     [](const CredentialPtr& a, const CredentialPtr& b) { return a->sortKey() < b->sortKey(); });
    std::stable_sort(subFolders.begin(), subFolders.end(),
                     [](const std::unique_ptr<FolderTree>& a, const std::unique_ptr<FolderTree>& b) {
                         return a->sortKey() < b->sortKey();
                     });
    for (auto& folder : subFolders) {
        folder->sortLevels();
    }
}

QString FolderTree::toString() const
{
    // The text arguments go in through one call, so a folder name that contains something like
    // "%3" is not taken for a placeholder.
    return QStringLiteral("FolderTree(id: %1, name: %2, parentID: %3, isShared: %4, isSharedVault: %5, "
                          "subFolders: %6, credentials: %7)")
        .arg(id, name, parentID, isShared ? QStringLiteral("true") : QStringLiteral("false"),
             isSharedVault ? QStringLiteral("true") : QStringLiteral("false"), QString::number(subFolders.size()),
             QString::number(credentials.size()));
}

std::shared_ptr<FolderTree> buildFilteredFolderTree(const ConnectorAccountStateList& connectorAccounts,
                                                    const CredentialFilter& filter, const FolderStateList& folders,
                                                    const InternetAccountStateList& internetAccounts,
                                                    const SecureCodeStateList& secureCodes)
{
    std::shared_ptr<FolderTree> root = FolderTree::initRoot();

    // Folder nodes by identifier; a later folder replaces an earlier one of the same identifier.
    // The root keeps its identifier: a folder claiming "0_0" would swallow the whole vault.
    std::vector<std::unique_ptr<FolderTree>> nodes;
    nodes.reserve(std::size_t(folders.size()));
    QHash<QString, qsizetype> indexById;
    indexById.reserve(folders.size());
    for (const ViewModelPtr<FolderState>& folder : folders) {
        if (folder->id == kRootFolderId) {
            continue;
        }
        // Insert overwrites: if two folders share an identifier at positions 0 and 3, the index
        // ends up with 3. Positions count entries of `nodes`, not of `folders`, since root
        // claimants are skipped.
        indexById.insert(folder->id, qsizetype(nodes.size()));
        nodes.push_back(FolderTree::initFolder(folder));
    }
    // Anything not in the index falls back to the root, including the root's own identifier.
    // Usable only until the nodes are moved into the tree below, as a moved slot holds null.
    const auto nodeFor = [&](const QString& parentId) -> FolderTree* {
        const auto it = indexById.constFind(parentId);
        return it == indexById.constEnd() ? root.get() : nodes[std::size_t(*it)].get();
    };

    const bool noKindFlag = filter.hasNoKindFlag();
    const auto place = [&](const auto& list) {
        for (const auto& credential : list) {
            if (passesPlacementTests(*credential, filter)) {
                nodeFor(credential->parentID)->credentials.append(credential);
            }
        }
    };
    // The order of these three blocks shows only between equal sort keys, where the stable sort
    // keeps connector accounts first, then secure codes, then internet accounts.
    if (noKindFlag || filter.showInternetAccounts) {
        place(connectorAccounts);
    }
    if (noKindFlag || filter.showSecureCodes) {
        place(secureCodes);
    }
    if (noKindFlag || filter.showInternetAccounts) {
        for (const ViewModelPtr<InternetAccountState>& account : internetAccounts) {
            if (passesPlacementTests(*account, filter) && passesRatingTests(*account, filter)) {
                nodeFor(account->parentID)->credentials.append(account);
            }
        }
    }

    // Children by parent, in list order; ownership moves only along the paths from the root, so
    // folders whose parents loop stay out of the tree and are freed with `nodes`.
    QHash<const FolderTree*, std::vector<std::size_t>> children;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        FolderTree* node = nodes[i].get();
        if (nodes[std::size_t(indexById.value(node->id))].get() != node) {
            continue; // replaced by a later folder of the same identifier
        }
        // Two folders that name each other as parent are listed under one another but never under
        // the root, so the walk below does not reach them, nor the credentials placed in them.
        children[nodeFor(node->parentID)].push_back(i);
    }
    // An explicit stack instead of recursion. Each node is listed under a single parent, so it is
    // reached and moved at most once.
    std::vector<FolderTree*> pending{root.get()};
    while (!pending.empty()) {
        FolderTree* parent = pending.back();
        pending.pop_back();
        const auto it = children.constFind(parent);
        if (it == children.constEnd()) {
            continue;
        }
        for (const std::size_t childIndex : *it) {
            // The raw pointer must be taken before the next line moves the node out of its slot;
            // the node itself stays at the same address.
            pending.push_back(nodes[childIndex].get());
            parent->subFolders.push_back(std::move(nodes[childIndex]));
        }
    }

    // Needs the finished tree, because a folder is judged by everything below it. Pruning before
    // the sort also spares sorting what is dropped. The root itself stays, even if empty.
    if (filter.hasSharingFlag()) {
        pruneForSharing(*root, filter);
    }
    root->sortLevels();
    return root;
}

} // namespace vornalis
