/*
 * Builds the graph of computed values behind the vault screen. The vault gives the element lists,
 * the lists give the folder trees, and the filtered tree, search, filter and folds are gathered
 * into one input for the credential list; the payment list and the login suggestions branch off
 * from the element lists. Each getter keeps its value in a function-local static. Naming another
 * value's cascadeIdx() as a dependency creates that value first, so the new one gets a greater
 * depth and is recomputed after it. A compute function must read only cascade values that its
 * dependencies cover, or it may see an outdated one.
 */
#include "business_logic/business_state/credential_views/credential_view_states.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/folded_folders.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/credential_views/vault_view_lists.h"
#include "business_logic/external_models/connector_email_fields.h"
#include "business_logic/services/helpers/search.h"
#include "business_to_ui_model/login_suggestions.h"

namespace vornalis {

namespace {

// The compute functions of the lists read only currentVault(). The counter is named as well so
// that a change to it rebuilds the lists even when the current vault itself was not set again.
std::vector<int> vaultRoots() { return {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()}; }

std::shared_ptr<FolderTree> treeOfListStates(const CredentialFilter& filter)
{
    return buildFilteredFolderTree(connectorAccountListState().value(), filter, folderListState().value(),
                                   internetAccountListState().value(), secureCodeListState().value());
}

// Must name each list that treeOfListStates() reads. currentVault() adds no depth of its own,
// since the lists already lie below it: with the vault values at depth 0, the lists are at 1 and a
// tree built from them is at 2.
std::vector<int> treeDependencies()
{
    return {currentVault().cascadeIdx(), folderListState().cascadeIdx(), internetAccountListState().cascadeIdx(),
            secureCodeListState().cascadeIdx(), connectorAccountListState().cascadeIdx()};
}

// Whether the filtered list can differ from the whole vault's tree: a filter that keeps some
// elements out, or a search that is not empty once normalised (a "/" always searches a path).
// Otherwise one tree, built once, serves both.
bool narrowsTheTree(const CredentialFilter& filter, const QString& search)
{
    // The search is normalised only when no other condition has already decided. With no flag set,
    // an empty search gives false and the whole tree is reused, while "/" gives true whatever it
    // normalises to.
    return filter.hideRootElements || !filter.hasNoKindFlag() || filter.hasSharingFlag()
        || search.contains(QLatin1Char('/')) || !prepareForSearchMatch(search).isEmpty();
}

} // namespace

CascadeValueNotifier<FolderStateList>& folderListState()
{
    // The registry calls the compute function from inside the constructor, before this static
    // counts as initialised. A compute function must therefore not call its own getter, directly
    // or through another one: re-entering the initialisation is undefined behaviour. The same
    // holds for each getter below.
    static CascadeValueNotifier<FolderStateList> state{
        {}, [] { return folderListOf(currentVault().value()); }, vaultRoots()};
    return state;
}

CascadeValueNotifier<SecureCodeStateList>& secureCodeListState()
{
    static CascadeValueNotifier<SecureCodeStateList> state{
        {}, [] { return secureCodeListOf(currentVault().value()); }, vaultRoots()};
    return state;
}

CascadeValueNotifier<ConnectorAccountStateList>& connectorAccountListState()
{
    static CascadeValueNotifier<ConnectorAccountStateList> state{
        {}, [] { return connectorAccountListOf(currentVault().value()); }, vaultRoots()};
    return state;
}

CascadeValueNotifier<InternetAccountStateList>& internetAccountListState()
{
    static CascadeValueNotifier<InternetAccountStateList> state{
        {}, [] { return internetAccountListOf(currentVault().value()); }, vaultRoots()};
    return state;
}

CascadeValueNotifier<FolderTreePtr>& rootFolderTreeState()
{
    static CascadeValueNotifier<FolderTreePtr> state{
        FolderTree::initRoot(), [] { return FolderTreePtr(treeOfListStates(CredentialFilter{})); }, treeDependencies()};
    return state;
}

CascadeValueNotifier<DisplayRows>& flatFolderListState()
{
    static CascadeValueNotifier<DisplayRows> state{{},
                                                   [] {
                                                       DisplayRows rows;
                                                       // The whole tree is up to date here even in the
                                                       // middle of a cascade, because naming it as a
                                                       // dependency places these rows at a greater depth.
                                                       rootFolderTreeState().value()->reduceToFlatFoldersList(rows, 0);
                                                       return rows;
                                                   },
                                                   {currentVault().cascadeIdx(), rootFolderTreeState().cascadeIdx()}};
    return state;
}

CascadeValueNotifier<FolderTreePtr>& filteredCredentials()
{
    static CascadeValueNotifier<FolderTreePtr> state{FolderTree::initRoot(),
                                                     [] {
                                                         const CredentialFilterPtr filter =
                                                             credentialFilterState().value();
                                                         // The filter and the search text are read again on
                                                         // each run, so clearing both brings back the shared
                                                         // whole tree without building another.
                                                         if (!narrowsTheTree(*filter, searchState().value())) {
                                                             return rootFolderTreeState().value();
                                                         }
                                                         // Built anew instead of starting from
                                                         // rootFolderTreeState(), because the search is
                                                         // applied to the tree object itself and the whole
                                                         // tree is also read by flatFolderListState().
                                                         auto tree = treeOfListStates(*filter);
                                                         tree->formatAndApplySearch(searchState().value(), *filter);
                                                         return FolderTreePtr(std::move(tree));
                                                     },
                                                     [] {
                                                         std::vector<int> dependencies = treeDependencies();
                                                         // Needed because the compute function may answer the
                                                         // whole tree itself. With only the lists as
                                                         // dependencies, both trees could have the same
                                                         // depth, and this one could run first and hand out
                                                         // the previous tree.
                                                         dependencies.push_back(rootFolderTreeState().cascadeIdx());
                                                         dependencies.push_back(credentialFilterState().cascadeIdx());
                                                         dependencies.push_back(searchState().cascadeIdx());
                                                         return dependencies;
                                                     }()};
    return state;
}

CascadeValueNotifier<CredentialListInputs>& credentialListInputs()
{
    static CascadeValueNotifier<CredentialListInputs> state{
        {},
        [] {
            // Runs after filteredCredentials(), so the tree already matches the search and filter
            // stored beside it. A new search text, for example, recomputes the filtered tree and
            // then this value once, although the text is a dependency of both.
            return CredentialListInputs{filteredCredentials().value(), searchState().value(),
                                        credentialFilterState().value(), FoldedFolders::currentSet()};
        },
        {filteredCredentials().cascadeIdx(), searchState().cascadeIdx(), credentialFilterState().cascadeIdx(),
         FoldedFolders::valueNotifier().cascadeIdx()}};
    return state;
}

CascadeValueNotifier<CreditCardStateList>& creditCardListState()
{
    static CascadeValueNotifier<CreditCardStateList> state{
        {}, [] { return creditCardListOf(currentVault().value()); }, vaultRoots()};
    return state;
}

CascadeValueNotifier<IbanStateList>& ibanListState()
{
    static CascadeValueNotifier<IbanStateList> state{
        {}, [] { return ibanListOf(currentVault().value()); }, vaultRoots()};
    return state;
}

CascadeValueNotifier<PaymentElementList>& filteredPaymentListState()
{
    static CascadeValueNotifier<PaymentElementList> state{
        {},
        [] {
            // Follows its own search text, paymentSearchQueryState(), so typing in the credential
            // search does not recompute the payment list.
            return filterPaymentElements(creditCardListState().value(), ibanListState().value(),
                                         paymentSearchQueryState().value());
        },
        {creditCardListState().cascadeIdx(), ibanListState().cascadeIdx(), paymentSearchQueryState().cascadeIdx()}};
    return state;
}

CascadeValueNotifier<QStringList>& loginSuggestionsState()
{
    static CascadeValueNotifier<QStringList> state{
        {},
        [] {
            QList<JsonObjectList> shared;
            for (const auto& connector : connectorAccountListState().value()) {
                shared.append(connector->accountData);
            }
            QStringList emails;
            try {
                // The assignment happens only if extraction succeeds for all the connector
                // accounts together; otherwise the list stays empty and the suggestions come from
                // the logins alone. An exception leaving this function would also stop
                // recomputeAllInOrder() midway, and the values after this one would keep their old
                // content.
                emails = extractEmails(shared);
            } catch (const std::exception&) {
                // A partner's field this version does not know must not take the logins away.
            }
            return loginSuggestions(internetAccountListState().value(), emails);
        },
        {internetAccountListState().cascadeIdx(), connectorAccountListState().cascadeIdx()}};
    return state;
}

} // namespace vornalis
