#pragma once
// The app-wide inputs of the credential and payment lists: the search text, the credential filter
// and the payment search text. They live for the whole run, are shared by all vaults, and are
// roots of the cascade: every list derived from them is recomputed when one changes.
#include "business_logic/business_state/cascade_value_notifier.h"
#include "business_to_ui_model/credential_filter.h"

#include <QString>

namespace vornalis {

CascadeValueNotifier<QString>& searchState();
CascadeValueNotifier<CredentialFilterPtr>& credentialFilterState();
CascadeValueNotifier<QString>& paymentSearchQueryState();

// The search text as typed (the list's footer calls it after a pause in typing).
void setSearch(const QString& text);
// A new filter with the changes, keeping kinds, ratings and sharing consistent.
void setFilter(const CredentialFilterChange& change);
void resetFilter();

// The payment tab's search text as typed; its clear button passes "".
void storySetPaymentSearchQuery(const QString& text);

} // namespace vornalis
