#pragma once
// The derived values the vault screen draws from: the view-model lists of the open vault, its
// folder trees, the filtered credentials and the payment lists. Each is a
// cascade value created on first use, recomputed synchronously when the current vault, the
// vault-state update counter or one of its other inputs changes.
#include "business_logic/business_state/cascade_value_notifier.h"
#include "business_to_ui_model/credential_filter.h"
#include "business_to_ui_model/folder_tree.h"
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QSet>
#include <QStringList>

namespace vornalis {

CascadeValueNotifier<FolderStateList>& folderListState();
CascadeValueNotifier<SecureCodeStateList>& secureCodeListState();
CascadeValueNotifier<ConnectorAccountStateList>& connectorAccountListState();
// Copies of the published accounts, each with its password's strength (see internetAccountListOf).
CascadeValueNotifier<InternetAccountStateList>& internetAccountListState();

// The whole vault as a tree (no filter), and its folders as picker rows.
CascadeValueNotifier<FolderTreePtr>& rootFolderTreeState();
CascadeValueNotifier<DisplayRows>& flatFolderListState();
// The tree built with the user's filter, then narrowed by the search text.
CascadeValueNotifier<FolderTreePtr>& filteredCredentials();

// Everything the credential list's rows are made from, as one value that changes once per change
// of any of them: a search or a filter reaches the list once, whether or not it changes the tree.
struct CredentialListInputs {
    FolderTreePtr tree; // filteredCredentials()
    QString search;
    CredentialFilterPtr filter;
    QSet<QString> folded; // the folded folders, whatever the order they were folded in

    bool operator==(const CredentialListInputs&) const = default;
};
CascadeValueNotifier<CredentialListInputs>& credentialListInputs();

CascadeValueNotifier<CreditCardStateList>& creditCardListState();
CascadeValueNotifier<IbanStateList>& ibanListState();
// Cards then IBANs whose titles contain the payment search text.
CascadeValueNotifier<PaymentElementList>& filteredPaymentListState();

// The e-mail addresses offered under the login field: the accounts' logins, then the addresses
// the connector accounts shared with their partners, each once, keeping only those holding an
// address.
CascadeValueNotifier<QStringList>& loginSuggestionsState();

} // namespace vornalis
