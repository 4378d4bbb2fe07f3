/*
 * Holds the open vault and a counter whose every change makes the values derived from vault state
 * recompute.
 */
#include "business_logic/business_state/app_state/current_vault.h"

#include <QHashFunctions>

namespace vornalis {

QString CurrentVault::toString() const
{
    return QStringLiteral("CurrentVault(index: %1, isPro: %2)")
        .arg(index)
        .arg(isPro ? QStringLiteral("true") : QStringLiteral("false"));
}

// Hashes the same two fields that equality compares, so equal vaults hash alike.
std::size_t qHash(const CurrentVault& value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.index, value.isPro);
}

CascadeValueNotifier<std::optional<CurrentVault>>& currentVault()
{
    static CascadeValueNotifier<std::optional<CurrentVault>> value{std::nullopt};
    return value;
}

void setCurrentVault(std::int64_t index, bool isPro) { currentVault().setValue(CurrentVault{index, isPro}); }

CascadeValueNotifier<int>& vaultStateUpdateCounter()
{
    static CascadeValueNotifier<int> value{0};
    return value;
}

void vaultStateDidUpdate()
{
    const int counter = vaultStateUpdateCounter().value();
    // The notifier ignores an equal value, so each step must differ from the last: 100 becomes
    // 101, and 101 becomes 0.
    vaultStateUpdateCounter().setValue(counter <= 100 ? counter + 1 : 0);
}

} // namespace vornalis
