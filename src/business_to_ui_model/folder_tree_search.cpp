// The search text narrowing a folder tree, optionally along a folder path written with "/".
#include "business_to_ui_model/folder_tree.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/search.h"

#include <exception>

namespace vornalis {

namespace {

const QChar kSlash = QLatin1Char('/');

// Answers false both when no origin matches and when reading them throws; `failed` tells the two
// apart. Catching here lets the search go on with the other credentials after one account fails.
bool urlOriginsContain(const InternetAccountState& account, const QString& text, bool& failed)
{
    try {
        for (const QString& origin : account.searchableUrls()) {
            if (origin.contains(text)) {
                return true;
            }
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("FolderTree._applySearch"));
        failed = true;
    }
    return false;
}

// A null note counts as no match.
bool noteContains(const QString* note, const QString& text) { return note && note->contains(text); }

// Each piece between "/" normalised, then joined again with "/".
QString formatSearchString(const QString& search)
{
    // Split before normalising, so that the "/" marks keep their meaning as path separators
    // whatever the normalising does to a piece.
    QStringList pieces = search.split(kSlash);
    for (QString& piece : pieces) {
        piece = prepareForSearchMatch(piece);
    }
    return pieces.join(kSlash);
}

} // namespace

bool credentialMatchesSearch(const CredentialElementState& credential, const QString& text,
                             const CredentialFilter& filter)
{
    // Tested before the addresses, so an account whose name matches is found even if its addresses
    // cannot be read.
    if (filter.searchInCredentialNames && credential.searchableName().contains(text)) {
        return true;
    }
    switch (credential.kind()) {
    case CredentialKind::internetAccount: {
        const auto& account = static_cast<const InternetAccountState&>(credential);
        if (filter.searchInUrlOrigins) {
            bool failed = false;
            if (urlOriginsContain(account, text, failed)) {
                return true;
            }
            if (failed) {
                return false; // an account whose addresses cannot be read does not match at all
            }
        }
        if (filter.searchInLogins && account.searchableLogin().contains(text)) {
            return true;
        }
        return filter.searchInNotes && noteContains(account.searchableNote(), text);
    }
    case CredentialKind::connectorAccount: {
        const auto& account = static_cast<const ConnectorAccountState&>(credential);
        if (filter.searchInUrlOrigins && account.searchableUrl().contains(text)) {
            return true;
        }
        return filter.searchInNotes && noteContains(account.searchableNote(), text);
    }
    case CredentialKind::secureCode:
        return filter.searchInNotes
            && noteContains(static_cast<const SecureCodeState&>(credential).searchableNote(), text);
    // Folder names are compared in applySearch, not here.
    case CredentialKind::folder:
        break;
    }
    return false;
}

void FolderTree::formatAndApplySearch(const QString& search, const CredentialFilter& filter)
{
    const QString query = formatSearchString(search);
    if (!query.isEmpty()) {
        applySearch(query, filter);
    }
}

void FolderTree::keepCredentialsMatching(const QString& text, const CredentialFilter& filter)
{
    credentials.removeIf(
        [&](const CredentialPtr& credential) { return !credentialMatchesSearch(*credential, text, filter); });
}

void FolderTree::keepSubFoldersWhere(const std::function<bool(const FolderTree&)>& keep)
{
    // Erasing a folder frees its whole subtree, since a node owns its sub-folders.
    std::erase_if(subFolders, [&](const std::unique_ptr<FolderTree>& folder) { return !keep(*folder); });
}

void FolderTree::applySearch(const QString& query, const CredentialFilter& filter)
{
    // A node holds something (listItemCount above 0) exactly when it has a credential or a folder.
    const auto holdsSomething = [](const FolderTree& folder) {
        return !folder.credentials.isEmpty() || !folder.subFolders.empty();
    };
    // The place of the first "/" picks the form: "/mail" gives 0 (anchored here), "mail" gives -1
    // (plain text), "work/mail" gives 4 (a path that may start deeper).
    const qsizetype slash = query.indexOf(kSlash);
    if (slash == 0) {
        // A path anchored at this node.
        const qsizetype next = query.indexOf(kSlash, 1);
        if (next < 0) {
            const QString rest = query.mid(1);
            // The last piece of a path: it filters this node's credentials and its sub-folders by
            // name, and a matching folder keeps all its contents. Nothing after the "/" leaves the
            // node whole, so "work/" shows everything in a folder named like "work".
            if (!rest.isEmpty()) {
                keepCredentialsMatching(rest, filter);
                keepSubFoldersWhere([&](const FolderTree& folder) { return folder.searchableName().contains(rest); });
            }
            return;
        }
        // More of the path is still to follow, so credentials at this level cannot be its end.
        credentials.clear();
        // For "/work/mail", `next` is 5, the head is "work" and the tail "/mail". The tail keeps
        // its "/", which anchors it at the folders that matched.
        const QString head = query.mid(1, next - 1);
        keepSubFoldersWhere([&](const FolderTree& folder) { return folder.searchableName().contains(head); });
        const QString tail = query.mid(next);
        for (auto& folder : subFolders) {
            folder->applySearch(tail, filter);
        }
        return;
    }
    if (slash < 0) {
        // A folder named like the text is kept whole, unless the user turned folder names off;
        // paths written with "/" always follow folder names.
        const auto namedLikeQuery = [&](const FolderTree& folder) {
            return filter.searchInFolderNames && folder.searchableName().contains(query);
        };
        keepCredentialsMatching(query, filter);
        for (auto& folder : subFolders) {
            if (!namedLikeQuery(*folder)) {
                folder->applySearch(query, filter);
            }
        }
        // Decided after the descent, since only then is it known whether a folder not named like
        // the text still holds a match.
        keepSubFoldersWhere([&](const FolderTree& folder) { return namedLikeQuery(folder) || holdsSomething(folder); });
        return;
    }
    // A path that may start in any folder at or below this node.
    credentials.clear();
    if (subFolders.empty()) {
        return;
    }
    // For "work/mail" the head is "work" and the tail "/mail". A folder named like the head goes
    // on with the anchored tail, and any other passes the full query down, so the path may begin
    // at any depth. Once a folder matches, the full query is not tried again below it.
    const QString head = query.left(slash);
    const QString tail = query.mid(slash);
    for (auto& folder : subFolders) {
        folder->applySearch(folder->searchableName().contains(head) ? tail : query, filter);
    }
    // Branches where the path led nowhere are now empty and go.
    keepSubFoldersWhere(holdsSomething);
}

} // namespace vornalis
