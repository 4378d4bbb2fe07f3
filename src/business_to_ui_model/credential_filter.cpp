/*
 * Turns a requested change into a complete new filter and answers whether a filter restricts
 * anything. withChanges first copies the requested kind, rating and sharing flags, lets its rules
 * adjust those copies, and then fills each flag that is still absent from the current filter. The
 * filter it is called on is left untouched.
 */
#include "business_to_ui_model/credential_filter.h"

#include <QStringList>

namespace vornalis {

std::shared_ptr<const CredentialFilter> CredentialFilter::none()
{
    // Made once, on the first call, and shared afterwards, so the pointers from separate calls
    // compare equal.
    static const auto filter = std::make_shared<const CredentialFilter>();
    return filter;
}

// The search flags count as well: switching on searchInLogins alone makes this true.
bool CredentialFilter::hasFilters() const { return !(*this == CredentialFilter{}); }

CredentialFilter CredentialFilter::withChanges(const CredentialFilterChange& change) const
{
    // Working copies: the rules below test `change` and write here, so a value set by one rule
    // does not set off another.
    std::optional<bool> internetAccounts = change.showInternetAccounts;
    std::optional<bool> secureCodes = change.showSecureCodes;
    std::optional<bool> weak = change.showWeakPasswords;
    std::optional<bool> veryWeak = change.showVeryWeakPasswords;
    std::optional<bool> shared = change.showSharedItems;
    std::optional<bool> unshared = change.showUnsharedItems;

    // The rules run in this order; a later one overrides what an earlier one set.
    if (change.showWeakPasswords == true || change.showVeryWeakPasswords == true) {
        // Ratings exist for internet accounts only. With secure codes showing, a change that asks
        // just for weak passwords gives internet accounts on, secure codes off and weak on.
        internetAccounts = true;
        secureCodes = false;
    }
    if (change.showInternetAccounts == true) {
        secureCodes = false;
    }
    if (change.showInternetAccounts == false) {
        secureCodes = false;
        // A rating flag left on would go on restricting the list to internet accounts after they
        // were switched off.
        weak = false;
        veryWeak = false;
    }
    if (change.showSecureCodes == true) {
        internetAccounts = false;
        weak = false;
        veryWeak = false;
    }
    // Applies only when the change does not mention the other flag. With shared items showing,
    // asking for unshared ones alone turns shared off; switching a flag off leaves the other as it
    // was.
    if (!change.showSharedItems && change.showUnsharedItems == true) {
        shared = false;
    }
    if (!change.showUnsharedItems && change.showSharedItems == true) {
        unshared = false;
    }

    // An absent entry falls back to this filter's own value; the root and search flags take part
    // in no rule.
    CredentialFilter next = *this;
    next.showInternetAccounts = internetAccounts.value_or(showInternetAccounts);
    next.showSecureCodes = secureCodes.value_or(showSecureCodes);
    next.showWeakPasswords = weak.value_or(showWeakPasswords);
    next.showVeryWeakPasswords = veryWeak.value_or(showVeryWeakPasswords);
    next.showSharedItems = shared.value_or(showSharedItems);
    next.showUnsharedItems = unshared.value_or(showUnsharedItems);
    next.hideRootElements = change.hideRootElements.value_or(hideRootElements);
    next.searchInCredentialNames = change.searchInCredentialNames.value_or(searchInCredentialNames);
    next.searchInFolderNames = change.searchInFolderNames.value_or(searchInFolderNames);
    next.searchInLogins = change.searchInLogins.value_or(searchInLogins);
    next.searchInNotes = change.searchInNotes.value_or(searchInNotes);
    next.searchInUrlOrigins = change.searchInUrlOrigins.value_or(searchInUrlOrigins);
    return next;
}

QString CredentialFilter::toString() const
{
    const auto flag = [](const char* name, bool value) {
        return QStringLiteral("%1: %2").arg(QLatin1String(name),
                                            value ? QStringLiteral("true") : QStringLiteral("false"));
    };
    const QStringList fields{
        flag("hideRootElements", hideRootElements),
        flag("showUnsharedItems", showUnsharedItems),
        flag("showSharedItems", showSharedItems),
        flag("showInternetAccounts", showInternetAccounts),
        flag("showSecureCodes", showSecureCodes),
        flag("showWeakPasswords", showWeakPasswords),
        flag("showVeryWeakPasswords", showVeryWeakPasswords),
        flag("searchInFolderNames", searchInFolderNames),
        flag("searchInCredentialNames", searchInCredentialNames),
        flag("searchInUrlOrigins", searchInUrlOrigins),
        flag("searchInLogins", searchInLogins),
        flag("searchInNotes", searchInNotes),
    };
    return QStringLiteral("CredentialFilter(%1)").arg(fields.join(QStringLiteral(", ")));
}

} // namespace vornalis
