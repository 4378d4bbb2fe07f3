#pragma once
// Removing an organisation vault from this device: its orchestrator is locked (it stays registered
// under its index), every local trace of the index is erased (settings, biometric item, files with
// the offline copy and both device key pairs, authorised browsers) and the vault list no longer
// names it. Running it twice for one index is harmless.
#include <QCoroTask>

#include <cstdint>

namespace vornalis {

QCoro::Task<void> deleteProVaultFromVaultListAndLocalData(std::int64_t vaultIndex);

} // namespace vornalis
