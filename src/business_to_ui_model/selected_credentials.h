#pragma once
// The multiple selection of credentials. An absent list means the selection mode is off; a list,
// even empty, means it is on. Membership is object identity: an element recomputed after a vault
// update is another object than the one selected before it.
#include "business_logic/services/helpers/value_notifier.h"
#include "business_to_ui_model/view_model_lists.h"

#include <optional>

namespace vornalis {

using CredentialSelection = std::optional<CredentialList>;

class SelectedCredentials {
public:
    static ValueNotifier<CredentialSelection>& valueNotifier();

    // Turns the mode off (a tab change, the end of a selection story).
    static void reset();
    // The current list (or none) followed by the element.
    static void select(const CredentialPtr& element);
    // Every occurrence of that very object removed; an absent selection stays absent.
    static void unselect(const CredentialPtr& element);
    static void selectAll(CredentialList elements);
    // A new empty selection; the mode stays on.
    static CredentialList unselectAll();
};

int nbSelected(const CredentialSelection& selection);
bool isCredentialSelected(const CredentialElementState* element, const CredentialSelection& selection);
// Whether one of the elements is a credential shared on its own (a one-element shared vault).
bool hasASharedCredentialSelected(const CredentialList& elements);

} // namespace vornalis
