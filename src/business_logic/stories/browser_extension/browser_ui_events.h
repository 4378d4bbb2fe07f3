#pragma once
// How a browser's lock and unlock requests reach the window. The application shell fills both
// callbacks once; until then such requests fail (and are answered with an error).
#include <QCoroTask>

#include <cstdint>
#include <functional>

namespace vornalis {

struct BrowserUIEvents {
    // Lets the user unlock the vault; completes when the unlock flow has ended, unlocked or not.
    static inline std::function<QCoro::Task<void>(std::int64_t vaultId)> onUnlockVaultBrowserRequest;
    // Locks the vault and returns the window to the vault list.
    static inline std::function<QCoro::Task<void>(std::int64_t vaultId)> onLockVaultBrowserRequest;
};

} // namespace vornalis
