#pragma once
// The open vault and the vault-state update counter: the two roots from which the derived values of
// the whole application (lists, trees, filters, badges) are recomputed. Both are process-wide cascade
// roots created on first use.
#include "business_logic/business_state/cascade_value_notifier.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vornalis {

// The vault the user has open: its index and whether it is an organisation vault. Personal and
// organisation vaults share one index space, so an index names one vault.
struct CurrentVault {
    std::int64_t index = 0;
    bool isPro = false;

    bool operator==(const CurrentVault&) const = default;
    QString toString() const; // "CurrentVault(index: 3, isPro: false)"
};
std::size_t qHash(const CurrentVault& value, std::size_t seed = 0) noexcept;

// None until the first unlock sets it; a lock does not clear it.
CascadeValueNotifier<std::optional<CurrentVault>>& currentVault();
// Publishes (and recomputes every dependant) only when the pair differs from the present one.
void setCurrentVault(std::int64_t index, bool isPro);

// Changes on every state change of every vault: 0, 1, ..., 101, 0, ...
CascadeValueNotifier<int>& vaultStateUpdateCounter();
void vaultStateDidUpdate();

} // namespace vornalis
