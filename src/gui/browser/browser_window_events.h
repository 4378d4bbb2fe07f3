#pragma once
// What the window does for browser extensions: a browser's lock and unlock requests act on the
// window, a browser's change that this device refused to write is told there, and set-up links
// reach the vault chooser and the set-up screen.
#include <QCoroTask>

#include <cstdint>

namespace vornalis {

// A browser asks to unlock a vault: back to the vault list, every vault locked, the window to the
// front, then the unlock flow of that vault (the vault screen once unlocked). Completes when the
// flow has ended. Throws for a vault index that is not in the list.
QCoro::Task<void> onUnlockVaultBrowserRequest(std::int64_t vaultId);
// A browser asks to lock a vault: it locks and the window returns to the vault list. Throws for a
// vault index that is not in the list.
QCoro::Task<void> onLockVaultBrowserRequest(std::int64_t vaultId);

} // namespace vornalis
