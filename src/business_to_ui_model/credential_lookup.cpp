/*
 * Reports failed lookups without throwing and counts accounts by password rating.
 */
#include "business_to_ui_model/credential_lookup.h"

#include "business_logic/external_models/model_errors.h"
#include "business_logic/services/error_reporter.h"

#include <exception>

namespace vornalis {

void reportLookupFailure(const QString& text, const QString& id, const QString& context)
{
    reportExceptionInBackground(std::make_exception_ptr(ModelStateError(text + id)), context);
}

int accountCountWithStrength(const InternetAccountStateList& accounts, Strength strength)
{
    int count = 0;
    for (const auto& account : accounts) {
        // An account whose strength is absent matches no rating, so pass accounts that the account
        // list has already rated.
        if (account->hasPassword() && account->strength == strength) {
            ++count;
        }
    }
    return count;
}

} // namespace vornalis
