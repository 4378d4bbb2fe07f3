#pragma once
// The e-mail addresses offered under the login field while an internet account is edited.
#include "business_to_ui_model/view_model_lists.h"

#include <QStringList>

namespace vornalis {

// The logins of the accounts, then the addresses shared with partners, each once in the order
// met, keeping only those in which the e-mail pattern finds an address.
QStringList loginSuggestions(const InternetAccountStateList& internetAccounts, const QStringList& sharedEmails);

// The suggestions that contain the typed text (both lower-cased) without being exactly that text.
QStringList suggestionsFor(const QStringList& suggestions, const QString& text);

} // namespace vornalis
