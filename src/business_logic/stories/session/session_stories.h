#pragma once
// The two stories on the open vault as a whole, from the vault screen: closing it (the lock button
// and the back action) and synchronising it now (the synchronisation button). Neither starts while
// a synchronisation is shown as running: a vault is never locked or synchronised twice in the
// middle of a synchronisation. Neither throws.
#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>

namespace vornalis {

// Answers true to lose the changes that only memory keeps (the user asked to lock or quit anyway),
// false to keep the vault open.
using UnsentChangesQuestion = std::function<QCoro::Task<bool>()>;

// Calls `uiCallback` (the screen leaves the vault), then locks the current vault. The current
// vault stays set after the lock. An organisation vault holding changes that only memory keeps
// first tries to send them; when they are still not sent, `loseUnsentChanges` (when given) is asked
// before anything else, and the vault stays open unless it answers true. Kept open, the vault shows
// what that send changed: an un-share it found refused, and took back, reaches `onError` (the
// refusal, once; a vault locked leaves it to the screen that opens it again).
QCoro::Task<void> storyLogout(std::function<void()> uiCallback, UnsentChangesQuestion loseUnsentChanges = {},
                              std::function<void(std::exception_ptr)> onError = {});

// Before every vault is locked at once (the application quits, another vault is opened): every
// unlocked organisation vault holding changes that only memory keeps tries to send them; when some
// are still not sent, `loseUnsentChanges` is asked. Answers whether they may all be locked. Kept
// open, the vaults show what that send changed: an un-share it found refused reaches `onError`, as
// for storyLogout.
QCoro::Task<bool> storyPrepareLockAllWithUnsentChanges(UnsentChangesQuestion loseUnsentChanges,
                                                       std::function<void(std::exception_ptr)> onError = {});
// The same before one vault is locked (a browser asks for it): only that vault is concerned.
QCoro::Task<bool> storyPrepareLockWithUnsentChanges(std::int64_t vaultIndex, UnsentChangesQuestion loseUnsentChanges,
                                                    std::function<void(std::exception_ptr)> onError = {});

// A full synchronisation of the current vault. On failure `onError` receives the exception when it
// belongs to the VornalisException family, a null pointer otherwise.
QCoro::Task<void> storyForceSync(std::function<void(std::exception_ptr)> onError);

} // namespace vornalis
