#pragma once
// Removing an organisation vault from this device, with or without telling its server first.
#include <QCoroTask>

#include <cstdint>
#include <exception>

namespace vornalis {

// Revokes this device on the vault's server, then removes the vault from the device. The
// self-revocation (a locked vault) proves the device with signed challenges; otherwise the open
// session revokes it. A server that answers that the device is already revoked, or no longer
// accepts it (401), counts as done; any other failed revocation stops before the removal and is
// passed on.
QCoro::Task<void> subStoryRevokeAndDeleteProVault(std::int64_t vaultIndex, bool selfRevocation);

// Locks the vault, erases every local trace of its index and drops it from the vault list.
QCoro::Task<void> subStoryDeleteProVaultFromVaultListAndLocalData(std::int64_t vaultIndex);

// Whether a failed revocation leaves the user no other way than a removal from this device only:
// the server is gone (404) or cannot be reached.
bool allowsLocalOnlyRemoval(const std::exception_ptr& revocationFailure);

} // namespace vornalis
