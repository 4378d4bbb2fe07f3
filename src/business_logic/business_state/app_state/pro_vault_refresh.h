#pragma once
// The two refreshes of an organisation vault's entry in the vault list, run for every organisation
// vault before the first screen and again when an unlock finds the server gone: its server's
// configuration (the organisation's name, the update pop-up policy, and a move of the server to a
// new address), then this device's metadata as the server knows it. Neither ever fails: a failure is
// reported and what was already saved stays.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class ProVaultOrchestrator;
class VornalisProApi;

// One organisation vault as the refreshes see it.
struct ProVaultRefreshTarget {
    std::int64_t index = 0;
    // The vault's client: a followed move switches it to the new address.
    std::shared_ptr<VornalisProApi> api;
    // Told the vault's new description after a change of address or configuration.
    std::function<void(const ProVaultPublicDescription&)> onDescriptionChanged;
};

// The target of a vault's orchestrator: its own client, and its description kept in step with the
// list entry.
ProVaultRefreshTarget refreshTargetOf(const std::shared_ptr<ProVaultOrchestrator>& vault);

enum class ProServerReach { answered, unreachable };

// At start-up each organisation request is bounded by this many seconds, so that servers that do
// not answer delay the first screen by a few seconds each at most.
inline constexpr int kStartupProRequestTimeoutSeconds = 3;

// Asks the server for its configuration and stores what changed. A new address ("newUrl") is
// followed only when it is https (plain http only to a loopback address), and only once per vault
// in a run; a refused move is logged and the configuration of the reply is stored as usual.
// Answers whether the server could be reached at all.
QCoro::Task<ProServerReach> subStoryUpdateProVaultConfig(ProVaultRefreshTarget target,
                                                         std::optional<int> timeoutSeconds = std::nullopt);

// Sends this device's metadata to the server when it changed since the last time the server took
// it, and stores it only once the server took it.
QCoro::Task<void> subStorySyncProVaultDeviceMetadata(ProVaultRefreshTarget target);

namespace internal {
// Forgets which vaults moved in this run (tests that start the application again).
void resetProServerMovesForTests();
} // namespace internal

} // namespace vornalis
