#pragma once
// The password strength of the two kinds of internet account records.
#include "business_logic/services/strength/strength.h"

#include <optional>

namespace vornalis {

struct InternetAccountDTO;
struct InternetAccountState;

// `duplicateCount`: the number of other accounts of the vault with the same password.
Strength getAccountDTOPasswordStrength(const InternetAccountDTO& account,
                                       std::optional<int> duplicateCount = std::nullopt);
Strength getAccountStatePasswordStrength(const InternetAccountState& account,
                                         std::optional<int> duplicateCount = std::nullopt);

} // namespace vornalis
