/*
 * Answers questions about a vault's flat lists of folders and accounts: whether a shared vault
 * lies below a folder, how often each password occurs, and whether an origin already has an
 * account. Password counts can be made afresh or carried from one account list to the next, and
 * both ways leave empty passwords out.
 */
#include "business_to_ui_model/credential_tree_queries.h"

#include "business_logic/services/helpers/safe_uri.h"

#include <algorithm>
#include <vector>

namespace vornalis {

bool hasSharedVaultChildIn(const QList<FolderState>& folders, const QString& folderID, QSet<QString>& checked)
{
    // Marked before descending, so folders whose parents form a loop cannot recurse forever. Start
    // with a fresh set, because folders already in it are skipped.
    checked.insert(folderID);
    for (const FolderState& folder : folders) {
        if (checked.contains(folder.id) || folder.parentID != folderID) {
            continue;
        }
        if (folder.id.contains(QLatin1Char('/')) || hasSharedVaultChildIn(folders, folder.id, checked)) {
            return true;
        }
    }
    return false;
}

QMap<QString, int> passwordOccurrencesOf(const QList<InternetAccountState>& accounts)
{
    // Sorted first, then taken in runs: the map is filled in key order, each key inserted once.
    std::vector<QString> passwords;
    passwords.reserve(std::size_t(accounts.size()));
    for (const InternetAccountState& account : accounts) {
        if (!account.password.isEmpty()) {
            passwords.push_back(account.password);
        }
    }
    std::sort(passwords.begin(), passwords.end());
    QMap<QString, int> occurrences;
    for (std::size_t i = 0; i < passwords.size();) {
        std::size_t end = i + 1;
        while (end < passwords.size() && passwords[end] == passwords[i]) {
            ++end;
        }
        // Keys arrive in ascending order, so the end is the right hint for each insertion. Sorted
        // a, a, b gives the runs 0 to 2 and 2 to 3, hence a: 2 and b: 1.
        occurrences.insert(occurrences.cend(), passwords[i], int(end - i));
        i = end;
    }
    return occurrences;
}

void updatePasswordOccurrences(QMap<QString, int>& occurrences, const QList<InternetAccountState>& before,
                               const QList<InternetAccountState>& after)
{
    // `occurrences` must hold the counts of `before`. Only the stretch between the common start
    // and end is recounted: a, b, c becoming a, d, c removes one b and adds one d.
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < common && before[start].password == after[start].password) {
        ++start;
    }
    qsizetype beforeEnd = before.size();
    qsizetype afterEnd = after.size();
    // Stopping at `start` keeps an entry from being matched from both ends. For a becoming a, a,
    // the start takes the first and one a is left to add.
    while (beforeEnd > start && afterEnd > start && before[beforeEnd - 1].password == after[afterEnd - 1].password) {
        --beforeEnd;
        --afterEnd;
    }
    // Nothing alike at either end (another vault, the first fold): counted afresh, in sorted runs.
    if (start == 0 && beforeEnd == before.size() && afterEnd == after.size()) {
        occurrences = passwordOccurrencesOf(after);
        return;
    }
    for (qsizetype i = start; i < beforeEnd; ++i) {
        const QString& password = before[i].password;
        if (password.isEmpty()) {
            continue;
        }
        const auto counted = occurrences.find(password);
        if (counted == occurrences.end()) { // not the counts of `before` after all
            occurrences = passwordOccurrencesOf(after);
            return;
        }
        // Erased at zero, so that the map equals a fresh count, which has no zero entries.
        if (--*counted == 0) {
            occurrences.erase(counted);
        }
    }
    for (qsizetype i = start; i < afterEnd; ++i) {
        if (!after[i].password.isEmpty()) {
            // A password not yet in the map is inserted with 0 and then raised to 1.
            ++occurrences[after[i].password];
        }
    }
}

bool hasAccountWithSameOrigin(const QList<InternetAccountState>& accounts, const QUrl& url,
                              const std::optional<QString>& login, const std::optional<QString>& password)
{
    const QString origin = getSafeOrigin(url);
    // Without an origin there is nothing to compare, and two empty origins must not count as a
    // match.
    if (origin.isEmpty()) {
        return false;
    }
    return std::any_of(accounts.begin(), accounts.end(), [&](const InternetAccountState& account) {
        // The cheap comparisons first: parsing every account's addresses costs the most.
        if ((login && *login != account.login) || (password && *password != account.password)) {
            return false;
        }
        return std::any_of(account.urls.begin(), account.urls.end(), [&](const QString& text) {
            if (text.isEmpty() || text == QLatin1String("https://")) {
                return false;
            }
            const QUrl accountUrl(text);
            return accountUrl.isValid() && !accountUrl.scheme().isEmpty() && !accountUrl.host().isEmpty()
                && getSafeOrigin(accountUrl) == origin;
        });
    });
}

} // namespace vornalis
