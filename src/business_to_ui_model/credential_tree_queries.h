#pragma once
// Queries on the flat element lists of a vault state, shared by both vault kinds.
#include "business_to_ui_model/credential_element_state.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace vornalis {

// The elements whose parent is exactly `parentID`, in list order (a fresh list).
template <typename T>
QList<T> listWithParentID(const QList<T>& list, const QString& parentID)
{
    QList<T> out;
    for (const T& element : list) {
        if (element.parentID == parentID) {
            out.append(element);
        }
    }
    return out;
}

// Whether a folder of a shared vault (an identifier holding "/") lies below the folder, directly or
// through ordinary sub-folders. `checked` is shared by the whole descent: every folder is entered
// once, and parent links that form a loop end the search.
bool hasSharedVaultChildIn(const QList<FolderState>& folders, const QString& folderID, QSet<QString>& checked);

// For every non-empty password, how many of the accounts use it.
QMap<QString, int> passwordOccurrencesOf(const QList<InternetAccountState>& accounts);

// Turns `occurrences`, the counts of `before`, into those of `after`. The two lists are compared
// from both ends, and only the accounts between what they start and end with alike are counted out
// and in: editing, creating or deleting one account costs a walk over the list and a map update or
// two. Lists alike at neither end are counted afresh.
void updatePasswordOccurrences(QMap<QString, int>& occurrences, const QList<InternetAccountState>& before,
                               const QList<InternetAccountState>& after);

// Whether one of the accounts has a URL with the same safe origin as `url` (scheme, host and the
// port when one is named; the bare "https://" never matches), and the login and password when given.
bool hasAccountWithSameOrigin(const QList<InternetAccountState>& accounts, const QUrl& url,
                              const std::optional<QString>& login, const std::optional<QString>& password);

} // namespace vornalis
