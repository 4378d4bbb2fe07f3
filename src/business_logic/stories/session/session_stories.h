#pragma once
// The two stories on the open vault as a whole, from the vault screen: closing it (the lock button
// and the back action) and synchronising it now (the synchronisation button). Neither starts while
// a synchronisation is shown as running: a vault is never locked or synchronised twice in the
// middle of a synchronisation. Neither throws.
#include <QCoroTask>

#include <exception>
#include <functional>

namespace vornalis {

// Calls `uiCallback` (the screen leaves the vault), then locks the current vault. The current
// vault stays set after the lock.
QCoro::Task<void> storyLogout(std::function<void()> uiCallback);

// A full synchronisation of the current vault. On failure `onError` receives the exception when it
// belongs to the VornalisException family, a null pointer otherwise.
QCoro::Task<void> storyForceSync(std::function<void(std::exception_ptr)> onError);

} // namespace vornalis
