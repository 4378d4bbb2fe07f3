#pragma once
// The folders and credentials of a vault as a tree rooted at the root folder "0_0", from which the
// credentials list and the folder pickers are drawn. A tree is built new for every computation,
// narrowed by the search while it is built, and read only once published. It points to the view
// models of the vault lists; it copies nothing of them.
#include "business_to_ui_model/credential_element_with_depth_and_fold_state.h"
#include "business_to_ui_model/credential_filter.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vornalis {

// The root folder's name for the language of the interface, set by the application shell; a tree
// takes the value current when it is built. "Root folder" until set.
const QString& rootFolderDisplayName();
void setRootFolderDisplayName(const QString& name);

class FolderTree {
public:
    QString id;
    QString name;
    QString parentID;
    bool isShared = false; // the identifier has a "/": a folder inside a shared vault, or its top
    bool isSharedVault = false; // the top folder of a shared vault
    std::vector<std::unique_ptr<FolderTree>> subFolders; // sorted
    CredentialList credentials; // sorted; directly in this folder

    static std::unique_ptr<FolderTree> initRoot();
    static std::unique_ptr<FolderTree> initFolder(const ViewModelPtr<FolderState>& folder);

    // Counts and tests walk the node and everything below it.
    int elementCount() const; // credentials
    int listItemCount() const; // credentials and folders, a folder counting once
    QStringList allSubFolderIds() const; // pre-order
    bool hasAtLeastOnePassword() const;
    bool hasAtLeastOneTotp() const;
    bool hasAtLeastOneSharedElement() const;
    bool hasAtLeastOneNonSharedElement() const;

    // The first folder below this node, in pre-order, with that identifier; never the node itself.
    const FolderTree* getFolder(const QString& folderId) const;
    // The credentials that pass the test: this node's, then each sub-folder's, in order.
    CredentialList allElementsWhere(const std::function<bool(const CredentialElementState&)>& test) const;

    // The rows of the credentials list (on a root; the root gets no row): at each level the
    // credentials, then the sub-folders. A folded folder hides what is below it, unless it lies on
    // the path to the only credential of the tree, which is always shown open.
    DisplayRows getFlatListOfFoldersAndItems(const QSet<QString>& foldedFolderIds) const;
    // Appends a row for this node and each folder below it, in pre-order, for the folder pickers.
    void reduceToFlatFoldersList(DisplayRows& rows, int depth) const;

    // Narrows this freshly built tree by a search text: pieces separated by "/" are normalised, a
    // "/" follows a folder path. A text that normalises to nothing leaves the tree as it is.
    void formatAndApplySearch(const QString& search, const CredentialFilter& filter);

    // The name as the search compares it, computed once.
    const QString& searchableName() const;
    // The key the lists sort by (the natural-order key of the lower-cased name).
    const QString& sortKey() const;

    FolderForDisplay forDisplay() const;
    QString toString() const;

private:
    void applySearch(const QString& query, const CredentialFilter& filter);
    void keepCredentialsMatching(const QString& text, const CredentialFilter& filter);
    void keepSubFoldersWhere(const std::function<bool(const FolderTree&)>& keep);
    QStringList firstElementPath() const;
    void appendRows(DisplayRows& rows, int depth, const QSet<QString>& folded, const QStringList& forcedPath) const;
    void sortLevels();
    template <typename Test>
    bool anyCredentialBelow(const Test& test) const;

    ViewModelPtr<FolderState> m_folder; // the view model it was made from; none for the root
    KeptOnFirstUse<QString> m_searchableName;
    KeptOnFirstUse<QString> m_sortKey;

    friend std::shared_ptr<FolderTree> buildFilteredFolderTree(const ConnectorAccountStateList&,
                                                               const CredentialFilter&, const FolderStateList&,
                                                               const InternetAccountStateList&,
                                                               const SecureCodeStateList&);
};

using FolderTreePtr = std::shared_ptr<const FolderTree>;

// A new tree of the vault lists, keeping what the filter's show flags let in, every level sorted
// in the natural order of the lower-cased names. An element whose parent folder does not exist
// sits at the root; folders whose parents loop without reaching the root are left out; a later
// folder with the identifier of an earlier one replaces it.
std::shared_ptr<FolderTree> buildFilteredFolderTree(const ConnectorAccountStateList& connectorAccounts,
                                                    const CredentialFilter& filter, const FolderStateList& folders,
                                                    const InternetAccountStateList& internetAccounts,
                                                    const SecureCodeStateList& secureCodes);

// Whether a credential matches a normalised, non-empty search text in the fields the filter names.
bool credentialMatchesSearch(const CredentialElementState& credential, const QString& text,
                             const CredentialFilter& filter);

} // namespace vornalis
