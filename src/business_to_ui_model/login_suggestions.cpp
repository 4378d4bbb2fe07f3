/*
 * Gathers the logins of the internet accounts, then the shared emails, into one list without
 * repeats or empty texts, keeps those matching the email pattern, and narrows such a list by a
 * given text.
 */
#include "business_to_ui_model/login_suggestions.h"

#include "business_logic/services/helpers/regexp.h"

#include <QSet>

namespace vornalis {

QStringList loginSuggestions(const InternetAccountStateList& internetAccounts, const QStringList& sharedEmails)
{
    QStringList ordered;
    QSet<QString> seen;
    const auto add = [&](const QString& text) {
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            ordered.append(text);
        }
    };
    for (const auto& account : internetAccounts) {
        add(account->login);
    }
    for (const QString& email : sharedEmails) {
        add(email);
    }
    QStringList suggestions;
    for (const QString& text : std::as_const(ordered)) {
        if (emailRegExp().match(text).hasMatch()) {
            suggestions.append(text);
        }
    }
    return suggestions;
}

QStringList suggestionsFor(const QStringList& suggestions, const QString& text)
{
    const QString lowered = text.toLower();
    QStringList kept;
    for (const QString& suggestion : suggestions) {
        // Containment ignores case but equality does not: for "Ann" the suggestion "ann" stays and
        // "Ann" goes. An empty text keeps every non-empty suggestion.
        if (suggestion != text && suggestion.toLower().contains(lowered)) {
            kept.append(suggestion);
        }
    }
    return kept;
}

} // namespace vornalis
