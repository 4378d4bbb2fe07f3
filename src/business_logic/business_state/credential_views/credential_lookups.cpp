/*
 * Answers single elements of the open vault without keeping anything itself. The lookups differ in
 * where their list comes from: a cascade state that is created on first use and then kept current,
 * or a list made from currentVault() for that one call. Credentials looked up by identifier go
 * through firstWithId, which is given the texts for a missing and a repeated identifier and the
 * name of the lookup. Payment elements go through a wrapper that turns a model error into a null
 * pointer.
 */
#include "business_logic/business_state/credential_views/credential_lookups.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/vault_view_lists.h"
#include "business_logic/external_models/model_errors.h"
#include "business_to_ui_model/credential_lookup.h"

namespace vornalis {

ViewModelPtr<InternetAccountState> useInternetAccount(const QString& id)
{
    return firstWithId(internetAccountListState().value(), id,
                       {QStringLiteral("No internet account with id "),
                        QStringLiteral("Several accounts with same ID "), QStringLiteral("useInternetAccount")});
}

ViewModelPtr<InternetAccountState> findInternetAccount(const QString& id)
{
    const std::optional<CurrentVault> vault = currentVault().value();
    // With no open vault the answer is null and firstWithId is not reached, so a closed vault is
    // not reported as a missing identifier.
    if (!vault) {
        return nullptr;
    }
    return firstWithId(internetAccountListOf(vault), id,
                       {QStringLiteral("No account with id "), QStringLiteral("Several accounts with same ID "),
                        QStringLiteral("findInternetAccount")});
}

ViewModelPtr<SecureCodeState> useSecureCode(const QString& id)
{
    return firstWithId(secureCodeListState().value(), id,
                       {QStringLiteral("No secure code with id "), QStringLiteral("Several codes with same ID "),
                        QStringLiteral("useSecureCode")});
}

ViewModelPtr<SecureCodeState> findSecureCode(const QString& id)
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        return nullptr;
    }
    return firstWithId(secureCodeListOf(vault), id,
                       {QStringLiteral("No secure code with id "), QStringLiteral("Several codes with same ID "),
                        QStringLiteral("findSecureCode")});
}

ViewModelPtr<ConnectorAccountState> findConnectorAccount(const QString& url)
{
    // The comparison is exact and case-sensitive: one more trailing slash is enough not to match.
    // When several accounts have the same address, the first in list order is answered.
    for (const auto& account : connectorAccountListOf(currentVault().value())) {
        if (account->url == url) {
            return account;
        }
    }
    return nullptr;
}

int useAccountCount(Strength strength)
{
    return accountCountWithStrength(internetAccountListState().value(), strength);
}

namespace {

// A payment element's lookup answers nothing where it finds none, or several.
template <typename Find, typename List>
auto paymentElementOrNothing(Find find, const List& list, const QString& id) -> decltype(find(list, id))
{
    // Only ModelStateError becomes a null answer; an exception of another type still reaches the
    // caller.
    try {
        return find(list, id);
    } catch (const ModelStateError&) {
        return nullptr;
    }
}

} // namespace

std::shared_ptr<const CreditCardState> useCreditCard(const QString& id)
{
    // Passing the function by name needs it to have no overloads, otherwise Find could not be
    // deduced.
    return paymentElementOrNothing(&findCreditCardIn, creditCardListState().value(), id);
}

std::shared_ptr<const IbanState> useIban(const QString& id)
{
    return paymentElementOrNothing(&findIbanIn, ibanListState().value(), id);
}

} // namespace vornalis
