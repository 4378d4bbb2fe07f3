#pragma once
// What the user chose to see in the credentials list: which kinds, which sharing state, which
// password ratings, and which fields the search text looks into. Immutable: every change makes a
// new filter, and the app-wide value holds it by pointer, so that each change is a new value.
#include <QString>

#include <memory>
#include <optional>

namespace vornalis {

// One requested change per flag; an absent entry leaves its flag to the rules of withChanges.
struct CredentialFilterChange {
    std::optional<bool> hideRootElements;
    std::optional<bool> searchInCredentialNames;
    std::optional<bool> searchInFolderNames;
    std::optional<bool> searchInLogins;
    std::optional<bool> searchInNotes;
    std::optional<bool> searchInUrlOrigins;
    std::optional<bool> showInternetAccounts;
    std::optional<bool> showSecureCodes;
    std::optional<bool> showSharedItems;
    std::optional<bool> showUnsharedItems;
    std::optional<bool> showVeryWeakPasswords;
    std::optional<bool> showWeakPasswords;
};

struct CredentialFilter {
    bool hideRootElements = false;
    bool showUnsharedItems = false;
    bool showSharedItems = false;
    bool showInternetAccounts = false; // connector accounts are shown with internet accounts
    bool showSecureCodes = false;
    bool showWeakPasswords = false; // internet accounts rated medium
    bool showVeryWeakPasswords = false; // internet accounts rated weak
    bool searchInFolderNames = true;
    bool searchInCredentialNames = true;
    bool searchInUrlOrigins = true;
    bool searchInLogins = false;
    bool searchInNotes = false;

    // The filter that shows everything, with the default search fields.
    static std::shared_ptr<const CredentialFilter> none();

    // Whether any flag differs from the filter that shows everything.
    bool hasFilters() const;
    // None of the kind and rating flags is set: every kind enters the tree.
    bool hasNoKindFlag() const
    {
        return !showInternetAccounts && !showSecureCodes && !showWeakPasswords && !showVeryWeakPasswords;
    }
    bool hasSharingFlag() const { return showSharedItems || showUnsharedItems; }

    // This filter with the changes applied, keeping the kinds exclusive (internet accounts or
    // secure codes), the ratings implying internet accounts, and the two sharing flags exclusive.
    CredentialFilter withChanges(const CredentialFilterChange& change) const;

    bool operator==(const CredentialFilter&) const = default;
    QString toString() const;
};

using CredentialFilterPtr = std::shared_ptr<const CredentialFilter>;

} // namespace vornalis
