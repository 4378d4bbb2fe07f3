/*
 * Holds the one credential selection of the whole program in a notifier and answers questions
 * about it. The changing methods build a complete new list and hand it to setValue, so none of
 * them edits the published list in place. The free functions read only what they are given and
 * keep no state.
 */
#include "business_to_ui_model/selected_credentials.h"

namespace vornalis {

ValueNotifier<CredentialSelection>& SelectedCredentials::valueNotifier()
{
    // Built on the first call and shared by every later one; the selection mode starts off.
    static ValueNotifier<CredentialSelection> notifier{std::nullopt};
    return notifier;
}

void SelectedCredentials::reset() { valueNotifier().setValue(std::nullopt); }

void SelectedCredentials::select(const CredentialPtr& element)
{
    // With the mode off this starts from an empty list, so selecting a first element also turns
    // the mode on.
    CredentialList next = valueNotifier().value().value_or(CredentialList{});
    next.append(element);
    valueNotifier().setValue(std::move(next));
}

void SelectedCredentials::unselect(const CredentialPtr& element)
{
    const CredentialSelection& current = valueNotifier().value();
    if (!current) {
        return;
    }
    // Removing the last element publishes an empty list rather than none, so the mode stays on.
    CredentialList next;
    for (const CredentialPtr& selected : *current) {
        if (selected.get() != element.get()) {
            next.append(selected);
        }
    }
    valueNotifier().setValue(std::move(next));
}

void SelectedCredentials::selectAll(CredentialList elements) { valueNotifier().setValue(std::move(elements)); }

CredentialList SelectedCredentials::unselectAll()
{
    valueNotifier().setValue(CredentialList{});
    return {};
}

int nbSelected(const CredentialSelection& selection) { return selection ? int(selection->size()) : 0; }

bool isCredentialSelected(const CredentialElementState* element, const CredentialSelection& selection)
{
    if (!selection) {
        return false;
    }
    for (const CredentialPtr& selected : *selection) {
        if (selected.get() == element) {
            return true;
        }
    }
    return false;
}

bool hasASharedCredentialSelected(const CredentialList& elements)
{
    for (const CredentialPtr& element : elements) {
        if (element->isOneElementSharedVault) {
            return true;
        }
    }
    return false;
}

} // namespace vornalis
