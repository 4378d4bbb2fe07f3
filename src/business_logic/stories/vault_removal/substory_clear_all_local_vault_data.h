#pragma once
// Erases everything this device keeps under a vault index: its settings, its biometric item, its
// files and the browser clients it authorised. Run when a vault is removed and before a new vault
// takes an index.
#include <QCoroTask>
#include <cstdint>

namespace vornalis {

QCoro::Task<void> subStoryClearAllLocalVaultData(std::int64_t vaultIndex);

} // namespace vornalis
