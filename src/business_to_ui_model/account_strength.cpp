/*
 * Rates both kinds of account record through the same accountPasswordStrength call, passing the
 * same five inputs in the same order, so that a stored account and its view model with equal
 * values are rated alike.
 */
#include "business_to_ui_model/account_strength.h"

#include "business_logic/external_models/credential_records.h"
#include "business_logic/services/strength/account_password_strength.h"
#include "business_to_ui_model/credential_element_state.h"

namespace vornalis {

Strength getAccountDTOPasswordStrength(const InternetAccountDTO& account, std::optional<int> duplicateCount)
{
    return accountPasswordStrength(account.password, account.urls, account.login, account.name, duplicateCount);
}

Strength getAccountStatePasswordStrength(const InternetAccountState& account, std::optional<int> duplicateCount)
{
    return accountPasswordStrength(account.password, account.urls, account.login, account.name, duplicateCount);
}

} // namespace vornalis
