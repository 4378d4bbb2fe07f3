#pragma once
// How a browser's requests reach the window. The application shell fills the callbacks once; until
// then lock and unlock requests fail (and are answered with an error).
#include "business_logic/stories/story_frame.h"

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>

namespace vornalis {

struct BrowserUIEvents {
    // Lets the user unlock the vault; completes when the unlock flow has ended, unlocked or not.
    static inline std::function<QCoro::Task<void>(std::int64_t vaultId)> onUnlockVaultBrowserRequest;
    // Locks the vault and returns the window to the vault list.
    static inline std::function<QCoro::Task<void>(std::int64_t vaultId)> onLockVaultBrowserRequest;
    // Tells the user why this device refused to write a change a browser asked for (a full disk, a
    // folder that cannot be written to or was replaced...): the browser learns only that it failed.
    static inline std::function<void(std::exception_ptr refusal)> onBrowserWriteRefused;
    // Tells the user that a change a browser asked for lives in memory only because this device
    // refused to write it (the outcome says why): the browser learns that it was not kept.
    static inline std::function<void(const SaveOutcome& outcome)> onBrowserChangeOnlyInMemory;
};

} // namespace vornalis
