#pragma once
// The open vault's index for the settings stories, which cannot run without one.
#include "business_logic/business_state/neighbours/app_state_services.h"

#include <cstdint>
#include <stdexcept>

namespace vornalis {

inline std::int64_t requireCurrentVaultIndex()
{
    const std::optional<CurrentVault> vault = appStateServices().currentVault();
    if (!vault) {
        throw std::logic_error("There is no current vault");
    }
    return vault->index;
}

} // namespace vornalis
