/*
 * Each value is a function-local static, built on the first call of its accessor, and the setters
 * write through those same accessors, so none can meet a notifier that does not exist yet.
 */
#include "business_logic/business_state/credential_views/search_state.h"

#include <memory>

namespace vornalis {

CascadeValueNotifier<QString>& searchState()
{
    static CascadeValueNotifier<QString> state{QString()};
    return state;
}

CascadeValueNotifier<CredentialFilterPtr>& credentialFilterState()
{
    static CascadeValueNotifier<CredentialFilterPtr> state{CredentialFilter::none()};
    return state;
}

CascadeValueNotifier<QString>& paymentSearchQueryState()
{
    static CascadeValueNotifier<QString> state{QString()};
    return state;
}

void setSearch(const QString& text) { searchState().setValue(text); }

void setFilter(const CredentialFilterChange& change)
{
    // The shared filter is const: a change builds a new object from the current one.
    credentialFilterState().setValue(
        std::make_shared<const CredentialFilter>(credentialFilterState().value()->withChanges(change)));
}

void resetFilter() { credentialFilterState().setValue(CredentialFilter::none()); }

void storySetPaymentSearchQuery(const QString& text) { paymentSearchQueryState().setValue(text); }

} // namespace vornalis
