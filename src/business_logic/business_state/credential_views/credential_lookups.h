#pragma once
// One element of the open vault by identifier, for the edit screens and the stories. The "use"
// lookups read the app-wide lists (a screen that must follow changes subscribes to the list); the
// "find" lookups read the open vault's state once. Lookups never throw: a missing or repeated
// credential identifier is reported and the first match, or nothing, is answered; a payment
// element that is missing or repeated is answered as nothing.
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QString>

namespace vornalis {

ViewModelPtr<InternetAccountState> useInternetAccount(const QString& id);
ViewModelPtr<InternetAccountState> findInternetAccount(const QString& id);
ViewModelPtr<SecureCodeState> useSecureCode(const QString& id);
ViewModelPtr<SecureCodeState> findSecureCode(const QString& id);
// The first connector account whose address is exactly `url`; nothing is reported.
ViewModelPtr<ConnectorAccountState> findConnectorAccount(const QString& url);
// Accounts with a password rated `strength`.
int useAccountCount(Strength strength);

// The only card (IBAN) with that identifier; nothing when none or several.
std::shared_ptr<const CreditCardState> useCreditCard(const QString& id);
std::shared_ptr<const IbanState> useIban(const QString& id);

} // namespace vornalis
