#pragma once
// The view-model lists of the open vault, organisation or personal, read from its orchestrator's
// published state: empty with no current vault, no orchestrator for its index, or a locked state.
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/view_model_lists.h"

#include <memory>
#include <optional>

namespace vornalis {

FolderStateList folderListOf(const std::optional<CurrentVault>& vault);
SecureCodeStateList secureCodeListOf(const std::optional<CurrentVault>& vault);
ConnectorAccountStateList connectorAccountListOf(const std::optional<CurrentVault>& vault);
// Copies of the accounts, each with its password's strength (duplicates in the vault lower it); an
// account without a password gets none. The published state's own accounts stay unrated.
InternetAccountStateList internetAccountListOf(const std::optional<CurrentVault>& vault);
CreditCardStateList creditCardListOf(const std::optional<CurrentVault>& vault);
IbanStateList ibanListOf(const std::optional<CurrentVault>& vault);

} // namespace vornalis
