#pragma once
// A personal vault leaves this device: an unlocked vault first tells its other devices and the
// server that this device leaves (best effort); then the vault is locked, erased from this device
// and removed from the vault list.
#include <QCoroTask>

#include <cstdint>

namespace vornalis {

QCoro::Task<void> subStoryRevokeAndDeletePersoVault(std::int64_t vaultIndex);

} // namespace vornalis
